/*
 * Builds the main window and answers its file button, its File and Help menus and files dropped on
 * it. The constructor lays out the controls, then the menus, then the timer, and then runs the
 * Setup steps, which need those objects to exist. The open dialog and drops both end in DosyaAc,
 * which may throw: the dialog path lets the exception travel on to the connected slot, while the
 * drop path swallows it for each file. FormCreate comes last and fills the program-wide name,
 * version and caption, and the help address is later made from that name.
 */
#include "app/mainwindow/mainform.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMimeData>
#include <QPushButton>
#include <QScreen>
#include <QStatusBar>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

#include "app/common/appglobals.h"
#include "app/common/desktop.h"
#include "app/common/messagebox.h"
#include "app/dialogs/about.h"
#include "app/dialogs/feedback.h"
#include "app/mainwindow/alignpanel.h"
#include "app/mainwindow/backgroundjob.h"
#include "app/mainwindow/logview.h"
#include "app/mainwindow/opendialog.h"
#include "app/mainwindow/pathlabel.h"
#include "core/about/versioninfo.h"
#include "platform/platform.h"

namespace {

// Client size of the window, as designed.
constexpr int kClientWidth = 741;
// Leaves out the menu bar, whose height the constructor adds on top.
constexpr int kClientHeight = 466;

// A pixel size, unlike a point size, does not grow with the screen's DPI setting, so text keeps
// its proportion to the fixed pixel widths used in the layout.
QFont TahomaPixels(int pixels) {
  QFont font(QStringLiteral("Tahoma"));
  font.setPixelSize(pixels);
  return font;
}

// "12-point" controls: Tahoma 16 pixels high.
QFont LargeFont() { return TahomaPixels(16); }

// The local files a drag carries, in the order given.
QStringList DraggedFiles(const QMimeData* mime) {
  // Addresses that are not local files are left out, so a drag of plain text or of a web link
  // gives an empty list; eventFilter relies on that to tell files from text.
  QStringList paths;
  for (const QUrl& url : mime->urls())
    if (url.isLocalFile()) paths << url.toLocalFile();
  return paths;
}

// `icon` is a Qt resource path such as ":/icons/floppy.svg". The parent owns the button.
QPushButton* MakeButton(const QString& caption, const char* icon, QWidget* parent) {
  auto* button = new QPushButton(QIcon(QString::fromLatin1(icon)), caption, parent);
  button->setFont(LargeFont());
  button->setIconSize(QSize(24, 24));
  return button;
}

}  // namespace

// The control and menu pointers have no initial value, so nothing may use them before
// CreateControls and CreateMenus have assigned them. CreateMenus itself already needs ListView1.
TAppForm::TAppForm(QWidget* parent) : QMainWindow(parent) {
  setObjectName(QStringLiteral("AppForm"));
  setFont(TahomaPixels(11));
  setAcceptDrops(true);
  CreateControls();
  CreateMenus();
  // Setting the interval, 1000 ms, does not start the timer.
  TimerChecker = new QTimer(this);
  TimerChecker->setInterval(1000);

  SetupBrowsing();
  SetupSearch();
  SetupOutput();
  SetupUpdateCheck();
  SetupLineDetails();
  SetupNavigation();

  // The menu bar sits inside the window's own height: with a size hint of 22 the window becomes
  // 741 by 488.
  resize(kClientWidth, kClientHeight + menuBar()->sizeHint().height());
  // Centres on the area left free by task bars. On a free area of 1920 by 1040 at the origin, a
  // 741 by 488 window goes to (959 - 370, 519 - 243) = (589, 276). With no screen the position is
  // left to the window system.
  if (QScreen* screen = QGuiApplication::primaryScreen())
    move(screen->availableGeometry().center() - rect().center());

  FormCreate();
}

