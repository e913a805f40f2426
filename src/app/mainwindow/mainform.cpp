/*
 * Builds the main window and passes what the user does in it to the log session of the current
 * tab. The constructor makes the controls, the menus and the first session and only then connects
 * signals and keys, because later steps use what earlier ones made. Each tab's page is the list of
 * one LogSession; session_ and ListView1 stand for the one shown. The labels, the status bar, the
 * search box and the menu marks are shared by the tabs: ShowTab and ShowSession refill them when
 * the tab changes, and status signals from a session in the background leave them alone.
 */
#include "app/mainwindow/mainform.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMimeData>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QSplitter>
#include <QStatusBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

#include "app/common/appglobals.h"
#include "app/common/commandline.h"
#include "app/common/desktop.h"
#include "app/common/localeformat.h"
#include "app/common/messagebox.h"
#include "app/common/stdinspool.h"
#include "app/dialogs/about.h"
#include "app/dialogs/feedback.h"
#include "app/dialogs/highlightrulesdialog.h"
#include "app/dialogs/newversion.h"
#include "app/mainwindow/alignpanel.h"
#include "app/mainwindow/historybrowser.h"
#include "app/mainwindow/keptlogs.h"
#include "app/mainwindow/linedetailspane.h"
#include "app/mainwindow/quickfindbar.h"
#include "app/mainwindow/recentfiles.h"
#include "app/mainwindow/tabtitle.h"
#include "app/services/check.h"
#include "app/services/looksettings.h"
#include "app/services/settingsstore.h"
#include "app/session/liveresults.h"
#include "app/session/logfollower.h"
#include "app/session/outputrunner.h"
#include "app/session/overviewfeed.h"
#include "core/about/versioninfo.h"
#include "core/source/rotation.h"
#include "platform/platform.h"

namespace {

// Client size of the window, as designed.
constexpr int kClientWidth = 741;
// The menu bar's height is added to this in the constructor, since QMainWindow counts the menu bar
// as part of its own size.
constexpr int kClientHeight = 466;

// Sized in pixels, not points, so that the height of the text does not depend on the screen's
// logical dots per inch and the fixed row heights below still fit.
QFont TahomaPixels(int pixels) {
  QFont font(QStringLiteral("Tahoma"));
  font.setPixelSize(pixels);
  return font;
}

// "12-point" controls: Tahoma 16 pixels high.
QFont LargeFont() { return TahomaPixels(16); }

// The local files a drag carries, in the order given.
QStringList DraggedFiles(const QMimeData* mime) {
  // A URL that is not a local file, such as a web link, is left out, so the list can be empty
  // although the drag holds URLs. The event filter uses that to tell files from other drags.
  QStringList paths;
  for (const QUrl& url : mime->urls())
    if (url.isLocalFile()) paths << url.toLocalFile();
  return paths;
}

QPushButton* MakeButton(const QString& caption, const char* icon, QWidget* parent) {
  auto* button = new QPushButton(QIcon(QString::fromLatin1(icon)), caption, parent);
  button->setFont(LargeFont());
  button->setIconSize(QSize(24, 24));
  return button;
}

// Empty once every leading and trailing character at or below U+0020 is
// removed.
bool IsBlank(const QString& text) {
  // An empty text has no character to fail on and counts as blank. A no-break space, U+00A0, lies
  // above U+0020, so a text holding one does not.
  for (QChar c : text)
    if (c.unicode() > 0x20) return false;
  return true;
}

// Reads a "0"/"1" setting of the window; `fallback` when it is missing or
// not a text.
bool ReadSwitch(const QString& key, int fallback) {
  try {
    // Only 1 means on: a stored 2 reads as off even where the fallback is 1.
    return TSettingsStore().ReadInteger(kSettingsSection, key, fallback) == 1;
  } catch (const std::exception&) {
    return fallback == 1;
  }
}

// Catches nothing itself. The calls come from menu handlers that are wrapped in Guarded.
void WriteSwitch(const QString& key, bool on) {
  TSettingsStore().WriteInteger(kSettingsSection, key, on ? 1 : 0);
}

// What Label1 says of the log `session` shows: its path, or its name when
// it is not a file of the user's.
QString LabelOf(const LogSession& session) {
  // The name comes before the path because standard input is read through a spool file: its
  // session has a path as well, but one that would tell the user nothing.
  if (!session.name.isEmpty()) return session.name;
  return session.path().isEmpty() ? QStringLiteral("[None]") : session.label();
}

// These names are what finds a stored choice again. Under a changed name the old entry is no
// longer read, and the user's choice falls back to the default.
const QString kFollowKey = QStringLiteral("FollowEndOfFile");
const QString kLineDetailsKey = QStringLiteral("LineDetails");
const QString kLineNumbersKey = QStringLiteral("LineNumbers");
const QString kReopenLogsKey = QStringLiteral("ReopenLogs");
const QString kKeepResultsLiveKey = QStringLiteral("KeepResultsLive");
const QString kColourLevelsKey = QStringLiteral("ColourLevels");
const QString kOverviewKey = QStringLiteral("Overview");

// The list's and the details pane's shares of their place when the pane is
// first shown.
constexpr int kListShare = 3;
constexpr int kPaneShare = 1;

}  // namespace

// The order of the steps is a rule here. CreateViewMenu sets the details pane, so the controls
// come first; NewSession reads the View menu's marks and the list font, so the menus come before
// the first session; and the handlers use session_, so the connections follow the first ShowTab.
TAppForm::TAppForm(QWidget* parent) : QMainWindow(parent) {
  setObjectName(QStringLiteral("AppForm"));
  setFont(TahomaPixels(11));
  setAcceptDrops(true);
  CreateControls();
  CreateMenus();
  CreateViewMenu();
  TimerChecker = new QTimer(this);
  TimerChecker->setInterval(1000);
  // Tabs is not connected yet, so the currentChanged that the first page sends reaches no handler
  // and ShowTab is called by hand. From here on session_ is set.
  ShowTab(Tabs->indexOf(NewSession()->list()));
  ConnectControls();
  CreateKeys();
  // The search row and the quick find bar each get a browser of their own over their own history,
  // so that what is typed in one does not turn up in the other.
  search_history_keys_ = new HistoryBrowser(search_history_, Edit1, CheckBox1, RegexBox, this);
  quick_find_history_keys_ = new HistoryBrowser(quick_find_history_, QuickFind->Text,
                                                QuickFind->CaseSensitive, QuickFind->Pattern, this);
  // Rule sets and histories kept damaged are passed over, and said once.
  KeptRuleSets kept_rules = ReadRuleSets();
  // The first session was made before the sets were read, and misses nothing by it: ApplyRules
  // runs when a log is opened, not when a session is made.
  rule_sets_ = std::move(kept_rules.sets);
  // The zero timer holds each box back until the event loop runs, so that no modal box opens from
  // inside the constructor with the window half built.
  for (const QString& problem : kept_rules.problems)
    QTimer::singleShot(0, this, [problem] {
      ShowMessageBox(QMessageBox::Warning, QStringLiteral("WARNING"), problem);
    });
  for (SearchHistory* history : {&search_history_, &quick_find_history_})
    if (const std::optional<QString> damage = history->damage())
      QTimer::singleShot(0, this, [message = *damage] {
        ShowMessageBox(QMessageBox::Warning, QStringLiteral("WARNING"), message);
      });
  ShowSession();
  // The first tick, a second from now, starts the update check; the later ones wait for its end
  // (TimerCheckerTimer).
  TimerChecker->start();

  resize(kClientWidth, kClientHeight + menuBar()->sizeHint().height());
  // Comes after resize, because rect() must have the final size for the two centres to meet.
  // availableGeometry leaves out the desktop's panels and docks.
  if (QScreen* screen = QGuiApplication::primaryScreen())
    move(screen->availableGeometry().center() - rect().center());

  FormCreate();
}

// The logs to keep are gathered first, while the sessions and their lists still exist to be asked.
// Only then are the sessions deleted, and last the busy cursor is given back.
TAppForm::~TAppForm() {
  if (ReopenLogs1->isChecked()) {
    KeptLogs kept;
    for (LogSession* session : Sessions()) {
      // Standard input, and a tab without a log, cannot be opened again.
      if (session->path().isEmpty() || !session->name.isEmpty()) continue;
      // Counts the logs kept so far, not the tabs. With standard input, a.log and b.log open and
      // b.log shown, standard input is skipped, a.log gets 0 and Current becomes 1. If the tab
      // shown is itself skipped, Current stays 0.
      if (session == session_) kept.current = static_cast<int>(kept.logs.size());
      // A row of the search results is not a row of the file, so a tab that shows results is kept
      // with -1, for no row.
      const bool file_rows = !session->navigation().showingResults();
      kept.logs.push_back({session->path(), file_rows ? session->list()->currentRow() : -1,
                           session->rows().isSet()});
    }
    try {
      WriteKeptLogs(kept);
    } catch (const std::exception&) {
      // The program ends all the same; the next start opens what it finds.
    }
  }
  // Closing stops whatever runs beside the window and waits for it.
  session_ = nullptr;
  // sessions_ is emptied before the first delete, so a handler that runs while a session is torn
  // down and walks the list finds no deleted session in it.
  for (LogSession* session : std::exchange(sessions_, {})) delete session;
  // Override cursors belong to the application, not to the window, so one set by ShowBusy would
  // outlast the window if it were not taken off here.
  if (cursor_busy_) QApplication::restoreOverrideCursor();
}

