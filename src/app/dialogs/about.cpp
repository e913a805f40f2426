/*
 * Builds the About window, runs its character animation and answers its buttons, menu and link.
 * The constructor creates the controls, fixes the size and then lets FormCreate start the
 * animation and fill in the texts. On a timer tick, rain_ advances the drops and hands them to
 * DrawDrop, which writes on surface_; paintEvent later copies that surface to the window. Mouse
 * and key events of the parts go first through eventFilter, which passes what belongs to the
 * window's body on to DragEvent.
 */
#include "app/dialogs/about.h"

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QFontMetrics>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <chrono>
#include <cstdint>
#include <random>

#include "app/common/appglobals.h"
#include "app/common/desktop.h"
#include "app/common/messagebox.h"

namespace {

// Panel1, 350 by 291 at (48, 42), leaves a border for the drops of 48 pixels left and right (446 -
// 48 - 350), 42 above and 41 below.
constexpr int kClientWidth = 446;
constexpr int kClientHeight = 374;
constexpr int kTickMs = 50;

// The random source of the animation, seeded from a high-resolution clock
// once per run, so each run shows a different pattern.
int MatrixRandom(int n) {
  static std::mt19937 engine(static_cast<std::uint32_t>(
      std::chrono::high_resolution_clock::now().time_since_epoch().count()));
  // Both bounds are inclusive, hence n - 1: for n = 3 the result is 0, 1 or 2. n must be at least
  // 1, since the distribution requires a lower bound no greater than the upper one.
  return std::uniform_int_distribution<int>(0, n - 1)(engine);
}

// The system's millisecond tick count, wrapping at 2^32.
std::uint32_t TickCount() {
  // The steady clock does not jump when the wall clock is set. The narrowing keeps the count
  // modulo 2^32, so an unsigned difference of two readings stays right across a wrap: 16 -
  // 4294967280 gives 32.
  return static_cast<std::uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                        std::chrono::steady_clock::now().time_since_epoch())
                                        .count());
}

// LastPopupTime, LastPopupButton and LastPopupMenu: one memory for the
// program, outliving the windows whose button and menu it names.
marvetta::PopupMemory& LastPopup() {
  static marvetta::PopupMemory memory;
  return memory;
}

QFont Tahoma(int pixels) {
  QFont font(QStringLiteral("Tahoma"));
  // The size is in pixels, not points, so the text keeps its proportion to the fixed pixel
  // geometry whatever the screen's DPI.
  font.setPixelSize(pixels);
  return font;
}

void SetColor(QWidget* widget, QPalette::ColorRole role, const QColor& color) {
  QPalette colors = widget->palette();
  colors.setColor(role, color);
  widget->setPalette(colors);
}

QColor ToQColor(const marvetta::MatrixColor& color) {
  return QColor(color.red, color.green, color.blue);
}

// The window's font face and style at a size whose cell, internal leading
// included, is `cell_height` pixels high.
QFont CellFont(QFont font, int cell_height) {
  // A font of a given pixel size is usually taller than that size, so the search starts at the
  // cell height and steps down until the measured height fits. If 16 measured 19 high and 13
  // measured 16, a cell of 16 would get 13. The loop stops at 1 because a pixel size must be
  // positive.
  int pixels = cell_height;
  font.setPixelSize(pixels);
  while (pixels > 1 && QFontMetrics(font).height() > cell_height) font.setPixelSize(--pixels);
  return font;
}

}  // namespace

