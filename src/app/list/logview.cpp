/*
 * Shows a long list by painting just the stretch of rows in view: the vertical scroll bar's value
 * is the index of the first row, and texts, colours, marks and line numbers come from callbacks
 * set by the owner. A paint announces its range, then fetches, measures and draws row by row, and
 * finally fits the horizontal scroll bar to the widest row. Clicks, drags and movement keys mostly
 * end in MoveTo, which updates the current row, the selection and the scroll position together.
 * Changes of row count, size or font go through UpdateScrollBar, which in turn lays out the gutter
 * and the overview strip.
 */
#include "app/list/logview.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionFocusRect>
#include <QWheelEvent>
#include <algorithm>
#include <chrono>
#include <climits>
#include <cmath>

#include "app/list/overviewstrip.h"

namespace {

// Space left of a row's text.
constexpr int kTextMargin = 3;

// Characters passed by one sideways step (an arrow key, a wheel notch
// counts as QApplication::wheelScrollLines steps).
constexpr int kCharactersPerStep = 2;

// Space on each side of a line number.
constexpr int kGutterPadding = 4;
// The column of marks at the gutter's left.
constexpr int kMarkColumn = 8;

}  // namespace

// The line numbers beside the rows, painted apart from them.
class LogView::Gutter : public QWidget {
 public:
  explicit Gutter(LogView* view) : QWidget(view), view_(view) {}

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.fillRect(rect(), palette().brush(QPalette::Window));
    const qint64 first = view_->topRow();
    // Inclusive, so with no rows it is one less than `first` and the loop does not run.
    const qint64 last = std::min(first + view_->visibleRowCapacity(), view_->row_count_) - 1;
    const int height = view_->rowHeight();
    painter.setPen(palette().color(QPalette::PlaceholderText));
    const QColor mark = palette().color(QPalette::Highlight);
    for (qint64 row = first; row <= last; ++row) {
      const int top = static_cast<int>(row - first) * height;
      // any_marks_ comes first, so the owner is not asked row by row while nothing is marked. The
      // bar covers pixels 2 to 6 of the 8-pixel column.
      if (view_->any_marks_ && view_->marked_ && view_->marked_(row))
        painter.fillRect(QRect(2, top + 2, kMarkColumn - 3, height - 4), mark);
      if (!view_->gutter_on_ || !view_->line_number_) continue;
      // A row of no line of the file has no number.
      const qint64 number = view_->line_number_(row);
      if (number < 1) continue;
      const QRect rect(0, top, width() - kGutterPadding, height);
      painter.drawText(rect, Qt::AlignRight | Qt::AlignVCenter, QString::number(number));
    }
  }

  void mousePressEvent(QMouseEvent* event) override {
    if (event->button() != Qt::LeftButton) return;
    // The gutter has the viewport's top and height, so a height in it stands for the same row as
    // in the viewport.
    const qint64 row = view_->topRow() + event->position().toPoint().y() / view_->rowHeight();
    if (row < view_->row_count_) emit view_->gutterClicked(row);
  }

 private:
  LogView* view_;
};

// Both child widgets must exist before UpdateScrollBar runs at the end, because it goes on to
// UpdateGutter, which places them.
LogView::LogView(QWidget* parent)
    : QAbstractScrollArea(parent),
      layouts_(font()),
      gutter_(new Gutter(this)),
      overview_(new OverviewStrip(this)) {
  overview_->hide();
  setFocusPolicy(Qt::WheelFocus);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  viewport()->setBackgroundRole(QPalette::Base);
  viewport()->setAutoFillBackground(true);
  verticalScrollBar()->setSingleStep(1);
  // Scrolling repaints the viewport alone; the gutter is a separate widget and would keep the old
  // numbers without this.
  connect(verticalScrollBar(), &QScrollBar::valueChanged, gutter_, [this] { gutter_->update(); });
  UpdateScrollBar();
}

