// TAppForm: the main window. It carries every control of the program but the
// dialogs: the file button and path label, the search row, the list of rows,
// the save button, the status bar, the main menu and the list's pop-up menu.
// The window only wires controls to the core; its handlers are spread over
// files by concern:
//   mainform.cpp         layout, menus, File and Help handlers, drops
//   mainform_browse.cpp  opening a file and feeding the list (DosyaAc, ...)
//   mainform_search.cpp  encodings and search
//   mainform_output.cpp  "Save Results..." and "Copy"
//   mainform_update.cpp  the update-check timer and the notice switch
//   mainform_details.cpp the "Line Details" pane
//   mainform_navigate.cpp line numbers, from a result to its place and back,
//                        find next, go to line, the keys, recent files
//   logfollower.cpp      a log written while shown, "Follow End of File"
//   mainform_utf16.cpp   UTF-16 rows from the Encoding menu
// Lives on the user-interface thread for the whole run.
#pragma once

#include <QFileDialog>
#include <QLabel>
#include <QMainWindow>
#include <QStringList>
#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "app/mainwindow/logview.h"
#include "app/mainwindow/opendialog.h"
#include "app/mainwindow/pathlabel.h"
#include "core/browse/lineindex.h"
#include "core/browse/rowcache.h"
#include "core/search/resultstore.h"
#include "core/text/encoding.h"

