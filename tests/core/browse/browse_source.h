// Test sources for the browsing pieces: a file held in memory, read through
// the ReadAtFunction seam, that can fail at a chosen offset, end early
// (a file that shrank) and count what was read.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>

#include "core/source/readat.h"

namespace marvetta::testing {

struct MemoryFile {
  std::string bytes;
  // A read that reaches this offset throws.
  std::uint64_t fail_at = UINT64_MAX;
  // Reads see the file as if it ended here.
  std::uint64_t end_at = UINT64_MAX;
  std::shared_ptr<std::atomic<std::uint64_t>> bytes_read =
      std::make_shared<std::atomic<std::uint64_t>>(0);

  ReadAtFunction Reader() const {
    return [this](std::uint64_t offset, void* buffer, std::size_t size) -> std::size_t {
      const std::uint64_t end = std::min<std::uint64_t>(bytes.size(), end_at);
      if (offset >= end) return 0;
      std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(size, end - offset));
      if (offset + n > fail_at) throw std::runtime_error("read failed");
      std::memcpy(buffer, bytes.data() + offset, n);
      *bytes_read += n;
      return n;
    };
  }
};

}  // namespace marvetta::testing
