// LogSession: one shown log and everything that belongs to it: its path,
// line index and row cache (LogRows), how its rows and its search read its
// bytes (the chosen encoding), the load that counts it, the last search and
// its results, keeping what the search placed, Save Results and Copy
// (OutputRunner), the view's places and find next (ViewNavigation), the
// quick find bar's finds (QuickFinder), following the log as it is
// written (LogFollower), and the results following it (LiveResults). The window holds one per
// open log, each feeding its own list, and shows the current one's status.
//
// The session tells its list what to show and never draws; it reports what
// the window shows besides the list through its signals and its
// SessionStatus. Errors of a request are thrown to the caller; those of
// work beside the window come as errorRaised, warnings as notice.
//
// Lives on the user-interface thread. Destroying it stops every job that
// runs for it and waits for them.
#pragma once

#include <QMessageBox>
#include <QObject>
#include <QString>
#include <QStringList>
#include <chrono>
#include <optional>
#include <string>

#include "app/session/copyjob.h"
#include "app/session/logrows.h"
#include "app/session/rowlooks.h"
#include "app/session/sessionstatus.h"
#include "app/session/viewnavigation.h"
#include "core/browse/fingerprint.h"
#include "core/browse/linedetails.h"
#include "core/search/resultstore.h"
#include "core/source/compression.h"
#include "core/source/logfiles.h"
#include "core/text/encoding.h"
#include "platform/platform.h"

class KeepJob;
class LiveResults;
class LogMarks;
class OverviewFeed;
class LoadJob;
class LogFollower;
class LogView;
class OutputRunner;
class QuickFinder;
class SearchJob;

class LogSession : public QObject {
  Q_OBJECT

 public:
  // What a search looks for: the search box's text and its check boxes.
  struct Query {
    QString text;
    bool case_sensitive = false;
    bool pattern = false;  // the text is a regular expression
  };

  // What "Line Details" shows for a row.
  struct RowDetails {
    enum class Kind { kNone, kLine, kFoundText, kError };
    Kind kind = Kind::kNone;
    marvetta::LineDetails line;  // kLine
    qint64 found_line = 0;       // kFoundText: the file line it was found on
    QString text;                // kFoundText: the text found; kError: why
  };

  // Feeds `list`, which must outlive the session.
  explicit LogSession(LogView* list, QObject* parent = nullptr);
  ~LogSession() override;

  LogView* list() const { return list_; }
  const QString& path() const { return rows_.path; }
  // The path label's text: the path, and the format of a compressed log
  // after it ("app.log.2.gz (gzip)"), or for a rotated set how many files
  // are read before it.
  QString label() const;
  LogRows& rows() { return rows_; }
  const LogRows& rows() const { return rows_; }
  SessionStatus& status() { return status_; }
  const SessionStatus& status() const { return status_; }
  ViewNavigation& navigation() { return *navigation_; }
  const ViewNavigation& navigation() const { return *navigation_; }
  LogFollower& follower() { return *follower_; }
  OutputRunner& output() { return *output_; }
  QuickFinder& quickFinder() { return *quick_finder_; }
  LiveResults& liveResults() { return *live_; }
  LogMarks& marks() { return *marks_; }
  OverviewFeed& overview() { return *overview_; }
  // The colours of the rows: levels and highlight rules. The list is to
  // be repainted after a change.
  RowLooks& looks() { return looks_; }

  // The search box as it was left while the session was not current.
  Query draft;
  // What the log is called in its tab; empty: its file's name.
  QString name;

  // ---- opening and rows ----
  // Opens the log at `path` (a full path). Throws on a file that cannot
  // be read; the session is then left as a failed load leaves it.
  void Open(const QString& path);
  // Opens the log at `path` as Open does, and once it is counted shows its
  // row `row` (from 0) selected and centred, as far as the rows go.
  void OpenAt(const QString& path, qint64 row);
  // Opens the files of `set` (full paths, the oldest first, the log being
  // followed last) as one log, as Open does, and as OpenAt does shows row
  // `row` once counted (none for -1).
  void OpenWithRotated(const QStringList& set, qint64 row = -1);
  // Stops the running count: the rows counted so far stay, and panel 1
  // says the count is partial.
  void StopLoad();
  LoadJob* runningLoad() const { return running_load_; }
  // The list's row text: a result line while the results are shown, else
  // the cached row (empty when it is not cached).
  QString RowText(qint64 row) const;
  // The list's announcement of the rows it is about to paint.
  void PrepareRows(qint64 first, qint64 last);
  QString ResultRowText(qint64 row) const;
  // Line Details of list row `row`.
  RowDetails DetailsOf(qint64 row) const;

  // ---- encodings ----
  // The encoding the search reads the log in, as the Encoding menu says.
  marvetta::Encoding encoding() const { return encoding_; }
  // The user chose `encoding`: UTF-16 ones read the log's rows as UTF-16
  // in their order, any other as bytes; the log is loaded again when that
  // changes its rows.
  void ChooseEncoding(marvetta::Encoding encoding);

