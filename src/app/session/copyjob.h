// The text "Copy" puts on the clipboard: the selected rows in row order,
// each followed by CR LF. CopyJob gathers it for many rows on a thread
// beside the window (BackgroundJob); CopyText is the same work at once.
#pragma once

#include <QString>
#include <functional>
#include <stop_token>
#include <utility>
#include <vector>

#include "app/session/backgroundjob.h"
#include "core/work/progress.h"

// Appends rows first..last (as the list shows them) to `text`, each
// followed by CR LF. May throw, which ends the copy with that error.
using RowTextReader = std::function<void(qint64 first, qint64 last, QString& text)>;

using RowRanges = std::vector<std::pair<qint64, qint64>>;

// The rows of `ranges` (first and last row of each, in row order) read
// through `read` in pieces. Stops between pieces when `stop` is requested,
// and `progress` is told rows done out of rows to do.
QString CopyText(const RowRanges& ranges, const RowTextReader& read, std::stop_token stop = {},
                 const marvetta::ProgressReport& progress = {});

// How many rows `ranges` holds.
qint64 RowCount(const RowRanges& ranges);

class CopyJob : public BackgroundJob {
 public:
  struct End {
    QString text;
    bool stopped = false;  // the text is incomplete and must not be used
    QString error;         // set when a read failed; the rest is then empty
  };

  // `read` is called on the job's thread: it must own what it reads, or
  // read what does not change while the job runs.
  CopyJob(RowRanges ranges, RowTextReader read, QObject* parent);

  std::function<void(const End& end)> onFinished;

  void Start();

 private:
  // Until Start() hands them to the work.
  RowRanges ranges_;
  RowTextReader read_;
};
