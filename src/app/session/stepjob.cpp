#include "app/session/stepjob.h"

#include <exception>
#include <utility>

#include "core/browse/logfile.h"
#include "core/browse/rangereader.h"

StepJob::StepJob(Request request, QObject* parent)
    : BackgroundJob(parent), request_(std::move(request)) {}

void StepJob::Start() {
  BackgroundJob::Start([this, r = std::move(request_)](std::stop_token) {
    End end;
    try {
      std::optional<std::uint64_t> offset;
      {
        marvetta::platform::ReadOnlyFile file = marvetta::OpenLogFile(r.path);
        offset = marvetta::LineOffset(
            [&file](std::uint64_t at, void* buffer, std::size_t size) {
              return file.ReadAt(at, buffer, size);
            },
            r.index, r.from_line);
      }
      // A line the file no longer has is no line start: the step then
      // finds its answer by a whole search.
      const marvetta::LinePlace from{r.from_line, offset.value_or(0)};
      end.step = r.pattern
                     ? marvetta::FindNextLine(r.path, *r.pattern, r.encoding, from, r.direction)
                     : marvetta::FindNextLine(r.path, r.text, r.case_sensitive, r.encoding, from,
                                              r.direction);
    } catch (const std::exception& e) {
      end.error = e.what();
    }
    Post([this, end = std::move(end)] { onFinished(end); });
  });
}
