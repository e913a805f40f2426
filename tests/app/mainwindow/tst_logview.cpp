// ListView1's own behaviour: a virtual list of rows that paints only what
// shows, announces the rows before it asks for their texts, and selects
// rows like a report-style list, with the selection kept as ranges.
#include <QApplication>
#include <QContextMenuEvent>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>

#include "app/mainwindow/logview.h"

using Ranges = std::vector<std::pair<qint64, qint64>>;

// Puts a list view through simulated painting, keys, clicks and wheel turns, then compares its row
// ranges, current row and top row with exact values. A new view is built and shown before each
// test and destroyed after it. Its two callbacks write into one shared list of strings, so a
// painting test can check the order of hints and texts as well as their content. Such a test
// empties that list just before it repaints, to leave out calls made earlier.
class TestLogView : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

  void init() {
    view_ = std::make_unique<LogView>();
    view_->resize(300, 200);
    calls_.clear();
    // Both callbacks are set before the view is shown, since showing it can already paint. They
    // capture the test object, which outlives each view.
    view_->setRowTextProvider([this](qint64 row) {
      calls_ << QStringLiteral("text %1").arg(row);
      return QStringLiteral("row %1").arg(row);
    });
    view_->setRangeHint([this](qint64 first, qint64 last) {
      calls_ << QStringLiteral("hint %1-%2").arg(first).arg(last);
    });
    view_->show();
    QVERIFY(QTest::qWaitForWindowExposed(view_.get()));
  }

  void cleanup() { view_.reset(); }

  void announcesTheVisibleRowsBeforeAskingForThem() {
    view_->setRowCount(1000);
    calls_.clear();
    // repaint() paints before it returns, where update() would only queue the work and leave the
    // list empty at the comparison.
    view_->viewport()->repaint();
    // Rows count from 0, so a capacity of 10 expects "hint 0-9" and then "text 0" to "text 9".
    const qint64 last = view_->visibleRowCapacity() - 1;
    QStringList expected{QStringLiteral("hint 0-%1").arg(last)};
    for (qint64 row = 0; row <= last; ++row) expected << QStringLiteral("text %1").arg(row);
    QCOMPARE(calls_, expected);
  }

  void aShortListAnnouncesOnlyItsRows() {
    view_->setRowCount(3);
    calls_.clear();
    view_->viewport()->repaint();
    // The hint stops at the last row that exists, not at the view's capacity.
    QCOMPARE(calls_, (QStringList{"hint 0-2", "text 0", "text 1", "text 2"}));
    view_->setRowCount(0);
    calls_.clear();
    view_->viewport()->repaint();
    // With no rows there is no range to announce, so not even a hint is made.
    QVERIFY(calls_.isEmpty());
  }

  void holdsAHundredMillionRowsAndJumpsToTheEnd() {
    view_->setRowCount(100'000'000);
    QScrollBar* bar = view_->verticalScrollBar();
    // The bar counts rows, not pixels: with a page step of 10 the maximum is 99,999,990, which
    // puts row 99,999,999 last on the page.
    QCOMPARE(bar->maximum(), 100'000'000 - bar->pageStep());
    bar->setValue(bar->maximum());
    calls_.clear();
    view_->viewport()->repaint();
    QVERIFY(!calls_.isEmpty());
    // Only the end of the hint is checked, because the first row shown depends on the row height.
    QVERIFY(calls_.first().endsWith(QStringLiteral("-99999999")));
    QCOMPARE(calls_.last(), QStringLiteral("text 99999999"));
  }

  void settingTheRowCountClearsTheSelectionAndScrollsToTheTop() {
    view_->setRowCount(1000);
    view_->selectAll();
    view_->verticalScrollBar()->setValue(500);
    view_->setRowCount(2000);
    QVERIFY(view_->selectedRanges().empty());
    QCOMPARE(view_->topRow(), 0);
    // -1 stands for no current row.
    QCOMPARE(view_->currentRow(), -1);
  }

  void selectAllIsOneRange() {
    view_->setRowCount(100'000'000);
    QTest::keyClick(view_.get(), Qt::Key_A, Qt::ControlModifier);
    // Both ends of a range are inclusive, and a hundred million rows still make a single pair.
    QCOMPARE(view_->selectedRanges(), (Ranges{{0, 99'999'999}}));
    view_->setRowSelected(5, false);
    // Taking out one row splits the range around it.
    QCOMPARE(view_->selectedRanges(), (Ranges{{0, 4}, {6, 99'999'999}}));
    QVERIFY(!view_->isRowSelected(5));
    QVERIFY(view_->isRowSelected(99'999'999));
    view_->clearSelection();
    QVERIFY(view_->selectedRanges().empty());
  }

  void clicksSelectLikeAReportList() {
    view_->setRowCount(100);
    Click(2);
    QCOMPARE(view_->selectedRanges(), (Ranges{{2, 2}}));
    Click(5, Qt::ControlModifier);
    QCOMPARE(view_->selectedRanges(), (Ranges{{2, 2}, {5, 5}}));
    Click(2, Qt::ControlModifier);  // toggles off
    QCOMPARE(view_->selectedRanges(), (Ranges{{5, 5}}));
    // The Ctrl click that deselected row 2 still made it the anchor, so the range runs from 2 to 8
    // and takes in row 5.
    Click(8, Qt::ShiftModifier);  // from the anchor, row 2
    QCOMPARE(view_->selectedRanges(), (Ranges{{2, 8}}));
    Click(4);
    QCOMPARE(view_->selectedRanges(), (Ranges{{4, 4}}));
    QCOMPARE(view_->currentRow(), 4);
  }

  void aClickBelowTheLastRowClearsTheSelection() {
    view_->setRowCount(2);
    Click(1);
    // Five row heights down is where row 5 would begin, well below row 1, the last one here.
    QTest::mouseClick(view_->viewport(), Qt::LeftButton, {}, QPoint(10, view_->rowHeight() * 5));
    QVERIFY(view_->selectedRanges().empty());
  }

  void keysMoveAndExtend() {
    view_->setRowCount(1000);
    QTest::keyClick(view_.get(), Qt::Key_Down);  // the first row
    QCOMPARE(view_->selectedRanges(), (Ranges{{0, 0}}));
    QTest::keyClick(view_.get(), Qt::Key_Down);
    QTest::keyClick(view_.get(), Qt::Key_Down, Qt::ShiftModifier);
    QTest::keyClick(view_.get(), Qt::Key_Down, Qt::ShiftModifier);
    // The second plain Down left the anchor on row 1. Two extended steps reach row 3, and the Up
    // that follows draws the moving end back to row 2 while the anchor stays.
    QCOMPARE(view_->selectedRanges(), (Ranges{{1, 3}}));
    QTest::keyClick(view_.get(), Qt::Key_Up, Qt::ShiftModifier);
    QCOMPARE(view_->selectedRanges(), (Ranges{{1, 2}}));
    QTest::keyClick(view_.get(), Qt::Key_End);
    QCOMPARE(view_->currentRow(), 999);
    QCOMPARE(view_->selectedRanges(), (Ranges{{999, 999}}));
    QCOMPARE(view_->topRow(), view_->verticalScrollBar()->maximum());
    QTest::keyClick(view_.get(), Qt::Key_PageUp);
    // A page move goes one row less than the page step: with a step of 10, from 999 to 990. Moving
    // without Shift also sets the anchor there, so Shift+Home then selects 0 to 990.
    QCOMPARE(view_->currentRow(), 999 - (view_->verticalScrollBar()->pageStep() - 1));
    QTest::keyClick(view_.get(), Qt::Key_Home, Qt::ShiftModifier);
    QCOMPARE(view_->selectedRanges(),
             (Ranges{{0, 999 - (view_->verticalScrollBar()->pageStep() - 1)}}));
    QCOMPARE(view_->topRow(), 0);
  }

  void theWheelScrolls() {
    view_->setRowCount(1000);
    // An angle of 120 is one notch of a usual wheel, and the minus sign turns it towards the later
    // rows.
    QWheelEvent wheel(QPointF(10, 10), view_->viewport()->mapToGlobal(QPointF(10, 10)), QPoint(),
                      QPoint(0, -120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(view_->viewport(), &wheel);
    QCOMPARE(view_->topRow(), QApplication::wheelScrollLines());
  }

  void aRightClickSelectsTheRowAndAsksForTheMenuInViewCoordinates() {
    view_->setRowCount(100);
    view_->setContextMenuPolicy(Qt::CustomContextMenu);
    QSignalSpy spy(view_.get(), &QWidget::customContextMenuRequested);
    Click(1);
    Click(2, Qt::ControlModifier);
    // On a selected row the selection stays.
    const QPoint at = RowPoint(2);
    QTest::mouseClick(view_->viewport(), Qt::RightButton, {}, at);
    // The menu request is sent as an event of its own after the click, and the spy must see
    // exactly one.
    QContextMenuEvent menu(QContextMenuEvent::Mouse, at, view_->viewport()->mapToGlobal(at));
    QApplication::sendEvent(view_->viewport(), &menu);
    QCOMPARE(view_->selectedRanges(), (Ranges{{1, 2}}));
    QCOMPARE(spy.count(), 1);
    // The signal gives the point in the view's coordinates, while the event came in the
    // viewport's. With the viewport one pixel inside the view, (10, 50) would become (11, 51).
    QCOMPARE(spy.first().first().toPoint(), view_->viewport()->mapToParent(at));
    // On another row, that row alone.
    QTest::mouseClick(view_->viewport(), Qt::RightButton, {}, RowPoint(7));
    QCOMPARE(view_->selectedRanges(), (Ranges{{7, 7}}));
  }

 private:
  // Gives the middle of a row in viewport coordinates, counted from the top row: at a row height
  // of 20 and unscrolled, row 2 gives y = 50. It does not scroll, so the row has to be in view
  // already.
  QPoint RowPoint(qint64 row) const {
    return {10,
            static_cast<int>(row - view_->topRow()) * view_->rowHeight() + view_->rowHeight() / 2};
  }
  void Click(qint64 row, Qt::KeyboardModifiers modifiers = {}) {
    QTest::mouseClick(view_->viewport(), Qt::LeftButton, modifiers, RowPoint(row));
  }

  std::unique_ptr<LogView> view_;
  QStringList calls_;
};

QTEST_MAIN(TestLogView)
#include "tst_logview.moc"
