#!/usr/bin/env bash
# Checks that two builds of the command write the same bytes: every output
# format, the count and the figures of --stats (less the time) on the bench
# inputs, for each engine. Prints one line per difference and the number of
# outputs compared; exits with 1 on any difference.
#
#   bash bench/same_output.sh OLD_BICLIQUES NEW_BICLIQUES [--data DIR]
set -euo pipefail
cd "$(dirname "$0")/.."

old=$1
new=$2
data_dir=../shared/data
[ "${3:-}" = --data ] && data_dir=$4
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

inputs=()
for shape in "50 50 50" "100 100 25" "200 200 10" "60 60 60" "1000 100 20" "300 300 20" "2000 2000 1"; do
  read -r s t d <<<"$shape"
  "$new" generate "$s" "$t" "$d" --seed 1 >"$work/rand-$s-$t-$d.txt"
  inputs+=("$work/rand-$s-$t-$d.txt")
done
for file in "$data_dir"/*.txt; do
  # 62 million results: a test of patience, not of the bytes.
  [ "$(basename "$file")" = vegan_bci.txt ] || inputs+=("$file")
done
inputs+=("$data_dir/big/konect_unicodelang.dat" "$data_dir/big/konect_crime.dat")

compared=0
differ=0
# Runs both builds with the same arguments and compares what they write.
same() {
  local name=$1
  shift
  "$old" "$@" >"$work/old" 2>"$work/old.err" || true
  "$new" "$@" >"$work/new" 2>"$work/new.err" || true
  # The enumeration time is the one figure that may differ.
  sed -i 's/enumeration [0-9.]* s/enumeration - s/' "$work/old.err" "$work/new.err"
  compared=$((compared + 1))
  if ! cmp -s "$work/old" "$work/new" || ! cmp -s "$work/old.err" "$work/new.err"; then
    echo "differ: $name: $*"
    differ=$((differ + 1))
  fi
}

for input in "${inputs[@]}"; do
  name=$(basename "$input")
  for engine in consensus closure sparse; do
    # The consensus engine keeps every set: only the smaller inputs.
    if [ "$engine" = consensus ] && [ "$(stat -c %s "$input")" -gt 200000 ]; then continue; fi
    same "$name" --quiet --engine "$engine" --stats "$input"
    same "$name" --quiet --engine "$engine" --count "$input"
  done
  same "$name" --quiet --format jsonl "$input"
  same "$name" --quiet --min-sources 2 --max-targets 9 "$input"
  for format in dot graphml; do
    same "$name" --quiet --format "$format" --lattice-labels reduced "$input"
  done
done
echo "$compared outputs compared, $differ differ"
[ "$differ" -eq 0 ]
