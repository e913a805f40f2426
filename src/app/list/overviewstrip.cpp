#include "app/list/overviewstrip.h"

#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <algorithm>
#include <cmath>

namespace {

// A tick for a single line among thousands is drawn this strong, so that
// it still shows; a row whose every line counts is drawn at full strength.
constexpr double kFaintestTick = 0.7;

// The box of the lines shown is never thinner than this, so it can be
// seen over a log of millions of lines.
constexpr int kThinnestBox = 4;

// How strongly a count of `count` among `lines` lines is drawn; 0 for none.
double StrengthOf(std::uint32_t count, std::uint32_t lines) {
  if (count == 0) return 0;
  const double share =
      std::min(1.0, static_cast<double>(count) / std::max<std::uint32_t>(lines, 1));
  return kFaintestTick + (1 - kFaintestTick) * std::sqrt(share);
}

bool IsDark(const QColor& background) { return background.lightness() < 128; }

}  // namespace

OverviewStrip::OverviewStrip(QWidget* parent) : QWidget(parent) {
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
  setCursor(Qt::PointingHandCursor);
}

void OverviewStrip::setSources(const Sources& sources) {
  sources_ = sources;
  update();
}

void OverviewStrip::setLineCount(qint64 lines) {
  if (lines == lines_) return;
  lines_ = lines;
  update();
}

void OverviewStrip::setVisibleLines(qint64 first, qint64 last) {
  if (first == first_visible_ && last == last_visible_) return;
  update(BoxRect());
  first_visible_ = first;
  last_visible_ = last;
  update(BoxRect());
}

QColor OverviewStrip::backgroundOf(const QPalette& palette) {
  return palette.color(QPalette::Window);
}

QColor OverviewStrip::colourOf(Tone tone, const QPalette& palette) {
  // Darker tones read on a light background, lighter ones on a dark one.
  const bool dark = IsDark(backgroundOf(palette));
  switch (tone) {
    case Tone::kError:
      return dark ? QColor(255, 95, 95) : QColor(215, 35, 35);
    case Tone::kWarning:
      return dark ? QColor(255, 160, 40) : QColor(225, 125, 0);
    case Tone::kMatch:
      return dark ? QColor(255, 225, 40) : QColor(245, 195, 0);
    case Tone::kMark:
      return dark ? QColor(110, 165, 255) : QColor(40, 100, 225);
  }
  return {};
}

QRect OverviewStrip::BoxRect() const {
  if (lines_ <= 0 || last_visible_ < first_visible_ || height() <= 0) return {};
  const int top = marvetta::OverviewRowsOf(first_visible_, lines_, height()).first;
  const int bottom = marvetta::OverviewRowsOf(last_visible_, lines_, height()).second;
  const int box_height = std::min(std::max(bottom - top + 1, kThinnestBox), height());
  return {0, std::min(top, height() - box_height), width(), box_height};
}

void OverviewStrip::paintEvent(QPaintEvent* event) {
  // A paint of the whole strip (its owner's update, a resize, a palette
  // change) reads the counts again; one of the box's rows only (a scroll)
  // draws from the rows read last.
  const bool whole = QRegion(rect()).subtracted(event->region()).isEmpty();
  if (whole || rows_.size() != static_cast<std::size_t>(height()))
    rows_ = marvetta::DrawOverview(lines_, height(), sources_.errors, sources_.warnings,
                                   sources_.marks, sources_.matches);
  QPainter painter(this);
  const QRect dirty = event->rect() & rect();
  PaintTicks(painter, dirty.top(), dirty.bottom());

  const QRect box = BoxRect();
  if (box.isEmpty()) return;
  QColor fill = palette().color(QPalette::Highlight);
  QColor edge = fill;
  fill.setAlpha(70);
  edge.setAlpha(200);
  painter.fillRect(box, fill);
  painter.setPen(edge);
  painter.drawRect(box.adjusted(0, 0, -1, -1));
}

void OverviewStrip::PaintTicks(QPainter& painter, int top, int bottom) const {
  const QPalette& colours = palette();
  painter.fillRect(0, top, width(), bottom - top + 1, backgroundOf(colours));
  const int column = width() / 3;
  const int columns[] = {0, column, 2 * column, width()};
  const auto tick = [&](int y, int index, Tone tone, std::uint32_t count, std::uint32_t lines) {
    const double strength = StrengthOf(count, lines);
    if (strength == 0) return;
    QColor colour = colourOf(tone, colours);
    colour.setAlphaF(static_cast<float>(strength));
    painter.fillRect(columns[index], y, columns[index + 1] - columns[index], 1, colour);
  };
  for (int y = std::max(top, 0); y <= bottom && y < static_cast<int>(rows_.size()); ++y) {
    const marvetta::OverviewRow& row = rows_[static_cast<std::size_t>(y)];
    // An error outweighs the warnings beside it.
    if (row.errors > 0)
      tick(y, 0, Tone::kError, row.errors, row.lines);
    else
      tick(y, 0, Tone::kWarning, row.warnings, row.lines);
    tick(y, 1, Tone::kMatch, row.matches, row.lines);
    tick(y, 2, Tone::kMark, row.marks, row.lines);
  }
}

void OverviewStrip::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
  last_requested_ = -1;
  RequestLineAt(event->position().toPoint().y());
}

void OverviewStrip::mouseMoveEvent(QMouseEvent* event) {
  if (!(event->buttons() & Qt::LeftButton)) return QWidget::mouseMoveEvent(event);
  RequestLineAt(event->position().toPoint().y());
}

void OverviewStrip::RequestLineAt(int y) {
  const qint64 line = marvetta::OverviewLineAt(y, lines_, height());
  if (line < 0 || line == last_requested_) return;
  last_requested_ = line;
  emit lineRequested(line);
}