void LogView::setRowTextProvider(RowTextProvider provider) { row_text_ = std::move(provider); }

void LogView::setRangeHint(RangeHint hint) { range_hint_ = std::move(hint); }

void LogView::setLineNumberProvider(LineNumberProvider provider) {
  line_number_ = std::move(provider);
  UpdateGutter();
}

void LogView::setGutterOn(bool on) {
  gutter_on_ = on;
  UpdateGutter();
}

void LogView::setWidestLineNumber(qint64 number) { widest_line_number_ = number; }

// isVisible() is also false while the view itself is not shown, so the width is 0 until then.
int LogView::gutterWidth() const { return gutter_->isVisible() ? gutter_->width() : 0; }

void LogView::setMarkProvider(MarkProvider provider) {
  marked_ = std::move(provider);
  UpdateGutter();
}

void LogView::setOverviewOn(bool on) {
  overview_on_ = on;
  UpdateGutter();
}

// With the flag unchanged the gutter keeps its width, but the marks may sit on other rows now, so
// it is still repainted.
void LogView::setAnyMarks(bool any) {
  if (any == any_marks_) return gutter_->update();
  any_marks_ = any;
  UpdateGutter();
}

// Works out the gutter's width and lays out gutter, rows and strip from it. New margins can resize
// the viewport and so lead back here through resizeEvent; that ends because the width does not
// depend on the viewport's size, and setting the same margins again changes nothing.
void LogView::UpdateGutter() {
  int width = 0;
  if (gutter_on_ && line_number_ && row_count_ > 0) {
    const QString largest =
        QString::number(std::max(line_number_(row_count_ - 1), widest_line_number_));
    // Measured with nines, so the width depends on the count of digits and not on which digits
    // they are: 1234 is measured as "9999", plus 4 pixels on each side.
    width = fontMetrics().horizontalAdvance(QString(largest.size(), u'9')) + 2 * kGutterPadding;
  }
  if (any_marks_ && marked_ && row_count_ > 0) width += kMarkColumn;
  const int strip = overview_on_ ? OverviewStrip::kWidth : 0;
  // Must come before the geometry is read below: the margins move the viewport, and both gutter
  // and strip are placed by it.
  setViewportMargins(width, 0, strip, 0);
  const QRect contents = contentsRect();
  gutter_->setGeometry(contents.left(), contents.top(), width, viewport()->height());
  // Right of the rows, left of the vertical scroll bar.
  const QRect rows = viewport()->geometry();
  // QRect::right() is the last pixel inside the rectangle, so the strip starts one further on.
  overview_->setGeometry(rows.right() + 1, rows.top(), strip, rows.height());
  overview_->setVisible(overview_on_);
  gutter_->setVisible(width > 0);
  gutter_->update();
}

void LogView::setHighlighter(Highlighter highlighter) {
  highlighter_ = std::move(highlighter);
  viewport()->update();
}

void LogView::setFindHighlighter(Highlighter highlighter) {
  find_highlighter_ = std::move(highlighter);
  viewport()->update();
}

void LogView::setRowStyler(RowStyler styler) {
  row_styler_ = std::move(styler);
  viewport()->update();
}

void LogView::setHighlightClock(marvetta::Deadline::Now now) { highlight_clock_ = std::move(now); }

