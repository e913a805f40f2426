/*
 * Measures text by summing character advances and hands the painter only the runs inside the view.
 * Width, PositionOf and VisibleRuns all go through Measure, which keeps a row's width and sparse
 * marks; the latter two start at a mark and walk on with Advance. The marks come from the same
 * Advance, so positions agree.
 */
#include "app/list/rowlayout.h"

#include <QPainter>
#include <algorithm>
#include <cmath>

RowLayouts::RowLayouts(const QFont& font) : metrics_(font) { SetFont(font); }

void RowLayouts::SetFont(const QFont& font) {
  metrics_ = QFontMetricsF(font);
  for (int c = 0; c < 128; ++c) ascii_[c] = metrics_.horizontalAdvance(QChar(c));
  others_.clear();
  rows_.clear();
}

qreal RowLayouts::Advance(const QString& text, int i, qreal x, int& units) {
  const char16_t c = text[i].unicode();
  units = 1;
  // A tab already on a stop takes a full step: x = 80 advances 80, while x = 100 advances 60 to
  // reach 160.
  if (c == u'\t') return (std::floor(x / kTabStop) + 1) * kTabStop - x;
  if (c < 128) return ascii_[c];
  char32_t code = c;
  // A surrogate without its partner is measured alone as one unit, so the walk still moves on.
  if (QChar::isHighSurrogate(c) && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
    code = QChar::surrogateToUcs4(c, text[i + 1].unicode());
    units = 2;
  }
  auto known = others_.constFind(code);
  if (known != others_.constEnd()) return *known;
  const qreal advance = metrics_.horizontalAdvance(text.mid(i, units));
  others_.insert(code, advance);
  return advance;
}

const RowLayouts::Measured& RowLayouts::Measure(qint64 row, const QString& text) {
  Measured& measured = rows_[row];
  // Empty marks mean an entry just created by the lookup above, which must be measured even when
  // its text is empty too.
  if (!measured.marks.empty() && measured.text == text) return measured;
  measured.text = text;
  measured.marks.clear();
  qreal x = 0;
  int next_mark = 0;
  for (int i = 0, units = 1; i < text.size(); i += units) {
    // A mark sits only where a character starts: if a pair fills units 63 and 64, the mark falls
    // on 65 and the next is due at 129.
    if (i >= next_mark) {
      measured.marks.push_back({i, x});
      next_mark = i + kMarkEvery;
    }
    x += Advance(text, i, x, units);
  }
  if (measured.marks.empty()) measured.marks.push_back({0, 0});
  measured.width = x;
  return measured;
}

qreal RowLayouts::Width(qint64 row, const QString& text) { return Measure(row, text).width; }

qreal RowLayouts::PositionOf(qint64 row, const QString& text, int index) {
  const Measured& measured = Measure(row, text);
  if (index >= text.size()) return measured.width;
  auto mark = std::upper_bound(measured.marks.begin(), measured.marks.end(), index,
                               [](int i, const Mark& m) { return i < m.index; });
  // For index 130 with marks at 0, 64 and 128, the search ends past 128; stepping back leaves two
  // units to add up.
  if (mark != measured.marks.begin()) --mark;
  qreal x = mark->x;
  for (int i = mark->index, units = 1; i < index; i += units) x += Advance(text, i, x, units);
  return x;
}

std::vector<RowLayouts::Run> RowLayouts::VisibleRuns(qint64 row, const QString& text, qreal offset,
                                                     qreal width) {
  const Measured& measured = Measure(row, text);
  // Start from the last mark at or left of the view's left edge.
  auto mark = std::upper_bound(measured.marks.begin(), measured.marks.end(), offset,
                               [](qreal x, const Mark& m) { return x < m.x; });
  if (mark != measured.marks.begin()) --mark;
  int i = mark->index;
  qreal x = mark->x;
  const qreal right = offset + width;

  std::vector<Run> runs;
  Run run{i, 0, x};
  for (int units = 1; i < text.size() && x < right; i += units) {
    const qreal advance = Advance(text, i, x, units);
    const bool tab = text[i] == u'\t';
    // With offset 100 and characters 30 wide, the first three end by 90 and are skipped; the
    // fourth, spanning 90 to 120, opens the run at x = 90.
    if (x + advance <= offset || tab) {
      // Left of the view, or a tab: the run so far ends before it.
      if (run.length > 0) runs.push_back(run);
      run = {i + units, 0, x + advance};
    } else {
      run.length += units;
    }
    x += advance;
  }
  if (run.length > 0) runs.push_back(run);
  return runs;
}

void RowLayouts::Draw(QPainter& painter, const QRect& rect, qint64 row, const QString& text,
                      qreal offset) {
  const qreal baseline = rect.top() + (rect.height() - metrics_.height()) / 2 + metrics_.ascent();
  painter.save();
  painter.setClipRect(rect, painter.hasClipping() ? Qt::IntersectClip : Qt::ReplaceClip);
  for (const Run& run : VisibleRuns(row, text, offset, rect.width()))
    painter.drawText(QPointF(rect.left() - offset + run.x, baseline),
                     text.mid(run.index, run.length));
  painter.restore();
}

void RowLayouts::Keep(qint64 first, qint64 last) {
  std::erase_if(rows_,
                [&](const auto& entry) { return entry.first < first || entry.first > last; });
}
