// Unit1: TForm1 put together: its parts made and connected in order, the
// keys that press its buttons, and what every command shares: failures
// shown as messages, one folder for the file dialogs, the question on
// closing.
#include "Unit1.h"

#include <QCloseEvent>
#include <QFileInfo>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShortcut>
#include <QTimer>

#include "Resultviewunit.h"
#include "Rununit.h"

namespace {

// The input history keeps replaced documents of this many characters in all.
constexpr qint64 HistoryCharacters = 48'000'000;

} // namespace

TForm1::TForm1(TDialogs& dialogs, QWidget* parent)
    : QMainWindow(parent),
      Runner([](const TMatrix& matrix, const TRunOptions& options) { return RunMatrix(matrix, options); }),
      Dialogs(dialogs), History(HistoryCharacters) {
  SetFileName(QString());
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

TForm1::~TForm1() {
  // The worker posts to this window; once it is joined nothing does.
  if (Worker.joinable()) {
    Worker.request_stop();
    Worker.join();
  }
}

// Each button runs its command through Guarded.
void TForm1::ConnectCommands() {
  const std::pair<QPushButton*, void (TForm1::*)()> commands[] = {
      {Button1, &TForm1::Button1Click}, {Button3, &TForm1::Button3Click}, {BitBtn1, &TForm1::BitBtn1Click},
      {BitBtn2, &TForm1::BitBtn2Click}, {BitBtn3, &TForm1::BitBtn3Click}, {BitBtn4, &TForm1::BitBtn4Click}};
  for (const auto& entry : commands)
    connect(entry.first, &QPushButton::clicked, this, [this, command = entry.second] { Guarded(command); });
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

void TForm1::Guarded(void (TForm1::*command)()) {
  RunGuarded(Dialogs, this, [this, command] { (this->*command)(); });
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