// Asks the highlighter for the places in one row and fills them behind the text. The time is
// checked before the call, so once the paint's time is spent the remaining rows cost nothing here.
void LogView::PaintHighlights(QPainter& painter, const Highlighter& highlighter,
                              const QColor& colour, const QRect& rect, qint64 row,
                              const QString& text, qreal offset,
                              marvetta::Deadline::Clock::time_point paint_end) {
  if (!highlighter) return;
  const auto now = highlight_clock_();
  if (now >= paint_end) return;
  // A row gets its own limit or what is left of the paint's, whichever ends first: with 3 ms left
  // it gets 3 ms, not 5.
  const auto row_end = std::min(paint_end, now + std::chrono::milliseconds(kHighlightRowMs));
  const auto spans = highlighter(text, marvetta::Deadline(row_end, highlight_clock_));
  if (!spans) return;
  for (const marvetta::TextSpan& span : *spans) {
    const auto start = static_cast<int>(span.start);
    const qreal left = layouts_.PositionOf(row, text, start) - offset;
    // Stopping here relies on the places coming in order from left to right; one out of order
    // after this point would not be drawn.
    if (left >= rect.width()) break;
    const qreal right =
        layouts_.PositionOf(row, text, start + static_cast<int>(span.length)) - offset;
    if (right <= 0) continue;
    // Cut to the part in view: a place from -10 to 50 in a text area 200 wide is filled from 0, 50
    // pixels wide.
    painter.fillRect(
        QRectF(rect.left() + std::max<qreal>(left, 0), rect.top(),
               std::min<qreal>(right, rect.width()) - std::max<qreal>(left, 0), rect.height()),
        colour);
  }
}

// Unlike the highlighters, the styler is called even when the paint's time is over. It then gets a
// deadline already passed, and can still return the row's plain colours.
LogView::RowLook LogView::LookOf(qint64 row, const QString& text,
                                 marvetta::Deadline::Clock::time_point paint_end) const {
  if (!row_styler_) return {};
  const auto now = highlight_clock_();
  const auto row_end = std::min(paint_end, now + std::chrono::milliseconds(kHighlightRowMs));
  return row_styler_(row, text, marvetta::Deadline(row_end, highlight_clock_));
}

void LogView::PaintSpans(QPainter& painter, const RowLook& look, const QRect& rect, qint64 row,
                         const QString& text, qreal offset) {
  for (const RowLook::Span& span : look.spans) {
    if (!span.background.isValid()) continue;
    const qreal left = layouts_.PositionOf(row, text, span.start) - offset;
    // Goes on to the next span instead of stopping, so a look's spans may come in any order.
    if (left >= rect.width()) continue;
    const qreal right = layouts_.PositionOf(row, text, span.start + span.length) - offset;
    if (right <= 0) continue;
    painter.fillRect(
        QRectF(rect.left() + std::max<qreal>(left, 0), rect.top(),
               std::min<qreal>(right, rect.width()) - std::max<qreal>(left, 0), rect.height()),
        span.background);
  }
}

// Colours parts of a row by drawing the whole text once for the rest and once more for each
// coloured part, clipped each time. The letters thus keep the positions they have in the full
// layout. Where two parts overlap, the later one is drawn on top.
void LogView::DrawText(QPainter& painter, const RowLook& look, const QRect& rect, qint64 row,
                       const QString& text, qreal offset) {
  // The places with a colour of their own are drawn in it, the rest of the
  // text in the pen's, each clipped to its part.
  QRegion rest(rect);
  std::vector<std::pair<QRect, QColor>> coloured;
  for (const RowLook::Span& span : look.spans) {
    if (!span.foreground.isValid()) continue;
    const qreal left = layouts_.PositionOf(row, text, span.start) - offset;
    const qreal right = layouts_.PositionOf(row, text, span.start + span.length) - offset;
    if (left >= rect.width() || right <= 0) continue;
    // Clip rectangles are in whole pixels, so the left edge is rounded down and the width up.
    const QRect part(rect.left() + static_cast<int>(std::floor(std::max<qreal>(left, 0))),
                     rect.top(), static_cast<int>(std::ceil(right - std::max<qreal>(left, 0))),
                     rect.height());
    rest -= part;
    coloured.emplace_back(part, span.foreground);
  }
  // The common case needs one draw and no clipping.
  if (coloured.empty()) return layouts_.Draw(painter, rect, row, text, offset);
  painter.save();
  painter.setClipRegion(rest);
  layouts_.Draw(painter, rect, row, text, offset);
  for (const auto& [part, colour] : coloured) {
    painter.setClipRect(part);
    painter.setPen(colour);
    layouts_.Draw(painter, rect, row, text, offset);
  }
  // Gives back the clip and pen, or the focus frame and the rows after this one would be clipped
  // to the last part.
  painter.restore();
}