// Qt deletes child objects only in the base class destructor, when members such as RowCache,
// LogIndex and ResultLines are already gone. Jobs must therefore be ended here and not left to
// parent ownership.
TAppForm::~TAppForm() {
  // Closing stops whatever runs beside the window and waits for it.
  AbandonOutput();
  AbandonKeep();
  AbandonSearch();
  AbandonLoad();
  // Every job still here waits for its thread before the members it may
  // read go. (The job classes but BackgroundJob carry no meta-object of
  // their own, so only it can tell a job from another child.)
  for (QObject* job : findChildren<BackgroundJob*>(Qt::FindDirectChildrenOnly)) delete job;
}

void TAppForm::FormCreate() {
  // The version block of our own file names the program. A missing block is
  // reported in the standard error box and the window opens all the same.
  try {
    marvetta::TEXEVersionData data;
    // One call serves two needs: the text fields arrive in `data`, while the returned raw block
    // holds the numeric version that FixedFileVersionHigh takes out.
    const std::vector<std::uint8_t> block =
        marvetta::ReadVersionData(marvetta::platform::ExecutablePath(), data);
    AppProductName = QString::fromStdString(data.ProductName);
    AppVersion =
        QString::fromStdString(marvetta::FormatAppVersion(marvetta::FixedFileVersionHigh(block)));
    AppCaption = QString::fromStdString(data.CompanyName + " - " + data.ProductName);
    setWindowTitle(AppCaption);
  } catch (const std::exception& e) {
    // Runs once the event loop does, so the box does not hold up the constructor. The text is
    // captured by value because the exception is gone by then, and with `this` as context the call
    // is dropped if the window dies first.
    QTimer::singleShot(0, this,
                       [message = QString::fromStdString(e.what())] { ShowErrorBox(message); });
  }
}

