// ListView1's own behaviour: a virtual list of rows that paints only what
// shows, announces the rows before it asks for their texts, selects rows
// like a report-style list, with the selection kept as ranges, and scrolls
// sideways over the rows in view.
#include <QApplication>
#include <QContextMenuEvent>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>
#include <chrono>
#include <memory>
#include <optional>
#include <vector>

#include "app/list/logview.h"
#include "app/list/rowlayout.h"
#include "support/markedpixels.h"

using Ranges = std::vector<std::pair<qint64, qint64>>;

// Qt Test runs init() before each test and cleanup() after it, so every test gets a fresh 300 by
// 200 view with numbered row texts. The providers log their calls in calls_, and a test clears
// that list just before the paint or jump it wants to look at. Painting is forced with repaint()
// or grab(), which draw at once, and the results are read from the log, the pixels, the scroll
// bars or the selected ranges. Mouse events go to the viewport and keys to the view.
class TestLogView : public QObject {
  Q_OBJECT

 private slots:
  // Test mode points the standard paths at test directories, so nothing here reads or writes the
  // user's own settings.
  void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

  // Runs again for every data row too, so no selection, scroll position or provider carries over
  // from one case to the next.
  void init() {
    view_ = std::make_unique<LogView>();
    view_->resize(300, 200);
    calls_.clear();
    // Both callbacks write to the same list, which is what lets a test compare their order and not
    // just their number.
    view_->setRowTextProvider([this](qint64 row) {
      calls_ << QStringLiteral("text %1").arg(row);
      return QStringLiteral("row %1").arg(row);
    });
    view_->setRangeHint([this](qint64 first, qint64 last) {
      calls_ << QStringLiteral("hint %1-%2").arg(first).arg(last);
    });
    view_->show();
    // Waits until the window is on screen, since a widget that is not visible ignores repaint().
    QVERIFY(QTest::qWaitForWindowExposed(view_.get()));
  }

  void cleanup() { view_.reset(); }

  void announcesTheVisibleRowsBeforeAskingForThem() {
    view_->setRowCount(1000);
    // Drops whatever calls setting the row count may have caused, so that the list holds those of
    // one paint.
    calls_.clear();
    view_->viewport()->repaint();
    // The capacity counts the rows one paint asks for, so from the top the last of them is
    // capacity - 1. With a capacity of 13 the list must be "hint 0-12", then "text 0" to "text
    // 12".
    const qint64 last = view_->visibleRowCapacity() - 1;
    QStringList expected{QStringLiteral("hint 0-%1").arg(last)};
    for (qint64 row = 0; row <= last; ++row) expected << QStringLiteral("text %1").arg(row);
    QCOMPARE(calls_, expected);
  }

  // Marking has a time for each row and one for the paint, on a clock the
  // test moves: a slow row (10 ms here) is drawn unmarked and the rows
  // around it keep their marks, until the paint's 20 ms are spent.
  void aSlowRowIsDrawnUnmarkedAndThePaintStopsMarkingWhenItsTimeIsSpent() {
    // The time is shared by the clock and the highlighter: the view reads it through the one and
    // the other moves it on. No real time counts, so the result does not depend on the machine's
    // speed.
    auto now = std::make_shared<marvetta::Deadline::Clock::time_point>();
    view_->setHighlightClock([now] { return *now; });
    const QStringList texts{"mark 0", "slow 1", "mark 2", "slow 3", "slow 4", "mark 5", "mark 6"};
    view_->setRowTextProvider([&texts](qint64 row) { return texts.value(static_cast<int>(row)); });
    QStringList asked;
    // nullopt means the row's time ran out and it gets no marks. Otherwise the span {0, 4} marks
    // the first four characters.
    view_->setHighlighter([now, &asked](const QString& text, const marvetta::Deadline& deadline)
                              -> std::optional<std::vector<marvetta::TextSpan>> {
      asked << text;
      // Slow 1 uses 10 ms and slow 3 another 10, which makes the paint's 20. Slow 4, mark 5 and
      // mark 6 are then drawn without being asked about, while mark 2, between the slow rows,
      // still gets its marks.
      if (text.startsWith(u"slow")) *now += std::chrono::milliseconds(10);
      if (deadline.Passed()) return std::nullopt;
      return std::vector<marvetta::TextSpan>{{0, 4}};
    });
    view_->setRowCount(texts.size());
    // All seven rows have to be in view, or a row could lack marks just because it was not
    // painted.
    QVERIFY(view_->visibleRowCapacity() >= texts.size());
    // The clock is not set back between the two paints: the second starts at 20 ms and must still
    // mark the same rows.
    for (int paint = 0; paint < 2; ++paint) {  // each paint has a time of its own
      asked.clear();
      const QImage image = view_->viewport()->grab().toImage();
      QList<bool> marked;
      for (int row = 0; row < texts.size(); ++row)
        marked << (MarkedPixels(image, row, view_->rowHeight()) > 0);
      QCOMPARE(marked, (QList<bool>{true, false, true, false, false, false, false}));
      // Past the paint's time no row is given to the highlighter.
      QCOMPARE(asked, texts.mid(0, 4));
    }
  }

