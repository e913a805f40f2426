// The label beside the file button that shows the open file's path. A path
// too long for the label is shown with the middle of its folder part left
// out ("…"), so the file's name stays whole; the label's text and its
// tooltip stay the whole path. A label of any text but a path behaves the
// same way on that text.
#pragma once

#include <QLabel>

class QFontMetrics;

class PathLabel : public QLabel {
 public:
  using QLabel::QLabel;

  // What the label shows at its present width.
  QString shownText() const;

  // As narrow as the layout wants: the text is elided, not clipped.
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  bool event(QEvent* event) override;
};

// `path` as it fits in `width` pixels of `metrics`: whole when it fits;
// else the middle of the folder part elided and the file's name whole;
// when even the name does not fit, the start of the path elided.
QString ElidedPath(const QString& path, const QFontMetrics& metrics, int width);
