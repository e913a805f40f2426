// Helpers shared by the line reader and search tests: files written from
// bytes into the test's temporary folder, and texts in printable form.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "core/text/encoding.h"

namespace marvetta::testing_support {

// A file holding `bytes`, removed when the object goes.
class ScratchFile {
 public:
  explicit ScratchFile(std::string_view bytes) {
    // Test programs may run side by side: a random tag keeps names apart.
    static const unsigned tag = std::random_device{}();
    static std::atomic<int> counter{0};
    path_ = (std::filesystem::path(::testing::TempDir()) /
             ("marvetta-search-" + std::to_string(tag) + "-" + std::to_string(counter++) + ".log"))
                .string();
    std::ofstream(path_, std::ios::binary).write(bytes.data(), bytes.size());
  }
  ~ScratchFile() { std::filesystem::remove(path_); }
  ScratchFile(const ScratchFile&) = delete;
  ScratchFile& operator=(const ScratchFile&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

inline std::string Wtf8(std::u16string_view text) {
  std::string out;
  AppendWtf8(text, out);
  return out;
}

// UTF-16LE bytes of UTF-8 text.
inline std::string Utf16LeBytes(std::u16string_view text) {
  std::string out;
  for (char16_t c : text) {
    out.push_back(static_cast<char>(c & 0xFF));
    out.push_back(static_cast<char>(c >> 8));
  }
  return out;
}

inline std::string Utf16BeBytes(std::u16string_view text) {
  std::string out;
  for (char16_t c : text) {
    out.push_back(static_cast<char>(c >> 8));
    out.push_back(static_cast<char>(c & 0xFF));
  }
  return out;
}

}  // namespace marvetta::testing_support
