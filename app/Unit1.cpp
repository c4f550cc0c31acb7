#include "Unit1.h"

#include <QApplication>
#include <QBuffer>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFileInfo>
#include <QFont>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextDocumentLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QSpinBox>
#include <QStatusBar>
#include <QStyle>
#include <QTextBlock>
#include <QTimer>
#include <algorithm>
#include <climits>
#include <exception>
#include <malloc.h>

#include "Latticeviewunit.h"
#include "Lineindexunit.h"
#include "Opentextunit.h"
#include "Pictureunit.h"
#include "Qtfilesunit.h"
#include "Qttextunit.h"
#include "Resultviewunit.h"
#include "Rununit.h"
#include "Selectionunit.h"
#include "Statustextunit.h"
#include "Windowtextunit.h"

namespace {

const QString Title = QStringLiteral("Modular Input Consensus Algorithm");
// The picture is made for matrices of at most this many cells (a byte each).
constexpr std::int64_t PictureCellLimit = 25'000'000;
// Side of a picture cell in pixels when a small matrix is fitted to its area.
constexpr int LargestZoom = 32;
// The input history keeps replaced documents of this many characters in all.
constexpr qint64 HistoryCharacters = 48'000'000;
// Generate looks at a stop request and reports progress after this many rows.
constexpr std::int32_t RowsPerStopCheck = 64;

// Whether the density text starts with a number as atof reads one: blanks,
// a sign, then a digit or a point and a digit.
bool HoldsNumber(const QString& text) {
  qsizetype at = 0;
  while (at < text.size() && text[at].isSpace())
    ++at;
  if (at < text.size() && (text[at] == u'+' || text[at] == u'-')) ++at;
  if (at < text.size() && text[at] == u'.') ++at;
  return at < text.size() && text[at] >= u'0' && text[at] <= u'9';
}

// A document for the input pane, made on a worker thread and handed to the
// window's thread: filling a pane with millions of characters takes long.
std::unique_ptr<QTextDocument> MakeDocument(const std::string& text, const QFont& font) {
  auto document = std::make_unique<QTextDocument>();
  document->setDocumentLayout(new QPlainTextDocumentLayout(document.get()));
  document->setDefaultFont(font);
  document->setPlainText(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
  document->moveToThread(QCoreApplication::instance()->thread());
  return document;
}

} // namespace

TForm1::TForm1(TDialogs& dialogs, QWidget* parent)
    : QMainWindow(parent),
      Runner([](const TMatrix& matrix, const TRunOptions& options) { return RunMatrix(matrix, options); }),
      Dialogs(dialogs), History(HistoryCharacters) {
  setWindowTitle(Title);
  MakeControls();
  ConnectCommands();
  ConnectResultPane();
  MakeShortcuts();
  // A job's progress is shown a few times a second.
  ProgressTimer = new QTimer(this);
  ProgressTimer->setInterval(250);
  connect(ProgressTimer, &QTimer::timeout, this, &TForm1::ShowProgress);
  KeepStartPlaces();
  move(0, 0);
  resize(963, 524);
  Relayout();
}

// Each button runs its command through Guarded.
void TForm1::ConnectCommands() {
  const std::pair<QPushButton*, void (TForm1::*)()> commands[] = {
      {Button1, &TForm1::Button1Click}, {Button3, &TForm1::Button3Click}, {BitBtn1, &TForm1::BitBtn1Click},
      {BitBtn2, &TForm1::BitBtn2Click}, {BitBtn3, &TForm1::BitBtn3Click}, {BitBtn4, &TForm1::BitBtn4Click}};
  for (const auto& entry : commands)
    connect(entry.first, &QPushButton::clicked, this, [this, command = entry.second] { Guarded(command); });
}

void TForm1::ConnectResultPane() {
  Lattice1->Source = [this] { return std::pair(RunInput, RichEdit2->SharedText()); };
  connect(RichEdit2, &TResultView::CurrentLineChanged, this, &TForm1::ShowChosen);
  connect(CheckBox1, &QCheckBox::toggled, this, [this] { ShowPicture(); });
  connect(CheckBox2, &QCheckBox::clicked, this, [this](bool shown) { NamesWanted = shown; });
  connect(CheckBox2, &QCheckBox::toggled, this, [this](bool shown) {
    RichEdit2->SetShowLabels(shown);
    ShowPicture();
  });
  connect(BitBtn5, &QPushButton::clicked, this, [this] {
    if (!Lattice1->isVisible()) Lattice1->move(frameGeometry().topRight() + QPoint(8, 0));
    Lattice1->show();
    Lattice1->raise();
  });
  connect(RichEdit2, &TResultView::CurrentLineChanged, Lattice1, &TLatticeWindow::ShowLine);
  connect(Lattice1, &TLatticeWindow::LineChosen, this,
          [this](qint64 line) { RichEdit2->SelectLines(line, line); });
}

void TForm1::MakeShortcuts() {
  // Shortcuts press the buttons, so a disabled button stays disabled.
  const auto shortcut = [this](const QKeySequence& keys, QWidget* scope, auto action) {
    auto* made = new QShortcut(keys, scope);
    made->setContext(scope == this ? Qt::WindowShortcut : Qt::WidgetWithChildrenShortcut);
    connect(made, &QShortcut::activated, this, action);
  };
  for (const QKeySequence& keys : {QKeySequence(Qt::Key_F5), QKeySequence(Qt::CTRL | Qt::Key_R)})
    shortcut(keys, this, [this] {
      if (!Busy()) Button1->click();
    });
  shortcut(QKeySequence(Qt::Key_Escape), this, [this] {
    if (Busy()) Button1->click();
  });
  const std::pair<QKeySequence, QPushButton*> presses[] = {
      {QKeySequence(Qt::CTRL | Qt::Key_O), BitBtn1},
      {QKeySequence(Qt::CTRL | Qt::Key_S), BitBtn2},
      {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S), BitBtn3},
      {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_P), BitBtn4},
      {QKeySequence(Qt::CTRL | Qt::Key_G), Button3},
  };
  for (const auto& entry : presses)
    shortcut(entry.first, this, [button = entry.second] { button->click(); });
  shortcut(QKeySequence::Undo, this, [this] { Guarded(&TForm1::UndoInput); });
  shortcut(QKeySequence::Find, RichEdit2, [this] { Guarded(&TForm1::FindClick); });
  shortcut(QKeySequence::FindNext, RichEdit2, [this] { Guarded(&TForm1::FindAgain); });
  // In the input pane Ctrl+Z undoes its own edits first; past them it
  // undoes the Generate or Open before.
  RichEdit1->installEventFilter(this);
}