void LogView::setPlaceholderText(const QString& text) {
  placeholder_ = text;
  viewport()->update();
}

// For a new set of rows: nothing of the old position is kept. The count is set before SetCurrent,
// so a slot told of the change already reads the new count.
void LogView::setRowCount(qint64 count) {
  row_count_ = std::max<qint64>(count, 0);
  SetCurrent(-1);
  anchor_ = 0;
  selection_.Clear();
  anchored_.Clear();
  UpdateScrollBar();
  verticalScrollBar()->setValue(0);
  viewport()->update();
}

void LogView::changeRowCount(qint64 count) {
  row_count_ = std::max<qint64>(count, 0);
  // Shrinking from 100 rows to 40 moves a current row of 70 to 39; shrinking to none gives -1, and
  // a list without a current row stays at -1.
  SetCurrent(std::min(current_, row_count_ - 1));
  // The inner max keeps the upper bound at 0 for an empty list, as std::clamp needs bounds in
  // order.
  anchor_ = std::clamp<qint64>(anchor_, 0, std::max<qint64>(row_count_ - 1, 0));
  // Ranges are inclusive, so this drops the rows from the new count on. anchored_ is trimmed too,
  // or a later extension would bring back rows that are gone.
  selection_.Erase(row_count_, INT64_MAX - 1);
  anchored_.Erase(row_count_, INT64_MAX - 1);
  UpdateScrollBar();
  UpdateGutter();  // the numbers may have grown wider
  viewport()->update();
}

bool LogView::isRowSelected(qint64 row) const { return selection_.Contains(row); }

std::vector<std::pair<qint64, qint64>> LogView::selectedRanges() const {
  std::vector<std::pair<qint64, qint64>> ranges;
  for (const auto& [first, last] : selection_.Ranges()) ranges.emplace_back(first, last);
  return ranges;
}

void LogView::setRowSelected(qint64 row, bool selected) {
  if (row < 0 || row >= row_count_) return;
  if (selected)
    selection_.Insert(row, row);
  else
    selection_.Erase(row, row);
  viewport()->update();
}

void LogView::clearSelection() {
  selection_.Clear();
  viewport()->update();
}

// The current row and the anchor stay as they are, so a Shift+click afterwards replaces this
// selection with the range from the old anchor.
void LogView::selectAll() {
  selection_.Clear();
  selection_.Insert(0, row_count_ - 1);
  viewport()->update();
}

int LogView::rowHeight() const { return fontMetrics().height() + 2; }

qint64 LogView::topRow() const { return verticalScrollBar()->value(); }

// Rounds up to count a partly shown row: 100 pixels with rows of 18 give 6, where FullyVisibleRows
// gives 5.
int LogView::visibleRowCapacity() const {
  return (viewport()->height() + rowHeight() - 1) / rowHeight();
}

// At least 1, so that a view lower than one row still has a page to scroll by.
int LogView::FullyVisibleRows() const { return std::max(1, viewport()->height() / rowHeight()); }

qint64 LogView::rowAt(int y) const {
  // Needed because integer division rounds towards zero: a height of -5 would otherwise count as
  // the top row.
  if (y < 0) return -1;
  qint64 row = topRow() + y / rowHeight();
  return row < row_count_ ? row : -1;
}

// Moves the view as little as possible. With 5 full rows and row 10 on top, row 12 changes
// nothing, row 15 makes 11 the top row, and row 7 becomes the top row itself.
void LogView::scrollToRow(qint64 row) {
  const qint64 top = topRow();
  const int page = FullyVisibleRows();
  qint64 wanted = top;
  if (row < top)
    wanted = row;
  else if (row >= top + page)
    wanted = row - page + 1;
  verticalScrollBar()->setValue(static_cast<int>(std::clamp<qint64>(wanted, 0, INT_MAX)));
}

