// TAppForm: the main window. It carries every control of the program but the
// dialogs: the file button and path label, the search row, the list of rows,
// the save button, the status bar, the main menu and the list's pop-up menu.
//
// The window only wires: each open log is a LogSession (app/session), which
// does the work and feeds its own list; the window's handlers ask the
// current session and show what it reports (its status panels, its search
// state, its encoding, its view). Each session's list is a page of Tabs,
// whose bar shows from the second log on: with one log the window is the
// one described above. Lives on the user-interface thread for the whole
// run.
#pragma once

#include <QFileDialog>
#include <QLabel>
#include <QMainWindow>
#include <QPointer>
#include <QStringList>
#include <string>
#include <vector>

#include "app/list/logview.h"
#include "app/mainwindow/listfont.h"
#include "app/mainwindow/opendialog.h"
#include "app/mainwindow/pathlabel.h"
#include "app/services/searchhistory.h"
#include "app/session/logsession.h"
#include "app/session/quickfinder.h"
#include "core/text/encoding.h"

class AlignPanel;
class LineDetailsPane;
class QAction;
class QCheckBox;
class QLineEdit;
class QMenu;
class QPushButton;
class QSplitter;
class QStatusBar;
class QTabWidget;
class HistoryBrowser;
class QTimer;
class QuickFindBar;

class TAppForm : public QMainWindow {
  Q_OBJECT

 public:
  explicit TAppForm(QWidget* parent = nullptr);
  ~TAppForm() override;

  // ---- controls, named as in the form definition ----
  AlignPanel* Panel1;
  QPushButton* BitBtn1;  // "Select Log File..."
  PathLabel* Label1;     // "[None]" or the open file's path
  AlignPanel* Panel2;
  QLineEdit* Edit1;      // the search text
  QPushButton* BitBtn2;  // "Search"
  QCheckBox* CheckBox1;  // "Case-Sensitive"
  QCheckBox* RegexBox;   // "Regular Expression": the search text is a pattern
  LogView* ListView1;    // the current session's list
  AlignPanel* Panel3;
  QPushButton* BitBtn4;  // "Save Results..."
  QStatusBar* StatusBar1;
  QLabel* StatusPanel[3];  // panel 0 progress, 1 line count, 2 elapsed time
  QTimer* TimerChecker;
  OpenLogDialog* OpenDialog1;
  QFileDialog* SaveDialog1;

  QTabWidget* Tabs;  // a page per open log: its session's list
  QMenu* File1;
  QAction* SelectLogFile1;
  QAction* OpenInNewTab1;  // "Open in New Tab...", Ctrl+T
  QAction* CloseTab1;      // "Close Tab", Ctrl+W
  // "Open with Rotated Files": the log and its rotated siblings as one log.
  QAction* OpenWithRotatedFiles1;
  QAction* Exit1;
  QMenu* Encoding1;
  QAction* Default1;
  QAction* ANSI1;
  QAction* ASCII1;
  QAction* UTF71;
  QAction* UTF81;
  QAction* BigEndianUnicode1;
  QAction* Unicode1;
  QMenu* View1;
  QAction* FollowEndOfFile1;     // "Follow End of File", F
  QAction* KeepResultsLive1;     // "Keep Results Live", kept as KeepResultsLive
  QAction* ClearSearchHistory1;  // "Clear Search History"
  QAction* ColourLevels1;        // "Colour Levels", kept as ColourLevels
  QAction* HighlightRules1;      // "Highlight Rules..."
  QAction* Overview1;            // "Overview": the strip beside the scroll bar, kept as Overview
  QAction* LineDetails1;         // "Line Details", F7
  QAction* LineNumbers1;         // "Line Numbers", kept as LineNumbers
  QAction* SearchResults1;       // "Search Results": back to the results kept
  QAction* WholeFile1;           // "Whole File": the file's rows
  QAction* FindNext1;            // "Find Next", F3
  QAction* FindPrevious1;        // "Find Previous", Shift+F3
  QAction* GoToLine1;            // "Go to Line...", Ctrl+G
  QAction* ReopenLogs1;          // "Reopen Logs at Start", kept as ReopenLogs
  QAction* ZoomIn1;              // "Zoom In", Ctrl++
  QAction* ZoomOut1;             // "Zoom Out", Ctrl+-
  QAction* ResetZoom1;           // "Reset Zoom", Ctrl+0
  QAction* MonospaceFont1;       // "Monospace Font"
  QMenu* RecentFiles1;           // File menu: the last logs opened
  // "Following", at the right of the file row while following is on.
  QLabel* FollowingLabel;
  QMenu* Help1;
  QAction* Help2;  // "Online Help"
  QAction* UpdateNotifications1;
  QAction* SendFeedback1;
  QAction* About1;
  QMenu* PopupMenu1;
  QAction* Copy1;
  QAction* MarkLine1;            // "Mark Line", Ctrl+F2, in the pop-up menu
  QAction* NextMark1;            // "Next Mark", F2
  QAction* PreviousMark1;        // "Previous Mark", Shift+F2
  QAction* MarkedLines1;         // "Marked Lines"
  LineDetailsPane* DetailsPane;  // under the list, shown by LineDetails1
  QuickFindBar* QuickFind;       // under the list, shown by "/" and QuickFind1
  QAction* QuickFind1;           // "Quick Find..."

