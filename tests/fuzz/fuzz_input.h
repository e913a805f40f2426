// What every fuzz target shares: taking a fuzzed input apart into the
// pieces a target needs, and ending the run when a property fails.
//
// The targets are written for libFuzzer (LLVMFuzzerTestOneInput); a build
// without it links replay_main.cpp instead, which runs the saved inputs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace marvetta::fuzz {

// Reads bytes from the front of the input; past its end every read gives 0
// or nothing, so any input is a valid one.
class FuzzInput {
 public:
  FuzzInput(const std::uint8_t* data, std::size_t size)
      : rest_(reinterpret_cast<const char*>(data), size) {}

  std::uint8_t Byte() {
    if (rest_.empty()) return 0;
    auto byte = static_cast<std::uint8_t>(rest_.front());
    rest_.remove_prefix(1);
    return byte;
  }
  char16_t Unit() {
    const std::uint8_t low = Byte();
    return static_cast<char16_t>(low | Byte() << 8);
  }
  // The next `size` bytes, or fewer at the end.
  std::string_view Take(std::size_t size) {
    std::string_view taken = rest_.substr(0, size);
    rest_.remove_prefix(taken.size());
    return taken;
  }
  // The bytes up to the next `separator` (which is skipped), or the rest.
  std::string_view TakeUntil(char separator) {
    const std::size_t at = rest_.find(separator);
    std::string_view taken = Take(at);
    Take(1);
    return taken;
  }
  std::string_view Rest() { return Take(rest_.size()); }
  bool empty() const { return rest_.empty(); }

 private:
  std::string_view rest_;
};

// Ends the process naming the property when it does not hold; libFuzzer
// then saves the input that broke it.
inline void Require(bool holds, const char* property) {
  if (holds) return;
  std::fprintf(stderr, "property broken: %s\n", property);
  std::abort();
}

}  // namespace marvetta::fuzz