  // The styler's colours: a row's background and text, and a place of it
  // with colours of its own; a selected row keeps the selection's.
  void rowsAreDrawnInTheColoursTheStylerGives() {
    // Ten letters, a space and ten letters: the span at 11 with length 10 is exactly the second
    // word. Broad letters leave enough coloured pixels to count.
    view_->setRowTextProvider([](qint64) { return QStringLiteral("MMMMMMMMMM MMMMMMMMMM"); });
    view_->setRowStyler([](qint64 row, const QString&, const marvetta::Deadline&) {
      LogView::RowLook look;
      if (row == 0) look.background = QColor(255, 0, 0);
      if (row == 1) look.foreground = QColor(0, 0, 255);
      if (row == 2) look.spans.push_back({11, 10, QColor(0, 160, 0), QColor(255, 255, 0)});
      return look;
    });
    view_->setRowCount(4);
    const QImage image = view_->viewport()->grab().toImage();
    const int height = view_->rowHeight();
    // Counts the pixels of one row's band that pass a colour test. Row r covers y from r * height
    // up to (r + 1) * height, which holds because the view is at the top.
    auto count = [&](int row, auto is) {
      int n = 0;
      for (int y = row * height; y < (row + 1) * height; ++y)
        for (int x = 0; x < image.width(); ++x) n += is(image.pixelColor(x, y)) ? 1 : 0;
      return n;
    };
    // The tests take a range of shades, as the smoothed edges of letters blend the text colour
    // with the background.
    auto red = [](QColor c) { return c.red() > 230 && c.green() < 40 && c.blue() < 40; };
    auto blue = [](QColor c) { return c.blue() > 150 && c.red() < 100 && c.green() < 100; };
    auto green = [](QColor c) { return c.green() > 100 && c.red() < 100 && c.blue() < 100; };
    auto yellow = [](QColor c) { return c.red() > 230 && c.green() > 230 && c.blue() < 40; };
    // More than half the band must be red, which a background behind the letters alone would
    // hardly reach; the text takes up the rest.
    QVERIFY(count(0, red) > image.width() * height / 2);  // the whole row
    QCOMPARE(count(1, red), 0);
    QVERIFY(count(1, blue) > 20);
    QVERIFY(count(2, yellow) > 20);
    QVERIFY(count(2, green) > 20);
    // Row 3 got an empty look, so none of the other rows' colours may have spilled into it.
    QCOMPARE(count(3, yellow) + count(3, green) + count(3, blue) + count(3, red), 0);
    // Selected, a row has the selection's colours, but for its places'
    // backgrounds, seen through.
    view_->setRowSelected(0, true);
    view_->setRowSelected(1, true);
    const QImage selected = view_->viewport()->grab().toImage();
    // Red is counted over both selected rows, blue just from y >= height on, which is row 1, the
    // one that had blue text.
    int still_red = 0, still_blue = 0;
    for (int y = 0; y < 2 * height; ++y)
      for (int x = 0; x < selected.width(); ++x) {
        still_red += red(selected.pixelColor(x, y)) ? 1 : 0;
        still_blue += blue(selected.pixelColor(x, y)) && y >= height ? 1 : 0;
      }
    QCOMPARE(still_red, 0);
    QVERIFY(still_blue < 20 || view_->palette().color(QPalette::HighlightedText).blue() > 150);
  }

