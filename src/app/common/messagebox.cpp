#include "app/common/messagebox.h"

#include <QApplication>
#include <QMessageBox>

QString ErrorBoxText(const QString& message) {
  if (message.isEmpty() || message.endsWith(u'.')) return message;
  return message + u'.';
}

void ShowMessageBox(QMessageBox::Icon icon, const QString& caption, const QString& text) {
  QMessageBox box(icon, caption, text, QMessageBox::Ok, QApplication::activeWindow());
  box.setTextFormat(Qt::PlainText);
  box.exec();
}

void ShowErrorBox(const QString& message) {
  ShowMessageBox(QMessageBox::Critical, QApplication::applicationName(), ErrorBoxText(message));
}