// Called at the end of the constructor, once there is a window whose title can be set.
void TAppForm::FormCreate() {
  // The version block of our own file names the program. A missing block is
  // reported in the standard error box and the window opens all the same.
  try {
    marvetta::TEXEVersionData data;
    const std::vector<std::uint8_t> block =
        marvetta::ReadVersionData(marvetta::platform::ExecutablePath(), data);
    // The names are set only after ReadVersionData has returned. If it throws, they and the
    // window's title stay as they were.
    AppProductName = QString::fromStdString(data.ProductName);
    AppVersion =
        QString::fromStdString(marvetta::FormatAppVersion(marvetta::FixedFileVersionHigh(block)));
    AppCaption = QString::fromStdString(data.CompanyName + " - " + data.ProductName);
    setWindowTitle(AppCaption);
  } catch (const std::exception& e) {
    // The message is copied into the timer's function, because the exception is gone by the time
    // the event loop runs it.
    QTimer::singleShot(0, this,
                       [message = QString::fromStdString(e.what())] { ShowErrorBox(message); });
  }
}

// Makes and places the controls from top to bottom: file row, search row, list with details pane,
// quick find bar, save row, status bar, and then the two file dialogs. Nearly all behaviour is
// connected later, in ConnectControls; only the event filters are set here.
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
  // A path can hold characters such as < and &, and under QLabel's automatic format a text that
  // looks like markup would be drawn as rich text.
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

  // The list and the details pane share the list's place, split by a bar
  // the user can drag. The list is the current tab's; the tab bar shows
  // only while there are two tabs or more.
  ListSplitter = new QSplitter(Qt::Vertical, central);
  ListSplitter->setObjectName(QStringLiteral("ListSplitter"));
  Tabs = new QTabWidget;
  Tabs->setObjectName(QStringLiteral("Tabs"));
  Tabs->setDocumentMode(true);
  Tabs->setTabBarAutoHide(true);
  Tabs->setTabsClosable(true);
  // Dragging a tab changes the order in Tabs but not in sessions_, so an index into one must not
  // be used for the other. SessionOf leads from a tab's page to its session.
  Tabs->setMovable(true);
  Tabs->setElideMode(Qt::ElideMiddle);
  Tabs->tabBar()->installEventFilter(this);  // a middle click closes a tab
  DetailsPane = new LineDetailsPane;
  DetailsPane->setObjectName(QStringLiteral("DetailsPane"));
  // Both were made without a parent. addWidget makes the splitter their parent, and the order of
  // the two calls gives the indexes 0 and 1 used for the stretch factors.
  ListSplitter->addWidget(Tabs);
  ListSplitter->addWidget(DetailsPane);
  // By default a splitter lets a child be dragged down to nothing, and the list or the pane would
  // then seem lost.
  ListSplitter->setChildrenCollapsible(false);
  ListSplitter->setStretchFactor(0, kListShare);
  ListSplitter->setStretchFactor(1, kPaneShare);

  Panel3 = new AlignPanel(41, central);
  BitBtn4 = MakeButton(QStringLiteral("Save Results..."), ":/icons/floppy.svg", Panel3);
  BitBtn4->setObjectName(QStringLiteral("BitBtn4"));
  Panel3->addLeft(BitBtn4, 264);

  column->addWidget(Panel1);
  column->addWidget(Panel2);
  auto* list_margins = new QHBoxLayout;
  list_margins->setContentsMargins(3, 0, 3, 0);
  list_margins->addWidget(ListSplitter);
  // The only stretch in the column, so height the window gains goes to the list and the pane while
  // the rows keep theirs.
  column->addLayout(list_margins, 1);
  // Shown only while the user finds in the rows: the window is as
  // designed otherwise.
  QuickFind = new QuickFindBar(central);
  QuickFind->hide();
  column->addWidget(QuickFind);
  column->addWidget(Panel3);
  setCentralWidget(central);

  StatusBar1 = new QStatusBar(this);
  StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
  StatusBar1->setFixedHeight(19);
  StatusBar1->setSizeGripEnabled(true);
  // A width of 0 marks the panel without a fixed width: it gets a stretch of 1 below and takes the
  // room the other two leave.
  const int widths[3] = {150, 250, 0};
  for (int i = 0; i < 3; ++i) {
    // The index is the panel number that SessionStatus uses, in its changed signal as well as in
    // text(), so the order of the panels must not change alone.
    StatusPanel[i] = new QLabel(StatusBar1);
    StatusPanel[i]->setTextFormat(Qt::PlainText);
    StatusPanel[i]->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    if (widths[i] > 0) StatusPanel[i]->setFixedWidth(widths[i]);
    StatusBar1->addWidget(StatusPanel[i], widths[i] > 0 ? 0 : 1);
  }
  setStatusBar(StatusBar1);

  // One dialog serves both "Select Log File..." and "Open in New Tab...". What differs is only
  // where the chosen path is sent.
  OpenDialog1 = new OpenLogDialog(this);
  OpenDialog1->setFileMode(QFileDialog::ExistingFile);
  OpenDialog1->setNameFilters(
      {QStringLiteral("Log Files (*.log *.txt)"), QStringLiteral("Any Files (*)")});
  OpenDialog1->selectNameFilter(OpenDialog1->nameFilters().first());
  OpenDialog1->setDefaultSuffix(QStringLiteral("txt"));
  OpenDialog1->setOption(QFileDialog::HideNameFilterDetails);

  SaveDialog1 = new QFileDialog(this);
  SaveDialog1->setAcceptMode(QFileDialog::AcceptSave);
  SaveDialog1->setFileMode(QFileDialog::AnyFile);
  SaveDialog1->setNameFilters({QStringLiteral("Text File (*.txt)")});
  SaveDialog1->setDefaultSuffix(QStringLiteral("txt"));
  // An existing file is replaced without a question.
  SaveDialog1->setOption(QFileDialog::DontConfirmOverwrite);
}

void TAppForm::CreateMenus() {
  // A null icon makes an item without a picture. The object name repeats the member's name, so the
  // action can be looked up by it with findChild.
  auto add = [](QMenu* menu, const char* name, const QString& caption, const char* icon) {
    QAction* action = menu->addAction(caption);
    action->setObjectName(QString::fromLatin1(name));
    if (icon) action->setIcon(QIcon(QString::fromLatin1(icon)));
    return action;
  };

  File1 = menuBar()->addMenu(QStringLiteral("File"));
  SelectLogFile1 =
      add(File1, "SelectLogFile1", QStringLiteral("Select Log File..."), ":/icons/open-folder.svg");
  OpenInNewTab1 = add(File1, "OpenInNewTab1", QStringLiteral("Open in New Tab..."), nullptr);
  OpenInNewTab1->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_T));
  CloseTab1 = add(File1, "CloseTab1", QStringLiteral("Close Tab"), nullptr);
  CloseTab1->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_W));
  OpenWithRotatedFiles1 = add(File1, "OpenWithRotatedFiles1",
                              QStringLiteral("Open with Rotated Files"), nullptr);
  // Recent files, under "Select Log File...".
  RecentFiles1 = File1->addMenu(QStringLiteral("Recent Files"));
  RecentFiles1->setObjectName(QStringLiteral("RecentFiles1"));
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
  // The items are not in a QActionGroup, so a click flips only the item clicked. MarkEncoding is
  // what keeps a single one of them ticked.
  for (QAction* item : Encoding1->actions()) item->setCheckable(true);
  Default1->setChecked(true);

  // Additions of our own, between Encoding and Help (CreateViewMenu).
  View1 = menuBar()->addMenu(QStringLiteral("View"));
  View1->setObjectName(QStringLiteral("View1"));

  Help1 = menuBar()->addMenu(QStringLiteral("Help"));
  Help2 = add(Help1, "Help2", QStringLiteral("Online Help"), ":/icons/help.svg");
  Help2->setShortcut(QKeySequence(Qt::Key_F1));
  Help1->addSeparator();
  UpdateNotifications1 =
      add(Help1, "UpdateNotifications1", QStringLiteral("Update Notifications"), nullptr);
  UpdateNotifications1->setCheckable(true);
  UpdateNotifications1->setChecked(true);
  // Stays greyed until TimerCheckerTimer sees that the check is done and that the switch is
  // allowed.
  UpdateNotifications1->setEnabled(false);
  Help1->addSeparator();
  SendFeedback1 =
      add(Help1, "SendFeedback1", QStringLiteral("Send Feedback..."), ":/icons/envelope.svg");
  About1 = add(Help1, "About1", QStringLiteral("About..."), ":/icons/information.svg");

  // One pop-up menu serves the lists of all tabs. Its actions work on the current session, which
  // is the one whose list is in view when the menu opens.
  PopupMenu1 = new QMenu(this);
  Copy1 = PopupMenu1->addAction(QStringLiteral("Copy"));
  Copy1->setObjectName(QStringLiteral("Copy1"));
  MarkLine1 = PopupMenu1->addAction(QStringLiteral("Mark Line"));
  MarkLine1->setObjectName(QStringLiteral("MarkLine1"));
  MarkLine1->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F2));
  // Its key works with the menu closed too.
  addAction(MarkLine1);
}

