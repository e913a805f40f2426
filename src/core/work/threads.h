// Work shared out among threads: each runs the same function, which takes
// its share from what they share (a counter of parts, say) until none is
// left.
#pragma once

#include <functional>
#include <system_error>
#include <thread>
#include <vector>

namespace marvetta {

// Runs `work` on up to `threads` threads at once, the caller's among them,
// and returns once every one has ended; when no more threads can be had,
// fewer run it. An exception from the caller's run is thrown once the
// others have ended; `work` must not throw on the others.
template <typename Work>
void RunOnThreads(unsigned threads, const Work& work) {
  std::vector<std::thread> helpers;
  for (unsigned t = 1; t < threads; ++t) {
    try {
      helpers.emplace_back(std::cref(work));
    } catch (const std::system_error&) {
      break;
    }
  }
  struct Join {
    std::vector<std::thread>& helpers;
    ~Join() {
      for (std::thread& helper : helpers) helper.join();
    }
  } join{helpers};
  work();
}

}  // namespace marvetta