  void aShortListAnnouncesOnlyItsRows() {
    // Three rows are fewer than the view can hold, so the announced range must stop at the last
    // row and not at the capacity.
    view_->setRowCount(3);
    calls_.clear();
    view_->viewport()->repaint();
    QCOMPARE(calls_, (QStringList{"hint 0-2", "text 0", "text 1", "text 2"}));
    // With no rows there is no range to announce, so neither callback may run.
    view_->setRowCount(0);
    calls_.clear();
    view_->viewport()->repaint();
    QVERIFY(calls_.isEmpty());
  }

  void holdsAHundredMillionRowsAndJumpsToTheEnd() {
    view_->setRowCount(100'000'000);
    QScrollBar* bar = view_->verticalScrollBar();
    // The bar counts in rows, not pixels, so a hundred million rows fit its int range. At the
    // maximum the last page begins: with a page of 12 that is row 99,999,988.
    QCOMPARE(bar->maximum(), 100'000'000 - bar->pageStep());
    bar->setValue(bar->maximum());
    calls_.clear();
    view_->viewport()->repaint();
    QVERIFY(!calls_.isEmpty());
    // The first call after the jump must be the hint, and its range must end at the last row; a
    // "text" entry has no dash and would fail here.
    QVERIFY(calls_.first().endsWith(QStringLiteral("-99999999")));
    QCOMPARE(calls_.last(), QStringLiteral("text 99999999"));
  }

  void settingTheRowCountClearsTheSelectionAndScrollsToTheTop() {
    view_->setRowCount(1000);
    view_->selectAll();
    view_->verticalScrollBar()->setValue(500);
    // Growing the list resets it just as a new list would: no selection, top row 0 and no current
    // row, which is -1.
    view_->setRowCount(2000);
    QVERIFY(view_->selectedRanges().empty());
    QCOMPARE(view_->topRow(), 0);
    QCOMPARE(view_->currentRow(), -1);
  }

  void selectAllIsOneRange() {
    view_->setRowCount(100'000'000);
    QTest::keyClick(view_.get(), Qt::Key_A, Qt::ControlModifier);
    // Ranges hold their first and last row, both included. One pair stands for all hundred million
    // rows, so selecting them costs no memory per row.
    QCOMPARE(view_->selectedRanges(), (Ranges{{0, 99'999'999}}));
    // Taking a row out of the middle splits the range in two: 0 to 4 and 6 to the end.
    view_->setRowSelected(5, false);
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
    // The click also moves the anchor to row 2, although it deselects that row. That is why the
    // next Shift+click gives 2 to 8; from an anchor left at 5 it would give 5 to 8.
    Click(2, Qt::ControlModifier);  // toggles off
    QCOMPARE(view_->selectedRanges(), (Ranges{{5, 5}}));
    Click(8, Qt::ShiftModifier);  // from the anchor, row 2
    QCOMPARE(view_->selectedRanges(), (Ranges{{2, 8}}));
    Click(4);
    QCOMPARE(view_->selectedRanges(), (Ranges{{4, 4}}));
    QCOMPARE(view_->currentRow(), 4);
  }

  void aClickBelowTheLastRowClearsTheSelection() {
    view_->setRowCount(2);
    Click(1);
    // Rows 0 and 1 end at twice the row height, so five times that height lies in the empty space
    // below them.
    QTest::mouseClick(view_->viewport(), Qt::LeftButton, {}, QPoint(10, view_->rowHeight() * 5));
    QVERIFY(view_->selectedRanges().empty());
  }

