/*
 * Turns a matrix stored as one byte per cell into an indexed image and draws it scaled, with row
 * and column labels, both on screen and into an exported image that has the colour key under it.
 * The key's drawing is a static function, so the key widget and Render share the same code.
 * SetCells, Clear and SetZoom all end in Changed, so the widget's size always follows the cell
 * size and the label room. A separate overlay widget sits over a fixed-pitch text pane and paints
 * translucent bands over the marked rows and columns, following the pane's scrolling and resizing.
 */
#include "Pictureunit.h"

#include <QEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextBlock>
#include <algorithm>
#include <optional>

#include "Qttextunit.h"

namespace {

// Labels are drawn in this pixel size, and cut to this width.
constexpr int LabelPixels = 9;
// Labels wider than this are elided, so LabelRoom never exceeds this plus 2 plus LabelGap.
constexpr int WidestLabel = 80;
// Room between the labels and the cells.
constexpr int LabelGap = 4;

QFont LabelFont(const QFont& base) {
  QFont font = base;
  font.setPixelSize(LabelPixels);
  return font;
}

// Every how many rows (columns) a label fits at `zoom` pixels per cell.
int LabelStep(int zoom, int lineHeight) { return std::max(1, (lineHeight + zoom - 1) / zoom); }

// One line of the key: one swatch, or two when Second is set, then the text.
struct TKeyEntry {
  TCell First;
  std::optional<TCell> Second;
  const char* Text;
};

// Height counts these entries, so adding one here grows the key everywhere it is drawn.
const TKeyEntry KeyEntries[] = {
    {TCell::One, std::nullopt, "edge"},
    {TCell::Zero, std::nullopt, "no edge"},
    {TCell::MarkedOne, TCell::MarkedZero, "in a chosen row or column"},
    {TCell::Chosen, std::nullopt, "the chosen biclique"},
};

} // namespace

TMatrixPicture::TMatrixPicture(QWidget* parent) : QWidget(parent) {}

QRgb TMatrixPicture::Colour(TCell cell) {
  switch (cell) {
  case TCell::Zero:
    return qRgb(255, 255, 255);
  case TCell::One:
    return qRgb(48, 48, 48);
  case TCell::MarkedZero:
    return qRgb(214, 228, 255);
  case TCell::MarkedOne:
    return qRgb(40, 70, 150);
  case TCell::Chosen:
    return qRgb(220, 40, 30);
  }
  // Reached only for a value outside the enumerated cases.
  return qRgb(255, 0, 255);
}

void TMatrixPicture::SetCells(const std::vector<TCell>& cells, int rows, int columns,
                              std::vector<std::string> rowLabels, std::vector<std::string> columnLabels) {
  // A zero or negative size clears the picture rather than making an empty image.
  if (rows <= 0 || columns <= 0) return Clear();
  // One byte per cell in, one byte per pixel out: an indexed image is a copy of the rows.
  QImage image(columns, rows, QImage::Format_Indexed8);
  // Each cell's raw byte is used as the pixel's index into this table, so the table's order must
  // match the cells' byte values.
  QList<QRgb> table;
  for (const TCell cell : {TCell::Zero, TCell::One, TCell::MarkedZero, TCell::MarkedOne, TCell::Chosen})
    table.push_back(Colour(cell));
  image.setColorTable(table);
  // Copied one row at a time because scan lines are padded to 4 bytes while the cells are packed.
  // With 5 columns, each scan line is 8 bytes and takes 5 cell bytes.
  for (int row = 0; row < rows; ++row)
    std::copy_n(reinterpret_cast<const uchar*>(cells.data()) + static_cast<std::size_t>(row) * columns,
                columns, image.scanLine(row));
  Cells = std::move(image);
  RowTexts = std::move(rowLabels);
  ColumnTexts = std::move(columnLabels);
  const QFontMetrics metrics(LabelFont(font()));
  int widest = 0;
  for (const auto* labels : {&RowTexts, &ColumnTexts})
    for (const std::string& label : *labels)
      widest = std::max(widest, std::min(WidestLabel, metrics.horizontalAdvance(ToQt(label))));
  // With a widest label of 60 pixels, LabelRoom is 66. With no label text, it is 0 and the cells
  // start at the corner.
  LabelRoom = widest == 0 ? 0 : widest + 2 + LabelGap;
  Changed();
}

void TMatrixPicture::Clear() {
  Cells = QImage();
  RowTexts.clear();
  ColumnTexts.clear();
  LabelRoom = 0;
  Changed();
}

void TMatrixPicture::SetZoom(int zoom) {
  CellSize = std::max(1, zoom);
  Changed();
}

void TMatrixPicture::Changed() {
  updateGeometry();
  adjustSize();
  update();
}

