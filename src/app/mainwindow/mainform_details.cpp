// The "Line Details" pane: the current row's whole line, under the list.
#include <QAction>
#include <QLabel>
#include <QLayout>
#include <QMenu>
#include <QSplitter>

#include "app/common/messagebox.h"
#include "app/mainwindow/linedetailspane.h"
#include "app/mainwindow/localeformat.h"
#include "app/mainwindow/logfollower.h"
#include "app/mainwindow/logview.h"
#include "app/mainwindow/mainform.h"
#include "app/services/check.h"
#include "app/services/settingsstore.h"
#include "core/browse/linedetails.h"
#include "core/browse/rangereader.h"

namespace {

const QString kLineDetailsKey = QStringLiteral("LineDetails");

// The pane's share of the list's place when it is first shown.
constexpr int kListShare = 3;
constexpr int kPaneShare = 1;

}  // namespace

void TAppForm::SetupLineDetails() {
  DetailsPane = new LineDetailsPane;
  DetailsPane->setObjectName(QStringLiteral("DetailsPane"));
  // The list and the pane share the list's place, split by a bar the user
  // can drag.
  auto* splitter = new QSplitter(Qt::Vertical);
  splitter->setObjectName(QStringLiteral("ListSplitter"));
  delete centralWidget()->layout()->replaceWidget(ListView1, splitter);
  splitter->addWidget(ListView1);
  splitter->addWidget(DetailsPane);
  splitter->setChildrenCollapsible(false);
  splitter->setStretchFactor(0, kListShare);
  splitter->setStretchFactor(1, kPaneShare);

  LineDetails1 = View1->addAction(QStringLiteral("Line Details"));
  LineDetails1->setObjectName(QStringLiteral("LineDetails1"));
  LineDetails1->setCheckable(true);
  LineDetails1->setShortcut(QKeySequence(Qt::Key_F7));
  bool shown = false;
  try {
    shown = TSettingsStore().ReadInteger(kSettingsSection, kLineDetailsKey, 0) == 1;
  } catch (const std::exception&) {
    // A setting that is not a text leaves the pane hidden.
  }
  LineDetails1->setChecked(shown);
  DetailsPane->setVisible(shown);

  connect(LineDetails1, &QAction::triggered, this, Guarded([this] { LineDetails1Click(); }));
  connect(ListView1, &LogView::currentRowChanged, this, Guarded([this] { ShowLineDetails(); }));
}

void TAppForm::LineDetails1Click() {
  // A checkable action has already flipped its mark when this runs.
  const bool shown = LineDetails1->isChecked();
  DetailsPane->setVisible(shown);
  ShowLineDetails();
  TSettingsStore().WriteInteger(kSettingsSection, kLineDetailsKey, shown ? 1 : 0);
}

void TAppForm::ShowLineDetails() {
  if (!DetailsPane->isVisibleTo(this)) return;
  // A result row shows the file line it was found on, while the log is the
  // one searched; after that, the text found.
  const qint64 row = ListView1->currentRow();
  qint64 line = row;
  if (ShowingResults) {
    if (row < 0 || static_cast<quint64>(row) >= ResultLines.size()) return DetailsPane->Clear();
    line = ResultLines.file_line(static_cast<std::size_t>(row));
    if (!marvetta::VersionHolds(LogFileName.toStdString(), ResultsFile))
      return ShowFoundText(line, ResultRowText(row));
  }
  std::optional<marvetta::LineDetails> details;
  try {
    if (line >= 0) details = marvetta::ReadLineDetails(LogFileName.toStdString(), LogIndex, line);
  } catch (const marvetta::IndexOutdated& e) {
    Follower->RecountSoon();  // the file changed under its index: count it again
    DetailsPane->ShowError(QString::fromStdString(e.what()));
    return;
  } catch (const std::exception& e) {
    // Said in the pane, not in a box: the selection moves on, and the next
    // row may read again.
    DetailsPane->ShowError(QString::fromStdString(e.what()));
    return;
  }
  if (details)
    DetailsPane->ShowLine(*details);
  else
    DetailsPane->Clear();
}

void TAppForm::ShowFoundText(qint64 line, const QString& text) {
  DetailsPane->ShowError(
      QStringLiteral("Line: %1    as found (the log file changed since this search)")
          .arg(FormatCount(line + 1)));
  DetailsPane->Text->SetLine(text);
}
