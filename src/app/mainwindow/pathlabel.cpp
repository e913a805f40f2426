/*
 * Fits a path into a given pixel width and paints the result in place of the label's own text. The
 * shortened form is worked out afresh from the current font and width at each paint, so nothing
 * has to be updated after a resize.
 */
#include "app/mainwindow/pathlabel.h"

#include <QHelpEvent>
#include <QPainter>
#include <QStyle>
#include <QToolTip>

QString ElidedPath(const QString& path, const QFontMetrics& metrics, int width) {
  if (metrics.horizontalAdvance(path) <= width) return path;
  // Without a slash lastIndexOf() gives -1, so name_start is 0 and the whole text is treated as
  // the name.
  const qsizetype name_start = path.lastIndexOf(u'/') + 1;
  const int folder_room = width - metrics.horizontalAdvance(path.mid(name_start));
  // folder_room is negative when the name alone is wider than the label.
  if (name_start == 0 || folder_room < metrics.horizontalAdvance(QStringLiteral("\u2026/")))
    return metrics.elidedText(path, Qt::ElideLeft, width);
  return metrics.elidedText(path.left(name_start), Qt::ElideMiddle, folder_room) +
         path.mid(name_start);
}

QString PathLabel::shownText() const {
  return ElidedPath(text(), fontMetrics(), contentsRect().width());
}

QSize PathLabel::minimumSizeHint() const { return QSize(0, QLabel::minimumSizeHint().height()); }

void PathLabel::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  style()->drawItemText(&painter, contentsRect(), int(alignment()), palette(), isEnabled(),
                        shownText(), foregroundRole());
}

bool PathLabel::event(QEvent* event) {
  if (event->type() == QEvent::ToolTip) {
    QToolTip::showText(static_cast<QHelpEvent*>(event)->globalPos(), text(), this);
    return true;
  }
  return QLabel::event(event);
}