// Builds the View menu and sets its marks from the settings. It has to run after CreateControls,
// since it shows or hides the details pane, and before NewSession, which copies the marks into the
// session it makes.
void TAppForm::CreateViewMenu() {
  auto add = [this](const char* name, const QString& caption, const QKeySequence& key) {
    QAction* action = View1->addAction(caption);
    action->setObjectName(QString::fromLatin1(name));
    action->setShortcut(key);
    return action;
  };
  FollowEndOfFile1 =
      add("FollowEndOfFile1", QStringLiteral("Follow End of File"), QKeySequence(Qt::Key_F));
  FollowEndOfFile1->setCheckable(true);
  FollowEndOfFile1->setChecked(ReadSwitch(kFollowKey, 0));
  KeepResultsLive1 = add("KeepResultsLive1", QStringLiteral("Keep Results Live"), {});
  KeepResultsLive1->setCheckable(true);
  KeepResultsLive1->setChecked(ReadSwitch(kKeepResultsLiveKey, 1));
  ClearSearchHistory1 = add("ClearSearchHistory1", QStringLiteral("Clear Search History"), {});
  LineDetails1 = add("LineDetails1", QStringLiteral("Line Details"), QKeySequence(Qt::Key_F7));
  LineDetails1->setCheckable(true);
  LineDetails1->setChecked(ReadSwitch(kLineDetailsKey, 0));
  DetailsPane->setVisible(LineDetails1->isChecked());
  LineNumbers1 = add("LineNumbers1", QStringLiteral("Line Numbers"), {});
  LineNumbers1->setCheckable(true);
  LineNumbers1->setChecked(TSettingsStore().ReadInteger(kSettingsSection, kLineNumbersKey, 1) != 0);
  View1->addSeparator();
  SearchResults1 = add("SearchResults1", QStringLiteral("Search Results"), {});
  WholeFile1 = add("WholeFile1", QStringLiteral("Whole File"), {});
  // These two marks say which view is shown. UpdateViewItems sets them from the session's
  // navigation, so they are not read from the settings as the switches above are.
  for (QAction* item : {SearchResults1, WholeFile1}) item->setCheckable(true);
  View1->addSeparator();
  FindNext1 = add("FindNext1", QStringLiteral("Find Next"), QKeySequence(Qt::Key_F3));
  FindPrevious1 =
      add("FindPrevious1", QStringLiteral("Find Previous"), QKeySequence(Qt::SHIFT | Qt::Key_F3));
  GoToLine1 = add("GoToLine1", QStringLiteral("Go to Line..."), QKeySequence(Qt::CTRL | Qt::Key_G));
  QuickFind1 = add("QuickFind1", QStringLiteral("Quick Find..."), {});
  View1->addSeparator();
  NextMark1 = add("NextMark1", QStringLiteral("Next Mark"), QKeySequence(Qt::Key_F2));
  PreviousMark1 =
      add("PreviousMark1", QStringLiteral("Previous Mark"), QKeySequence(Qt::SHIFT | Qt::Key_F2));
  MarkedLines1 = add("MarkedLines1", QStringLiteral("Marked Lines"), {});
  View1->addSeparator();
  ZoomIn1 = add("ZoomIn1", QStringLiteral("Zoom In"), QKeySequence(Qt::CTRL | Qt::Key_Plus));
  // Replaces the single key given just above. On many keyboards plus is Shift with the equals key,
  // and with the second sequence Ctrl and that key zoom in without Shift.
  ZoomIn1->setShortcuts(
      {QKeySequence(Qt::CTRL | Qt::Key_Plus), QKeySequence(Qt::CTRL | Qt::Key_Equal)});
  ZoomOut1 = add("ZoomOut1", QStringLiteral("Zoom Out"), QKeySequence(Qt::CTRL | Qt::Key_Minus));
  ResetZoom1 = add("ResetZoom1", QStringLiteral("Reset Zoom"), QKeySequence(Qt::CTRL | Qt::Key_0));
  HighlightRules1 = add("HighlightRules1", QStringLiteral("Highlight Rules..."), {});
  Overview1 = add("Overview1", QStringLiteral("Overview"), {});
  Overview1->setCheckable(true);
  Overview1->setChecked(ReadSwitch(kOverviewKey, 0));
  ColourLevels1 = add("ColourLevels1", QStringLiteral("Colour Levels"), {});
  ColourLevels1->setCheckable(true);
  ColourLevels1->setChecked(ReadSwitch(kColourLevelsKey, 1));
  MonospaceFont1 = add("MonospaceFont1", QStringLiteral("Monospace Font"), {});
  MonospaceFont1->setCheckable(true);
  // Read before the first session is made, because NewSession gives its list this font at once.
  list_font_ = ListFontChoice::Read();
  MonospaceFont1->setChecked(list_font_.monospace);
  View1->addSeparator();
  ReopenLogs1 = add("ReopenLogs1", QStringLiteral("Reopen Logs at Start"), {});
  ReopenLogs1->setCheckable(true);
  ReopenLogs1->setChecked(ReadSwitch(kReopenLogsKey, 0));
}

