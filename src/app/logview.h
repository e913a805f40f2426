// ListView1: the main window's list of rows.
#pragma once

#include <QAbstractScrollArea>

class LogView : public QAbstractScrollArea {
  Q_OBJECT
 public:
  explicit LogView(QWidget* parent = nullptr);

  void setRowCount(qint64 count);
  qint64 rowCount() const { return row_count_; }

 private:
  qint64 row_count_ = 0;
};
