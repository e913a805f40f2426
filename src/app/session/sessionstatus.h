// SessionStatus: what the status bar says of one log session, and whether
// its work holds the busy cursor. Panel 0 tells the work under way or how
// it ended, panel 1 the line count, panel 2 the elapsed time. The window
// shows the current session's; a session that is not current keeps its
// own until it is.
//
// Lives on the user-interface thread.
#pragma once

#include <QObject>
#include <QString>

class SessionStatus : public QObject {
  Q_OBJECT

 public:
  static constexpr int kPanels = 3;

  using QObject::QObject;

  QString text(int panel) const { return texts_[panel]; }
  void setText(int panel, const QString& text);
  void clear(int panel) { setText(panel, QString()); }

  // Work that shows the busy cursor begins, and ends; they pair up.
  void beginBusy();
  void endBusy();
  bool busy() const { return busy_ > 0; }

 signals:
  void changed(int panel);
  void busyChanged(bool busy);

 private:
  QString texts_[kPanels];
  int busy_ = 0;
};