TForm1::~TForm1() {
  // The worker posts to this window; once it is joined nothing does.
  if (Worker.joinable()) {
    Worker.request_stop();
    Worker.join();
  }
}

void TForm1::Guarded(void (TForm1::*command)()) {
  // Qt does not carry exceptions out of a slot, so they end here.
  try {
    (this->*command)();
  } catch (const std::exception& error) {
    Dialogs.ShowMessage(this, ToQt(error.what()));
  } catch (...) {
    Dialogs.ShowMessage(this, tr("The command failed for an unknown reason."));
  }
}

void TForm1::ShowInputFault(const TInputError& fault) {
  StatusBar1->clearMessage();
  // The cursor goes to the place at fault: its character selected, or its
  // whole line when the line as a whole is at fault.
  const QTextBlock block = RichEdit1->document()->findBlockByNumber(static_cast<int>(fault.Line - 1));
  if (fault.Line >= 1 && block.isValid()) {
    QTextCursor cursor(block);
    if (fault.Column >= 1) {
      cursor.movePosition(QTextCursor::Right, QTextCursor::MoveAnchor,
                          static_cast<int>(std::min<std::int64_t>(fault.Column - 1, block.length() - 1)));
      cursor.movePosition(QTextCursor::Right, QTextCursor::KeepAnchor);
    } else {
      cursor.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
    }
    RichEdit1->setTextCursor(cursor);
    RichEdit1->ensureCursorVisible();
    RichEdit1->setFocus();
  }
  Dialogs.ShowMessage(this, ToQt(fault.what()));
}