TAboutBox::TAboutBox(QWidget* parent)
    : QDialog(parent, Qt::Tool | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      rain_(MatrixRandom) {
  setObjectName(QStringLiteral("AboutBox"));
  setFont(Tahoma(11));
  SetColor(this, QPalette::Window, Qt::black);
  CreateControls();
  // The font and the size must both be set before FormCreate, because StartMatrix derives the cell
  // font from font() and records size() as the creation size.
  setFixedSize(kClientWidth, kClientHeight);
  if (QScreen* screen = QGuiApplication::primaryScreen())
    move(screen->availableGeometry().center() - rect().center());
  FormCreate();
}

void TAboutBox::CreateControls() {
  Panel1 = new QFrame(this);
  Panel1->setFrameStyle(QFrame::Panel | QFrame::Raised);
  Panel1->setLineWidth(1);
  Panel1->setGeometry(48, 42, 350, 291);
  // A child widget does not fill its background by itself; without this the falling characters
  // would show through the panel.
  Panel1->setAutoFillBackground(true);
  SetColor(Panel1, QPalette::Window, Qt::black);
  SetColor(Panel1, QPalette::WindowText, Qt::white);

  Image2 = new QLabel(Panel1);
  Image2->setGeometry(3, 1, 344, 105);
  Image2->setScaledContents(true);
  Image2->setPixmap(QIcon(QStringLiteral(":/icons/about-banner.svg")).pixmap(344, 105));

  Bevel1 = new QFrame(Panel1);
  Bevel1->setFrameStyle(QFrame::Box | QFrame::Sunken);
  // One pixel larger than Image1 on each side: 34 by 34 at (9, 122) around 32 by 32 at (10, 123).
  Bevel1->setGeometry(9, 122, 34, 34);

  // Created after Bevel1, so it lies on top and receives the presses inside the frame; those drag
  // the window, while presses on the one-pixel edge go to Bevel1 and do not.
  Image1 = new QLabel(Panel1);
  Image1->setGeometry(10, 123, 32, 32);
  Image1->setAlignment(Qt::AlignCenter);

  Label2 = new QLabel(Panel1);
  Label2->setGeometry(49, 122, 290, 40);
  Label2->setWordWrap(true);
  Label2->setTextFormat(Qt::PlainText);
  Label2->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  Label2->setFont(Tahoma(16));
  SetColor(Label2, QPalette::WindowText, Qt::white);

  BitBtn1 = new QPushButton(Panel1);
  BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
  BitBtn1->setGeometry(49, 224, 122, 33);
  BitBtn1->setFont(Tahoma(16));
  SetColor(BitBtn1, QPalette::ButtonText, Qt::black);
  BitBtn1->setDefault(true);
  connect(BitBtn1, &QPushButton::clicked, this, Guarded([this] { BitBtn1Click(); }));

  BitBtn2 = new QPushButton(QIcon(QStringLiteral(":/icons/arrow.svg")), QString(), Panel1);
  BitBtn2->setObjectName(QStringLiteral("BitBtn2"));
  BitBtn2->setGeometry(177, 224, 122, 33);
  BitBtn2->setFont(Tahoma(16));
  // Enter while Info has the focus clicks Info, as Space does; OK takes
  // Enter only while it has the focus itself or no button has.
  BitBtn2->setAutoDefault(true);
  // The picture at the right of the caption.
  BitBtn2->setLayoutDirection(Qt::RightToLeft);
  // Its caption's font is white, but a native push button writes its
  // caption in the system's button-text colour, so that is what shows;
  // white on the button face would be unreadable.
  connect(BitBtn2, &QPushButton::clicked, this, Guarded([this] { BitBtn2Click(); }));

  Label5 = new QLabel(Panel1);
  QFont link_font(QStringLiteral("MS Sans Serif"));
  link_font.setPixelSize(11);
  link_font.setUnderline(true);
  Label5->setFont(link_font);
  Label5->setTextFormat(Qt::PlainText);
  Label5->setAlignment(Qt::AlignCenter);
  Label5->setCursor(Qt::PointingHandCursor);
  SetColor(Label5, QPalette::WindowText, QColor(0, 255, 0));
  // The font must be set before this measurement. The link then ends four pixels above the panel's
  // bottom edge: a hint of 13 gives y = 291 - 1 - 3 - 13 = 274, and 274 + 13 = 287.
  const int link_height = Label5->sizeHint().height();
  Label5->setGeometry(4, 291 - 1 - 3 - link_height, 342, link_height);

  setTabOrder(BitBtn1, BitBtn2);
  BitBtn1->setFocus();

  tmTimer = new QTimer(this);
  connect(tmTimer, &QTimer::timeout, this, Guarded([this] { tmTimerTimer(); }));

  PopupMenu1 = new QMenu(this);
  Credits1 = PopupMenu1->addAction(QString());
  Credits1->setObjectName(QStringLiteral("Credits1"));
  Howtouninstall1 = PopupMenu1->addAction(QString());
  Howtouninstall1->setObjectName(QStringLiteral("Howtouninstall1"));
  LicensePrivacyPolicy1 = PopupMenu1->addAction(QString());
  LicensePrivacyPolicy1->setObjectName(QStringLiteral("LicensePrivacyPolicy1"));
  connect(Credits1, &QAction::triggered, this, Guarded([this] { Credits1Click(); }));
  connect(Howtouninstall1, &QAction::triggered, this, Guarded([this] { Howtouninstall1Click(); }));
  connect(LicensePrivacyPolicy1, &QAction::triggered, this,
          Guarded([this] { LicensePrivacyPolicy1Click(); }));

  // Mouse and key events of the window and these parts pass through
  // eventFilter: the body drags the window; the buttons, Bevel1 and Label5
  // do not.
  for (QWidget* part :
       {static_cast<QWidget*>(Panel1), static_cast<QWidget*>(Image1), static_cast<QWidget*>(Label2),
        static_cast<QWidget*>(Image2), static_cast<QWidget*>(Bevel1), static_cast<QWidget*>(Label5),
        static_cast<QWidget*>(BitBtn1), static_cast<QWidget*>(BitBtn2)})
    part->installEventFilter(this);
  installEventFilter(this);
}

void TAboutBox::FormCreate() {
  // This creates the surface and starts the timer; the texts and pictures set below do not depend
  // on it.
  StartMatrix();
  setWindowTitle(QStringLiteral("About ") + AppProductName);
  Image1->setPixmap(QApplication::windowIcon().pixmap(32, 32));
  Label2->setText(AppProductName + u' ' + AppVersion);
  BitBtn1->setText(QStringLiteral("OK"));
  BitBtn2->setText(QStringLiteral("Info"));
  Credits1->setText(QStringLiteral("Credits..."));
  Howtouninstall1->setText(QStringLiteral("How to uninstall..."));
  LicensePrivacyPolicy1->setText(QStringLiteral("License..."));
  Label5->setText(PublisherHost());
  // The tooltip is built by the same expression as the address Label5Click opens; keep the two in
  // step.
  Label5->setToolTip(PublisherSiteAddress() + u'/');
}

// ---- the falling characters ----

void TAboutBox::StartMatrix() {
  // TakeOuterSize computes from this size, so it has to be recorded first. As bitmapWidth and
  // bitmapHeight start at 0, that first call finds a difference and creates the surface before the
  // timer starts.
  createdSize_ = size();
  matrixFont_ = CellFont(font(), marvetta::kMatrixCharHeight);
  TakeOuterSize();
  tmTimer->setInterval(kTickMs);
  tmTimer->start();
}

void TAboutBox::TakeOuterSize() {
  // The difference is the frame alone. With a frame 16 wide and 39 high in total, 446 by 374
  // becomes 462 by 413; while the frame is unknown the difference is zero and the client size
  // results.
  const QSize outer = createdSize_ + (frameGeometry().size() - size());
  // moveEvent comes here at each step of a drag; without this return the drops would restart every
  // time.
  if (outer == QSize(bitmapWidth, bitmapHeight)) return;
  bitmapWidth = outer.width();
  bitmapHeight = outer.height();
  // A new QImage has uninitialised pixels; ResetMatrix paints them black before anything is shown.
  surface_ = QImage(bitmapWidth, bitmapHeight, QImage::Format_RGB32);
  ResetMatrix();
}

void TAboutBox::ResetMatrix() {
  surface_.fill(Qt::black);
  rain_.Reset(marvetta::MatrixGridFor(bitmapWidth, bitmapHeight));
  update();
}

void TAboutBox::tmTimerTimer() { MatrixTick(); }

void TAboutBox::MatrixTick() {
  QPainter canvas(&surface_);
  canvas.setFont(matrixFont_);
  // The callback holds `canvas` by reference and is valid only during this call. The update()
  // below merely queues a repaint, so paintEvent reads the surface after the painter has been
  // closed.
  rain_.Tick([&](const marvetta::MatrixDrop& drop, char c) { DrawDrop(canvas, drop, c); });
  update();
}

void TAboutBox::DrawDrop(QPainter& canvas, const marvetta::MatrixDrop& drop, char c) {
  using marvetta::kMatrixCharHeight;
  using marvetta::kMatrixCharWidth;
  const marvetta::MatrixDropCells cells = marvetta::DropCells(drop, rain_.grid().height);
  const marvetta::MatrixDropColors colors = marvetta::DropColors(drop.brightness);
  const int x = cells.column * kMatrixCharWidth;

  // Erasing comes before writing, so a character written to the same cell in this step would
  // survive.
  canvas.fillRect(x, cells.eraseRow * kMatrixCharHeight, kMatrixCharWidth, kMatrixCharHeight,
                  Qt::black);
  const QString text(QChar::fromLatin1(c));
  const QFontMetrics metrics = canvas.fontMetrics();
  // Each character is written on an opaque black ground, replacing what
  // was under it.
  auto write = [&](int row, const marvetta::MatrixColor& color) {
    const QRect cell(x, row * kMatrixCharHeight, metrics.horizontalAdvance(text),
                     kMatrixCharHeight);
    canvas.fillRect(cell, Qt::black);
    canvas.setPen(ToQColor(color));
    // drawText takes the baseline, not the top, so the ascent is added to put the character's top
    // at the top of its cell.
    canvas.drawText(cell.x(), cell.y() + metrics.ascent(), text);
  };
  // A negative dimRow means there is no dimmed character to write. The head comes last and so lies
  // on top.
  if (cells.dimRow >= 0) write(cells.dimRow, colors.dim);
  write(cells.headRow, colors.head);
}

void TAboutBox::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  // The surface keeps its size when the window changes, so black goes underneath for any area it
  // does not cover. It is drawn from the client origin: with 462 by 413 on a client area of 446 by
  // 374, the last 16 columns and 39 rows of pixels are clipped.
  painter.fillRect(0, 0, frameGeometry().width(), frameGeometry().height(), Qt::black);
  painter.drawImage(0, 0, surface_);
}

