// Inputpaneunit: the input pane's commands: Generate and Open fill it as a
// job, Save writes it, and Undo brings back what a Generate or Open
// replaced; a fault in the input is shown at its place, and the title names
// the pane's file.
#include "Unit1.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QLineEdit>
#include <QPlainTextDocumentLayout>
#include <QPlainTextEdit>
#include <QSpinBox>
#include <QStatusBar>
#include <QTextBlock>
#include <algorithm>

#include "Opentextunit.h"
#include "Pictureunit.h"
#include "Qtfilesunit.h"
#include "Qttextunit.h"
#include "Statustextunit.h"
#include "Windowtextunit.h"

namespace {

// The window's name; the input's file name goes before it.
const QString Title = QStringLiteral("Modular Input Consensus Algorithm");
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
// It comes shared, so that the job's end, a std::function, can hold it.
std::shared_ptr<std::unique_ptr<QTextDocument>> MakeDocument(const std::string& text, const QFont& font) {
  auto document = std::make_unique<QTextDocument>();
  document->setDocumentLayout(new QPlainTextDocumentLayout(document.get()));
  document->setDefaultFont(font);
  document->setPlainText(ToQt(text));
  document->moveToThread(QCoreApplication::instance()->thread());
  return std::make_shared<std::unique_ptr<QTextDocument>>(std::move(document));
}

} // namespace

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
  StartGenerate(sources, targets, density);
}

// The rows are drawn on the worker thread, the pane's document made there
// too; the window's thread only swaps it in.
void TForm1::StartGenerate(std::int32_t sources, std::int32_t targets, float density) {
  StartJob(TJob::Generate, tr("Generating"),
           [this, sources, targets, density, font = RichEdit1->font()](std::stop_token stop,
                                                                       TJobProgress& progress) -> TJobEnd {
             {
               const std::lock_guard hold(progress.Lock);
               progress.Total = std::max(sources, 0);
             }
             const std::string text =
                 GenerateText(sources, targets, density, Random, [&stop, &progress](std::int32_t row) {
                   if (row % RowsPerStopCheck != 0) return;
                   CheckStop(stop);
                   const std::lock_guard hold(progress.Lock);
                   progress.Done = row;
                 });
             CheckStop(stop);
             auto document = MakeDocument(text, font);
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
        auto document = MakeDocument(opened->Text, font);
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

void TForm1::BitBtn2Click() {
  if (const auto path = ChooseFile(FileSaveDialog1)) {
    WriteFileBytes(*path, PaneToFileText(RichEdit1->toPlainText().toStdString()));
    SetFileName(*path);
  }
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

void TForm1::SetFileName(const QString& path) {
  FilePath = path;
  const QString name = path.isEmpty() ? QString() : QFileInfo(path).fileName();
  setWindowTitle(name.isEmpty() ? Title : name + QStringLiteral(" - ") + Title);
}