void TAppForm::CreateControls() {
  auto* central = new QWidget(this);
  auto* column = new QVBoxLayout(central);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);

  Panel1 = new AlignPanel(38, central);
  BitBtn1 = MakeButton(QStringLiteral("Select Log File..."), ":/icons/open-folder.svg", Panel1);
  BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
  Panel1->addLeft(BitBtn1, 264, QMargins(3, 3, 3, 0));
  Label1 = new PathLabel(QStringLiteral("[None]"), Panel1);
  Label1->setObjectName(QStringLiteral("Label1"));
  Label1->setFont(LargeFont());
  Label1->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  // Without this, QLabel would guess the format and could take a path with angle brackets in it
  // for rich text.
  Label1->setTextFormat(Qt::PlainText);
  Panel1->addLeft(Label1, 0);
  // Shown only while "Follow End of File" is on (LogFollower), at the right
  // of the file's row, where the path gives way to it: the search row has
  // no room to spare at the window's width.
  FollowingLabel = new QLabel(QStringLiteral("Following"), Panel1);
  FollowingLabel->setObjectName(QStringLiteral("FollowingLabel"));
  FollowingLabel->setToolTip(QStringLiteral("Follow End of File is on: F turns it off"));
  FollowingLabel->hide();
  Panel1->addRight(FollowingLabel, QMargins(3, 3, 6, 0));

  Panel2 = new AlignPanel(41, central);
  Edit1 = new QLineEdit(Panel2);
  Edit1->setObjectName(QStringLiteral("Edit1"));
  Edit1->setFont(LargeFont());
  Edit1->installEventFilter(this);  // files dropped on it open
  Panel2->addLeft(Edit1, 264, QMargins(3, 6, 3, 6));
  BitBtn2 = MakeButton(QStringLiteral("Search"), ":/icons/magnifier.svg", Panel2);
  BitBtn2->setObjectName(QStringLiteral("BitBtn2"));
  Panel2->addLeft(BitBtn2, 200, QMargins(0, 3, 3, 3));
  CheckBox1 = new QCheckBox(QStringLiteral("Case-Sensitive"), Panel2);
  CheckBox1->setObjectName(QStringLiteral("CheckBox1"));
  CheckBox1->setFont(LargeFont());
  Panel2->addLeft(CheckBox1, 122);
  RegexBox = new QCheckBox(QStringLiteral("Regular Expression"), Panel2);
  RegexBox->setObjectName(QStringLiteral("RegexBox"));
  // In the window's own font: in the large one its caption would not fit
  // beside "Case-Sensitive" at the window's width.
  Panel2->addLeft(RegexBox, 0);

  ListView1 = new LogView(central);
  ListView1->setObjectName(QStringLiteral("ListView1"));
  // Makes a right-click emit customContextMenuRequested, which CreateMenus connects to PopupMenu1.
  ListView1->setContextMenuPolicy(Qt::CustomContextMenu);

  Panel3 = new AlignPanel(41, central);
  BitBtn4 = MakeButton(QStringLiteral("Save Results..."), ":/icons/floppy.svg", Panel3);
  BitBtn4->setObjectName(QStringLiteral("BitBtn4"));
  Panel3->addLeft(BitBtn4, 264);

  column->addWidget(Panel1);
  column->addWidget(Panel2);
  auto* list_margins = new QHBoxLayout;
  list_margins->setContentsMargins(3, 0, 3, 0);
  list_margins->addWidget(ListView1);
  // Stretch 1 gives the list the spare height when the window grows; the three panels have none.
  column->addLayout(list_margins, 1);
  column->addWidget(Panel3);
  setCentralWidget(central);

  StatusBar1 = new QStatusBar(this);
  StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
  StatusBar1->setFixedHeight(19);
  StatusBar1->setSizeGripEnabled(true);
  // A width of 0 marks the panel that takes what is left: in a window 741 wide, about 741 - 150 -
  // 250 = 341 pixels, less spacing and the size grip.
  const int widths[3] = {150, 250, 0};
  for (int i = 0; i < 3; ++i) {
    StatusPanel[i] = new QLabel(StatusBar1);
    StatusPanel[i]->setTextFormat(Qt::PlainText);
    StatusPanel[i]->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    if (widths[i] > 0) StatusPanel[i]->setFixedWidth(widths[i]);
    StatusBar1->addWidget(StatusPanel[i], widths[i] > 0 ? 0 : 1);
  }
  setStatusBar(StatusBar1);

  OpenDialog1 = new OpenLogDialog(this);
  OpenDialog1->setFileMode(QFileDialog::ExistingFile);
  OpenDialog1->setNameFilters(
      {QStringLiteral("Log Files (*.log *.txt)"), QStringLiteral("Any Files (*)")});
  OpenDialog1->selectNameFilter(OpenDialog1->nameFilters().first());
  OpenDialog1->setDefaultSuffix(QStringLiteral("txt"));
  // The filter box shows "Log Files" and "Any Files" without their patterns.
  OpenDialog1->setOption(QFileDialog::HideNameFilterDetails);

  SaveDialog1 = new QFileDialog(this);
  SaveDialog1->setAcceptMode(QFileDialog::AcceptSave);
  SaveDialog1->setFileMode(QFileDialog::AnyFile);
  SaveDialog1->setNameFilters({QStringLiteral("Text File (*.txt)")});
  // A name typed without an extension gets this one: "results" is saved as "results.txt".
  SaveDialog1->setDefaultSuffix(QStringLiteral("txt"));
  // An existing file is replaced without a question.
  SaveDialog1->setOption(QFileDialog::DontConfirmOverwrite);

  connect(BitBtn1, &QPushButton::clicked, this, Guarded([this] { BitBtn1Click(); }));
}