bool LogView::isAtEnd() const {
  return verticalScrollBar()->value() >= verticalScrollBar()->maximum();
}

void LogView::UpdateScrollBar() {
  const int page = FullyVisibleRows();
  const qint64 scrollable = std::min<qint64>(row_count_, INT_MAX);
  verticalScrollBar()->setPageStep(page);
  // The maximum is the top row at which the last page is full: 100 rows and a page of 5 give 95.
  // When everything fits it is 0 and the bar hides. A value beyond the new range is pulled in by
  // the scroll bar.
  verticalScrollBar()->setRange(0, static_cast<int>(std::max<qint64>(0, scrollable - page)));
  UpdateGutter();
}

void LogView::showRowCentred(qint64 row) {
  if (row < 0 || row >= row_count_) return;
  SetCurrent(row);
  anchor_ = row;
  selection_.Clear();
  selection_.Insert(row, row);
  anchored_.Clear();
  // With 5 full rows, row 50 gets 48 as the top row. Near either end the scroll bar's own range
  // limits the value, so the row is then off the middle.
  const qint64 top = row - FullyVisibleRows() / 2;
  verticalScrollBar()->setValue(static_cast<int>(std::clamp<qint64>(top, 0, INT_MAX)));
  viewport()->update();
}

LogView::Place LogView::place() const { return {selectedRanges(), current_, anchor_, topRow()}; }

void LogView::setPlace(const Place& place) {
  selection_.Clear();
  for (const auto& [first, last] : place.selection)
    selection_.Insert(first, std::min(last, row_count_ - 1));
  anchored_.Clear();
  // A current row that no longer exists becomes none instead of moving to a neighbour.
  SetCurrent(place.current < row_count_ ? place.current : -1);
  anchor_ = place.anchor;
  verticalScrollBar()->setValue(static_cast<int>(std::clamp<qint64>(place.top, 0, INT_MAX)));
  viewport()->update();
}

void LogView::resizeEvent(QResizeEvent* event) {
  QAbstractScrollArea::resizeEvent(event);
  UpdateScrollBar();
}

