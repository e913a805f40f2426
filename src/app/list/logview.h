// ListView1: the main window's list of rows, a virtual list of one column.
//
// The view holds only a row count, a selection and a position; it asks for
// the text of each row it paints and, before that, announces the range of
// rows it is about to paint, so the owner can read them in one go. Nothing
// per row is stored, and the scroll bar counts rows rather than pixels, so
// 100 million rows cost no more than ten (row counts above 2^31 - 1 are
// held but only that many rows can be scrolled to).
//
// It behaves like a report-style list with full-row selection: several rows
// can be selected (click, Ctrl+click, Shift+click, dragging, Shift and the
// arrow keys, Ctrl+A); the arrows, Page Up/Down, Home/End and the wheel
// move through it; rows are never edited. The selection is kept as ranges,
// so selecting everything is one entry.
//
// Rows wider than the view scroll sideways: the horizontal scroll bar
// appears when a row in view is wider than the view (only the rows in view
// are measured, never the whole file), and the Left and Right keys,
// Shift+wheel, and Alt+Home and Alt+End move it (Home and End keep going to
// the first and last row). Rows are measured and drawn by RowLayouts.
//
// The owner's highlighter marks places in the rows painted (the last
// search text), under the text, in a colour of their own. Marking has a
// time of its own: kHighlightRowMs for a row and kHighlightPaintMs for all
// the rows of a paint; a row whose places are not found in time, and the
// rows after the paint's time is spent, are drawn unmarked, so that no
// text or pattern can hold the window.
//
// Its font is the window's, or one set on it (zoom); rows, the gutter and
// the scroll bar follow a font change at once. Ctrl and the wheel ask its
// owner to zoom (zoomRequested).
//
// A gutter at the left shows each row's line number, given by the owner,
// right-aligned in the width of the last row's number, or of the largest
// number the owner says may come. It is a widget of its own beside the viewport, so it stays put
// whatever the rows do. A double click or Enter on a row activates it.
// With no rows, the list can show a short centred placeholder text.
//
// The pop-up menu: with Qt::CustomContextMenu set, customContextMenuRequested
// carries a position in this widget's coordinates (not the viewport's), so
// mapToGlobal on the view places the menu under the mouse. A right click on
// a row that is not selected selects it first.
#pragma once

#include <QAbstractScrollArea>
#include <QColor>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "app/list/rowlayout.h"
#include "core/browse/rangeset.h"
#include "core/search/occurrences.h"

class OverviewStrip;

class LogView : public QAbstractScrollArea {
  Q_OBJECT
 public:
  using RowTextProvider = std::function<QString(qint64 row)>;
  using RangeHint = std::function<void(qint64 first, qint64 last)>;
  // The number shown beside a row (from 1).
  using LineNumberProvider = std::function<qint64(qint64 row)>;
  // The places to mark in a row's text, found by `deadline`; nullopt when
  // it passed first.
  using Highlighter = std::function<std::optional<std::vector<marvetta::TextSpan>>(
      const QString& text, const marvetta::Deadline& deadline)>;
  // How a row is drawn besides its text: a colour for its text and one
  // under it (invalid: the palette's), and the places in it with colours
  // of their own (highlight rules). A selected row keeps the selection's
  // colours but for the places, seen through.
  struct RowLook {
    struct Span {
      int start = 0;
      int length = 0;
      QColor foreground;  // invalid: the row's
      QColor background;  // invalid: none
    };
    QColor foreground;
    QColor background;
    std::vector<Span> spans;
  };
  // The look of a row's text, found by `deadline` (the places may then be
  // left out; the colours of the row are cheap).
  using RowStyler =
      std::function<RowLook(qint64 row, const QString& text, const marvetta::Deadline& deadline)>;
  static constexpr int kHighlightRowMs = 5;
  static constexpr int kHighlightPaintMs = 20;

  // What a list looks like to its user: the selection, the current row and
  // the first row shown, kept to come back to.
  struct Place {
    std::vector<std::pair<qint64, qint64>> selection;
    qint64 current = -1;
    qint64 anchor = 0;
    qint64 top = 0;
  };

  explicit LogView(QWidget* parent = nullptr);

  // The text of a row being painted (ListView1Data).
  void setRowTextProvider(RowTextProvider provider);
  // Called with the visible rows before their texts are asked for
  // (ListView1DataHint); never with an empty range.
  void setRangeHint(RangeHint hint);
  // The gutter's numbers; the gutter shows while one is set and it is on.
  void setLineNumberProvider(LineNumberProvider provider);
  // Which rows carry a mark, drawn at the gutter's left; while `any` says
  // some do, the gutter shows (narrow without numbers).
  using MarkProvider = std::function<bool(qint64 row)>;
  void setMarkProvider(MarkProvider provider);
  void setAnyMarks(bool any);
  // The strip beside the vertical scroll bar that shows the whole log
  // (OverviewStrip), shown while on; its owner feeds it.
  OverviewStrip* overview() const { return overview_; }
  void setOverviewOn(bool on);
  void setGutterOn(bool on);
  bool gutterOn() const { return gutter_on_; }
  // The largest number the gutter may come to show while rows still come
  // (a file being counted, a search under way): the gutter is that wide at
  // once, so the rows do not shift right as the numbers grow. 0: only the
  // last row's number counts. Takes effect with the next row count.
  void setWidestLineNumber(qint64 number);
  // The gutter's width in pixels; 0 while it is not shown.
  int gutterWidth() const;
  // The number the gutter shows beside `row`; -1 without a provider.
  qint64 lineNumber(qint64 row) const { return line_number_ ? line_number_(row) : -1; }
  // Marks what it finds in the rows painted; none when empty.
  void setHighlighter(Highlighter highlighter);
  // The same for what the quick find bar looks for, in a colour of its
  // own, over the search's marks.
  void setFindHighlighter(Highlighter highlighter);
  // Colours rows (levels, highlight rules), under the marks above; none
  // when empty.
  void setRowStyler(RowStyler styler);
  // The clock marking is timed by (tests set their own); the steady clock
  // by default.
  void setHighlightClock(marvetta::Deadline::Now now);
  // Shown centred while the list has no rows; empty shows nothing.
  void setPlaceholderText(const QString& text);
  QString placeholderText() const { return placeholder_; }

