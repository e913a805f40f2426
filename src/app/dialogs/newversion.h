// TNewVer: the small borderless notice in the top right-hand corner of the
// primary screen that announces a new version: "UPDATE AVAILABLE" above the
// link "Click to download <product> <version>". It grows into view from its
// centre, can be dragged by its frame, icon and title, opens the download
// address when its link is clicked, and closes itself after 11 ticks of
// TimerClose (one a second) with a shrinking animation. It stays on top and
// off the taskbar, never takes the focus, and deletes itself when closed.
//
// The text from the network (the version) is shown as plain text. The link
// opens DownloadAddress only when it is an http:// or https:// address;
// anything else opens PublisherSiteAddress.
//
// User-interface thread only; created by the main window once the update
// check has finished (mainform_update.cpp).
#pragma once

#include <QLabel>
#include <QWidget>
#include <functional>

class QFrame;
class QMouseEvent;
class QPushButton;
class QTimer;

class TNewVer : public QWidget {
  Q_OBJECT

 public:
  // Created hidden; TimerStart shows it about 1 ms later.
  TNewVer();

  // ---- controls, named as in the form definition ----
  QFrame* Panel1;        // fills the window; its raised bevel is the frame
  QLabel* Image1;        // the program's icon
  QWidget* Panel2;       // between Image1 and Panel3
  QLabel* Label1;        // "UPDATE AVAILABLE"
  QLabel* Label2;        // the link
  QWidget* Panel3;       // right edge, holds Button1
  QPushButton* Button1;  // closes the notice
  QTimer* TimerStart;
  QTimer* TimerClose;
  QTimer* TimerLink;

  // ---- state ----
  bool dragging = false;
  int dx = 0;  // the cursor's last screen position during a drag
  int dy = 0;
  qint64 NoticeTicksLeft = 11;

  // ---- handlers ----
  void TimerStartTimer();
  void TimerCloseTimer();
  void TimerLinkTimer();
  void Label2Click();
  void Button1Click();
  // Dragging, for the window, Panel1, Image1, Label1 and Panel3.
  void FormMouseDown(QMouseEvent* event);
  void FormMouseMove(QMouseEvent* event);
  void FormMouseUp(QMouseEvent* event);

  // The address the link opens: `download` when it is an http:// or
  // https:// address with a host, otherwise PublisherSiteAddress().
  static QString LinkAddress(const QString& download);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  void FormCreate();
  // Animates the window from `from` to `to` over 100 ms; `then` runs after.
  void Animate(const QRect& from, const QRect& to, std::function<void()> then);
};
