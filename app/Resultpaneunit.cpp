// Resultpaneunit: the result pane's commands and views: Save and Find over
// its lines, the chosen line marked over the input and drawn in the matrix
// picture (and saved as PNG), and the lattice window kept on the same line.
#include "Unit1.h"

#include <QBuffer>
#include <QCheckBox>
#include <QFileInfo>
#include <QPushButton>
#include <QScrollArea>
#include <QStatusBar>
#include <algorithm>
#include <span>

#include "Latticeviewunit.h"
#include "Pictureunit.h"
#include "Qtfilesunit.h"
#include "Qttextunit.h"
#include "Resultstoreunit.h"
#include "Resultviewunit.h"
#include "Selectionunit.h"
#include "Statustextunit.h"

namespace {

// The picture is made for matrices of at most this many cells (a byte each).
constexpr std::int64_t PictureCellLimit = 25'000'000;
// Side of a picture cell in pixels when a small matrix is fitted to its area.
constexpr int LargestZoom = 32;

} // namespace

void TForm1::ConnectResultPane() {
  Lattice1->Source = [this] { return RunResults; };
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

std::optional<TResultLine> TForm1::ChosenResult(qint64 line) const {
  if (!RunResults || line < 0 || line >= RunResults->Count()) return std::nullopt;
  // Numbered as the lines write them, from 1.
  const auto numbers = [](std::span<const std::int32_t> side) {
    std::vector<std::int32_t> shown(side.begin(), side.end());
    for (std::int32_t& v : shown)
      ++v;
    return shown;
  };
  return TResultLine{numbers(RunResults->Sources(line)), numbers(RunResults->Targets(line))};
}

void TForm1::ShowChosen(qint64 line) {
  const std::optional<TResultLine> chosen = ChosenResult(line);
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
  const TResultLine chosen = ChosenResult(RichEdit2->CurrentLine()).value_or(TResultLine());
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
