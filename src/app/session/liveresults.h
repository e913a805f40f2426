// LiveResults: a search's results that follow their log. Once a search has
// ended, each growth of the log that its follower sees is searched on its
// own beside the window (LiveSearchJob: only what was appended, from the
// last line end seen, a last line unended waiting for its line feed), and
// the lines found join the results at their end with "Found: N". A log
// rotated, truncated or rewritten leaves the results found so far as from
// an earlier file: a separator row names the change ("— log rotated at
// 14:02:17 —"), and the search goes on in the new file from its start,
// numbering its lines from there. A rotated set's results follow its last
// file, the one that grows, their lines numbered across the set.
//
// The search's last line may not have been ended when it was searched: the
// steps start at its start, and once one sees it ended, what the search
// found there gives way to what the step found, so that the results are
// always those a fresh search of the log would give.
//
// While the results are read beside the window (keeping their text, a
// save, a copy) nothing joins them: a step waits for that work to end.
// Switched off ("Keep Results Live"), a grown log's count says
// "(log has grown)" instead.
//
// Lives on the user-interface thread, owned by its LogSession.
#pragma once

#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

#include "app/session/logfollower.h"
#include "core/browse/fingerprint.h"
#include "core/browse/lineindex.h"
#include "core/search/findnext.h"
#include "core/search/regex.h"
#include "core/search/resultstore.h"
#include "core/text/encoding.h"

class LiveSearchJob;
class LogRows;
class LogView;
class SessionStatus;
class ViewNavigation;

class LiveResults : public QObject {
  Q_OBJECT

 public:
  // What the search looked for.
  struct Query {
    std::u16string text;
    bool case_sensitive = false;
    std::shared_ptr<const marvetta::Regex> pattern;
    marvetta::Encoding encoding = marvetta::Encoding::Default;
  };

  // The separator row's line number: no line of a file.
  static constexpr qint64 kSeparatorLine = -1;

  // Follows the log through `follower`'s looks.
  LiveResults(LogView* list, const LogRows& rows, marvetta::ResultStore& results,
              marvetta::FileVersion& results_file, ViewNavigation& view, SessionStatus& status,
              LogFollower& follower, QObject* parent);

  // Keep Results Live, on by default.
  void setOn(bool on);
  bool on() const { return on_; }
  // True while the results are read beside the window and must not grow.
  std::function<bool()> resultsInUse;

  // A search for `query` begins, over the log as `index` counts it.
  void SearchStarted(const Query& query, const marvetta::LineIndex& index);
  // It ended: stopped or failed, its results stay as they are; otherwise
  // they follow the log from now on.
  void SearchEnded(bool complete);
  // The results are no longer followed (a new log, the session's end).
  void Stop();
  // The work that read the results ended: a step waiting for it runs.
  void ResultsFree();

  // The first row of the results found in the log at its path now; the
  // rows before it were found in an earlier file.
  qint64 currentFileFrom() const { return current_file_from_; }
  bool running() const { return running_ != nullptr; }

 signals:
  void warning(const QString& text);
  // Rows from `from` on joined the results.
  void grew(std::size_t from);

 private:
  void Grew();
  void Rewritten(LogFollower::Rewrite how);
  void Step();
  // Lines found join the results, at once or once they are free.
  void Join(marvetta::ResultStore&& lines);
  void ShowCount();

  LogView* list_;
  const LogRows& rows_;
  marvetta::ResultStore& results_;
  marvetta::FileVersion& results_file_;
  ViewNavigation& view_;
  SessionStatus& status_;

  bool on_ = true;
  std::optional<Query> query_;  // the search's, once it began
  bool following_ = false;      // the search ended whole: its results follow the log
  marvetta::LinePlace from_;    // where the next step starts
  std::optional<marvetta::LineIndex> offset_from_;  // from_.offset is that line's start here
  std::uint64_t text_start_ = 0;  // where a set's last file begins in its text
  qint64 current_file_from_ = 0;
  qint64 separators_ = 0;       // rows that name a change of the log
  marvetta::ResultStore held_;  // found while the results were in use
  // The first result of the line the steps started at, until a step finds
  // that line ended; then the results from there are dropped (drop_from_)
  // as the step's lines join.
  std::optional<std::size_t> refound_from_;
  std::optional<std::size_t> drop_from_;
  bool grown_ = false;                           // the log grew since, unsearched (live off)
  std::optional<LogFollower::Rewrite> rewrite_;  // the log changed so meanwhile
  LiveSearchJob* running_ = nullptr;
  bool again_ = false;  // a step was asked for during one
};