void TAboutBox::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  TakeOuterSize();
}

void TAboutBox::moveEvent(QMoveEvent* event) {
  QDialog::moveEvent(event);
  TakeOuterSize();
}

void TAboutBox::resizeEvent(QResizeEvent* event) {
  QDialog::resizeEvent(event);
  ResetMatrix();
}

// ---- mouse and keys ----

bool TAboutBox::eventFilter(QObject* watched, QEvent* event) {
  const QEvent::Type type = event->type();
  const bool mouse = type == QEvent::MouseButtonPress || type == QEvent::MouseButtonDblClick ||
                     type == QEvent::MouseMove || type == QEvent::MouseButtonRelease;
  if (watched == BitBtn1 || watched == BitBtn2) {
    // BitBtn1KeyDown, BitBtn2KeyDown: Escape closes the window whatever
    // modifier keys are held.
    if (type == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
      // Returning true consumes the key; otherwise it could travel on to QDialog, which handles
      // Escape itself.
      close();
      return true;
    }
    return false;
  }
  if (watched == Label5) {
    // Its presses stay with it, so they never reach the panel's drag.
    if (type == QEvent::MouseButtonRelease) {
      auto* release = static_cast<QMouseEvent*>(event);
      // The label that took the press also gets the release, even outside its bounds, so sliding
      // off before letting go cancels the click. This call does not come through a guarded
      // connection, so it is wrapped here to keep an exception from passing through Qt's event
      // dispatch.
      if (release->button() == Qt::LeftButton &&
          Label5->rect().contains(release->position().toPoint()))
        Guarded([this] { Label5Click(); })();
    }
    // Consumes the mouse events only; painting, the tooltip and the rest go on as usual.
    return mouse;
  }
  // If these were let through, they would propagate to Panel1 and start a drag there.
  if (watched == Bevel1) return mouse;
  return DragEvent(event);
}