// The actions are connected through triggered, not toggled. setChecked, which ShowSession,
// MarkEncoding and others call, sends only toggled, so bringing a mark up to date neither runs a
// handler nor writes a setting.
void TAppForm::ConnectControls() {
  connect(BitBtn1, &QPushButton::clicked, this, Guarded([this] { BitBtn1Click(); }));
  connect(SelectLogFile1, &QAction::triggered, this, Guarded([this] { SelectLogFile1Click(); }));
  connect(OpenInNewTab1, &QAction::triggered, this, Guarded([this] { OpenInNewTab1Click(); }));
  connect(OpenWithRotatedFiles1, &QAction::triggered, this,
          Guarded([this] { OpenWithRotatedFiles1Click(); }));
  connect(CloseTab1, &QAction::triggered, this, Guarded([this] { CloseTab1Click(); }));
  // Qt has already changed the page when this arrives. It is sent for a click on a tab, for
  // setCurrentIndex and setCurrentWidget, and when removing a tab brings another to the front.
  connect(Tabs, &QTabWidget::currentChanged, this, [this](int index) { ShowTab(index); });
  connect(Tabs, &QTabWidget::tabCloseRequested, this, [this](int index) { CloseTab(index); });
  connect(Exit1, &QAction::triggered, this, Guarded([this] { Exit1Click(); }));
  connect(Help2, &QAction::triggered, this, Guarded([this] { Help2Click(); }));
  connect(SendFeedback1, &QAction::triggered, this, Guarded([this] { SendFeedback1Click(); }));
  connect(About1, &QAction::triggered, this, Guarded([this] { About1Click(); }));
  connect(RecentFiles1, &QMenu::aboutToShow, this, [this] { FillRecentFilesMenu(); });
  // The submenu is filled again each time it opens, but this first filling is needed too: it
  // decides whether the submenu is enabled, and a greyed one cannot be opened and so would not
  // send aboutToShow.
  FillRecentFilesMenu();

  const std::pair<QAction*, void (TAppForm::*)()> items[] = {
      {Default1, &TAppForm::Default1Click}, {ANSI1, &TAppForm::ANSI1Click},
      {ASCII1, &TAppForm::ASCII1Click},     {UTF71, &TAppForm::UTF71Click},
      {UTF81, &TAppForm::UTF81Click},       {BigEndianUnicode1, &TAppForm::BigEndianUnicode1Click},
      {Unicode1, &TAppForm::Unicode1Click},
  };
  // The pointer to the handler is copied into h, because the loop's binding is gone by the time of
  // a click.
  for (const auto& [item, handler] : items)
    connect(item, &QAction::triggered, this, Guarded([this, h = handler] { (this->*h)(); }));
  // Enter (and keypad Enter) in Edit1 does what a click does: search, or
  // stop the search under way.
  connect(BitBtn2, &QPushButton::clicked, this, Guarded([this] { BitBtn2Click(); }));
  connect(Edit1, &QLineEdit::returnPressed, this, Guarded([this] { BitBtn2Click(); }));
  connect(BitBtn4, &QPushButton::clicked, this, Guarded([this] { BitBtn4Click(); }));
  connect(Copy1, &QAction::triggered, this, Guarded([this] { Copy1Click(); }));

  connect(TimerChecker, &QTimer::timeout, this, Guarded([this] { TimerCheckerTimer(); }));
  connect(UpdateNotifications1, &QAction::triggered, this,
          Guarded([this] { UpdateNotifications1Click(); }));

  connect(FollowEndOfFile1, &QAction::triggered, this,
          Guarded([this] { FollowEndOfFile1Click(); }));
  connect(LineDetails1, &QAction::triggered, this, Guarded([this] { LineDetails1Click(); }));
  connect(LineNumbers1, &QAction::triggered, this, Guarded([this] { LineNumbers1Click(); }));
  // The results count as the view behind and the whole file as the one ahead, so these items make
  // the same moves as Alt+Left and Alt+Right.
  connect(SearchResults1, &QAction::triggered, this, Guarded([this] { GoBack(); }));
  connect(WholeFile1, &QAction::triggered, this, Guarded([this] { GoForward(); }));
  connect(FindNext1, &QAction::triggered, this, Guarded([this] { FindNext1Click(); }));
  connect(FindPrevious1, &QAction::triggered, this, Guarded([this] { FindPrevious1Click(); }));
  connect(GoToLine1, &QAction::triggered, this, Guarded([this] { GoToLine1Click(); }));
  connect(QuickFind1, &QAction::triggered, this, Guarded([this] { QuickFind1Click(); }));
  // session_ is looked up when the action is triggered, not when it is connected, so the action
  // works on the tab shown at that moment and never on one closed since.
  connect(MarkLine1, &QAction::triggered, this, Guarded([this] { session_->ToggleMarks(); }));
  connect(NextMark1, &QAction::triggered, this, Guarded([this] { session_->GoToMark(true); }));
  connect(PreviousMark1, &QAction::triggered, this, Guarded([this] { session_->GoToMark(false); }));
  connect(MarkedLines1, &QAction::triggered, this,
          Guarded([this] { session_->ShowMarkedLines(); }));
  // The old message goes first, so that a "Not found" for the text before does not stand beside
  // the new one. The finder answers through found, notFound or failed, which NewSession connects.
  connect(QuickFind, &QuickFindBar::edited, this, Guarded([this] {
            QuickFind->showMessage(QString());
            session_->quickFinder().FindAsTyped(QuickFindQuery());
          }));
  // The step's direction is caught in a function without arguments, which Guarded wraps and the
  // trailing () runs at once. Only a step enters the query in the history, not each letter typed;
  // closing the bar enters it as well.
  connect(QuickFind, &QuickFindBar::stepRequested, this, [this](bool forward) {
    Guarded([this, forward] {
      QuickFind->showMessage(QString());
      session_->quickFinder().Step(forward, QuickFindQuery());
      quick_find_history_keys_->Remember();
    })();
  });
  connect(QuickFind, &QuickFindBar::closeRequested, this, [this] { CloseQuickFind(); });
  connect(HighlightRules1, &QAction::triggered, this, Guarded([this] { HighlightRules1Click(); }));
  connect(Overview1, &QAction::triggered, this, Guarded([this] {
            for (LogSession* session : sessions_)
              session->list()->setOverviewOn(Overview1->isChecked());
            WriteSwitch(kOverviewKey, Overview1->isChecked());
          }));
  // The switch belongs to the window, so the sessions in the background are set too. It changes
  // only how rows are drawn, and a repaint of each list is enough to show it.
  connect(ColourLevels1, &QAction::triggered, this, Guarded([this] {
            const bool on = ColourLevels1->isChecked();
            for (LogSession* session : sessions_) {
              session->looks().setColourLevels(on);
              session->list()->viewport()->update();
            }
            WriteSwitch(kColourLevelsKey, on);
          }));
  connect(ClearSearchHistory1, &QAction::triggered, this, Guarded([this] {
            search_history_.Clear();
            quick_find_history_.Clear();
          }));
  connect(KeepResultsLive1, &QAction::triggered, this, Guarded([this] {
            const bool on = KeepResultsLive1->isChecked();
            for (LogSession* session : sessions_) session->liveResults().setOn(on);
            WriteSwitch(kKeepResultsLiveKey, on);
          }));
  connect(ZoomIn1, &QAction::triggered, this,
          Guarded([this] { ChooseListFont(list_font_.Zoomed(1)); }));
  connect(ZoomOut1, &QAction::triggered, this,
          Guarded([this] { ChooseListFont(list_font_.Zoomed(-1)); }));
  // Takes away as many steps as there are: from zoom 7, Zoomed(-7) gives 0. The choice of the
  // monospace font stays as it is.
  connect(ResetZoom1, &QAction::triggered, this,
          Guarded([this] { ChooseListFont(list_font_.Zoomed(-list_font_.zoom)); }));
  connect(MonospaceFont1, &QAction::triggered, this, Guarded([this] {
            ListFontChoice choice = list_font_;
            choice.monospace = MonospaceFont1->isChecked();
            ChooseListFont(choice);
          }));
  connect(ReopenLogs1, &QAction::triggered, this,
          Guarded([this] { WriteSwitch(kReopenLogsKey, ReopenLogs1->isChecked()); }));
}

void TAppForm::CreateKeys() {
  // Keys of their own, beside the menus' shortcuts. The menu titles keep
  // their captions, so Alt and a letter open them here.
  SelectLogFile1->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_O));
  // A QShortcut works in the whole window unless told otherwise, so these keys act whichever
  // control has the focus. The keys that belong to the list alone are made by list_key in
  // NewSession.
  auto key = [this](const QKeySequence& sequence, auto handler) {
    auto* shortcut = new QShortcut(sequence, this);
    connect(shortcut, &QShortcut::activated, this, Guarded(handler));
    return shortcut;
  };
  // Escape stops the work under way.
  key(QKeySequence(Qt::Key_Escape), [this] { StopWork(); });
  key(QKeySequence(Qt::CTRL | Qt::Key_F), [this] {
    Edit1->setFocus(Qt::ShortcutFocusReason);
    Edit1->selectAll();
  });
  key(QKeySequence(Qt::CTRL | Qt::Key_S), [this] { BitBtn4Click(); });
  key(QKeySequence(Qt::ALT | Qt::Key_Left), [this] { GoBack(); });
  key(QKeySequence(Qt::ALT | Qt::Key_Right), [this] { GoForward(); });
  const std::pair<Qt::Key, QMenu*> menus[] = {
      {Qt::Key_F, File1}, {Qt::Key_E, Encoding1}, {Qt::Key_V, View1}, {Qt::Key_H, Help1}};
  for (const auto& [letter, menu] : menus)
    key(QKeySequence(Qt::ALT | letter),
        [this, menu = menu] { menuBar()->setActiveAction(menu->menuAction()); });
  key(QKeySequence(Qt::Key_F10), [this] { menuBar()->setActiveAction(File1->menuAction()); });
  for (const QKeySequence& next :
       {QKeySequence(Qt::CTRL | Qt::Key_Tab), QKeySequence(Qt::CTRL | Qt::Key_PageDown)})
    key(next, [this] { SwitchTab(1); });
  // Tab pressed with Shift can arrive as Backtab, with or without Shift still named as a modifier,
  // so both forms are listed.
  for (const QKeySequence& previous :
       {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Backtab),
        QKeySequence(Qt::CTRL | Qt::Key_Backtab), QKeySequence(Qt::CTRL | Qt::Key_PageUp)})
    key(previous, [this] { SwitchTab(-1); });
}

// ---- sessions ----