  // Sets the number of rows; clears the selection and the current row and
  // scrolls to the top.
  void setRowCount(qint64 count);
  qint64 rowCount() const { return row_count_; }
  // Sets the number of rows for a file that changed while shown: the
  // selection (less the rows past the count), the current row and the top
  // row stay where they still exist.
  void changeRowCount(qint64 count);

  bool isRowSelected(qint64 row) const;
  // Sorted, disjoint, inclusive ranges of selected rows.
  std::vector<std::pair<qint64, qint64>> selectedRanges() const;
  void setRowSelected(qint64 row, bool selected);
  void clearSelection();
  void selectAll();

  // The row with the keyboard focus; -1 when none.
  qint64 currentRow() const { return current_; }

  // The first row shown and how many rows fit (the last may be partly shown).
  qint64 topRow() const;
  int visibleRowCapacity() const;
  int rowHeight() const;
  // The row painted at viewport height `y`; -1 below the last row.
  qint64 rowAt(int y) const;
  // Scrolls so that `row` is shown.
  void scrollToRow(qint64 row);
  // Makes `row` the current and only selected row, shown in the middle of
  // the view as far as the rows allow.
  void showRowCentred(qint64 row);

  Place place() const;
  // Back to a place taken from this list with the same rows.
  void setPlace(const Place& place);
  // True when the view is scrolled to its end, so the last row is shown.
  bool isAtEnd() const;

 signals:
  // A row was double-clicked, or Enter was pressed on the current row.
  void rowActivated(qint64 row);
  // The gutter was clicked beside `row` (a mark is toggled there).
  void gutterClicked(qint64 row);
  // The row with the keyboard focus changed; -1 when there is none.
  void currentRowChanged(qint64 row);
  // Ctrl and the wheel: `steps` notches up (> 0) or down, to make the
  // rows larger or smaller. The list itself does not scroll for them.
  void zoomRequested(int steps);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void changeEvent(QEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  bool viewportEvent(QEvent* event) override;

 private:
  class Gutter;
  friend class Gutter;

  void UpdateScrollBar();
  // Fits the horizontal scroll bar to the widest row in view, `widest`
  // pixels, in a text area `text_width` pixels wide.
  void UpdateSideScrollBar(qreal widest, int text_width);
  // The rows measured for the horizontal scroll bar: the rows that fit with
  // the bar hidden, so that showing it never hides the row that made it
  // show. The bar scrolls over the rows painted.
  int MeasuredRowCapacity() const;
  // Fits the gutter to the last row's number, or hides it.
  void UpdateGutter();
  // Marks the places `highlighter` finds in the text of `row` in `colour`,
  // drawn in `rect` scrolled `offset` pixels sideways, under the text,
  // unless they are not found before the row's time or the paint's
  // (`paint_end`) is over.
  void PaintHighlights(QPainter& painter, const Highlighter& highlighter, const QColor& colour,
                       const QRect& rect, qint64 row, const QString& text, qreal offset,
                       marvetta::Deadline::Clock::time_point paint_end);
  // The styler's look of `row`, in the row's time within the paint's.
  RowLook LookOf(qint64 row, const QString& text,
                 marvetta::Deadline::Clock::time_point paint_end) const;
  // The backgrounds of the look's places in the text of `row`.
  void PaintSpans(QPainter& painter, const RowLook& look, const QRect& rect, qint64 row,
                  const QString& text, qreal offset);
  // Draws the text of `row` in the pen's colour, its places with a colour
  // of their own in theirs.
  void DrawText(QPainter& painter, const RowLook& look, const QRect& rect, qint64 row,
                const QString& text, qreal offset);
  int FullyVisibleRows() const;
  // Makes `row` current; with `extend` the selection runs from the anchor
  // to it (added to the rest with `keep`), else it is the only row selected.
  void MoveTo(qint64 row, bool extend, bool keep);
  void SelectFromAnchor(qint64 row, bool keep);
  void SetCurrent(qint64 row);

  RowTextProvider row_text_;
  RangeHint range_hint_;
  qint64 row_count_ = 0;
  qint64 current_ = -1;
  qint64 anchor_ = 0;
  marvetta::RangeSet selection_;
  marvetta::RangeSet anchored_;  // the selection before a Shift extension
  RowLayouts layouts_;
  Gutter* gutter_;
  OverviewStrip* overview_;
  bool overview_on_ = false;
  MarkProvider marked_;
  bool any_marks_ = false;
  LineNumberProvider line_number_;
  bool gutter_on_ = true;
  qint64 widest_line_number_ = 0;
  QString placeholder_;
  int zoom_delta_ = 0;  // wheel turned with Ctrl, short of a notch
  Highlighter highlighter_;
  Highlighter find_highlighter_;
  RowStyler row_styler_;
  marvetta::Deadline::Now highlight_clock_ = marvetta::Deadline::Clock::now;
};
