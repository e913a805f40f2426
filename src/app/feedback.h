// TFeedbackForm: the feedback window.
#pragma once

#include <QDialog>

class TFeedbackForm : public QDialog {
  Q_OBJECT
 public:
  explicit TFeedbackForm(QWidget* parent = nullptr);
};