void TAppForm::CreateMenus() {
  // `name` becomes the object name and is not shown to the user; a null `icon` leaves the item
  // without a picture.
  auto add = [](QMenu* menu, const char* name, const QString& caption, const char* icon) {
    QAction* action = menu->addAction(caption);
    action->setObjectName(QString::fromLatin1(name));
    if (icon) action->setIcon(QIcon(QString::fromLatin1(icon)));
    return action;
  };

  File1 = menuBar()->addMenu(QStringLiteral("File"));
  SelectLogFile1 =
      add(File1, "SelectLogFile1", QStringLiteral("Select Log File..."), ":/icons/open-folder.svg");
  File1->addSeparator();
  Exit1 = add(File1, "Exit1", QStringLiteral("Exit"), ":/icons/power.svg");

  Encoding1 = menuBar()->addMenu(QStringLiteral("Encoding"));
  Default1 = add(Encoding1, "Default1", QStringLiteral("Default"), nullptr);
  ANSI1 = add(Encoding1, "ANSI1", QStringLiteral("ANSI"), nullptr);
  ASCII1 = add(Encoding1, "ASCII1", QStringLiteral("ASCII"), nullptr);
  UTF71 = add(Encoding1, "UTF71", QStringLiteral("UTF-7"), nullptr);
  UTF81 = add(Encoding1, "UTF81", QStringLiteral("UTF-8"), nullptr);
  BigEndianUnicode1 =
      add(Encoding1, "BigEndianUnicode1", QStringLiteral("BigEndianUnicode"), nullptr);
  Unicode1 = add(Encoding1, "Unicode1", QStringLiteral("Unicode"), nullptr);
  // Covers only the items already in the menu, so one added further down would not be checkable.
  // No QActionGroup joins them: Qt toggles just the item clicked, and unchecking the others is
  // left to the handlers.
  for (QAction* item : Encoding1->actions()) item->setCheckable(true);
  Default1->setChecked(true);

  // Additions of our own, between Encoding and Help.
  View1 = menuBar()->addMenu(QStringLiteral("View"));
  View1->setObjectName(QStringLiteral("View1"));

  Help1 = menuBar()->addMenu(QStringLiteral("Help"));
  Help2 = add(Help1, "Help2", QStringLiteral("Online Help"), ":/icons/help.svg");
  Help2->setShortcut(QKeySequence(Qt::Key_F1));
  Help1->addSeparator();
  UpdateNotifications1 =
      add(Help1, "UpdateNotifications1", QStringLiteral("Update Notifications"), nullptr);
  // Starts marked but greyed out, so it cannot be toggled until something enables it.
  UpdateNotifications1->setCheckable(true);
  UpdateNotifications1->setChecked(true);
  UpdateNotifications1->setEnabled(false);
  Help1->addSeparator();
  SendFeedback1 =
      add(Help1, "SendFeedback1", QStringLiteral("Send Feedback..."), ":/icons/envelope.svg");
  About1 = add(Help1, "About1", QStringLiteral("About..."), ":/icons/information.svg");

  PopupMenu1 = new QMenu(this);
  Copy1 = PopupMenu1->addAction(QStringLiteral("Copy"));
  Copy1->setObjectName(QStringLiteral("Copy1"));
  // The signal carries a position within the widget, while popup() wants screen coordinates.
  // popup() returns at once, without waiting for a choice.
  connect(ListView1, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& at) { PopupMenu1->popup(ListView1->mapToGlobal(at)); });

  connect(SelectLogFile1, &QAction::triggered, this, Guarded([this] { SelectLogFile1Click(); }));
  connect(Exit1, &QAction::triggered, this, Guarded([this] { Exit1Click(); }));
  connect(Help2, &QAction::triggered, this, Guarded([this] { Help2Click(); }));
  connect(SendFeedback1, &QAction::triggered, this, Guarded([this] { SendFeedback1Click(); }));
  connect(About1, &QAction::triggered, this, Guarded([this] { About1Click(); }));
}