  // The session of the log shown.
  LogSession* Session() const { return session_; }
  // The session of each tab, in the tabs' order.
  std::vector<LogSession*> Sessions() const;

  // ---- tabs ----
  // Opens the log at `path` in a tab of its own and makes it current; a
  // log open in a tab already is switched to, and an empty current tab
  // takes it. Throws as DosyaAc does; the tab stays, as a failed load
  // leaves it.
  void OpenInNewTab(const QString& path);
  // "Open in New Tab...": the open dialog, into a new tab.
  void OpenInNewTab1Click();
  // "Close Tab": closes the current tab, stopping its work; the last tab
  // closed leaves one without a log.
  void CloseTab1Click();
  void OpenWithRotatedFiles1Click();
  void CloseTab(int index);
  // Ctrl+Tab, Ctrl+PgDn (+1) and Ctrl+Shift+Tab, Ctrl+PgUp (-1), wrapping.
  void SwitchTab(int step);
  // The files named when the program starts, or by a second start: each in
  // its tab (a file that cannot be opened gets its tab and the error box),
  // the last one current. "-" is standard input (OpenStandardInput).
  void OpenFiles(const QStringList& paths);
  // The program's start: the files named (OpenFiles); with none, and
  // "Reopen Logs at Start" on, the logs open when it last ended, each at
  // its row, the tab shown then current.
  void OpenAtStart(const QStringList& files);
  // Standard input, copied as it comes into a spool file of the user's
  // own, shown as a followed log in a tab named "(standard input)"; the
  // spool goes with the tab. Once only: later asks switch to that tab.
  // Throws when the spool cannot be made, and no tab is opened.
  void OpenStandardInput();

  // ---- handlers: start-up, File and Help menus, drops ----
  void SelectLogFile1Click();
  void BitBtn1Click();
  // The dropped items in the order given: folders skipped, every file
  // opened, an error on one dropped silently.
  void WMDropFiles(const QStringList& paths);
  void Exit1Click();
  void Help2Click();
  void About1Click();
  void SendFeedback1Click();

  // ---- log browsing ----
  // Opens a log file for browsing. Throws on a file that cannot be read;
  // the window is then left as a failed load leaves it.
  void DosyaAc(const QString& str);
  // Opens the file named on the command line, by its full path, as a load
  // from the dialog does: a failure is shown in the standard error box.
  void OpenFromCommandLine(const QString& path);
  // ListView1's row text: a result line while the results are shown, else
  // the cached row (empty when it is not cached).
  QString ListView1Data(qint64 row) const;
  // ListView1's announcement of the rows it is about to paint.
  void ListView1DataHint(qint64 StartIndex, qint64 EndIndex);
  // Makes sure rows StartIndex..EndIndex of the open file are cached.
  void MyListCacheEkle(qint64 StartIndex, qint64 EndIndex);
  // Rows basla..bitir of the file `dosyaadi`, as the list shows them, read
  // through the shown log's index (which must describe that file). Throws
  // when the file cannot be opened or read.
  std::vector<std::u16string> OkuBFS(const QString& dosyaadi, qint64 basla, qint64 bitir) const;

  // ---- search and results ----
  // The Encoding items: each checks itself and unchecks the six others.
  void Default1Click();
  void ANSI1Click();
  void ASCII1Click();
  void UTF71Click();
  void UTF81Click();
  void BigEndianUnicode1Click();
  void Unicode1Click();
  // The search's decoder: the first checked of ANSI1, ASCII1, UTF71, UTF81,
  // BigEndianUnicode1, Unicode1; the system code page when none is.
  marvetta::Encoding ChosenEncoding() const;
  // Search: the lines of the shown log that contain Edit1's text, found on
  // a thread of its own and shown as they come; while it runs the button
  // is "Stop" and stops it.
  void BitBtn2Click();
  // "Save Results...": the results to the file chosen in SaveDialog1.
  void BitBtn4Click();
  // "Copy": the selected rows as shown, each followed by CR LF.
  void Copy1Click();
  // Escape: stops the load, the search, and the Save or Copy under way.
  void StopWork();

