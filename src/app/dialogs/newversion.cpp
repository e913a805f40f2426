/*
 * Builds a small notice window and runs its life from three timers that the constructor starts.
 * TimerStart fires once and grows the window from a point, TimerClose counts NoticeTicksLeft down
 * and shrinks it again, and TimerLink keeps the link's colour in step with the cursor. Mouse
 * events on the labels and panels pass through eventFilter, which opens the link or hands them to
 * the drag handlers that the window's own events use too. The link, the button and the countdown
 * all end in close().
 */
#include "app/dialogs/newversion.h"

#include <QApplication>
#include <QCursor>
#include <QFrame>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

#include "app/common/appglobals.h"
#include "app/common/desktop.h"
#include "app/services/check.h"

namespace {

constexpr int kClientWidth = 320;
constexpr int kClientHeight = 68;
constexpr int kScreenGap = 5;
constexpr int kAnimationMs = 100;

QFont Tahoma13() {
  QFont font(QStringLiteral("Tahoma"));
  font.setPixelSize(13);
  return font;
}

}  // namespace

TNewVer::TNewVer()
    : QWidget(nullptr, Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::Tool) {
  setObjectName(QStringLiteral("NewVer"));
  // close() deletes the object later, from the event loop, so the notice must be created with new,
  // and a pointer kept to it goes stale.
  setAttribute(Qt::WA_DeleteOnClose);
  setAttribute(Qt::WA_ShowWithoutActivating);
  setCursor(Qt::ArrowCursor);
  setFont(Tahoma13());

  Panel1 = new QFrame(this);
  Panel1->setFrameStyle(QFrame::Panel | QFrame::Raised);
  Panel1->setLineWidth(1);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  // The window may be any size while it grows and shrinks.
  outer->setSizeConstraint(QLayout::SetNoConstraint);
  outer->addWidget(Panel1);

  Image1 = new QLabel(Panel1);
  Image1->setFixedSize(60, 60);
  Image1->setAlignment(Qt::AlignCenter);

  Panel2 = new QWidget(Panel1);
  Label1 = new QLabel(Panel2);
  QFont bold = Tahoma13();
  bold.setBold(true);
  Label1->setFont(bold);
  Label1->setAlignment(Qt::AlignCenter);
  Label2 = new QLabel(Panel2);
  QFont underlined = Tahoma13();
  underlined.setUnderline(true);
  Label2->setFont(underlined);
  Label2->setTextFormat(Qt::PlainText);  // the version comes from the network
  Label2->setAlignment(Qt::AlignCenter);
  Label2->setWordWrap(true);
  Label2->setCursor(Qt::PointingHandCursor);
  auto* middle = new QVBoxLayout(Panel2);
  middle->setContentsMargins(2, 2, 2, 2);
  middle->setSpacing(0);
  middle->addWidget(Label1);
  middle->addWidget(Label2, 1);

  Panel3 = new QWidget(Panel1);
  Panel3->setFixedWidth(22);
  Button1 = new QPushButton(Panel3);
  Button1->setObjectName(QStringLiteral("Button1"));
  Button1->setFixedSize(22, 22);
  Button1->setCursor(Qt::PointingHandCursor);
  Button1->setIcon(style()->standardIcon(QStyle::SP_TitleBarCloseButton));
  Button1->setFlat(true);
  auto* right = new QVBoxLayout(Panel3);
  right->setContentsMargins(0, 0, 0, 0);
  right->addWidget(Button1);
  right->addStretch();

  auto* row = new QHBoxLayout(Panel1);
  row->setContentsMargins(3, 3, 1, 1);
  row->setSpacing(0);
  row->addWidget(Image1);
  row->addWidget(Panel2, 1);
  row->addWidget(Panel3);

  // Their mouse events reach eventFilter before the widgets themselves. Button1 is left out so
  // that it still gets its own clicks.
  for (QWidget* w :
       {static_cast<QWidget*>(Panel1), static_cast<QWidget*>(Image1), static_cast<QWidget*>(Label1),
        Panel3, Panel2, static_cast<QWidget*>(Label2)}) {
    w->installEventFilter(this);
  }
  connect(Button1, &QPushButton::clicked, this, &TNewVer::Button1Click);

  TimerStart = new QTimer(this);
  TimerStart->setInterval(1);
  connect(TimerStart, &QTimer::timeout, this, &TNewVer::TimerStartTimer);
  TimerClose = new QTimer(this);
  TimerClose->setInterval(1000);
  connect(TimerClose, &QTimer::timeout, this, &TNewVer::TimerCloseTimer);
  TimerLink = new QTimer(this);
  TimerLink->setInterval(100);
  connect(TimerLink, &QTimer::timeout, this, &TNewVer::TimerLinkTimer);

  // Must come before the timers run: TimerStartTimer takes the geometry set here as the full size
  // to grow to.
  FormCreate();
  TimerStart->start();
  TimerClose->start();
  TimerLink->start();
}

void TNewVer::FormCreate() {
  Image1->setPixmap(QApplication::windowIcon().pixmap(48, 48));
  QRect place(0, 0, kClientWidth, kClientHeight);
  if (QScreen* screen = QGuiApplication::primaryScreen()) {
    const QRect whole = screen->geometry();
    // On a 1920 pixel wide screen at (0, 0), x is 1920 - 320 - 5 = 1595 and y is 5. With no screen
    // the notice stays at (0, 0).
    place.moveTopLeft(
        QPoint(whole.x() + whole.width() - kClientWidth - kScreenGap, whole.y() + kScreenGap));
  }
  setGeometry(place);
  Label1->setText(QStringLiteral("UPDATE AVAILABLE"));
  Label2->setText(QStringLiteral("Click to download") + u' ' + AppProductName + u' ' +
                  ServerVersion);
}