void TForm1::Button3Click() {
  if (Busy()) return;
  if (!HoldsNumber(Edit1->text())) {
    Edit1->setFocus();
    Edit1->selectAll();
    throw std::runtime_error("Density % needs a number, such as 25.");
  }
  const float density = ParseDensity(Edit1->text().toStdString());
  const std::int32_t sources = SpinEdit1->value(), targets = SpinEdit2->value();
  const std::int64_t cells = std::int64_t{std::max(sources, 0)} * std::max(targets, 0);
  if (cells > MostShownCells)
    throw std::runtime_error(std::to_string(sources) + " x " + std::to_string(targets) + " is " +
                             std::to_string(cells) + " cells: too many to show here (at most " +
                             std::to_string(MostShownCells) +
                             "). The command line makes it: bicliques generate " + std::to_string(sources) +
                             " " + std::to_string(targets) + " " + Edit1->text().trimmed().toStdString());
  StartJob(TJob::Generate, tr("Generating"),
           [this, sources, targets, cells, density,
            font = RichEdit1->font()](std::stop_token stop, TJobProgress& progress) -> TJobEnd {
             {
               const std::lock_guard hold(progress.Lock);
               progress.Total = std::max(sources, 0);
             }
             std::string text;
             text.reserve(static_cast<std::size_t>(std::max<std::int64_t>(cells + sources, 0)));
             for (std::int32_t row = 0; row < sources; ++row) {
               if (row % RowsPerStopCheck == 0) {
                 CheckStop(stop);
                 const std::lock_guard hold(progress.Lock);
                 progress.Done = row;
               }
               if (row > 0) text += '\n';
               text += GenerateRow(targets, density, Random);
             }
             CheckStop(stop);
             auto document = std::make_shared<std::unique_ptr<QTextDocument>>(MakeDocument(text, font));
             return [this, document, sources, targets] {
               ReplaceInput(std::move(*document), QString(), nullptr, tr("Generate"));
               StatusBar1->showMessage(tr("Generated %1 x %2; Ctrl+Z brings back the input before")
                                           .arg(ToQt(GroupedNumber(std::max(sources, 0))),
                                                ToQt(GroupedNumber(std::max(targets, 0)))));
             };
           });
}

void TForm1::BitBtn1Click() {
  if (Busy()) return;
  const std::optional<QString> path = ChooseFile(OpenDialog1);
  if (!path) return;
  const QString name = QFileInfo(*path).fileName();
  StartJob(
      TJob::Open, tr("Opening %1").arg(name),
      [this, path = *path, name, font = RichEdit1->font()](std::stop_token stop, TJobProgress&) -> TJobEnd {
        const QFileInfo info(path);
        if (info.isFile() && info.size() > MostOpenedBytes)
          throw std::runtime_error(TooLargeToOpen(path.toStdString(), info.size()));
        auto opened = std::make_shared<TOpenedText>();
        {
          const std::string bytes = ReadFileBytes(path);
          CheckStop(stop);
          *opened = PaneTextOfFile(path.toStdString(), bytes);
        }
        CheckStop(stop);
        auto document = std::make_shared<std::unique_ptr<QTextDocument>>(MakeDocument(opened->Text, font));
        std::string().swap(opened->Text);
        return [this, document, opened, path, name] {
          ReplaceInput(std::move(*document), path,
                       opened->Labels.Empty()
                           ? nullptr
                           : std::make_shared<const TVertexLabels>(std::move(opened->Labels)),
                       tr("Open"));
          if (opened->Fault) return ShowInputFault(*opened->Fault);
          SpinEdit1->setValue(opened->Sources);
          SpinEdit2->setValue(opened->Targets);
          StatusBar1->showMessage(
              tr("Opened %1: %2 sources, %3 targets; Ctrl+Z brings back the input before")
                  .arg(name, ToQt(GroupedNumber(opened->Sources)), ToQt(GroupedNumber(opened->Targets))));
        };
      });
}

TInputState TForm1::SwapInput(TInputState state) {
  // The pane deletes a document it replaces when it is the document's
  // parent; the old one is kept, so it is let go of first.
  TInputState old{std::unique_ptr<QTextDocument>(RichEdit1->document()), FilePath, InputLabels, QString()};
  old.Document->setParent(nullptr);
  QTextDocument* fresh = state.Document.release();
  fresh->setParent(RichEdit1);
  RichEdit1->setDocument(fresh);
  Marks1->Mark({}, {});
  InputLabels = std::move(state.Labels);
  SetFileName(state.FilePath);
  return old;
}