// Handles two ranges from the same first row: up to `last` the rows are painted, and from there to
// `last_measured` they are measured only. The second range is longer just while the horizontal
// scroll bar is visible.
void LogView::paintEvent(QPaintEvent*) {
  QPainter painter(viewport());
  const int height = rowHeight();
  const qint64 first = topRow();
  const qint64 last = std::min(first + visibleRowCapacity(), row_count_) - 1;
  const qint64 last_measured = std::min(first + MeasuredRowCapacity(), row_count_) - 1;
  const int width = viewport()->width();
  const int text_width = width - 2 * kTextMargin;
  if (last < first) {
    // Without rows there is no width to scroll over; this hides the bar left by earlier rows.
    UpdateSideScrollBar(0, text_width);
    painter.setPen(palette().color(QPalette::PlaceholderText));
    painter.drawText(viewport()->rect(), Qt::AlignCenter | Qt::TextSingleLine, placeholder_);
    return;
  }
  // Covers the measured rows as well, since their texts are asked for below too.
  if (range_hint_) range_hint_(first, last_measured);

  const qreal offset = horizontalScrollBar()->value();
  // One end time is shared by the rows of this paint. It is taken after the range hint, so the
  // time the owner spends reading rows there is not charged to the marking.
  const auto highlight_end = highlighter_ || find_highlighter_ || row_styler_
                                 ? highlight_clock_() + std::chrono::milliseconds(kHighlightPaintMs)
                                 : marvetta::Deadline::Clock::time_point();
  // Warm for the search, cool for the quick find, seen through on a
  // selected row too.
  static const QColor kSearchMark(255, 200, 0, 150);
  static const QColor kFindMark(80, 200, 255, 150);
  const QPalette::ColorGroup group = hasFocus() ? QPalette::Active : QPalette::Inactive;
  qreal widest = 0;         // of the rows painted
  qreal widest_hidden = 0;  // of the rows behind the horizontal scroll bar
  for (qint64 row = first; row <= last_measured; ++row) {
    const QString text = row_text_ ? row_text_(row) : QString();
    const qreal row_width = layouts_.Width(row, text);
    if (row > last) {
      widest_hidden = std::max(widest_hidden, row_width);
      continue;
    }
    widest = std::max(widest, row_width);
    const QRect rect(0, static_cast<int>(row - first) * height, width, height);
    const bool selected = selection_.Contains(row);
    const QRect text_rect = rect.adjusted(kTextMargin, 0, -kTextMargin, 0);
    const RowLook look = LookOf(row, text, highlight_end);
    if (selected)
      painter.fillRect(rect, palette().brush(group, QPalette::Highlight));
    else if (look.background.isValid())
      painter.fillRect(rect, look.background);
    // The order of the layers matters from here on: row background, the look's places, search
    // marks, quick find marks, then the text over them.
    PaintSpans(painter, look, text_rect, row, text, offset);
    painter.setPen(
        selected || !look.foreground.isValid()
            ? palette().color(group, selected ? QPalette::HighlightedText : QPalette::Text)
            : look.foreground);
    PaintHighlights(painter, highlighter_, kSearchMark, text_rect, row, text, offset,
                    highlight_end);
    PaintHighlights(painter, find_highlighter_, kFindMark, text_rect, row, text, offset,
                    highlight_end);
    // A selected row is drawn with an empty look, so its text keeps the selection's colour
    // throughout; the places' backgrounds were already painted above.
    DrawText(painter, selected ? RowLook() : look, text_rect, row, text, offset);
    if (row == current_ && hasFocus()) {
      QStyleOptionFocusRect option;
      option.initFrom(this);
      option.rect = rect;
      option.backgroundColor =
          palette().color(group, selected ? QPalette::Highlight : QPalette::Base);
      style()->drawPrimitive(QStyle::PE_FrameFocusRect, &option, &painter, this);
    }
  }
  layouts_.Keep(first, last_measured);
  // A row that only the bar itself hides keeps the bar, or hiding it would
  // show that row and bring the bar back, again and again.
  if (widest_hidden > text_width) widest = std::max<qreal>(widest, text_width + 1);
  // If the widest painted row is 200 pixels, a row behind the bar 450 and the text area 300,
  // `widest` is now 301. The range becomes 0 to 1, just enough to keep the bar.
  UpdateSideScrollBar(widest, text_width);
}

// Adds the bar's height back while it shows: a viewport of 100 pixels and a bar of 16 give 7 rows
// of 18, against 6 painted.
int LogView::MeasuredRowCapacity() const {
  const QScrollBar* bar = horizontalScrollBar();
  const int height = viewport()->height() + (bar->isVisible() ? bar->height() : 0);
  return (height + rowHeight() - 1) / rowHeight();
}

// The width is rounded up so that the last fraction of a pixel can be reached: 450.3 in an area of
// 300 gives a range of 0 to 151. A row that fits gives 0.
void LogView::UpdateSideScrollBar(qreal widest, int text_width) {
  QScrollBar* bar = horizontalScrollBar();
  // The range changes take effect on the bar's visibility later (queued by
  // the scroll area), so setting it while painting is safe.
  bar->setRange(0, std::max(0, static_cast<int>(std::ceil(widest)) - text_width));
  bar->setPageStep(std::max(1, text_width));
  bar->setSingleStep(std::max(1, fontMetrics().averageCharWidth() * kCharactersPerStep));
}

void LogView::SetCurrent(qint64 row) {
  if (row == current_) return;
  current_ = row;
  emit currentRowChanged(row);
}