LogSession* TAppForm::NewSession() {
  // Makes a list and its session, connects them to the window and adds the tab. Beside other tabs
  // the new one does not become current: the caller switches to it. The list gets its parent from
  // addTab below; CloseTab deletes the session and the list by hand.
  auto* list = new LogView;
  list->setObjectName(QStringLiteral("ListView1"));
  list->setContextMenuPolicy(Qt::CustomContextMenu);
  list->setGutterOn(LineNumbers1->isChecked());
  ApplyListFont(list);
  auto* session = new LogSession(list, this);
  session->overview().setOn(Overview1->isChecked());
  // The menu's mark shows the current tab's state, so a new tab follows its log if the tab it is
  // opened from does.
  session->follower().setFollowing(FollowEndOfFile1->isChecked());
  session->liveResults().setOn(KeepResultsLive1->isChecked());
  session->looks().setColourLevels(ColourLevels1->isChecked());
  // Entered before its page is added, because SessionOf finds the session of a page by walking
  // this list.
  sessions_.push_back(session);

  // What the session reports shows while it is the current one.
  SessionStatus* status = &session->status();
  // The text stays stored in the session's status, so a change that comes while the tab is in the
  // background is not lost: ShowSession reads the panels when the tab is shown.
  connect(status, &SessionStatus::changed, this, [this, session](int panel) {
    if (IsCurrent(session)) StatusPanel[panel]->setText(session->status().text(panel));
  });
  connect(status, &SessionStatus::busyChanged, this, [this, session] {
    UpdateTab(session);
    if (IsCurrent(session)) ShowBusy();
  });
  // The tab's text shows a search in the background as well, so UpdateTab runs for any session;
  // the Search button and its fellows change only for the current one.
  connect(session, &LogSession::searchRunningChanged, this, [this, session](bool running) {
    UpdateTab(session);
    if (IsCurrent(session)) ShowSearchRunning(running);
  });
  // A change in the current tab is in view already. One in another tab is noted, once however
  // often the log grows, and stays noted until ShowTab shows the tab.
  connect(session, &LogSession::logChanged, this, [this, session] {
    if (IsCurrent(session)) return;
    if (std::find(unseen_changes_.begin(), unseen_changes_.end(), session) == unseen_changes_.end())
      unseen_changes_.push_back(session);
    UpdateTab(session);
  });
  connect(session, &LogSession::encodingChanged, this, [this, session] {
    if (IsCurrent(session)) MarkEncoding(session->encoding());
  });
  for (auto signal : {&LogSession::opening, &LogSession::labelChanged})
    connect(session, signal, this, [this, session] {
      UpdateTab(session);
      if (!IsCurrent(session)) return;
      Label1->setText(LabelOf(*session));
      UpdateViewItems();
    });
  connect(&session->navigation(), &ViewNavigation::viewChanged, this, [this, session] {
    if (IsCurrent(session)) UpdateViewItems();
  });
  // The rule set is chosen by the log's path, so each log opened in the tab needs the choice made
  // anew.
  connect(session, &LogSession::opening, this, [this, session] { ApplyRules(session); });
  connect(session, &LogSession::loaded, this, [this, session](const QString& path) {
    if (!session->name.isEmpty()) return;  // standard input is no file to open again
    RememberRecentFile(path);
    FillRecentFilesMenu();
  });
  connect(session, &LogSession::notice, this, &ShowMessageBox);
  connect(session, &LogSession::errorRaised, this, &ShowErrorBox);

  // The list's own keys and pop-up menu.
  connect(list, &QWidget::customContextMenuRequested, this,
          [this, list](const QPoint& at) { PopupMenu1->popup(list->mapToGlobal(at)); });
  connect(list, &LogView::zoomRequested, this, [this](int steps) {
    Guarded([this, steps] { ChooseListFont(list_font_.Zoomed(steps)); })();
  });
  // Works on the session of the list that was clicked, caught here, rather than on session_.
  connect(list, &LogView::gutterClicked, this,
          [session](qint64 row) { Guarded([session, row] { session->ToggleMarkOfRow(row); })(); });
  connect(list, &LogView::rowActivated, this,
          [this](qint64 row) { Guarded([this, row] { ListView1Activated(row); })(); });
  connect(list, &LogView::currentRowChanged, this, [this, session] {
    if (IsCurrent(session)) Guarded([this] { ShowLineDetails(); })();
  });
  // WidgetShortcut limits the key to the time the list itself has the focus. With the window as
  // its context, Backspace and the slash would be taken away from the text typed in the search
  // box.
  auto list_key = [this, list](const QKeySequence& sequence, auto handler) {
    auto* shortcut = new QShortcut(sequence, list);
    shortcut->setContext(Qt::WidgetShortcut);
    connect(shortcut, &QShortcut::activated, this, Guarded(handler));
  };
  list_key(QKeySequence::Copy, [this] { Copy1Click(); });
  list_key(QKeySequence(Qt::Key_Backspace), [this] { GoBack(); });
  list_key(QKeySequence(Qt::Key_Slash), [this] { QuickFind1Click(); });
  QuickFinder* finder = &session->quickFinder();
  // A find that did not wrap sets an empty message, which takes away a "Not found" or "Wrapped"
  // left by the step before.
  connect(finder, &QuickFinder::found, this, [this, session](bool wrapped) {
    if (IsCurrent(session)) QuickFind->showMessage(wrapped ? QStringLiteral("Wrapped") : QString());
  });
  connect(finder, &QuickFinder::notFound, this, [this, session] {
    if (IsCurrent(session)) QuickFind->showMessage(QStringLiteral("Not found"));
  });
  connect(finder, &QuickFinder::failed, this, [this, session](const QString& message) {
    if (IsCurrent(session)) QuickFind->showMessage(message);
  });

  // The text is empty for the moment. UpdateTab looks up the page's index and does nothing for a
  // page not yet in Tabs, so it has to come second.
  Tabs->addTab(list, QString());
  UpdateTab(session);
  return session;
}

// Walks the tabs from left to right, not sessions_, which holds the order of making. After the
// third tab is dragged to the front, its session comes first here.
std::vector<LogSession*> TAppForm::Sessions() const {
  std::vector<LogSession*> in_order;
  for (int i = 0; i < Tabs->count(); ++i) in_order.push_back(SessionOf(Tabs->widget(i)));
  return in_order;
}

// Null when no session has this page. Tabs->widget gives a null page for an index out of range,
// which matches no list, so ShowTab and CloseTab can turn back on the one test.
LogSession* TAppForm::SessionOf(QWidget* page) const {
  for (LogSession* session : sessions_)
    if (session->list() == page) return session;
  return nullptr;
}

namespace {

// A file's path as two tabs of the same log would both have it.
QString SameFile(const QString& path) {
  // canonicalFilePath resolves symbolic links and "..", so a log and a link to it compare equal.
  // It is empty for a file that does not exist, and then the absolute path is compared instead.
  const QFileInfo info(path);
  const QString canonical = info.canonicalFilePath();
  return canonical.isEmpty() ? info.absoluteFilePath() : canonical;
}

}  // namespace

int TAppForm::TabOf(const QString& path) const {
  // Gives the tab's index, or -1 when the log is not open. Tabs without a log are passed over.
  // Paths are resolved on each call, so a link that was turned to another file is judged by where
  // it points now.
  const QString wanted = SameFile(path);
  for (int i = 0; i < Tabs->count(); ++i) {
    const LogSession* session = SessionOf(Tabs->widget(i));
    if (!session->path().isEmpty() && SameFile(session->path()) == wanted) return i;
  }
  return -1;
}

// Works the text and the tooltip out afresh from the session's state, so a caller needs only to
// call it after a change. A page that is not in Tabs is passed over, as when a session reports
// something while CloseTab is ending it.
void TAppForm::UpdateTab(LogSession* session) {
  const int index = Tabs->indexOf(session->list());
  if (index < 0) return;
  TabState state;
  state.loading = session->runningLoad() != nullptr;
  state.searching = session->searching();
  // Without a log there is nothing to follow, so an empty tab does not show the sign even when its
  // switch is on.
  state.following = session->follower().following() && !session->path().isEmpty();
  state.changed =
      std::find(unseen_changes_.begin(), unseen_changes_.end(), session) != unseen_changes_.end();
  QString name = !session->name.isEmpty() ? session->name : QFileInfo(session->path()).fileName();
  // A set is told from its last file alone by how many files come before.
  const LogRows& rows = session->rows();
  // The set includes the log itself: app.log with three rotated files makes a size of 4 and the
  // text "app.log (+3)".
  if (rows.isSet()) name += QStringLiteral(" (+%1)").arg(rows.files.size() - 1);
  Tabs->setTabText(index, TabText(name, state));
  Tabs->setTabToolTip(index, TabToolTip(session->label(), state));
}

// Hands the shared controls from the session left to the one shown. Besides currentChanged, the
// constructor and CloseTab call it; a call for the session already shown turns back before
// anything is saved or filled.
void TAppForm::ShowTab(int index) {
  LogSession* next = index >= 0 ? SessionOf(Tabs->widget(index)) : nullptr;
  if (!next || next == session_) return;
  // The search box belongs to the tab: it is kept with the one left and
  // comes back with the one shown.
  if (session_) {
    session_->draft = {Edit1->text(), CheckBox1->isChecked(), RegexBox->isChecked()};
    session_->quickFinder().Clear();  // the bar's marks go with it to the tab shown
  }
  session_ = next;
  ListView1 = next->list();
  Edit1->setText(next->draft.text);
  CheckBox1->setChecked(next->draft.case_sensitive);
  RegexBox->setChecked(next->draft.pattern);
  // The change counts as seen now. It must be taken out before UpdateTab, which draws the tab's
  // sign from this list.
  std::erase(unseen_changes_, next);
  // The quick find bar and its text stay from tab to tab, so the rows of the tab shown are marked
  // for the same query.
  if (QuickFind->isVisibleTo(this)) next->quickFinder().Mark(QuickFindQuery());
  UpdateTab(next);
  ShowSession();
}