  // ---- navigation ----
  // Shows or hides the line numbers as LineNumbers1's mark says, and keeps
  // the choice as LineNumbers "0" or "1".
  void LineNumbers1Click();
  // A result row double-clicked or entered: the file's rows, with the line
  // it was found on selected and centred.
  void ListView1Activated(qint64 row);
  // Alt+Left, Backspace, "Search Results": back to the results as they were.
  void GoBack();
  // Alt+Right, "Whole File": the file's rows, where they were left.
  void GoForward();
  // F3, Shift+F3: the next (previous) line that holds Edit1's text, from
  // the current row, wrapping at the ends; among results, the next row.
  void FindNext1Click();
  void FindPrevious1Click();
  // Ctrl+G: asks for a line number and shows that line.
  void GoToLine1Click();
  // Where the open and save dialogs start: the shown log's folder, or the
  // last log's; empty when there is none.
  QString DialogFolder() const;

  // ---- update check ----
  bool CheckStarted = false;  // set on TimerChecker's first tick
  // First tick: starts the check thread. Later ticks: once the check is
  // done, stop, enable the switch (without its mark when ShowUpdate was 0)
  // and show the notice when a new version was found.
  void TimerCheckerTimer();
  // Toggles the switch's mark and stores ShowUpdate as "0" or "1".
  void UpdateNotifications1Click();

  // ---- follow and line details ----
  // Switches following the current log's end on or off as the item's mark
  // says, and keeps the choice as FollowEndOfFile "0" or "1".
  void FollowEndOfFile1Click();
  // Shows or hides DetailsPane as LineDetails1's mark says, and stores the
  // choice as LineDetails "0" or "1".
  void LineDetails1Click();
  // Shows ListView1's current row in DetailsPane while it is shown.
  void ShowLineDetails();

  // ---- quick find ----
  // "/" in the list, "Quick Find...": shows the bar, its text selected.
  void QuickFind1Click();
  void CloseQuickFind();

 protected:
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void FormCreate();
  void CreateControls();
  void CreateMenus();
  void CreateViewMenu();
  void CreateKeys();
  void ConnectControls();
  void ShowOpenDialog();
  // A new session with a list of its own in a new tab, wired to the window.
  LogSession* NewSession();
  LogSession* SessionOf(QWidget* page) const;
  // The tab whose log is the file at `path`; -1 when none is.
  int TabOf(const QString& path) const;
  // Opens `path` in the current tab, or switches to the tab that shows it.
  void OpenHere(const QString& path);
  // The tab at `index` became the current one.
  void ShowTab(int index);
  void UpdateTab(LogSession* session);
  // Shows what the current session reports: its panels, search state,
  // encoding, view and follow state.
  void ShowSession();
  bool IsCurrent(const QObject* session) const { return session == session_; }
  void ShowSearchRunning(bool running);
  void ShowBusy();
  // Checks the Encoding item of `encoding` alone.
  void MarkEncoding(marvetta::Encoding encoding);
  void ChooseEncoding(marvetta::Encoding encoding);
  void UpdateViewItems();
  void FillRecentFilesMenu();
  // The lists' font as `choice` says, kept in the settings.
  void ChooseListFont(const ListFontChoice& choice);
  void ApplyListFont(LogView* list) const;
  QuickFinder::Query QuickFindQuery() const;
  // The rule set that fits the log of `session`, applied to its rows.
  void ApplyRules(LogSession* session);
  void HighlightRules1Click();

  QSplitter* ListSplitter;  // the tabs above, the details pane below
  LogSession* session_ = nullptr;
  std::vector<LogSession*> sessions_;        // in the order they were made
  std::vector<LogSession*> unseen_changes_;  // changed while not current
  QPointer<LogSession> standard_input_;      // the tab of standard input, once opened
  bool cursor_busy_ = false;                 // the busy cursor is shown for the current session
  ListFontChoice list_font_;
  // The texts searched for before, of the search box and of the quick find
  // bar, brought back by Up and Down in each.
  SearchHistory search_history_{QStringLiteral("SearchHistory")};
  SearchHistory quick_find_history_{QStringLiteral("QuickFindHistory")};
  HistoryBrowser* search_history_keys_ = nullptr;
  HistoryBrowser* quick_find_history_keys_ = nullptr;
  std::vector<marvetta::RuleSet> rule_sets_;  // the highlight rule sets kept
};

// The online help page: PublisherSiteAddress + "/help/" + the product name
// with "A".."Z" made small and spaces turned into "-" + "/".
QString HelpAddress(const QString& productName);