// Starts again from anchored_ each time instead of adding to the selection, so an extension can
// shrink: with the anchor at 5, dragging to 9 and back to 7 leaves 5 to 7 selected.
void LogView::SelectFromAnchor(qint64 row, bool keep) {
  if (!keep) anchored_.Clear();
  selection_ = anchored_;
  selection_.Insert(std::min(anchor_, row), std::max(anchor_, row));
}

// Accepts rows outside the list and clamps them, which the key and drag handlers rely on. With
// `keep` but not `extend`, only the current row moves.
void LogView::MoveTo(qint64 row, bool extend, bool keep) {
  // An empty list would give std::clamp an upper bound of -1, below the lower one.
  if (row_count_ == 0) return;
  row = std::clamp<qint64>(row, 0, row_count_ - 1);
  // Emits currentRowChanged before the selection changes, so a directly connected slot still reads
  // the old selection.
  SetCurrent(row);
  if (extend) {
    SelectFromAnchor(row, keep);
  } else if (!keep) {
    selection_.Clear();
    selection_.Insert(row, row);
    anchor_ = row;
    anchored_.Clear();
  }
  scrollToRow(row);
  viewport()->update();
}

void LogView::mousePressEvent(QMouseEvent* event) {
  setFocus(Qt::MouseFocusReason);
  const qint64 row = rowAt(event->position().toPoint().y());
  const bool ctrl = event->modifiers() & Qt::ControlModifier;
  const bool shift = event->modifiers() & Qt::ShiftModifier;
  if (event->button() == Qt::RightButton) {
    // A row already selected is left alone, so a menu can act on the several rows selected.
    if (row >= 0 && !selection_.Contains(row)) MoveTo(row, false, false);
    return;
  }
  if (event->button() != Qt::LeftButton) return;
  if (row < 0) {
    if (!ctrl && !shift) clearSelection();
    return;
  }
  if (shift) {
    MoveTo(row, true, ctrl);
  } else if (ctrl) {
    SetCurrent(row);
    anchor_ = row;
    setRowSelected(row, !selection_.Contains(row));
    // Taken after the toggle, so that a following Ctrl+Shift+click or Ctrl+drag adds its range to
    // what is selected now.
    anchored_ = selection_;
  } else {
    MoveTo(row, false, false);
  }
}

void LogView::mouseMoveEvent(QMouseEvent* event) {
  if (!(event->buttons() & Qt::LeftButton) || row_count_ == 0 || current_ < 0) return;
  const int y = event->position().toPoint().y();
  // Above the viewport this names the row before the top one, and below it a row past the last one
  // shown, so MoveTo scrolls as the drag goes on. Rows outside the list are clamped there.
  qint64 row = topRow() + (y < 0 ? -1 : y / rowHeight());
  MoveTo(row, true, event->modifiers() & Qt::ControlModifier);
}

void LogView::mouseDoubleClickEvent(QMouseEvent* event) {
  const qint64 row = rowAt(event->position().toPoint().y());
  if (event->button() == Qt::LeftButton && row >= 0) emit rowActivated(row);
}