void TAppForm::OpenHere(const QString& path) {
  // A log open in another tab is shown there instead of being opened twice. One that is open in
  // the current tab goes through DosyaAc again.
  const int open = TabOf(path);
  if (open >= 0 && SessionOf(Tabs->widget(open)) != session_) return Tabs->setCurrentIndex(open);
  DosyaAc(path);
}

void TAppForm::OpenInNewTab(const QString& path) {
  // Unlike OpenHere, this does not open the log again when the current tab already has it.
  if (const int open = TabOf(path); open >= 0) return Tabs->setCurrentIndex(open);
  // A tab without a log takes the first one opened.
  if (!session_->path().isEmpty()) Tabs->setCurrentWidget(NewSession()->list());
  DosyaAc(path);
}

void TAppForm::OpenInNewTab1Click() {
  if (const QString folder = DialogFolder(); !folder.isEmpty()) OpenDialog1->setDirectory(folder);
  const QString chosen = OpenDialog1->Choose();
  if (!chosen.isEmpty()) OpenInNewTab(chosen);
}

void TAppForm::CloseTab1Click() { CloseTab(Tabs->currentIndex()); }

namespace {

// The rotated set of the log at `path`, oldest first, the log last.
QStringList RotatedFilesOf(const QString& path) {
  QStringList files;
  for (const std::string& file : marvetta::RotatedSet(path.toStdString()))
    files.push_back(QString::fromStdString(file));
  return files;
}

}  // namespace

void TAppForm::OpenWithRotatedFiles1Click() {
  // UpdateViewItems greys the menu item in these cases; the test here keeps the rule for any other
  // way in. A spool file of standard input has no rotated files of the user's.
  if (session_->path().isEmpty() || !session_->name.isEmpty()) return;
  const QStringList set = RotatedFilesOf(session_->path());
  // The set ends with the log itself, so a size of 1 means that no rotated file was found.
  if (set.size() < 2)
    return ShowMessageBox(QMessageBox::Information, QStringLiteral("Open with Rotated Files"),
                          QStringLiteral("No rotated files of \"%1\" were found in its folder.")
                              .arg(QFileInfo(session_->path()).fileName()));
  session_->OpenWithRotated(set);
}

// Removes the tab and ends the session's work. The window must have a current session at all
// times, so a last tab is first joined by an empty one, and the switch to another session comes
// before the delete.
void TAppForm::CloseTab(int index) {
  LogSession* closing = SessionOf(Tabs->widget(index));
  if (!closing) return;
  // The last tab gives way to one without a log.
  if (Tabs->count() == 1) NewSession();
  // Another tab becomes current first, so nothing of the closing one shows.
  Tabs->removeTab(index);
  // session_ must not be the closing session when that is deleted below. If the currentChanged
  // sent by removeTab has seen to it already, this call turns back at once.
  ShowTab(Tabs->currentIndex());
  std::erase(sessions_, closing);
  std::erase(unseen_changes_, closing);
  // Taken while the session still exists to be asked. removeTab only takes the page out of Tabs
  // without deleting it, so the list is deleted here, after the session that works on it.
  LogView* list = closing->list();
  delete closing;  // stops its work and waits for it
  delete list;
}

void TAppForm::SwitchTab(int step) {
  const int count = Tabs->count();
  if (count < 2) return;
  // In C++ the remainder keeps the sign of the left side, hence the count added before the second
  // one. From tab 0 of 3 with step -1: -1 % 3 is -1, plus 3 is 2, and the last tab is shown.
  Tabs->setCurrentIndex(((Tabs->currentIndex() + step) % count + count) % count);
}

void TAppForm::OpenFiles(const QStringList& paths) {
  for (const QString& path : paths)
    Guarded([this, &path] {
      // Compared before the path is made absolute, since after that the name for standard input
      // would look like a file in the working directory.
      if (path == kStandardInputName) return OpenStandardInput();
      OpenInNewTab(QFileInfo(path).absoluteFilePath());
    })();
}

void TAppForm::OpenAtStart(const QStringList& files) {
  // Files given by the caller come first: the kept logs are opened only when there are none and
  // the switch is on.
  if (!files.isEmpty() || !ReopenLogs1->isChecked()) return OpenFiles(files);
  KeptLogs kept;
  try {
    kept = ReadKeptLogs();
  } catch (const std::exception&) {
    return ShowMessageBox(QMessageBox::Warning, QStringLiteral("Reopen Logs at Start"),
                          QStringLiteral("The list of the logs open at the last end could not "
                                         "be read; it is passed over."));
  }
  for (const KeptLog& log : kept.logs)
    Guarded([this, &log] {
      // The return leaves only this log's function, and the loop goes on with the next. A log that
      // is in the list twice is opened once.
      if (TabOf(log.path) >= 0) return;
      // The first log takes the empty tab the constructor made, and each later one gets a new tab,
      // so three logs end up in three tabs.
      if (!session_->path().isEmpty()) Tabs->setCurrentWidget(NewSession()->list());
      if (log.with_rotated) return session_->OpenWithRotated(RotatedFilesOf(log.path), log.row);
      session_->OpenAt(log.path, log.row);
    })();
  // Comes last, because each log opened above made its own tab current. An index outside the tabs,
  // from a damaged setting, is ignored and the last log opened stays in view.
  if (kept.current >= 0 && kept.current < Tabs->count()) Tabs->setCurrentIndex(kept.current);
}

void TAppForm::OpenStandardInput() {
  // Standard input can be read only once, so asking for it again shows the tab that has it.
  if (standard_input_) return Tabs->setCurrentWidget(standard_input_->list());
  // Made before the tab: if the spool cannot be made and throws, no empty tab is left behind.
  auto spool = std::make_unique<StdinSpool>();
  if (!session_->path().isEmpty()) Tabs->setCurrentWidget(NewSession()->list());
  LogSession* session = session_;
  // Named before DosyaAc runs, because the handlers for opening and loading look at the name: it
  // becomes the label, and it keeps the spool file out of the recent files.
  session->name = QStringLiteral("(standard input)");
  standard_input_ = session;
  // New input makes the follower look at the spool file soon, rather than at its next poll, up to
  // a second later.
  connect(spool.get(), &StdinSpool::grew, &session->follower(), &LogFollower::CheckSoon);
  connect(spool.get(), &StdinSpool::ended, this, [](const QString& problem) {
    if (!problem.isEmpty()) ShowErrorBox(problem);
  });
  // Read before release(), after which the unique_ptr is empty. From then on the session owns the
  // spool as its QObject parent.
  const QString path = spool->path();
  spool.release()->setParent(session);  // removed with its tab
  DosyaAc(path);
}

// Fills the shared controls from the current session, so session_ must be set. It reads stored
// state rather than waiting for signals, and so catches up with what the session reported in the
// background.
void TAppForm::ShowSession() {
  for (int i = 0; i < SessionStatus::kPanels; ++i)
    StatusPanel[i]->setText(session_->status().text(i));
  Label1->setText(LabelOf(*session_));
  ShowSearchRunning(session_->searching());
  ShowBusy();
  MarkEncoding(session_->encoding());
  FollowEndOfFile1->setChecked(session_->follower().following());
  FollowingLabel->setVisible(session_->follower().following());
  UpdateViewItems();
  ShowLineDetails();
}

void TAppForm::ShowSearchRunning(bool running) {
  // The one button starts and stops a search. Saving and copying wait for its end, when the lines
  // found are complete.
  BitBtn2->setText(running ? QStringLiteral("Stop") : QStringLiteral("Search"));
  BitBtn4->setEnabled(!running);
  Copy1->setEnabled(!running);
}

void TAppForm::ShowBusy() {
  // Override cursors pile up, and each one set needs one restore. The comparison lets only a
  // change through: busy, busy, idle makes one set and one restore.
  const bool busy = session_->status().busy();
  if (busy == cursor_busy_) return;
  cursor_busy_ = busy;
  if (busy)
    QApplication::setOverrideCursor(Qt::BusyCursor);
  else
    QApplication::restoreOverrideCursor();
}

// Font and zoom are the same for all tabs. The settings are written last, so the lists have the
// new font even when the write throws.
void TAppForm::ChooseListFont(const ListFontChoice& choice) {
  list_font_ = choice;
  MonospaceFont1->setChecked(choice.monospace);
  for (LogSession* session : sessions_) ApplyListFont(session->list());
  choice.Write();
}

// A QFont with nothing set makes the list take its font from its parents again; font() below is
// the window's own.
void TAppForm::ApplyListFont(LogView* list) const {
  // With no zoom and no choice of font the list has the window's own, as
  // designed, and follows it.
  if (list_font_.isDefault())
    list->setFont(QFont());
  else
    list->setFont(ListFont(font(), list_font_));
}

// ---- File and Help menus, drops ----

