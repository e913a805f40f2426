#include "app/session/refreshjob.h"

#include <exception>

RefreshJob::RefreshJob(std::string path, marvetta::LineIndex index, bool recount, QObject* parent)
    : BackgroundJob(parent), path_(std::move(path)), index_(std::move(index)), recount_(recount) {}

void RefreshJob::Start() {
  BackgroundJob::Start([this, path = path_, index = std::move(index_),
                        recount = recount_](std::stop_token stop) mutable {
    End end;
    try {
      end.change = recount ? marvetta::RecountLineIndex(path, index, {}, stop)
                           : marvetta::RefreshLineIndex(path, index, {}, stop);
      end.index = std::move(index);
    } catch (const std::exception&) {
      end.failed = true;
    }
    end.stopped = stop.stop_requested();
    Post([this, end = std::move(end)] { onFinished(end); });
  });
}
