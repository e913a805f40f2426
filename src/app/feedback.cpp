/*
 * Makes a dialog with a title and no controls.
 */
#include "app/feedback.h"

TFeedbackForm::TFeedbackForm(QWidget* parent) : QDialog(parent) {
  setWindowTitle(QStringLiteral("Marvetta feedback"));
}
