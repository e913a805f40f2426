/*
 * Runs one search step on a worker thread and posts a single End back, whichever way the step
 * goes. The work opens the log, turns the start line into an offset within the last file if the
 * request lacks one, then searches that file by pattern or by text.
 */
#include "app/session/livesearchjob.h"

#include <exception>
#include <utility>

#include "core/browse/logfile.h"
#include "core/browse/rangereader.h"
#include "core/search/appendedsearch.h"

LiveSearchJob::LiveSearchJob(Request request, QObject* parent)
    : BackgroundJob(parent), request_(std::move(request)) {}

void LiveSearchJob::Start() {
  BackgroundJob::Start([this, r = std::move(request_)](std::stop_token stop) mutable {
    auto end = std::make_shared<End>();
    // Set before anything can throw, so a failed step hands back the place it was given.
    end->next = r.from;
    try {
      marvetta::LogFiles files = marvetta::OpenLog(r.paths);
      marvetta::platform::ReadOnlyFile& file = files.file(files.count() - 1);
      if (r.offset_from) {
        const std::optional<std::uint64_t> offset =
            marvetta::LineOffset(files.Reads(), *r.offset_from, r.from.line);
        // A line the file no longer has: the log changed, which its
        // follower tells; nothing is found meanwhile.
        if (!offset) throw std::runtime_error("The log file changed.");
        // With text_start 1000, a line at 1200 starts at 200 in the last file; one at 990 lies
        // before it, and the unsigned subtraction below would wrap.
        if (*offset < r.text_start) {
          end->unfollowable = true;
          Post([this, end] { onFinished(*end); });
          return;
        }
        r.from.offset = *offset - r.text_start;
      }
      marvetta::SearchControl control;
      control.stop = std::move(stop);
      marvetta::AppendedOutcome found =
          r.pattern
              ? marvetta::SearchAppendedLinesMatching(file, *r.pattern, r.encoding, r.from, control)
              : marvetta::SearchAppendedLines(file, r.text, r.case_sensitive, r.encoding, r.from,
                                              control);
      end->lines = std::move(found.found.lines);
      // A stopped step hands back its own start, so lines it did not reach are not passed over.
      end->next = found.found.stopped ? r.from : found.next;
      end->limit_hits = found.found.limit_hits;
      end->read_failed = found.found.read_failed;
    } catch (const std::exception& e) {
      end->lines = {};
      end->error = QString::fromStdString(e.what());
    }
    Post([this, end] { onFinished(*end); });
  });
}
