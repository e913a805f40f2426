/*
 * Answers modal windows from a timer polled every 5 ms, which still fires while a dialog's exec()
 * blocks the test, as exec() runs an event loop of its own.
 */
#include "modalwatcher.h"

#include <QApplication>
#include <QDialog>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>

void ChooseFile(QDialog* dialog, const QString& path) {
  auto* chooser = qobject_cast<QFileDialog*>(dialog);
  auto* name = chooser ? chooser->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")) : nullptr;
  if (!name) {
    // Without the name field there is nothing to type into, and rejecting keeps the test from
    // waiting for ever.
    dialog->reject();
    return;
  }
  chooser->setDirectory(QFileInfo(path).path());
  name->setText(QFileInfo(path).fileName());
  dialog->accept();
}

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
    if (onDialog)
      onDialog(dialog);
    else
      dialog->reject();
  }
}