void TNewVer::Animate(const QRect& from, const QRect& to, std::function<void()> then) {
  auto* animation = new QPropertyAnimation(this, "geometry", this);
  animation->setDuration(kAnimationMs);
  animation->setStartValue(from);
  animation->setEndValue(to);
  // An empty function is not connected, as calling it would throw. With this as the context
  // object, nothing is called once the notice is gone.
  if (then) connect(animation, &QPropertyAnimation::finished, this, then);
  animation->start(QAbstractAnimation::DeleteWhenStopped);
}

void TNewVer::TimerStartTimer() {
  TimerStart->stop();
  const QRect full = geometry();
  // Full size is saved before the window collapses. A notice of 320 by 68 at (1595, 5) starts as
  // one pixel at (1754, 38).
  const QRect seed(full.center(), QSize(1, 1));
  setGeometry(seed);
  show();  // shown without taking the focus from the main window
  Animate(seed, full, nullptr);
}

void TNewVer::TimerCloseTimer() {
  // Counts before testing: from 11, the first ten ticks leave 10 down to 1 and return, and the
  // eleventh reaches 0 and closes.
  if (--NoticeTicksLeft > 0) return;
  TimerClose->stop();
  // Read now rather than remembered, so the notice shrinks where the user has dragged it.
  const QRect full = geometry();
  Animate(full, QRect(full.center(), QSize(1, 1)), [this] { close(); });
}

void TNewVer::TimerLinkTimer() {
  // Polling the cursor also catches the window moving under a still mouse, at most about one tick
  // late.
  const bool inside = Label2->rect().contains(Label2->mapFromGlobal(QCursor::pos()));
  QPalette palette = Label2->palette();
  // Both colours come from the application's palette, not the label's, which this method has
  // already changed.
  palette.setColor(QPalette::WindowText, QApplication::palette().color(
                                             inside ? QPalette::Highlight : QPalette::WindowText));
  Label2->setPalette(palette);
}

QString TNewVer::LinkAddress(const QString& download) {
  const QUrl url(download, QUrl::StrictMode);
  const QString scheme = url.scheme();
  const bool web = download.startsWith(QStringLiteral("http://"), Qt::CaseInsensitive) ||
                   download.startsWith(QStringLiteral("https://"), Qt::CaseInsensitive);
  if (web && url.isValid() && !url.host().isEmpty() &&
      (scheme == QStringLiteral("http") || scheme == QStringLiteral("https"))) {
    return download;
  }
  return PublisherSiteAddress();
}

void TNewVer::Label2Click() {
  OpenWebAddress(LinkAddress(DownloadAddress));
  close();
}

void TNewVer::Button1Click() { close(); }

void TNewVer::FormMouseDown(QMouseEvent* event) {
  if (event->button() == Qt::RightButton) return;
  // Screen coordinates, because positions relative to the window would shift as the window moves.
  const QPoint p = event->globalPosition().toPoint();
  dragging = true;
  dx = p.x();
  dy = p.y();
}

void TNewVer::FormMouseMove(QMouseEvent* event) {
  if (!dragging) return;
  const QPoint p = event->globalPosition().toPoint();
  // Moves by the step since the last event: from (100, 50) to (107, 48) is 7 right and 2 up. The
  // new position is then stored, or the same step would be added again.
  move(x() + p.x() - dx, y() + p.y() - dy);
  dx = p.x();
  dy = p.y();
}

void TNewVer::FormMouseUp(QMouseEvent*) { dragging = false; }

bool TNewVer::eventFilter(QObject* watched, QEvent* event) {
  const QEvent::Type type = event->type();
  if (type != QEvent::MouseButtonPress && type != QEvent::MouseMove &&
      type != QEvent::MouseButtonRelease && type != QEvent::MouseButtonDblClick) {
    return false;
  }
  auto* mouse = static_cast<QMouseEvent*>(event);
  // The link and the panel behind it take no part in dragging; the link
  // opens on a left click released over it.
  if (watched == Label2) {
    // The release goes to the widget that was pressed even when the cursor has left it, so the
    // position is checked: dragging off the link cancels the click.
    if (type == QEvent::MouseButtonRelease && mouse->button() == Qt::LeftButton &&
        Label2->rect().contains(mouse->position().toPoint())) {
      Label2Click();
    }
    return true;
  }
  // Consumed here, or the press would go on to Panel1 and start a drag.
  if (watched == Panel2) return true;
  // Qt sends the second press of a double click as MouseButtonDblClick, so a drag may begin with
  // either.
  if (type == QEvent::MouseButtonPress || type == QEvent::MouseButtonDblClick) FormMouseDown(mouse);
  if (type == QEvent::MouseMove) FormMouseMove(mouse);
  if (type == QEvent::MouseButtonRelease) FormMouseUp(mouse);
  return true;
}

void TNewVer::mousePressEvent(QMouseEvent* event) { FormMouseDown(event); }
void TNewVer::mouseMoveEvent(QMouseEvent* event) { FormMouseMove(event); }
void TNewVer::mouseReleaseEvent(QMouseEvent* event) { FormMouseUp(event); }
