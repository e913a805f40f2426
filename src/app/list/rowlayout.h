// How the list lays out the text of its rows when it scrolls sideways.
//
// Qt's own text layout costs about a microsecond per character, far too
// slow for a screen of 64 KiB rows, so a row is measured here by adding up
// the advances of its characters (kept per font in a table) and only the
// characters that fall inside the view are handed to Qt to draw, in runs
// placed at the measured positions. A tab moves to the next multiple of
// kTabStop pixels from the row's start, as Qt's own expansion does; the
// runs break at tabs so each one starts where the measure says. Kerning
// inside a run is Qt's; between runs it is ignored, which moves nothing by
// more than a pixel or two.
//
// Measures are kept for the rows last shown and made again when a row's
// text changes, so a repaint costs nothing per row that stayed. Not
// thread-safe; the list uses it on the user-interface thread.
#pragma once

#include <QFont>
#include <QFontMetricsF>
#include <QHash>
#include <QString>
#include <unordered_map>
#include <vector>

class QPainter;
class QRect;

class RowLayouts {
 public:
  // Pixels between tab stops.
  static constexpr qreal kTabStop = 80;

  // A piece of a row drawn in one go: `length` characters from `index`,
  // starting `x` pixels right of the row's start.
  struct Run {
    int index;
    int length;
    qreal x;
    bool operator==(const Run&) const = default;
  };

  explicit RowLayouts(const QFont& font);

  // Forgets every measure; the list calls it when its font changes.
  void SetFont(const QFont& font);

  // The width in pixels of `text`, the text of `row`.
  qreal Width(qint64 row, const QString& text);

  // The runs of `text` (the text of `row`) that show in a view `width`
  // pixels wide scrolled `offset` pixels right of the row's start. A
  // character partly in view is included; none fully outside it is.
  std::vector<Run> VisibleRuns(qint64 row, const QString& text, qreal offset, qreal width);

  // Where the character at `index` of `text` (the text of `row`) starts,
  // in pixels from the row's start; the row's width for its end.
  qreal PositionOf(qint64 row, const QString& text, int index);

  // Paints those runs of `text` in `rect` (clipped to it, within the
  // painter's clip), vertically centred like a single-line label.
  void Draw(QPainter& painter, const QRect& rect, qint64 row, const QString& text, qreal offset);

  // Drops the measures of rows outside first..last.
  void Keep(qint64 first, qint64 last);

 private:
  // Where the character at `index` starts, for every kMarkEvery-th one.
  struct Mark {
    int index;
    qreal x;
  };
  struct Measured {
    QString text;
    qreal width = 0;
    std::vector<Mark> marks;
  };
  static constexpr int kMarkEvery = 64;

  const Measured& Measure(qint64 row, const QString& text);
  // The advance of the character at text[i] (a surrogate pair taken
  // whole), and how many code units it takes; a tab's advance depends on x.
  qreal Advance(const QString& text, int i, qreal x, int& units);

  QFontMetricsF metrics_;
  qreal ascii_[128];
  QHash<char32_t, qreal> others_;
  std::unordered_map<qint64, Measured> rows_;
};