void TForm1::ReplaceInput(std::unique_ptr<QTextDocument> document, const QString& path,
                          std::shared_ptr<const TVertexLabels> labels, const QString& replacedBy) {
  TInputState old = SwapInput({std::move(document), path, std::move(labels), QString()});
  old.ReplacedBy = replacedBy;
  History.Push(std::move(old));
}

void TForm1::UndoInput() {
  if (RichEdit1->document()->isUndoAvailable()) return RichEdit1->undo();
  std::optional<TInputState> state = History.Pop();
  if (!state) {
    StatusBar1->showMessage(tr("Nothing to undo in the input"));
    return;
  }
  const QString undone = state->ReplacedBy;
  SwapInput(std::move(*state)); // what Generate or Open made is dropped
  StatusBar1->showMessage(tr("%1 undone: the input before it is back").arg(undone));
}

void TForm1::BitBtn2Click() {
  if (const auto path = ChooseFile(FileSaveDialog1)) {
    WriteFileBytes(*path, PaneToFileText(RichEdit1->toPlainText().toStdString()));
    SetFileName(*path);
  }
}

// The result pane holds its text as the file has it; with names shown, the
// file gets the lines as shown.
void TForm1::BitBtn3Click() {
  if (Busy()) return;
  const auto path = ChooseFile(FileSaveDialog2);
  if (!path) return;
  StartJob(
      TJob::SaveResults, tr("Saving %1").arg(QFileInfo(*path).fileName()),
      [this, path = *path, text = RichEdit2->SharedText(),
       labels = RichEdit2->LabelsShown() ? RichEdit2->Labels() : nullptr,
       lines = RichEdit2->LineCount()](std::stop_token stop, TJobProgress&) -> TJobEnd {
        static const std::string noText;
        const std::string& content = text ? *text : noText;
        if (!labels) {
          WriteFileBytes(path, content);
        } else {
          const std::string shown = LabelledText(content, *labels);
          CheckStop(stop);
          WriteFileBytes(path, shown);
        }
        return [this, path, lines, text] {
          // Saved unless a RUN has replaced the results meanwhile.
          if (RichEdit2->SharedText() == text) ResultsSaved = true;
          StatusBar1->showMessage(
              tr("Saved %1 result lines to %2").arg(ToQt(GroupedNumber(lines)), QFileInfo(path).fileName()));
        };
      });
}

void TForm1::BitBtn4Click() {
  if (Picture1->Image().isNull())
    throw std::runtime_error("There is no picture yet: RUN makes one for a matrix of up to " +
                             std::to_string(PictureCellLimit) + " cells.");
  std::optional<QString> path = ChooseFile(PictureSaveDialog);
  if (!path) return;
  if (!path->endsWith(QStringLiteral(".png"), Qt::CaseInsensitive)) {
    *path += QStringLiteral(".png");
    if (QFileInfo::exists(*path) &&
        !Dialogs.Ask(this, tr("%1 exists. Replace it?").arg(QFileInfo(*path).fileName())))
      return;
  }
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  if (!Picture1->Render(Picture1->ExportZoom()).save(&buffer, "PNG"))
    throw std::runtime_error("The picture could not be made into PNG.");
  WriteFileBytes(*path, bytes.toStdString());
  StatusBar1->showMessage(tr("Saved the picture to %1").arg(QFileInfo(*path).fileName()));
}

void TForm1::FindClick() {
  const std::optional<TFindRequest> request = Dialogs.AskFind(this, LastFind);
  if (!request) return;
  LastFind = *request;
  FindAgain();
}

void TForm1::FindAgain() {
  if (LastFind.Text.isEmpty()) return FindClick();
  if (!RichEdit2->Find(LastFind.Text.toStdString(),
                       LastFind.WholeLine ? TFindMode::WholeLine : TFindMode::Numbers))
    StatusBar1->showMessage(tr("\"%1\" not found").arg(LastFind.Text));
}