void TAppForm::ShowOpenDialog() {
  if (const QString folder = DialogFolder(); !folder.isEmpty()) OpenDialog1->setDirectory(folder);
  const QString chosen = OpenDialog1->Choose();
  if (!chosen.isEmpty()) OpenHere(chosen);
}

void TAppForm::SelectLogFile1Click() { ShowOpenDialog(); }

void TAppForm::BitBtn1Click() { ShowOpenDialog(); }

void TAppForm::WMDropFiles(const QStringList& paths) {
  // The first file opens in the current tab, each further one in a tab of
  // its own.
  bool first = true;
  for (const QString& path : paths) {
    // Counted before the opening, so the handler below can tell a tab made for this file from one
    // that was there. After a failure in the current tab the count is unchanged and no tab is
    // closed.
    const int tabs = Tabs->count();
    try {
      // A folder is passed over before first is used up. Of a folder and two files dropped
      // together, the first file still opens in the current tab.
      if (marvetta::platform::IsDirectory(path.toStdString())) continue;
      if (std::exchange(first, false))
        OpenHere(path);
      else
        OpenInNewTab(path);
    } catch (const std::exception&) {
      // A dropped file that cannot be opened is passed over without a word,
      // and a tab opened for it goes again.
      if (Tabs->count() > tabs) CloseTab(Tabs->currentIndex());
    }
  }
}

void TAppForm::dragEnterEvent(QDragEnterEvent* event) {
  if (event->mimeData()->hasUrls()) event->acceptProposedAction();
}

void TAppForm::dropEvent(QDropEvent* event) {
  event->acceptProposedAction();
  WMDropFiles(DraggedFiles(event->mimeData()));
}