  // Follows one chain of keys, in which each step starts from the current row and anchor the one
  // before left behind, so the order of the calls matters.
  void keysMoveAndExtend() {
    view_->setRowCount(1000);
    QTest::keyClick(view_.get(), Qt::Key_Down);  // the first row
    QCOMPARE(view_->selectedRanges(), (Ranges{{0, 0}}));
    QTest::keyClick(view_.get(), Qt::Key_Down);
    // The plain Down before put the anchor on row 1. Two Shift+Downs stretch the range to 1 to 3,
    // and the Shift+Up that follows shrinks it to 1 to 2, as the anchor stays.
    QTest::keyClick(view_.get(), Qt::Key_Down, Qt::ShiftModifier);
    QTest::keyClick(view_.get(), Qt::Key_Down, Qt::ShiftModifier);
    QCOMPARE(view_->selectedRanges(), (Ranges{{1, 3}}));
    QTest::keyClick(view_.get(), Qt::Key_Up, Qt::ShiftModifier);
    QCOMPARE(view_->selectedRanges(), (Ranges{{1, 2}}));
    QTest::keyClick(view_.get(), Qt::Key_End);
    QCOMPARE(view_->currentRow(), 999);
    QCOMPARE(view_->selectedRanges(), (Ranges{{999, 999}}));
    QCOMPARE(view_->topRow(), view_->verticalScrollBar()->maximum());
    QTest::keyClick(view_.get(), Qt::Key_PageUp);
    // Page Up moves by one row less than a page: with a page of 12 the current row goes from 999
    // to 988.
    QCOMPARE(view_->currentRow(), 999 - (view_->verticalScrollBar()->pageStep() - 1));
    // Page Up without Shift set a new anchor, so the range runs from there up to row 0.
    QTest::keyClick(view_.get(), Qt::Key_Home, Qt::ShiftModifier);
    QCOMPARE(view_->selectedRanges(),
             (Ranges{{0, 999 - (view_->verticalScrollBar()->pageStep() - 1)}}));
    QCOMPARE(view_->topRow(), 0);
  }

