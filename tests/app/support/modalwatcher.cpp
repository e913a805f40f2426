#include "modalwatcher.h"

#include <QApplication>
#include <QDialog>

ModalWatcher::ModalWatcher() {
  connect(&timer_, &QTimer::timeout, this, &ModalWatcher::poll);
  timer_.start(5);
}

void ModalWatcher::poll() {
  QWidget* modal = QApplication::activeModalWidget();
  if (!modal || !modal->isVisible()) return;
  if (auto* box = qobject_cast<QMessageBox*>(modal)) {
    boxes.append({box->windowTitle(), box->text(), box->icon()});
    box->done(QMessageBox::Ok);
  } else if (auto* dialog = qobject_cast<QDialog*>(modal)) {
    if (onDialog) onDialog(dialog);
    else dialog->reject();
  }
}