std::optional<QString> TForm1::ChooseFile(const TFileDialog& dialog) {
  std::optional<QString> path = Dialogs.ChooseFile(this, dialog);
  if (path) {
    const QString folder = QFileInfo(*path).absolutePath();
    for (TFileDialog* each : {&OpenDialog1, &FileSaveDialog1, &FileSaveDialog2, &PictureSaveDialog})
      each->Folder = folder;
  }
  return path;
}

void TForm1::SetFileName(const QString& path) {
  FilePath = path;
  const QString name = path.isEmpty() ? QString() : QFileInfo(path).fileName();
  setWindowTitle(name.isEmpty() ? Title : name + QStringLiteral(" - ") + Title);
}

void TForm1::ShowChosen(qint64 line) {
  std::optional<TResultLine> chosen;
  if (line >= 0 && line < RichEdit2->LineCount()) chosen = ParseResultLine(RichEdit2->Line(line));
  if (chosen) {
    Marks1->Mark(chosen->Sources, chosen->Targets);
  } else {
    Marks1->Mark({}, {});
  }
  ShowPicture();
  if (!chosen || chosen->Sources.empty() || chosen->Targets.empty() || Picture1->Image().isNull()) return;
  // On a picture larger than its box, the box scrolls to the biclique: its
  // first cell, which is the top left one when it is moved there.
  const bool block = CheckBox1->isChecked();
  const int row = block ? 0 : *std::min_element(chosen->Sources.begin(), chosen->Sources.end()) - 1;
  const int column = block ? 0 : *std::min_element(chosen->Targets.begin(), chosen->Targets.end()) - 1;
  const QRect cell = Picture1->CellRect(row, column, Picture1->Zoom());
  ScrollBox1->ensureVisible(cell.center().x(), cell.center().y(), 40, 40);
}

void TForm1::ShowPicture() {
  const auto rows = static_cast<std::int64_t>(RunInput.size());
  if (rows == 0 || RunTargets == 0 || rows * RunTargets > PictureCellLimit || rows > 32767 ||
      RunTargets > 32767) {
    Picture1->Clear();
    return;
  }
  TResultLine chosen;
  const std::int64_t line = RichEdit2->CurrentLine();
  if (line >= 0) chosen = ParseResultLine(RichEdit2->Line(line)).value_or(TResultLine());
  const bool block = CheckBox1->isChecked();
  const TPictureOrder order = PictureOrder(static_cast<std::int32_t>(rows), RunTargets, chosen, block);
  const TVertexLabels* labels = RichEdit2->LabelsShown() && RichEdit2->Labels()->Fit(rows, RunTargets)
                                    ? RichEdit2->Labels().get()
                                    : nullptr;
  Picture1->SetCells(PictureCells(RunInput, RunTargets, chosen, block), static_cast<int>(rows), RunTargets,
                     AxisTexts(order.Rows, labels ? &labels->Sources : nullptr),
                     AxisTexts(order.Columns, labels ? &labels->Targets : nullptr));
  Picture1->SetZoom(Picture1->FittingZoom(ScrollBox1->viewport()->size(), LargestZoom));
}

void TForm1::closeEvent(QCloseEvent* event) {
  if (Busy()) {
    const QString question = Running() ? tr("A RUN is going. Stop it and close the window?")
                                       : tr("%1 is going. Stop it and close the window?").arg(JobWhat);
    if (!Dialogs.Ask(this, question)) {
      event->ignore();
      return;
    }
    StopJob();
  } else if (!MayDropResults(tr("Close the window anyway?"))) {
    event->ignore();
    return;
  }
  event->accept();
}

bool TForm1::eventFilter(QObject* watched, QEvent* event) {
  if (watched == centralWidget() && event->type() == QEvent::Resize) Relayout();
  if (watched == RichEdit1 && event->type() == QEvent::KeyPress &&
      static_cast<QKeyEvent*>(event)->matches(QKeySequence::Undo) &&
      !RichEdit1->document()->isUndoAvailable()) {
    Guarded(&TForm1::UndoInput);
    return true;
  }
  return QMainWindow::eventFilter(watched, event);
}
