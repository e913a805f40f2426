// Where a text occurs in one line, by the search's own rule (search.h):
// ordinal on UTF-16 code units, with "A".."Z" and "a".."z" taken as equal
// unless case-sensitive. The window marks these places in the rows it
// shows, each row within a time of its own (Deadline), so that no row can
// hold a paint for long. Pure; safe from any thread.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

namespace marvetta {

struct TextSpan {
  std::size_t start = 0;   // in code units
  std::size_t length = 0;  // in code units

  bool operator==(const TextSpan&) const = default;
};

// A time by which some work must end, read from a clock that tests set.
class Deadline {
 public:
  using Clock = std::chrono::steady_clock;
  using Now = std::function<Clock::time_point()>;

  // None: the work may take as long as it takes.
  Deadline() = default;
  Deadline(Clock::time_point end, Now now) : end_(end), now_(std::move(now)) {}

  bool Passed() const { return now_ && now_() >= end_; }

 private:
  Clock::time_point end_;
  Now now_;
};

// Every occurrence of `text` in `line`, left to right, none overlapping the
// one before it; none for an empty text. nullopt when `deadline` passed
// before all were found.
std::optional<std::vector<TextSpan>> FindOccurrences(std::u16string_view line,
                                                     std::u16string_view text, bool case_sensitive,
                                                     const Deadline& deadline = {});

}  // namespace marvetta
