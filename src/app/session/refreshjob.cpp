/*
 * Moves a line index into a background refresh or recount and posts it back with what had changed.
 */
#include "app/session/refreshjob.h"

#include <exception>

RefreshJob::RefreshJob(std::vector<std::string> paths, marvetta::LineIndex index, bool recount,
                       QObject* parent)
    : BackgroundJob(parent), paths_(std::move(paths)), index_(std::move(index)), recount_(recount) {}

void RefreshJob::Start() {
  BackgroundJob::Start([this, paths = paths_, index = std::move(index_),
                        recount = recount_](std::stop_token stop) mutable {
    End end;
    try {
      end.change = recount ? marvetta::RecountLineIndex(paths, index, {}, stop)
                           : marvetta::RefreshLineIndex(paths, index, {}, stop);
      end.index = std::move(index);
    } catch (const std::exception&) {
      end.failed = true;
    }
    // Read after the count, so a stop that comes just as the count ends still marks the index as
    // not to be used.
    end.stopped = stop.stop_requested();
    Post([this, end = std::move(end)] { onFinished(end); });
  });
}