void LogView::keyPressEvent(QKeyEvent* event) {
  if (event->matches(QKeySequence::SelectAll)) {
    selectAll();
    return;
  }
  // Enter on the number pad carries KeypadModifier, which is masked out so that both keys work.
  if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
      (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
    if (current_ >= 0) emit rowActivated(current_);
    return;
  }
  if (event->modifiers() == Qt::AltModifier &&
      (event->key() == Qt::Key_Home || event->key() == Qt::Key_End)) {
    QScrollBar* bar = horizontalScrollBar();
    bar->setValue(event->key() == Qt::Key_Home ? bar->minimum() : bar->maximum());
    return;
  }
  const bool ctrl = event->modifiers() & Qt::ControlModifier;
  const bool shift = event->modifiers() & Qt::ShiftModifier;
  const qint64 from = std::max<qint64>(current_, 0);
  const int page = FullyVisibleRows();
  qint64 to;
  switch (event->key()) {
    case Qt::Key_Up:
      // Without a current row, the first press of Up or Down lands on row 0 rather than moving
      // from it.
      to = current_ < 0 ? 0 : from - 1;
      break;
    case Qt::Key_Down:
      to = current_ < 0 ? 0 : from + 1;
      break;
    case Qt::Key_PageUp:
      // One row less than a page, so that successive pages overlap: with 5 full rows, Page Down
      // goes from row 10 to 14 and then 18, which shows rows 14 to 18.
      to = from - (page - 1);
      break;
    case Qt::Key_PageDown:
      to = from + (page - 1);
      break;
    case Qt::Key_Home:
      to = 0;
      break;
    case Qt::Key_End:
      to = row_count_ - 1;
      break;
    case Qt::Key_Space:
      if (current_ >= 0) {
        if (ctrl) {
          setRowSelected(current_, !selection_.Contains(current_));
        } else {
          MoveTo(current_, shift, false);
        }
      }
      return;
    default:
      // Left and Right end up here; the base class moves the horizontal scroll bar for them.
      QAbstractScrollArea::keyPressEvent(event);
      return;
  }
  // Ctrl moves the focus alone; Shift extends from the anchor.
  if (ctrl && !shift) {
    if (row_count_ == 0) return;
    // Selection and anchor stay untouched, so Ctrl+Space can then toggle the row reached, and
    // Shift still extends from the old anchor.
    SetCurrent(std::clamp<qint64>(to, 0, row_count_ - 1));
    scrollToRow(current_);
    viewport()->update();
    return;
  }
  MoveTo(to, shift, false);
}

void LogView::wheelEvent(QWheelEvent* event) {
  const int delta = event->angleDelta().y();
  if (event->modifiers() == Qt::ControlModifier) {
    zoom_delta_ += delta;
    // Fine wheels send parts of a notch, which add up: three turns of 40 make one step. The
    // division rounds towards zero, so -300 gives -2 steps and leaves -60 for the next event.
    if (const int steps = zoom_delta_ / 120; steps != 0) {
      zoom_delta_ -= steps * 120;
      emit zoomRequested(steps);
    }
    event->accept();
    return;
  }
  // Shift turns the wheel sideways while there is something to see there.
  QScrollBar* bar = horizontalScrollBar();
  if (event->modifiers() != Qt::ShiftModifier || bar->maximum() == 0 || delta == 0) {
    QAbstractScrollArea::wheelEvent(event);
    return;
  }
  const qreal steps = delta / 120.0 * QApplication::wheelScrollLines() * bar->singleStep();
  const int pixels = static_cast<int>(std::lround(steps));
  // Subtracted, so turning the wheel up moves to the left. A notch of 120 with 3 wheel lines and a
  // single step of 14 is 42 pixels; a turn too small for one pixel still moves by one.
  bar->setValue(bar->value() - (pixels != 0 ? pixels : (delta > 0 ? 1 : -1)));
  event->accept();
}

void LogView::changeEvent(QEvent* event) {
  QAbstractScrollArea::changeEvent(event);
  if (event->type() != QEvent::FontChange) return;
  // The layouts need the new font before the repaint measures rows with them. UpdateScrollBar
  // follows because the row height, and with it the page and gutter width, has changed.
  layouts_.SetFont(font());
  UpdateScrollBar();
  viewport()->update();
}

bool LogView::viewportEvent(QEvent* event) {
  if (event->type() == QEvent::ContextMenu && contextMenuPolicy() == Qt::CustomContextMenu) {
    auto* menu_event = static_cast<QContextMenuEvent*>(event);
    // The event's position is in the viewport, which starts right of the gutter: with a gutter of
    // 40 pixels and no frame, (10, 20) becomes (50, 20) in the view.
    emit customContextMenuRequested(viewport()->mapToParent(menu_event->pos()));
    // Ends the event here, so the base class does not handle it again with the viewport's
    // position.
    return true;
  }
  return QAbstractScrollArea::viewportEvent(event);
}
