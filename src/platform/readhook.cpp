// The read hook of platform.h, the same on every platform.
#include <atomic>

#include "platform/platform.h"

namespace marvetta::platform {

namespace {
std::atomic<ReadHook> read_hook{nullptr};
}  // namespace

void SetReadHook(ReadHook hook) { read_hook.store(hook); }

void RunReadHook() {
  if (ReadHook hook = read_hook.load(std::memory_order_relaxed)) hook();
}

}  // namespace marvetta::platform