// An empty folder leaves the dialog where it was, and an empty choice leaves the open log alone.
// An exception from DosyaAc is not caught here.
void TAppForm::ShowOpenDialog() {
  if (const QString folder = DialogFolder(); !folder.isEmpty()) OpenDialog1->setDirectory(folder);
  const QString chosen = OpenDialog1->Choose();
  if (!chosen.isEmpty()) DosyaAc(chosen);
}

void TAppForm::SelectLogFile1Click() { ShowOpenDialog(); }

void TAppForm::BitBtn1Click() { ShowOpenDialog(); }

// With a folder, a.log and b.log dropped, the folder is skipped, a.log is opened and then b.log is
// opened over it. The try stands inside the loop so that a failure costs only its own path.
void TAppForm::WMDropFiles(const QStringList& paths) {
  for (const QString& path : paths) {
    try {
      if (marvetta::platform::IsDirectory(path.toStdString())) continue;
      DosyaAc(path);
    } catch (const std::exception&) {
      // A dropped file that cannot be opened is passed over without a word.
    }
  }
}

// Looks only for addresses of some kind; DraggedFiles picks out the local files at the drop.
void TAppForm::dragEnterEvent(QDragEnterEvent* event) {
  if (event->mimeData()->hasUrls()) event->acceptProposedAction();
}

void TAppForm::dropEvent(QDropEvent* event) {
  event->acceptProposedAction();
  WMDropFiles(DraggedFiles(event->mimeData()));
}

// The search box handles drags that carry text itself, and a file drag may carry its path as text
// too. Seeing the events first keeps such a path from being typed into Edit1.
bool TAppForm::eventFilter(QObject* watched, QEvent* event) {
  // Files dragged over the search box open as anywhere else on the window;
  // text still drops into it.
  const QEvent::Type type = event->type();
  if (watched == Edit1 &&
      (type == QEvent::DragEnter || type == QEvent::DragMove || type == QEvent::Drop)) {
    // Valid for all three event types, since QDragEnterEvent and QDragMoveEvent both derive from
    // QDropEvent.
    auto* drag = static_cast<QDropEvent*>(event);
    if (!DraggedFiles(drag->mimeData()).isEmpty()) {
      if (type == QEvent::Drop)
        dropEvent(drag);
      else
        drag->acceptProposedAction();
      // True ends the handling here, so Edit1 never sees the event. Text drags fall through to the
      // base class and reach it as usual.
      return true;
    }
  }
  return QMainWindow::eventFilter(watched, event);
}

void TAppForm::Exit1Click() { QApplication::quit(); }

void TAppForm::Help2Click() {
  const QString address = HelpAddress(AppProductName);
  // Where no browser starts, the user can still take the address elsewhere.
  if (!OpenWebAddress(address))
    ShowMessageBox(QMessageBox::Warning, QStringLiteral("Online Help"),
                   QStringLiteral("No web browser could be opened. The help is at:\n") + address);
}

void TAppForm::About1Click() {
  auto* about = new TAboutBox(this);
  // The dialog deletes itself when closed, so `about` must not be used after exec() returns.
  about->setAttribute(Qt::WA_DeleteOnClose);
  about->exec();
}

void TAppForm::SendFeedback1Click() {
  auto* feedback = new TFeedbackForm(this);
  // As with the about box, `feedback` is gone once exec() returns.
  feedback->setAttribute(Qt::WA_DeleteOnClose);
  feedback->exec();
}

QString HelpAddress(const QString& productName) {
  QString slug = productName;
  // Works on a copy, so `productName` stays as it is. "Log Viewer 2" becomes "log-viewer-2", and
  // the address ends in "/help/log-viewer-2/". Adding 32 turns "A" (65) into "a" (97); characters
  // other than "A".."Z" and the space, accented capitals included, pass unchanged.
  for (QChar& c : slug) {
    if (c >= u'A' && c <= u'Z')
      c = QChar(c.unicode() + 32);
    else if (c == u' ')
      c = u'-';
  }
  return PublisherSiteAddress() + QStringLiteral("/help/") + slug + u'/';
}