bool TAppForm::eventFilter(QObject* watched, QEvent* event) {
  // Files dragged over the search box open as anywhere else on the window;
  // text still drops into it.
  const QEvent::Type type = event->type();
  if (watched == Edit1 &&
      (type == QEvent::DragEnter || type == QEvent::DragMove || type == QEvent::Drop)) {
    // QDragEnterEvent and QDragMoveEvent both derive from QDropEvent, so the one cast fits all
    // three types.
    auto* drag = static_cast<QDropEvent*>(event);
    // Returning true keeps the event from the line edit, which would otherwise insert the file's
    // URL as text. A drag without local files falls through to the edit's own handling.
    if (!DraggedFiles(drag->mimeData()).isEmpty()) {
      if (type == QEvent::Drop)
        dropEvent(drag);
      else
        drag->acceptProposedAction();
      return true;
    }
  }
  // A middle click on a tab closes it.
  if (watched == Tabs->tabBar() && type == QEvent::MouseButtonRelease) {
    auto* click = static_cast<QMouseEvent*>(event);
    // tabAt gives -1 beside the tabs, where a middle click does nothing.
    const int index = Tabs->tabBar()->tabAt(click->position().toPoint());
    if (click->button() == Qt::MiddleButton && index >= 0) {
      CloseTab(index);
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
  // exec deletes the dialog once it has closed, so the pointer must not be used after that call.
  about->setAttribute(Qt::WA_DeleteOnClose);
  about->exec();
}

void TAppForm::SendFeedback1Click() {
  auto* feedback = new TFeedbackForm(this);
  feedback->setAttribute(Qt::WA_DeleteOnClose);
  feedback->exec();
}

QString TAppForm::DialogFolder() const {
  // The current log's folder, or else that of the first recent file. value(0) gives an empty
  // string for an empty list, and with an empty answer the callers leave the dialog's folder
  // alone.
  const QString log = session_->path().isEmpty() ? RecentFiles().value(0) : session_->path();
  return log.isEmpty() ? QString() : QFileInfo(log).absolutePath();
}

void TAppForm::FillRecentFilesMenu() {
  // Deletes the old items along with their connections, so the menu can be filled again any number
  // of times without doubles.
  RecentFiles1->clear();
  const QStringList files = RecentFiles();
  for (const QString& path : files) {
    QAction* item = RecentFiles1->addAction(path);
    // A file that is gone stays listed, greyed.
    item->setEnabled(QFileInfo(path).isFile());
    // The path is caught by value, because the list it comes from is gone when the item is
    // clicked.
    connect(item, &QAction::triggered, this, Guarded([this, path] { OpenHere(path); }));
  }
  RecentFiles1->setEnabled(!files.isEmpty());
}

// ---- log browsing ----

void TAppForm::DosyaAc(const QString& str) { session_->Open(str); }

// Opens in the current tab without looking whether another has the log, unlike OpenFiles. A
// relative path is taken from the working directory.
void TAppForm::OpenFromCommandLine(const QString& path) {
  Guarded([this, &path] { DosyaAc(QFileInfo(path).absoluteFilePath()); })();
}

QString TAppForm::ListView1Data(qint64 row) const { return session_->RowText(row); }

void TAppForm::ListView1DataHint(qint64 StartIndex, qint64 EndIndex) {
  session_->PrepareRows(StartIndex, EndIndex);
}

void TAppForm::MyListCacheEkle(qint64 StartIndex, qint64 EndIndex) {
  // Messages such as "File is gone" stand in panel 0; it is cleared only when Ensure reports true
  // for the rows asked for.
  if (session_->rows().Ensure(StartIndex, EndIndex)) session_->status().clear(0);
}

std::vector<std::u16string> TAppForm::OkuBFS(const QString& dosyaadi, qint64 basla,
                                             qint64 bitir) const {
  return session_->rows().Read(dosyaadi, basla, bitir);
}

// ---- the Encoding menu ----

namespace {

using marvetta::Encoding;

}  // namespace

// Goes over all seven items, so the old mark goes as the new one is set. It serves the user's
// choice as well as an encoding the session reports.
void TAppForm::MarkEncoding(marvetta::Encoding encoding) {
  const std::pair<QAction*, Encoding> items[] = {
      {Default1, Encoding::Default}, {ANSI1, Encoding::Ansi},
      {ASCII1, Encoding::Ascii},     {UTF71, Encoding::Utf7},
      {UTF81, Encoding::Utf8},       {BigEndianUnicode1, Encoding::Utf16BE},
      {Unicode1, Encoding::Utf16LE},
  };
  for (const auto& [item, each] : items) item->setChecked(each == encoding);
}

void TAppForm::ChooseEncoding(marvetta::Encoding encoding) {
  // Needed even when the encoding stays the same: a click on the item already ticked has just
  // taken its tick away.
  MarkEncoding(encoding);
  session_->ChooseEncoding(encoding);
}

void TAppForm::Default1Click() { ChooseEncoding(Encoding::Default); }
void TAppForm::ANSI1Click() { ChooseEncoding(Encoding::Ansi); }
void TAppForm::ASCII1Click() { ChooseEncoding(Encoding::Ascii); }
void TAppForm::UTF71Click() { ChooseEncoding(Encoding::Utf7); }
void TAppForm::UTF81Click() { ChooseEncoding(Encoding::Utf8); }
void TAppForm::BigEndianUnicode1Click() { ChooseEncoding(Encoding::Utf16BE); }
void TAppForm::Unicode1Click() { ChooseEncoding(Encoding::Utf16LE); }

marvetta::Encoding TAppForm::ChosenEncoding() const { return session_->encoding(); }

// ---- search and results ----

void TAppForm::BitBtn2Click() {
  if (session_->searching()) return session_->StopSearch();
  if (IsBlank(session_->path())) {
    ShowMessageBox(QMessageBox::Warning, QStringLiteral("Warning"),
                   QStringLiteral("No log file selected!"));
    return;
  }
  // The query enters the history only after Search has returned, so one that makes it throw is not
  // remembered.
  session_->Search({Edit1->text(), CheckBox1->isChecked(), RegexBox->isChecked()});
  search_history_keys_->Remember();
}

// Ctrl+S calls this directly, past the greyed button, so a search under way is tested for here
// too.
void TAppForm::BitBtn4Click() {
  if (session_->searching()) return;  // its lines are not all found yet (the button is off)
  if (const QString folder = DialogFolder(); !folder.isEmpty()) SaveDialog1->setDirectory(folder);
  if (SaveDialog1->exec() != QDialog::Accepted) return;
  const QStringList chosen = SaveDialog1->selectedFiles();
  if (chosen.isEmpty()) return;
  session_->SaveResults(chosen.first().toStdString());
}

void TAppForm::Copy1Click() { session_->Copy(); }

void TAppForm::StopWork() { session_->StopWork(); }

// ---- navigation ----

void TAppForm::LineNumbers1Click() {
  session_->list()->setGutterOn(LineNumbers1->isChecked());
  WriteSwitch(kLineNumbersKey, LineNumbers1->isChecked());
}

// With a log and no results, only "Whole File" is enabled, and it is ticked. Once results are kept
// both are enabled, and the tick follows the view shown.
void TAppForm::UpdateViewItems() {
  const ViewNavigation& view = session_->navigation();
  const bool file = !session_->path().isEmpty() && !view.showingResults();
  SearchResults1->setEnabled(view.resultsKept());
  SearchResults1->setChecked(view.showingResults() && view.resultsKept());
  WholeFile1->setEnabled(view.resultsKept() || file);
  WholeFile1->setChecked(file);
  // A file of its own (not standard input) whose set is not open yet.
  OpenWithRotatedFiles1->setEnabled(!session_->path().isEmpty() && session_->name.isEmpty() &&
                                    !session_->rows().isSet());
}

void TAppForm::ListView1Activated(qint64 row) { session_->navigation().Activate(row); }
void TAppForm::GoBack() { session_->navigation().GoBack(); }
void TAppForm::GoForward() { session_->navigation().GoForward(); }

// Uses the search box as it stands now, not the last search that was run, so a text typed since is
// found without a new search.
void TAppForm::FindNext1Click() {
  // While the quick find bar has the keyboard, F3 steps through its finds.
  if (QuickFind->isVisible() && QuickFind->isAncestorOf(QApplication::focusWidget()))
    return session_->quickFinder().Step(true, QuickFindQuery());
  session_->navigation().Step(
      true, {Edit1->text(), CheckBox1->isChecked(), RegexBox->isChecked(), ChosenEncoding()});
}

void TAppForm::FindPrevious1Click() {
  // isAncestorOf covers the bar's text field and its check boxes alike, so the key belongs to the
  // bar while any of them has the focus.
  if (QuickFind->isVisible() && QuickFind->isAncestorOf(QApplication::focusWidget()))
    return session_->quickFinder().Step(false, QuickFindQuery());
  session_->navigation().Step(
      false, {Edit1->text(), CheckBox1->isChecked(), RegexBox->isChecked(), ChosenEncoding()});
}

void TAppForm::GoToLine1Click() {
  // Without a line counted yet, the prompt would ask for a number from 1 to 0.
  if (session_->path().isEmpty() || session_->rows().index.line_count() == 0) return;
  const qint64 last = session_->rows().FileRowCount();
  bool accepted = false;
  const QString answer =
      QInputDialog::getText(this, QStringLiteral("Go to Line"),
                            QStringLiteral("Line number (1 to %1):").arg(FormatCount(last)),
                            QLineEdit::Normal, QString(), &accepted);
  if (!accepted) return;
  bool number = false;
  // number becomes false for anything that is not a whole number, for an empty answer and for one
  // too large for 64 bits. A number outside the file's range is not stopped here but passed to
  // GoToLine as it is.
  const qint64 line = answer.trimmed().toLongLong(&number);
  if (!number) {
    ShowMessageBox(QMessageBox::Warning, QStringLiteral("Go to Line"),
                   QStringLiteral("\"%1\" is not a line number.").arg(answer));
    return;
  }
  session_->navigation().GoToLine(line);
}

// ---- the update check ----

void TAppForm::TimerCheckerTimer() {
  // The first tick starts the check and the later ones ask once a second whether it is done. If it
  // ends 2.5 seconds after its start, the fourth tick sees it and stops the timer.
  if (!CheckStarted) {
    CheckStarted = true;
    StartCheck();
    return;
  }
  // The acquire pairs with a release store of the flag: what was written before that store can be
  // seen here. The results below must therefore be read only after this test.
  if (!CheckDone.load(std::memory_order_acquire)) return;
  TimerChecker->stop();
  if (UpdateSwitchAllowed) {
    UpdateNotifications1->setEnabled(true);
    // The item was made with its tick on, so only a stored 0 needs a change.
    if (ShowUpdateValue == 0) UpdateNotifications1->setChecked(false);
  }
  if (NewVersionFound) new TNewVer();
}

void TAppForm::UpdateNotifications1Click() {
  // A checkable action has already flipped its mark when this runs: the
  // new mark says what to store.
  SettingsStore->WriteInteger(kSettingsSection, QStringLiteral("ShowUpdate"),
                              UpdateNotifications1->isChecked() ? 1 : 0);
}

// ---- highlight rules ----

void TAppForm::ApplyRules(LogSession* session) {
  // Starts as a highlighter without rules and is replaced only when a set fits and compiles. It is
  // handed over in either case, which also removes the rules of the log the tab showed before.
  marvetta::RowHighlighter rules;
  if (const marvetta::RuleSet* set =
          marvetta::ChooseRuleSet(rule_sets_, session->path().toStdString())) {
    try {
      rules = marvetta::RowHighlighter(set->rules);
    } catch (const std::exception&) {
      // A rule kept that does not compile colours nothing.
    }
  }
  session->looks().setRules(std::move(rules));
  session->list()->viewport()->update();
}

void TAppForm::HighlightRules1Click() {
  QStringList rows;
  const LogView* list = session_->list();
  // The dialog gets just the rows in view. With 100 rows, 90 at the top and room for 20, the end
  // is 100 and rows 90 to 99 are passed.
  const qint64 end =
      std::min<qint64>(list->rowCount(), list->topRow() + list->visibleRowCapacity());
  for (qint64 row = list->topRow(); row < end; ++row) rows << session_->RowText(row);
  HighlightRulesDialog dialog(rule_sets_, session_->path(), rows, this);
  if (dialog.exec() != QDialog::Accepted) return;
  rule_sets_ = dialog.Sets();  // kept by the dialog already
  // Each tab may show another log and so need another set, hence the choice per session. A
  // cancelled dialog has returned above and changes none.
  for (LogSession* session : sessions_) ApplyRules(session);
}

// ---- quick find ----

QuickFinder::Query TAppForm::QuickFindQuery() const {
  // The encoding comes from the current session, not from the bar, so the query is built anew at
  // each use and must not be kept across a change of tab.
  return {QuickFind->Text->text(), QuickFind->CaseSensitive->isChecked(),
          QuickFind->Pattern->isChecked(), ChosenEncoding()};
}

void TAppForm::QuickFind1Click() {
  QuickFind->show();
  QuickFind->Text->setFocus(Qt::ShortcutFocusReason);
  // The text of the last find stays in the bar, selected, so typing replaces it. Until then the
  // rows are marked for that text.
  QuickFind->Text->selectAll();
  session_->quickFinder().Mark(QuickFindQuery());
}

void TAppForm::CloseQuickFind() {
  quick_find_history_keys_->Remember();
  QuickFind->hide();
  QuickFind->showMessage(QString());
  session_->quickFinder().Clear();
  // Gives the keyboard back to the list, where Backspace and the slash work only while it has the
  // focus.
  session_->list()->setFocus(Qt::OtherFocusReason);
}

// ---- follow and line details ----

void TAppForm::FollowEndOfFile1Click() {
  // A checkable action has already flipped its mark when this runs.
  const bool on = FollowEndOfFile1->isChecked();
  FollowingLabel->setVisible(on);
  session_->follower().setFollowing(on);
  UpdateTab(session_);
  // Following is set for each tab, but a single setting is kept: the last click in any tab decides
  // how the first tab begins at the next start.
  WriteSwitch(kFollowKey, on);
}

void TAppForm::LineDetails1Click() {
  const bool shown = LineDetails1->isChecked();
  // The pane is shown before it is filled, since ShowLineDetails turns back while it is hidden.
  DetailsPane->setVisible(shown);
  ShowLineDetails();
  WriteSwitch(kLineDetailsKey, shown);
}

void TAppForm::ShowLineDetails() {
  // Nothing is fetched for a hidden pane. isVisibleTo asks whether the pane is shown within the
  // window, which is also right during the constructor, when the window itself is not on screen
  // yet.
  if (!DetailsPane->isVisibleTo(this)) return;
  using Kind = LogSession::RowDetails::Kind;
  const LogSession::RowDetails details = session_->DetailsOf(session_->list()->currentRow());
  switch (details.kind) {
    case Kind::kNone:
      return DetailsPane->Clear();
    case Kind::kLine:
      return DetailsPane->ShowLine(details.line);
    case Kind::kError:
      return DetailsPane->ShowError(details.text);
    case Kind::kFoundText:
      // ShowError is used here for its header, and it empties the text below, so SetLine has to
      // follow it. The line is counted from 0 and shown from 1.
      DetailsPane->ShowError(
          QStringLiteral("Line: %1    as found (the log file changed since this search)")
              .arg(FormatCount(details.found_line + 1)));
      DetailsPane->Text->SetLine(details.text);
      return;
  }
}

QString HelpAddress(const QString& productName) {
  // Only the letters A to Z are made lower case and spaces become hyphens; all other characters
  // stay. "Log Tool 2" becomes "log-tool-2", and the address ends in "/help/log-tool-2/".
  QString slug = productName;
  for (QChar& c : slug) {
    if (c >= u'A' && c <= u'Z')
      c = QChar(c.unicode() + 32);
    else if (c == u' ')
      c = u'-';
  }
  return PublisherSiteAddress() + QStringLiteral("/help/") + slug + u'/';
}
