/*
 * Runs one find step off the window's thread: the line number becomes a byte offset, the search
 * starts there, and its result or error text is posted back.
 */
#include "app/session/stepjob.h"

#include <exception>
#include <utility>

#include "core/browse/logfile.h"
#include "core/browse/rangereader.h"

StepJob::StepJob(Request request, QObject* parent)
    : BackgroundJob(parent), request_(std::move(request)) {}

void StepJob::Start() {
  // The request is moved out, so a job can be started only once.
  BackgroundJob::Start([this, r = std::move(request_)](std::stop_token) {
    End end;
    try {
      std::optional<std::uint64_t> offset;
      {
        // This scope releases the opened files before the search, which gets the paths instead.
        const marvetta::LogFiles files = marvetta::OpenLog(r.files);
        offset = marvetta::LineOffset(marvetta::ReadsOf(files), r.index, r.from_line);
      }
      // A line the file no longer has is no line start: the step then
      // finds its answer by a whole search.
      const marvetta::LinePlace from{r.from_line, offset.value_or(0)};
      end.step = r.pattern
                     ? marvetta::FindNextLine(r.files, *r.pattern, r.encoding, from, r.direction)
                     : marvetta::FindNextLine(r.files, r.text, r.case_sensitive, r.encoding, from,
                                              r.direction);
    } catch (const std::exception& e) {
      end.error = e.what();
    }
    // onFinished must be set by now: calling an empty std::function throws.
    Post([this, end = std::move(end)] { onFinished(end); });
  });
}