  void theWheelScrolls() {
    view_->setRowCount(1000);
    // An angle of -120 is one notch of a common wheel, turned towards the user. The pixel distance
    // is left empty, so the angle alone decides.
    QWheelEvent wheel(QPointF(10, 10), view_->viewport()->mapToGlobal(QPointF(10, 10)), QPoint(),
                      QPoint(0, -120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(view_->viewport(), &wheel);
    QCOMPARE(view_->topRow(), QApplication::wheelScrollLines());
  }

  void onlyARowInViewWiderThanTheViewBringsTheSideBar() {
    const QString wide(2000, u'x');
    // Row 500 alone is wide, so the side bar's range shows whether rows out of view are measured.
    view_->setRowTextProvider(
        [&](qint64 row) { return row == 500 ? wide : QStringLiteral("row"); });
    view_->setRowCount(1000);
    QScrollBar* bar = view_->horizontalScrollBar();
    view_->viewport()->repaint();
    QCOMPARE(bar->maximum(), 0);
    QVERIFY(!bar->isVisible());

    view_->verticalScrollBar()->setValue(500);
    view_->viewport()->repaint();
    // The rows' text has 6 pixels less than the viewport's width. The bar's range must be what the
    // wide row has beyond that, within 2 pixels for rounding.
    const int text_width = view_->viewport()->width() - 6;
    const qreal width = QFontMetricsF(view_->font()).horizontalAdvance(wide);
    QVERIFY2(std::abs(bar->maximum() - (width - text_width)) <= 2,
             qPrintable(QStringLiteral("%1 for %2").arg(bar->maximum()).arg(width - text_width)));
    // The bar may be shown only once the event loop runs, so the check is tried again until it
    // holds or times out.
    QTRY_VERIFY(bar->isVisible());
    // The bar's own height does not change which rows are measured.
    view_->viewport()->repaint();
    QVERIFY(bar->maximum() > 0);

    view_->verticalScrollBar()->setValue(0);
    view_->viewport()->repaint();
    QCOMPARE(bar->maximum(), 0);
    QTRY_VERIFY(!bar->isVisible());
  }

  // Showing the bar must not hide the only wide row, or the bar would go
  // and come back for ever.
  void aWideRowBehindTheBarKeepsIt() {
    // The provider holds this by reference, so a new value changes the texts at the next paint
    // without setting the provider or the row count again.
    qint64 wide_row = -1;
    view_->setRowTextProvider(
        [&](qint64 row) { return row == wide_row ? QString(2000, u'x') : QStringLiteral("row"); });
    view_->setRowCount(1000);
    QScrollBar* bar = view_->horizontalScrollBar();
    // A height at which the bar covers a whole row.
    int hidden_row = -1;
    // Tries heights until showing the bar costs a whole row. With 130 pixels of viewport, a bar of
    // 16 and rows of 18, 8 rows are painted, but (130 + 16 + 17) / 18 = 9 would be without the
    // bar, so row 8 is the hidden one.
    for (int height = 150; height < 260 && hidden_row < 0; ++height) {
      view_->resize(300, height);
      // A wide first row brings the bar up, so that its height can be measured at this size.
      wide_row = 0;
      view_->viewport()->repaint();
      QTRY_VERIFY(bar->isVisible());
      const int painted = view_->visibleRowCapacity();
      const int row_height = view_->rowHeight();
      if ((view_->viewport()->height() + bar->height() + row_height - 1) / row_height > painted)
        hidden_row = painted;
    }
    QVERIFY(hidden_row > 0);
    wide_row = hidden_row;
    view_->viewport()->repaint();
    // The wide row is no longer painted, yet the range stays at 1 and not 0: just enough to keep
    // the bar.
    QCOMPARE(bar->maximum(), 1);
    // Lets any delayed hiding or showing of the bar happen, so that a bar that flickers would be
    // caught by the checks after it.
    QCoreApplication::processEvents();
    view_->viewport()->repaint();
    QVERIFY(bar->isVisible());
    QCOMPARE(bar->maximum(), 1);
  }

  void keysAndShiftWheelScrollSideways() {
    view_->setRowTextProvider([](qint64 row) { return QString(3000, row % 2 ? u'y' : u'x'); });
    view_->setRowCount(1000);
    view_->viewport()->repaint();
    QScrollBar* bar = view_->horizontalScrollBar();
    QVERIFY(bar->maximum() > 0);
    QTest::keyClick(view_.get(), Qt::Key_Right);
    QCOMPARE(bar->value(), bar->singleStep());
    QTest::keyClick(view_.get(), Qt::Key_Left);
    QCOMPARE(bar->value(), 0);
    // Alt turns Home and End sideways: the bar goes to its ends and no row becomes current.
    QTest::keyClick(view_.get(), Qt::Key_End, Qt::AltModifier);
    QCOMPARE(bar->value(), bar->maximum());
    QCOMPARE(view_->currentRow(), -1);  // the rows stay as they were
    QTest::keyClick(view_.get(), Qt::Key_Home, Qt::AltModifier);
    QCOMPARE(bar->value(), 0);

    QWheelEvent wheel(QPointF(10, 10), view_->viewport()->mapToGlobal(QPointF(10, 10)), QPoint(),
                      QPoint(0, -120), Qt::NoButton, Qt::ShiftModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(view_->viewport(), &wheel);
    // One notch moves the bar by as many single steps as the wheel would scroll lines. The count
    // starts from 0, where Alt+Home left the bar.
    QCOMPARE(bar->value(), QApplication::wheelScrollLines() * bar->singleStep());
    QCOMPARE(view_->topRow(), 0);
    // Home and End still go to the first and last row.
    QTest::keyClick(view_.get(), Qt::Key_End);
    QCOMPARE(view_->currentRow(), 999);
  }

  void theGutterStaysPutWhileTheRowsScrollSideways() {
    view_->setRowTextProvider([](qint64 row) { return QString(3000, row % 2 ? u'y' : u'x'); });
    view_->setLineNumberProvider([](qint64 row) { return row + 1; });
    view_->setGutterOn(true);
    view_->setRowCount(1000);
    view_->viewport()->repaint();
    QScrollBar* bar = view_->horizontalScrollBar();
    QVERIFY(bar->maximum() > 0);
    QVERIFY(view_->gutterWidth() > 0);
    // The gutter lies left of the viewport, outside it, so scrolling the viewport's contents need
    // not touch it. Its place is kept to check that the viewport does not move either.
    const QPoint viewport_at = view_->viewport()->pos();
    QVERIFY(viewport_at.x() >= view_->gutterWidth());
    // Pictures are taken before and after the scroll: everything left of the viewport must be
    // equal pixel for pixel, and the viewport must not.
    const QImage gutter = view_->grab(QRect(0, 0, viewport_at.x(), view_->height())).toImage();
    const QImage rows = view_->viewport()->grab().toImage();
    QTest::keyClick(view_.get(), Qt::Key_End, Qt::AltModifier);
    view_->viewport()->repaint();
    QVERIFY(bar->value() > 0);
    QCOMPARE(view_->viewport()->pos(), viewport_at);
    QCOMPARE(view_->grab(QRect(0, 0, viewport_at.x(), view_->height())).toImage(), gutter);
    QVERIFY(view_->viewport()->grab().toImage() != rows);  // while the rows did move
  }

  void shiftWheelScrollsRowsWhenNothingIsWider() {
    view_->setRowCount(1000);
    view_->viewport()->repaint();
    QCOMPARE(view_->horizontalScrollBar()->maximum(), 0);
    QWheelEvent wheel(QPointF(10, 10), view_->viewport()->mapToGlobal(QPointF(10, 10)), QPoint(),
                      QPoint(0, -120), Qt::NoButton, Qt::ShiftModifier, Qt::NoScrollPhase, false);
    // With a side range of 0 there is nowhere to go sideways, so Shift+wheel falls back to
    // scrolling the rows.
    QApplication::sendEvent(view_->viewport(), &wheel);
    QVERIFY(view_->topRow() > 0);
  }

  void aScrolledRowDrawsOnlyWhatShows_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<qreal>("offset");
    QTest::addColumn<qreal>("width");

    QTest::newRow("a short row, not scrolled") << QStringLiteral("abc") << 0.0 << 300.0;
    QTest::newRow("a long row scrolled into its middle") << QString(5000, u'm') << 7000.5 << 300.0;
    // The offset is far too large on purpose: the test cuts it down to the row's width less the
    // view's, which is the row's end.
    QTest::newRow("a long row scrolled to its end") << QString(5000, u'w') << 1e9 << 300.0;
    QTest::newRow("tabs start new runs at their stops")
        << QStringLiteral("ab\tcd\t\tefgh\tij") << 0.0 << 1000.0;
    QTest::newRow("scrolled into a row of tabs and words")
        << QStringLiteral("word\t").repeated(400) << 5000.0 << 300.0;
    // The four bytes are one character that takes two UTF-16 units. The literal is split before
    // the "a" because a hex escape takes in all hex digits after it, and "a" is one.
    QTest::newRow("surrogate pairs stay whole") << QString::fromUtf8(
                                                       "\xF0\x9F\x9A\x80"
                                                       "a")
                                                       .repeated(900)
                                                << 3333.3 << 250.0;
  }

  // Each run starts where the characters before it, laid end to end from
  // the row's start, end; the runs hold every character in view, and no
  // other.
  void aScrolledRowDrawsOnlyWhatShows() {
    QFETCH(QString, text);
    QFETCH(qreal, offset);
    QFETCH(qreal, width);
    const QFontMetricsF metrics(view_->font());
    RowLayouts layouts(view_->font());
    const qreal row_width = layouts.Width(7, text);
    // A row narrower than the view gives a negative limit, which the outer max turns to 0, so
    // "abc" is read from its start.
    offset = std::max<qreal>(0, std::min(offset, row_width - width));
    const std::vector<RowLayouts::Run> runs = layouts.VisibleRuns(7, text, offset, width);
    QVERIFY(!runs.empty());

    // The reference: every character's start, the slow way.
    std::vector<qreal> starts;
    qreal x = 0;
    for (int i = 0; i < text.size();) {
      const int units = text[i].isHighSurrogate() ? 2 : 1;
      // Fills both units of a pair with the same start. With the row's end added after the loop,
      // starts[next] is where the character at i ends.
      starts.resize(i + units, x);
      if (text[i] == u'\t')
        x = (std::floor(x / RowLayouts::kTabStop) + 1) * RowLayouts::kTabStop;
      else
        x += metrics.horizontalAdvance(text.mid(i, units));
      i += units;
    }
    starts.push_back(x);
    QVERIFY(std::abs(row_width - x) < 0.01);

    std::vector<bool> drawn(text.size(), false);
    for (const RowLayouts::Run& run : runs) {
      // A run's x is counted from the row's start and not from the view's edge, so the offset is
      // not taken off here.
      QVERIFY(std::abs(run.x - starts[run.index]) < 0.01);
      for (int i = run.index; i < run.index + run.length; ++i) drawn[i] = true;
    }
    // A character is drawn exactly when it is no tab and reaches into the view.
    for (int i = 0; i < text.size();) {
      const int next = i + (text[i].isHighSurrogate() ? 2 : 1);
      // Both comparisons are strict: a character that ends exactly at the left edge or starts
      // exactly at the right one is not in view.
      const bool in_view = starts[next] > offset && starts[i] < offset + width;
      QCOMPARE(drawn[i], text[i] != u'\t' && in_view);
      QCOMPARE(drawn[next - 1], drawn[i]);  // a pair is drawn whole or not at all
      i = next;
    }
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
    // The menu event is sent by hand after the click, as the click is delivered straight to the
    // viewport.
    QContextMenuEvent menu(QContextMenuEvent::Mouse, at, view_->viewport()->mapToGlobal(at));
    QApplication::sendEvent(view_->viewport(), &menu);
    QCOMPARE(view_->selectedRanges(), (Ranges{{1, 2}}));
    QCOMPARE(spy.count(), 1);
    // The event has viewport coordinates while the signal belongs to the view, so the point must
    // come out shifted by the viewport's place in it.
    QCOMPARE(spy.first().first().toPoint(), view_->viewport()->mapToParent(at));
    // On another row, that row alone.
    QTest::mouseClick(view_->viewport(), Qt::RightButton, {}, RowPoint(7));
    QCOMPARE(view_->selectedRanges(), (Ranges{{7, 7}}));
  }

 private:
  // The middle of a row in viewport coordinates: at the top with rows 16 high, row 2 gives y = 2 *
  // 16 + 8 = 40. The row has to be in view, or the point falls outside the viewport.
  QPoint RowPoint(qint64 row) const {
    return {10,
            static_cast<int>(row - view_->topRow()) * view_->rowHeight() + view_->rowHeight() / 2};
  }
  void Click(qint64 row, Qt::KeyboardModifiers modifiers = {}) {
    QTest::mouseClick(view_->viewport(), Qt::LeftButton, modifiers, RowPoint(row));
  }

  std::unique_ptr<LogView> view_;
  // What the providers of init() were asked, in order; a test that sets its own text provider gets
  // no "text" entries.
  QStringList calls_;
};

// Makes a main() with an application object. The moc file is included below because the Q_OBJECT
// class is defined in this source file.
QTEST_MAIN(TestLogView)
#include "tst_logview.moc"
