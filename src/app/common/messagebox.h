// Message boxes: one OK button and one icon, shown modally. Among them the
// standard error box, what the user sees when an exception leaves an event
// handler: caption "Marvetta", error icon; the program then goes on.
#pragma once

#include <QMessageBox>
#include <QString>
#include <exception>
#include <utility>

// The box's text: the message with a final period added when missing.
QString ErrorBoxText(const QString& message);

// A modal box with one OK button, over the active window.
void ShowMessageBox(QMessageBox::Icon icon, const QString& caption, const QString& text);

void ShowErrorBox(const QString& message);

// Wraps an event handler that takes no arguments so that an exception
// leaving it reaches the box. Signals with arguments connect to it too.
template <typename Handler>
auto Guarded(Handler handler) {
  return [handler = std::move(handler)]() {
    try {
      handler();
    } catch (const std::exception& e) {
      ShowErrorBox(QString::fromStdString(e.what()));
    }
  };
}