bool TAboutBox::DragEvent(QEvent* event) {
  switch (event->type()) {
    // The second press of a quick pair arrives as a double-click instead of a press, so both must
    // start a drag.
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick: {
      auto* press = static_cast<QMouseEvent*>(event);
      if (press->button() == Qt::RightButton) return false;
      // Screen coordinates are needed because the window moves under the pointer, which would
      // shift local ones with every step.
      const QPoint p = press->globalPosition().toPoint();
      dx = p.x();
      dy = p.y();
      dragging = true;
      return true;
    }
    case QEvent::MouseMove: {
      if (!dragging) return false;
      const QPoint p = static_cast<QMouseEvent*>(event)->globalPosition().toPoint();
      // Moves by the pointer's travel since the last event: from (500, 300) to (507, 296), a
      // window at (100, 100) goes to (107, 96). Storing the new position afterwards keeps the next
      // step from counting that travel twice.
      move(x() + p.x() - dx, y() + p.y() - dy);
      dx = p.x();
      dy = p.y();
      return true;
    }
    case QEvent::MouseButtonRelease:
      dragging = false;
      return true;
    default:
      return false;
  }
}

// ---- buttons, links and the agreement file ----

void TAboutBox::BitBtn1Click() { accept(); }

void TAboutBox::BitBtn2Click() { PopupUnderButton(BitBtn2, PopupMenu1); }

