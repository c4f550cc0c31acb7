// Runjobunit: RUN and Stop (Button1Click): the input checked and enumerated
// as a job, and the result it ends with shown in the result pane, the
// read-outs, the picture and the lattice; a large last result handed to the
// RUN and put back when the input is refused.
#include "Unit1.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSpinBox>
#include <QStatusBar>
#include <algorithm>
#include <climits>

#include "Enginetableunit.h"
#include "Latticeviewunit.h"
#include "Lineindexunit.h"
#include "Pictureunit.h"
#include "Qttextunit.h"
#include "Resultviewunit.h"
#include "Rununit.h"
#include "Statustextunit.h"
#include "Windowtextunit.h"

namespace {

// A RUN takes over a last result of this much text or more and frees it
// before it builds its own, so that two results are never held at once. A
// smaller one stays shown, and stays when the RUN is stopped.
constexpr std::size_t HandOverBytes = std::size_t{8} << 20;
// Results that took this long to enumerate are worth a question before they
// are dropped unsaved.
constexpr std::chrono::seconds CostWorthAQuestion{1};

// The result pane's text, written from the sets; the status bar shows how
// much of it is made, and Stop ends it.
std::string PaneText(const TResultStore& results, TJobProgress& progress, const std::stop_token& stop) {
  return StoreText(results, TLineFormat::Text, [&](std::int64_t written) {
    if (stop.stop_requested()) throw TCancelled();
    const std::lock_guard hold(progress.Lock);
    const std::int32_t pass = progress.Run ? progress.Run->Pass : 0;
    progress.Run = TProgress{TPhase::Formatting, pass, results.Count(), written};
  });
}

} // namespace

// What the window shows of a RUN's result, taken out and put back whole.
struct TForm1::THeldResult {
  std::unique_ptr<TEngine> Engine;
  std::shared_ptr<const TResultStore> Results; // the lines' sets, in their order
  TResultView::TContent Content;
  std::shared_ptr<const TVertexLabels> Labels;
  std::vector<std::string> Input;
  std::int32_t Targets = 0;
  int Count = 0;
  QString Elapsed = QStringLiteral("0"); // the read-out with no result
  bool Saved = true;
  std::chrono::steady_clock::duration Cost{};
};

// What a RUN's thread hands the window when it ends.
struct TForm1::TRunEnd {
  TRunResult Result;
  TLineIndex Index;                            // of Result.Text
  std::vector<std::string> Lines;              // the input matrix
  std::shared_ptr<const TVertexLabels> Labels; // of the input, when they fit it
};

void TForm1::Button1Click() {
  if (Busy()) return StopJob();
  StartRun();
}

bool TForm1::MayDropResults(const QString& question) {
  if (ResultsSaved || RichEdit2->LineCount() == 0 || ResultsCost < CostWorthAQuestion) return true;
  return Dialogs.Ask(this, tr("The %1 result lines of the last RUN are not saved. %2")
                               .arg(ToQt(GroupedNumber(RichEdit2->LineCount())), question));
}

std::shared_ptr<TForm1::THeldResult> TForm1::TakeResult() {
  auto held = std::make_shared<THeldResult>();
  held->Engine = std::move(Bicliques);
  held->Results = std::move(RunResults);
  held->Content = RichEdit2->TakeContent();
  held->Labels = RichEdit2->Labels();
  held->Input = std::move(RunInput);
  held->Targets = RunTargets;
  held->Count = SpinEdit3->value();
  held->Elapsed = Edit2->text();
  held->Saved = ResultsSaved;
  held->Cost = ResultsCost;
  ShowResult({});
  return held;
}

void TForm1::PutBackResult(const std::shared_ptr<THeldResult>& held) {
  if (held) ShowResult(std::move(*held));
}

void TForm1::ShowResult(THeldResult shown) {
  Bicliques = std::move(shown.Engine);
  RunResults = std::move(shown.Results);
  RichEdit2->SetContent(std::move(shown.Content));
  RunInput = std::move(shown.Input);
  RunTargets = shown.Targets;
  RichEdit2->SetLabels(shown.Labels);
  ShowNamesBox(shown.Labels != nullptr);
  SpinEdit3->setValue(shown.Count);
  Edit2->setText(shown.Elapsed);
  ResultsSaved = shown.Saved;
  ResultsCost = shown.Cost;
  Marks1->Mark({}, {});
  ShowPicture();
  Lattice1->ResultsChanged();
}

// Names can be shown when the results have them; then they are unless the
// user has said otherwise.
void TForm1::ShowNamesBox(bool available) {
  CheckBox2->setEnabled(available);
  CheckBox2->setChecked(available && NamesWanted);
}

void TForm1::StartRun() {
  if (!MayDropResults(tr("Replace them?"))) return;
  TRunOptions options;
  options.Engine = Engines()[static_cast<std::size_t>(ComboBox1->currentIndex())].Kind;
  // A large last result is handed to the RUN, which frees it once the input
  // is found good, on its own thread; on refused input it comes back.
  std::shared_ptr<THeldResult> held;
  if (RichEdit2->FileText().size() >= HandOverBytes) held = TakeResult();
  StartJob(TJob::Run, tr("Running"),
           [this, input = RichEdit1->toPlainText().toStdString(), options, runner = Runner,
            held = std::move(held),
            labels = InputLabels](std::stop_token stop, TJobProgress& progress) mutable -> TJobEnd {
             auto end = std::make_shared<TRunEnd>();
             end->Lines = SplitLines(input);
             std::string().swap(input);
             TMatrix matrix;
             try {
               matrix = MatrixOfLines(end->Lines);
             } catch (const TInputError& fault) {
               return [this, held, fault] {
                 PutBackResult(held);
                 ShowInputFault(fault);
               };
             }
             if (stop.stop_requested())
               return [this, held] {
                 PutBackResult(held);
                 StatusBar1->showMessage(tr("Stopped"));
               };
             held.reset();
             ReturnFreedMemory();
             // The run calls this on this thread, often; the window's timer
             // shows the latest report a few times a second.
             options.Config.Progress = [&progress](const TProgress& report) {
               const std::lock_guard hold(progress.Lock);
               progress.Run = report;
             };
             options.Config.Stop = stop;
             options.Output = TOutput::Store;
             end->Result = runner(matrix, options);
             if (end->Result.Store) end->Result.Text = PaneText(*end->Result.Store, progress, stop);
             end->Index = TLineIndex(end->Result.Text);
             if (labels && labels->Fit(matrix.Sources, matrix.Targets)) end->Labels = labels;
             // Stop pressed after the run's last look at its stop request still stops.
             CheckStop(stop);
             return [this, end] { ShowRunEnd(*end); };
           });
}

void TForm1::ShowRunEnd(TRunEnd& end) {
  TRunResult& result = end.Result;
  ShowResult({.Engine = std::move(result.Engine),
              .Results = std::move(result.Store),
              // the text as the result file holds it
              .Content = {std::make_shared<const std::string>(std::move(result.Text)), std::move(end.Index)},
              .Labels = end.Labels,
              .Input = std::move(end.Lines),
              .Targets = result.Targets,
              .Count = static_cast<int>(std::min<std::int64_t>(result.Count, INT_MAX)),
              .Elapsed = ToQt(ElapsedText(result.Elapsed)),
              .Saved = false,
              .Cost = result.Elapsed});
  StatusBar1->showMessage(
      ToQt(DoneText(result.Count, result.Elapsed, std::chrono::steady_clock::now() - JobStart)));
}
