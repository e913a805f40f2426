// The overview strip: a narrow strip beside the list that shows the whole
// log, top to bottom over its height, at a glance. Three columns, left to
// right: ERROR-or-worse lines in a red tone over WARN lines in amber, the
// current search's matching lines in the search marker's yellow, and the
// marked lines in a mark blue. Each pixel row stands for its share of the
// log's lines (overview.h): any count there draws a tick, and the more of
// the row's lines it covers the stronger the tick. The lines the list
// shows lie under a translucent box. The tones follow the palette, light
// or dark.
//
// The strip holds no counts of its own: its owner points it at the bins,
// which work beside the window fills, and the marks, and calls update()
// as they grow; each full paint reads them afresh (a few thousand counts,
// never a line of the log), so the strip fills in progressively. Moving
// the box repaints only the rows it leaves and enters, from the rows read
// at the last full paint, so scrolling the list costs the strip nothing
// more. Everything it is pointed at must outlive it or be replaced first;
// it reads them on the window's thread, in paint events only.
//
// A click on the strip, and a drag along it, asks for the line the pixel
// row under the mouse stands for (lineRequested); the owner shows it.
#pragma once

#include <QWidget>
#include <vector>

#include "core/look/linebins.h"
#include "core/look/linemarks.h"
#include "core/look/overview.h"

class OverviewStrip : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kWidth = 12;

  // What the strip draws; any may be null (nothing of that kind).
  struct Sources {
    const marvetta::LineBins* errors = nullptr;  // ERROR and worse
    const marvetta::LineBins* warnings = nullptr;
    const marvetta::LineMarks* marks = nullptr;
    const marvetta::LineBins* matches = nullptr;  // the current search's
  };
  // The kinds the strip draws, each in a tone of its own.
  enum class Tone { kError, kWarning, kMatch, kMark };

  explicit OverviewStrip(QWidget* parent = nullptr);

  void setSources(const Sources& sources);
  // The log's lines; 0 draws nothing but the background.
  void setLineCount(qint64 lines);
  qint64 lineCount() const { return lines_; }
  // The lines the list shows, first to last (inclusive); last < first
  // for none.
  void setVisibleLines(qint64 first, qint64 last);

  // The colour `tone` is drawn in over `palette`'s background, at full
  // strength.
  static QColor colourOf(Tone tone, const QPalette& palette);
  // The strip's background in `palette`.
  static QColor backgroundOf(const QPalette& palette);

  QSize sizeHint() const override { return {kWidth, 100}; }
  QSize minimumSizeHint() const override { return {kWidth, 1}; }

 signals:
  // A click or a drag on the strip: the line its pixel row stands for.
  void lineRequested(qint64 line);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;

 private:
  // The pixel rows the box covers, as a rectangle; empty when none.
  QRect BoxRect() const;
  // The ticks of pixel rows [top, bottom] from the rows last read.
  void PaintTicks(QPainter& painter, int top, int bottom) const;
  // Asks for the line under height `y`, unless it was the last asked for.
  void RequestLineAt(int y);

  Sources sources_;
  qint64 lines_ = 0;
  qint64 first_visible_ = 0;
  qint64 last_visible_ = -1;
  std::vector<marvetta::OverviewRow> rows_;  // as read at the last full paint
  qint64 last_requested_ = -1;               // during one press
};
