#include "app/mainwindow/opendialog.h"

#include <QAbstractItemView>
#include <QCompleter>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLineEdit>

QString OpenLogDialog::Choose() {
  chosen_.clear();
  const bool confirmed = exec() == QDialog::Accepted;
  // The dialog has been hidden; let the window system take it and its
  // pop-ups off the screen and the windows beneath repaint.
  QGuiApplication::sync();
  return confirmed ? chosen_ : QString();
}

void OpenLogDialog::done(int result) {
  // The name's completion list is a window of its own: Enter typed into the
  // name closes the dialog but leaves the list up.
  for (QLineEdit* edit : findChildren<QLineEdit*>())
    if (QCompleter* completer = edit->completer()) completer->popup()->hide();
  QFileDialog::done(result);
}

void OpenLogDialog::accept() {
  const QString suffix = defaultSuffix();
  setDefaultSuffix(QString());
  QStringList names = selectedFiles();
  if (names.size() != 1 || !QFileInfo(names.first()).isFile()) {
    setDefaultSuffix(suffix);
    names = selectedFiles();
  }
  chosen_ = names.value(0);
  QFileDialog::accept();
  setDefaultSuffix(suffix);
}
