// TAboutBox: the About window. A black tool window with a central panel
// (the publisher's banner, the program's icon, its name and version, OK and
// Info buttons, a link to the publisher's site) and, around the panel,
// green characters falling down the columns of a grid, drawn by a 50 ms
// timer. The window can be dragged by its body.
//
// The drops draw onto a surface as large as the window's outer size at
// creation: its client size then plus the frame. The platform may know the
// frame only once the window is shown, or (under an X11 window manager) a
// moment later, when framing moves the window; until then the client size
// stands in, and the grid is measured again when the frame becomes known.
// Painting shows that surface over a black window. A resize clears the
// surface and restarts the drops on the same grid.
//
// Created for one showing and shown modally; the opener sets
// WA_DeleteOnClose so that every close frees it with its timer.
// User-interface thread only.
#pragma once

#include <QDialog>
#include <QImage>

#include "core/about/about.h"

class QAction;
class QFrame;
class QLabel;
class QMenu;
class QPainter;
class QPushButton;
class QTimer;

class TAboutBox : public QDialog {
  Q_OBJECT

 public:
  explicit TAboutBox(QWidget* parent = nullptr);

  // ---- controls, named as in the form definition ----
  QFrame* Panel1;        // the central panel
  QLabel* Image2;        // the publisher's banner, 344 × 105
  QFrame* Bevel1;        // the frame around Image1
  QLabel* Image1;        // the program's icon
  QLabel* Label2;        // product name and version
  QPushButton* BitBtn1;  // "OK"
  QPushButton* BitBtn2;  // "Info"
  QLabel* Label5;        // the publisher's host, a link to its home page
  QTimer* tmTimer;       // drives the animation
  QMenu* PopupMenu1;     // the Info menu
  QAction* Credits1;
  QAction* Howtouninstall1;
  QAction* LicensePrivacyPolicy1;

  // ---- handlers ----
  void tmTimerTimer();  // one step of the animation
  void BitBtn1Click();
  void BitBtn2Click();
  void Label5Click();
  void Credits1Click();
  void Howtouninstall1Click();
  void LicensePrivacyPolicy1Click();

  // The drops and the surface they draw on, for a look from outside.
  const marvetta::MatrixRain& Rain() const { return rain_; }
  const QImage& Surface() const { return surface_; }

 protected:
  void paintEvent(QPaintEvent* event) override;    // FormPaint
  void resizeEvent(QResizeEvent* event) override;  // FormResize
  void showEvent(QShowEvent* event) override;
  void moveEvent(QMoveEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void CreateControls();
  void FormCreate();
  void StartMatrix();
  // Records the outer size at creation, with the frame as the platform now
  // knows it, and restarts the drops on its grid when it changed.
  void TakeOuterSize();
  void ResetMatrix();
  void MatrixTick();
  // Draws one drop with the character `c` on the surface (`canvas`).
  void DrawDrop(QPainter& canvas, const marvetta::MatrixDrop& drop, char c);
  // Drag-move (FormMouseDown, FormMouseMove, FormMouseUp); true when the
  // event was one of them.
  bool DragEvent(QEvent* event);

  marvetta::MatrixRain rain_;
  QImage surface_;
  QFont matrixFont_;
  QSize createdSize_;   // client size at creation
  int bitmapWidth = 0;  // outer size of the window at creation
  int bitmapHeight = 0;
  bool dragging = false;
  int dx = 0;  // screen position of the pointer at the last drag event
  int dy = 0;
};

// Drops `menu` down under `button`, its top-left corner at the button's
// bottom-left corner, and returns when it has closed. A call for the same
// button and menu less than 100 ms after that menu closed opens nothing:
// it is the click that closed the menu reaching the button.
void PopupUnderButton(QPushButton* button, QMenu* menu);

// The end-user agreement: "license.txt" beside the running program, as in
// the build tree and on Windows; where there is none, the installed copy in
// "../share/marvetta/" from the program's folder, when that one exists.
QString LicenseFilePath();