class AlignPanel;
class BackgroundJob;
class KeepJob;
class LineDetailsPane;
class LoadJob;
class LogFollower;
class StepJob;
class LogView;
class SearchJob;
class QAction;
class QCheckBox;
class QLineEdit;
class QMenu;
class QPushButton;
class QStatusBar;
class QTimer;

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
  LogView* ListView1;
  AlignPanel* Panel3;
  QPushButton* BitBtn4;  // "Save Results..."
  QStatusBar* StatusBar1;
  QLabel* StatusPanel[3];  // panel 0 progress, 1 line count, 2 elapsed time
  QTimer* TimerChecker;
  OpenLogDialog* OpenDialog1;
  QFileDialog* SaveDialog1;

  QMenu* File1;
  QAction* SelectLogFile1;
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
  QAction* LineDetails1;      // "Line Details", F7
  QAction* LineNumbers1;      // "Line Numbers", kept as LineNumbers
  QAction* SearchResults1;    // "Search Results": back to the results kept
  QAction* WholeFile1;        // "Whole File": the file's rows
  QAction* FindNext1;         // "Find Next", F3
  QAction* FindPrevious1;     // "Find Previous", Shift+F3
  QAction* GoToLine1;         // "Go to Line...", Ctrl+G
  QMenu* RecentFiles1;        // File menu: the last logs opened
  QAction* FollowEndOfFile1;  // "Follow End of File", F
  // "Following", at the right of the file row while following is on.
  QLabel* FollowingLabel;
  QMenu* Help1;
  QAction* Help2;  // "Online Help"
  QAction* UpdateNotifications1;
  QAction* SendFeedback1;
  QAction* About1;
  QMenu* PopupMenu1;
  QAction* Copy1;
  LineDetailsPane* DetailsPane;  // under the list, shown by LineDetails1

  // ---- state ----
  QString LogFileName;          // full path of the open log file
  bool ShowingResults = false;  // the list shows search results, not file rows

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
  // ListView1's row text: a result line while ShowingResults, else the row
  // from RowCache (empty when it is not cached).
  QString ListView1Data(qint64 row) const;
  // ListView1's announcement of the rows it is about to paint.
  void ListView1DataHint(qint64 StartIndex, qint64 EndIndex);
  // Makes sure rows StartIndex..EndIndex of the open file are in RowCache.
  void MyListCacheEkle(qint64 StartIndex, qint64 EndIndex);
  // Rows basla..bitir of the file `dosyaadi`, as the list shows them, read
  // through LogIndex (which must describe that file). Throws when the file
  // cannot be opened or read.
  std::vector<std::u16string> OkuBFS(const QString& dosyaadi, qint64 basla, qint64 bitir) const;

  LoadJob* RunningLoad = nullptr;  // the count of a large file under way, if any
  StepJob* RunningStep = nullptr;  // the F3 under way, if any
  quint64 LoadGeneration = 0;      // counts loads; an older one's counts are dropped
  // Stops the running load: the rows counted so far stay, and panel 1 says
  // the count is partial. Escape does this too.
  void StopLoad();
  // Stops the running load for good (another file is opened).
  void AbandonLoad();

  // How the next DosyaAc reads lines; none: as the file's mark says.
  std::optional<marvetta::LineEncoding> RowsAskedIn;
  marvetta::RowCache RowCache;   // cached rows of the open file, most recent first
  marvetta::LineIndex LogIndex;  // line count and checkpoints of the open file
  LogFollower* Follower;         // keeps the two current while the file is written

  // Rows read into the cache when a file is opened.
  static constexpr qint64 kFirstFillRows = 1000;
  // The list's rows for a file of `count` lines: at most 100,000,000.
  static qint64 ShownRows(qint64 count);
  // Panel 1 for a file of `count` lines, saying so when not all are shown.
  void ShowLineCount(qint64 count);

  // ---- search and results ----
  marvetta::ResultStore ResultLines;  // the lines the last search found
  // The log the last search read, as it was when the search began: its
  // results lead to their places only while the log at LogFileName is
  // still that log (it may have grown).
  marvetta::FileVersion ResultsFile;
  // Row `row` of the list while it shows search results.
  QString ResultRowText(qint64 row) const;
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
  // Search: the lines of LogFileName that contain Edit1's text, found on a
  // thread of its own and shown as they come; while it runs the button is
  // "Stop" and stops it.
  void BitBtn2Click();
  SearchJob* RunningSearch = nullptr;  // the search under way, if any
  quint64 SearchGeneration = 0;        // counts searches; an older one's lines are dropped
  // Stops the running search: its lines so far stay, "(stopped)" follows
  // the count. Escape does this too.
  void StopSearch();
  // Stops the running search for good (another file is opened): nothing of
  // it shows any more.
  void AbandonSearch();
  // Lines a search kept as their places in the file get their text kept
  // beside the window once it ends (KeepJob).
  KeepJob* RunningKeep = nullptr;  // the keeping under way, if any
  void StartKeep();
  // Ends the keeping now (a new search, closing); lines not yet kept stay
  // placed, read from the file.
  void AbandonKeep();
  // "Save Results...": ResultLines to the file chosen in SaveDialog1.
  void BitBtn4Click();
  // "Copy": the selected rows as shown, each followed by CR LF.
  void Copy1Click();
  // Many lines are saved or copied on a thread beside the window, with
  // their progress in panel 0.
  BackgroundJob* RunningOutput = nullptr;  // the Save or Copy under way, if any
  // Stops the running Save or Copy: the chosen file, or the clipboard, is
  // left as it was. Escape does this too.
  void StopOutput();
  // Ends the running Save or Copy now, as stopped (another file, a new
  // search, closing): nothing of it runs on, and no working file stays.
  void AbandonOutput();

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
  // The recent-files list, most recent first, at most 10.
  QStringList RecentFiles() const;

  // ---- update check ----
  bool CheckStarted = false;  // set on TimerChecker's first tick
  // First tick: starts the check thread. Later ticks: once the check is
  // done, stop, enable the switch (without its mark when ShowUpdate was 0)
  // and show the notice when a new version was found.
  void TimerCheckerTimer();
  // Toggles the switch's mark and stores ShowUpdate as "0" or "1".
  void UpdateNotifications1Click();

  // ---- UTF-16 rows ----
  // After an Encoding item was chosen: "Unicode" and "BigEndianUnicode"
  // read the shown file's rows as UTF-16 in their order, any other item as
  // bytes; the file is loaded again when that changes its rows.
  void RowsFollowEncoding(QAction* item);
  // A file opened in `rows` as its mark says: a UTF-16 mark checks its
  // item, so the search reads the text the list shows; a file without one
  // gets back the item checked before a mark changed it.
  void CheckEncodingOfMark(marvetta::LineEncoding rows);
  QAction* EncodingBeforeMark = nullptr;  // the item a mark unchecked, if any

  // ---- line details ----
  // Shows or hides DetailsPane as LineDetails1's mark says, and stores the
  // choice as LineDetails "0" or "1".
  void LineDetails1Click();
  // Shows ListView1's current row in DetailsPane while it is shown.
  void ShowLineDetails();
  // Shows a result's own text, found on file line `line` of a log that has
  // changed since.
  void ShowFoundText(qint64 line, const QString& text);

 protected:
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void FormCreate();
  void CreateControls();
  void CreateMenus();
  void ShowOpenDialog();
  void SetupBrowsing();
  void StartLoadJob(marvetta::platform::ReadOnlyFile file,
                    std::chrono::steady_clock::time_point start,
                    const marvetta::IndexOptions& options);
  // Shows the rows of `index`, counted so far or in full.
  void ShowCountedRows(const marvetta::LineIndex& index);
  void ShowLoadEnd(std::chrono::steady_clock::time_point start, bool stopped);
  void SetupSearch();
  void SetupOutput();
  // `job` becomes the running Save or Copy, about to start, with "<caption>
  // N%" in panel 0 and the busy cursor until it ends, which it tells
  // EndOutput: true when it was stopped.
  void BeginOutput(BackgroundJob* job, const QString& caption);
  bool EndOutput(BackgroundJob* job);
  void StartSearchJob(quint64 generation, SearchJob* job);
  void EndSearch(quint64 generation, SearchJob* job);
  // Checks `item` alone among the Encoding items.
  void MarkEncodingItem(QAction* item);
  void CheckEncodingItem(QAction* item);
  void SetupUpdateCheck();
  void SetupLineDetails();
  void SetupNavigation();
  // The lines a file of `size` bytes is likely to hold, from the count of
  // its first bytes `so_far`: what the gutter is made wide enough for.
  static qint64 ExpectedLineCount(const marvetta::LineIndex& so_far, std::uint64_t size);
  // The rows of the open file the list shows (the count, capped).
  qint64 FileRowCount() const;
  // Hooks: a file is being opened; a search starts (for `text`, or for a
  // pattern), and ends.
  void FileOpening();
  void SearchStarted(const QString& text, bool case_sensitive, bool pattern);
  void SearchEnded();
  void ShowFileRows();
  void ShowResultRows();
  // F3 (Shift+F3) in the file's rows: a StepJob beside the window.
  void Step(bool forward);
  // Drops the step under way: its end is not shown.
  void AbandonStep();
  void UpdateViewItems();
  void RememberRecentFile(const QString& path);
  void FillRecentFilesMenu();

  bool ResultsKept = false;      // the last search's rows can be gone back to
  bool FileRowsVisited = false;  // FilePlace holds where the file's rows were left
  LogView::Place ResultsPlace;   // the results as they were left
  LogView::Place FilePlace;      // the file's rows as they were left
  QString StepMessage;           // what the last F3 put in panel 0
  QString ResultsPlaceholder;    // shown by the results when there are none
  QString SearchedText;          // the text of the last search
  bool OutputStopped = false;    // the running Save or Copy was told to stop
  QString PanelBeforeOutput;     // panel 0 before the running Save or Copy
};

// The online help page: PublisherSiteAddress + "/help/" + the product name
// with "A".."Z" made small and spaces turned into "-" + "/".
QString HelpAddress(const QString& productName);