void TAboutBox::Label5Click() { OpenWebAddress(PublisherSiteAddress() + u'/'); }

void TAboutBox::Credits1Click() { OpenWebAddress(PublisherSiteAddress() + "/blog/credits/"); }

void TAboutBox::Howtouninstall1Click() {
  OpenWebAddress(PublisherSiteAddress() + "/blog/how-to-uninstall-quillon-software/");
}

void TAboutBox::LicensePrivacyPolicy1Click() {
  const QString path = LicenseFilePath();
  // exists() follows a link to its target.
  if (QFileInfo::exists(path)) {
    OpenLocalFile(path);
  } else {
    ShowMessageBox(QMessageBox::Critical, QStringLiteral("License"),
                   QStringLiteral("File not found!"));
  }
}

QString LicenseFilePath() {
  const QDir folder(QCoreApplication::applicationDirPath());
  const QString beside = folder.filePath(QStringLiteral("license.txt"));
  // cleanPath resolves the ".." in the text of the path: from /usr/bin it gives
  // /usr/share/marvetta/license.txt.
  const QString installed =
      QDir::cleanPath(folder.filePath(QStringLiteral("../share/marvetta/license.txt")));
  // When neither file exists the result is `beside`, so the caller must still check, as
  // LicensePrivacyPolicy1Click does.
  return !QFileInfo::exists(beside) && QFileInfo::exists(installed) ? installed : beside;
}

void PopupUnderButton(QPushButton* button, QMenu* menu) {
  if (LastPopup().Refuses(button, menu, TickCount())) return;
  // exec runs its own event loop until the menu closes, so the animation goes on behind it.
  menu->exec(button->mapToGlobal(QPoint(0, button->height())));
  // The tick count is read again here because the menu may have been open for a long time; the
  // interval that matters starts at its closing.
  LastPopup().Closed(button, menu, TickCount());
}