  // ---- search and results ----
  // Searches the log for `query` beside the window; the results show as
  // they come. A pattern that does not compile, or a file that cannot be
  // opened, throws before anything changes.
  void Search(const Query& query);
  bool searching() const { return running_search_ != nullptr; }
  SearchJob* runningSearch() const { return running_search_; }
  KeepJob* runningKeep() const { return running_keep_; }
  // Stops the running search: its lines so far stay, "(stopped)" follows
  // the count.
  void StopSearch();
  const marvetta::ResultStore& results() const { return results_; }
  // The log the last search read, as it was when the search began.
  const marvetta::FileVersion& resultsFile() const { return results_file_; }
  // "Save Results...": the results to the file at `path`.
  void SaveResults(const std::string& path);
  // "Copy": the selected rows as shown, each followed by CR LF.
  void Copy();

  // Escape: stops the load, the search and the Save or Copy under way.
  void StopWork();

  // ---- marks ----
  // Ctrl+F2: the lines of the selected rows (of the results: the lines
  // they were found on) marked, or unmarked when all of them are.
  void ToggleMarks();
  // Row `row`'s line alone (a click in the gutter).
  void ToggleMarkOfRow(qint64 row);
  // F2, Shift+F2: the next (previous) marked line after the current row,
  // wrapping; among the results, the next result of a marked line.
  void GoToMark(bool forward);
  // View > "Marked Lines": every marked line of the log, in order, shown as
  // the results are (their place and back, Copy and Save Results).
  void ShowMarkedLines();

 signals:
  // A log is being opened at path(); label() changes once the file is open.
  void opening();
  void labelChanged();
  // A load ended (stopped or not): the log is one to remember.
  void loaded(const QString& path);
  // A search began or ended.
  void searchRunningChanged(bool running);
  // The encoding changed without the user's choice (a file's UTF-16 mark).
  void encodingChanged();
  // The log was seen to grow, or to be rewritten or replaced.
  void logChanged();
  void notice(QMessageBox::Icon icon, const QString& caption, const QString& text);
  void errorRaised(const QString& message);

 private:
  // Opens the log at `path`, read from `set` when that is given.
  void OpenFiles(const QString& path, std::vector<std::string> set);
  void StartLoadJob(marvetta::LogFiles file,
                    std::chrono::steady_clock::time_point start,
                    const marvetta::IndexOptions& options);
  void AbandonLoad();
  // Shows the rows of `index`, counted so far or in full.
  void ShowCountedRows(const marvetta::LineIndex& index);
  void ShowLoadEnd(std::chrono::steady_clock::time_point start, bool stopped);
  // Shows row `row` of the log just opened once it is counted.
  void ShowRowOnceCounted(qint64 row);
  void ShowRowAfterLoad(qint64 row);
  // The file line of list row `row`; -1 for none.
  qint64 LineOfRow(qint64 row) const;
  // A log opened in `rows` as its mark says: a UTF-16 mark chooses its
  // encoding, so the search reads the text the list shows; a log without
  // one gets back the encoding chosen before a mark changed it.
  void FollowMark(marvetta::LineEncoding rows);
  void StartSearchJob(quint64 generation, SearchJob* job);
  void EndSearch(quint64 generation, SearchJob* job);
  void AbandonSearch();
  // Lines a search kept as their places in the file get their text kept
  // beside the window once it ends (KeepJob).
  void StartKeep();
  // Ends the keeping now; lines not yet kept stay placed, read from the file.
  void AbandonKeep();

  LogView* list_;
  LogRows rows_;
  SessionStatus status_;
  RowLooks looks_;
  marvetta::ResultStore results_;
  marvetta::FileVersion results_file_;
  ViewNavigation* navigation_;
  LogFollower* follower_;
  OutputRunner* output_;
  QuickFinder* quick_finder_;
  LiveResults* live_;
  LogMarks* marks_;
  OverviewFeed* overview_;

  // How the next Open reads lines; none: as the file's mark says.
  std::optional<marvetta::LineEncoding> rows_asked_in_;
  marvetta::Encoding encoding_ = marvetta::Encoding::Default;
  marvetta::Compression compression_ = marvetta::Compression::kNone;
  std::uint64_t opened_size_ = 0;  // the file's size when it was opened
  std::optional<marvetta::Encoding> encoding_before_mark_;

  LoadJob* running_load_ = nullptr;
  quint64 load_generation_ = 0;  // counts loads; an older one's counts are dropped
  SearchJob* running_search_ = nullptr;
  quint64 search_generation_ = 0;  // counts searches; an older one's lines are dropped
  KeepJob* running_keep_ = nullptr;
  qint64 row_after_load_ = -1;  // OpenAt's row, until the load ends
};
