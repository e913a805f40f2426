/*
 * Keeps the row count and repaints the viewport when it is set.
 */
#include "app/logview.h"

LogView::LogView(QWidget* parent) : QAbstractScrollArea(parent) {}

void LogView::setRowCount(qint64 count) {
  row_count_ = count;
  viewport()->update();
}