// With room 500×400, LabelRoom 66 and 100×50 cells, the fits are 434/100 = 4 and 334/50 = 6,
// giving 4. Room smaller than the labels gives a negative fit, which the clamp raises to 1.
int TMatrixPicture::FittingZoom(QSize room, int largest) const {
  if (Cells.isNull()) return 1;
  const int fits =
      std::min((room.width() - LabelRoom) / Cells.width(), (room.height() - LabelRoom) / Cells.height());
  return std::clamp(fits, 1, largest);
}

// The pixel rectangle of a cell in widget coordinates; the result pane scrolls to its centre.
QRect TMatrixPicture::CellRect(int row, int column, int zoom) const {
  return {LabelRoom + column * zoom, LabelRoom + row * zoom, zoom, zoom};
}

// Aims for about 8192 pixels on the longer side, capped at 32 per cell and never below the screen
// zoom. A matrix 1000 cells wide gives 8.
int TMatrixPicture::ExportZoom() const {
  if (Cells.isNull()) return CellSize;
  return std::max(CellSize, std::min(32, 8192 / std::max(Cells.width(), Cells.height())));
}

QSize TMatrixPicture::PictureSize(int zoom) const {
  if (Cells.isNull()) return {0, 0};
  return Cells.size() * zoom + QSize(LabelRoom, LabelRoom);
}

QSize TMatrixPicture::sizeHint() const { return PictureSize(CellSize); }

QImage TMatrixPicture::Render(int zoom) const {
  if (Cells.isNull()) return {};
  const QSize picture = PictureSize(zoom);
  const QFont font = LabelFont(this->font());
  const int keyHeight = TPictureLegend::Height(font);
  // The image is at least 200 pixels wide so the key's text has room beside a narrow matrix.
  QImage image(std::max(picture.width(), 200), picture.height() + LabelGap + keyHeight, QImage::Format_RGB32);
  image.fill(Qt::white);
  QPainter painter(&image);
  painter.setFont(font);
  Paint(painter, zoom);
  TPictureLegend::Paint(painter, QRect(0, picture.height() + LabelGap, image.width(), keyHeight));
  return image;
}

void TMatrixPicture::Paint(QPainter& painter, int zoom) const {
  painter.drawImage(QRect(QPoint(LabelRoom, LabelRoom), Cells.size() * zoom), Cells);
  if (LabelRoom == 0) return;
  painter.setFont(LabelFont(font()));
  painter.setPen(palette().windowText().color());
  const QFontMetrics metrics(painter.font());
  // The clip lets paint events skip labels outside the area being painted. Render sets no
  // clipping, so every label is drawn there.
  const QRect clip = painter.clipBoundingRect().toAlignedRect();
  const bool clipped = painter.hasClipping();
  // With zoom 4 and a line height of 12, every third row and column gets a label, so the texts
  // never overlap.
  const int step = LabelStep(zoom, metrics.height());
  const int textRoom = LabelRoom - LabelGap;
  for (std::size_t k = 0; k < RowTexts.size(); k += static_cast<std::size_t>(step)) {
    // Centres the text line on the middle of row k.
    const QRect place(0, LabelRoom + static_cast<int>(k) * zoom + zoom / 2 - metrics.height() / 2, textRoom,
                      metrics.height());
    if (clipped && !place.intersects(clip)) continue;
    painter.drawText(place, Qt::AlignRight | Qt::AlignVCenter,
                     metrics.elidedText(ToQt(RowTexts[k]), Qt::ElideRight, textRoom));
  }
  // Column labels read upwards, ending next to the cells.
  painter.save();
  painter.rotate(-90);
  for (std::size_t k = 0; k < ColumnTexts.size(); k += static_cast<std::size_t>(step)) {
    const int x = LabelRoom + static_cast<int>(k) * zoom + zoom / 2;
    // Skips a column label whose horizontal band misses the clip.
    if (clipped && (x + metrics.height() < clip.left() || x - metrics.height() > clip.right())) continue;
    // Rotated: the painter's x runs up the picture, its y to the right.
    const QRect place(-textRoom, x - metrics.height() / 2, textRoom, metrics.height());
    painter.drawText(place, Qt::AlignLeft | Qt::AlignVCenter,
                     metrics.elidedText(ToQt(ColumnTexts[k]), Qt::ElideRight, textRoom));
  }
  painter.restore();
}

void TMatrixPicture::paintEvent(QPaintEvent* event) {
  if (Cells.isNull()) return;
  QPainter painter(this);
  painter.setClipRect(event->rect());
  Paint(painter, CellSize);
}

TPictureLegend::TPictureLegend(QWidget* parent) : QWidget(parent) {}

int TPictureLegend::Height(const QFont& font) {
  // One line per entry, each the font's height plus 2.
  return static_cast<int>(std::size(KeyEntries)) * (QFontMetrics(font).height() + 2);
}

