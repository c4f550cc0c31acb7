// Jobthreadunit: the window's one job at a time on a worker thread (TForm1's
// StartJob to ShowProgress): started with the controls that would start
// another locked, watched by the status bar, stopped on request, and ended
// on the window's thread.
#include "Jobthreadunit.h"

#include <QApplication>
#include <QComboBox>
#include <QPushButton>
#include <QStatusBar>
#include <QTimer>
#include <exception>
#include <malloc.h>

#include "Qttextunit.h"
#include "Statustextunit.h"
#include "Unit1.h"
#include "Windowtextunit.h"

void CheckStop(const std::stop_token& stop) {
  if (stop.stop_requested()) throw TCancelled();
}

void ReturnFreedMemory() { malloc_trim(0); }

void TForm1::StartJob(TJob job, const QString& what, TJobWork work) {
  auto progress = std::make_shared<TJobProgress>();
  Progress = progress;
  Job = job;
  JobWhat = what;
  JobStart = std::chrono::steady_clock::now();
  LockControls(true);
  ShowProgress();
  ProgressTimer->start();
  Worker = std::jthread([this, work = std::move(work), progress](std::stop_token stop) {
    TJobEnd end;
    std::optional<std::string> error;
    bool cancelled = false;
    try {
      end = work(stop, *progress);
    } catch (const TCancelled&) {
      cancelled = true;
    } catch (const std::exception& failure) {
      error = failure.what();
    } catch (...) {
      error = "The command failed for an unknown reason.";
    }
    // What the job freed goes back to the system here, not on the window's thread.
    ReturnFreedMemory();
    QMetaObject::invokeMethod(
        this,
        [this, end = std::move(end), error = std::move(error), cancelled] { EndJob(end, error, cancelled); },
        Qt::QueuedConnection);
  });
}

void TForm1::EndJob(const TJobEnd& end, const std::optional<std::string>& error, bool cancelled) {
  Worker.join(); // the thread has only to return
  Job = TJob::None;
  Progress.reset();
  ProgressTimer->stop();
  LockControls(false);
  if (error) {
    StatusBar1->clearMessage();
    Dialogs.ShowMessage(this, ToQt(*error));
  } else if (cancelled) {
    StatusBar1->showMessage(tr("Stopped"));
  } else if (end) {
    end();
    // A small last result, kept while the job went, has just been replaced.
    ReturnFreedMemory();
  }
}

void TForm1::StopJob() {
  if (!Busy() || Worker.get_stop_token().stop_requested()) return;
  Worker.request_stop();
  // Said at once: freeing what the job made may take a while.
  Button1->setText(tr("Stopping..."));
  StatusBar1->showMessage(tr("Stopping..."));
}

// While a job goes, RUN's button stops it and the commands that would start
// another are disabled. A disabled control loses the focus to the next one,
// where a key meant for it would land (a second Space on Generate would
// blank the density box): the focus goes to the Stop button instead, and
// comes back when the job ends.
void TForm1::LockControls(bool locked) {
  QWidget* lockable[] = {Button3, BitBtn1, BitBtn3, ComboBox1};
  if (locked) {
    QWidget* focused = QApplication::focusWidget();
    for (QWidget* control : lockable)
      if (focused && (focused == control || control->isAncestorOf(focused))) {
        FocusBefore = focused;
        Button1->setFocus();
      }
  }
  for (QWidget* control : lockable)
    control->setEnabled(!locked);
  Button1->setText(locked ? tr("Stop") : tr("RUN"));
  if (!locked && FocusBefore) {
    if (QApplication::focusWidget() == Button1 || !QApplication::focusWidget()) FocusBefore->setFocus();
    FocusBefore.clear();
  }
}

void TForm1::ShowProgress() {
  if (!Progress || Worker.get_stop_token().stop_requested()) return;
  const auto elapsed = std::chrono::steady_clock::now() - JobStart;
  const std::lock_guard hold(Progress->Lock);
  if (Job == TJob::Run) {
    StatusBar1->showMessage(ToQt(RunningText(Progress->Run ? &*Progress->Run : nullptr, elapsed)));
  } else if (Job == TJob::Generate) {
    StatusBar1->showMessage(tr("Generating: row %1 of %2, %3")
                                .arg(ToQt(GroupedNumber(Progress->Done)),
                                     ToQt(GroupedNumber(Progress->Total)), ToQt(ElapsedText(elapsed))));
  } else {
    StatusBar1->showMessage(tr("%1, %2").arg(JobWhat, ToQt(ElapsedText(elapsed))));
  }
}
