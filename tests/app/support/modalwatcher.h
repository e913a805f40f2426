// Answers the modal windows a test provokes. While it lives, it looks for
// an active modal widget every few milliseconds: a QMessageBox is recorded
// (caption, text, icon) and closed with OK; any other modal dialog is handed
// to `onDialog`, which must close it (by default it is rejected).
#pragma once

#include <QList>
#include <QMessageBox>
#include <QObject>
#include <QTimer>
#include <functional>

class QDialog;

// Answers a file dialog (open or save) as a user would: goes to the
// folder of `path`, types its file name and confirms.
void ChooseFile(QDialog* dialog, const QString& path);

class ModalWatcher : public QObject {
  Q_OBJECT
 public:
  struct Box {
    QString caption;
    QString text;
    QMessageBox::Icon icon;
  };

  ModalWatcher();

  QList<Box> boxes;
  std::function<void(QDialog*)> onDialog;

 private:
  void poll();
  QTimer timer_;
};