QSize TPictureLegend::sizeHint() const { return {200, Height(font())}; }

void TPictureLegend::Paint(QPainter& painter, const QRect& room) {
  const QFontMetrics metrics(painter.font());
  const int line = metrics.height() + 2;
  const int swatch = metrics.height() - 2;
  int y = room.top();
  for (const TKeyEntry& entry : KeyEntries) {
    int x = room.left() + 2;
    for (const std::optional<TCell> cell : {std::optional<TCell>(entry.First), entry.Second}) {
      if (!cell) continue;
      painter.fillRect(x, y + 1, swatch, swatch, QColor(TMatrixPicture::Colour(*cell)));
      painter.setPen(Qt::gray);
      painter.drawRect(x, y + 1, swatch - 1, swatch - 1);
      x += swatch + 2;
    }
    painter.setPen(Qt::black);
    // The text starts after room for two swatches whether the entry has one or two, so all texts
    // line up.
    painter.drawText(QRect(room.left() + 2 * (swatch + 2) + 4, y, room.width(), line),
                     Qt::AlignLeft | Qt::AlignVCenter, QObject::tr(entry.Text));
    y += line;
  }
}

void TPictureLegend::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setFont(font());
  Paint(painter, rect());
}

TPaneMarks::TPaneMarks(QPlainTextEdit* pane) : QWidget(pane), Pane(pane), Viewport(pane->viewport()) {
  // Clicks pass through to the pane beneath. The overlay stays hidden until Mark gets something to
  // show.
  setAttribute(Qt::WA_TransparentForMouseEvents);
  // A child of the pane, not of its viewport: the viewport moves its
  // children when it scrolls.
  setGeometry(pane->viewport()->geometry());
  pane->viewport()->installEventFilter(this);
  connect(pane->verticalScrollBar(), &QScrollBar::valueChanged, this, qOverload<>(&QWidget::update));
  connect(pane->horizontalScrollBar(), &QScrollBar::valueChanged, this, qOverload<>(&QWidget::update));
  // Any text change clears the marks, since their row and column numbers belong to the old text.
  connect(pane, &QPlainTextEdit::textChanged, this, [this] { Mark({}, {}); });
  hide();
}

QColor TPaneMarks::Band() { return QColor(255, 170, 0, 90); }

// Rows and columns are numbered from 1. RowMarked is indexed from 0 and sized by the largest row,
// so rows {3, 5} give size 5 with entries 2 and 4 set; rows below 1 are ignored.
void TPaneMarks::Mark(std::vector<std::int32_t> rows, std::vector<std::int32_t> columns) {
  MarkedRows = std::move(rows);
  MarkedColumns = std::move(columns);
  RowMarked.assign(MarkedRows.empty()
                       ? 0
                       : static_cast<std::size_t>(*std::max_element(MarkedRows.begin(), MarkedRows.end())),
                   0);
  for (const std::int32_t row : MarkedRows)
    if (row >= 1) RowMarked[static_cast<std::size_t>(row - 1)] = 1;
  setVisible(!MarkedRows.empty() || !MarkedColumns.empty());
  // Kept above the viewport, a sibling that would otherwise cover it.
  raise();
  update();
}

bool TPaneMarks::eventFilter(QObject* watched, QEvent* event) {
  // The viewport sends events while the pane is being destroyed, when the
  // pane no longer answers as a pane; only the viewport is asked here.
  if (watched == Viewport && (event->type() == QEvent::Resize || event->type() == QEvent::Move))
    setGeometry(Viewport->geometry());
  // Returning false lets the viewport still handle every event itself.
  return false;
}

void TPaneMarks::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const QColor band = Band();
  // Lines are fixed pitch and unwrapped: column c of a line starts c
  // character widths right of the line's start.
  const qreal charWidth = QFontMetricsF(Pane->font()).horizontalAdvance(QLatin1Char('0'));
  // Starts from the block at the viewport's top edge and stops at the first block whose top lies
  // below the overlay, so only visible lines are painted.
  QTextBlock block = Pane->cursorForPosition(QPoint(0, 0)).block();
  for (; block.isValid(); block = block.next()) {
    const QRect start = Pane->cursorRect(QTextCursor(block));
    if (start.top() > height()) break;
    const auto row = static_cast<std::size_t>(block.blockNumber());
    if (row < RowMarked.size() && RowMarked[row])
      painter.fillRect(0, start.top(), width(), start.height(), band);
    // Column c's band starts (c - 1) character widths right of the line's start, one character
    // wide.
    for (const std::int32_t column : MarkedColumns)
      painter.fillRect(
          QRectF(start.left() + (column - 1) * charWidth, start.top(), charWidth, start.height()), band);
  }
}
