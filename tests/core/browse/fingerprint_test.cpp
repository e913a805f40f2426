// The fingerprint of a file's first bytes, and the version of a log that a
// search read: what a look at the path tells of it after each kind of
// change.
#include "core/browse/fingerprint.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "core/browse/logfile.h"

namespace marvetta {
namespace {

namespace fs = std::filesystem;

ReadAtFunction ReaderOf(const std::string& bytes, std::size_t* reads = nullptr) {
  return [&bytes, reads](std::uint64_t offset, void* buffer, std::size_t size) {
    if (reads) ++*reads;
    if (offset >= bytes.size()) return std::size_t{0};
    const std::size_t n = std::min<std::size_t>(size, bytes.size() - offset);
    std::memcpy(buffer, bytes.data() + offset, n);
    return n;
  };
}

TEST(FingerprintTest, ItLooksAtTheFirstAndTheLastBytesSeenOnly) {
  std::string bytes(20000, 'x');
  std::size_t reads = 0;
  const std::uint64_t seen = FingerprintOf(ReaderOf(bytes, &reads), 10000);
  EXPECT_EQ(reads, 2u);
  // Bytes after the end seen, or between its two ends, are not looked at.
  bytes[15000] = 'y';
  bytes[5000] = 'y';
  EXPECT_EQ(FingerprintOf(ReaderOf(bytes), 10000), seen);
  // A byte at either end is.
  for (const std::size_t at :
       {std::size_t{0}, kFingerprintSpan - 1, 10000 - kFingerprintSpan, std::size_t{9999}}) {
    std::string changed(20000, 'x');
    changed[at] = 'y';
    EXPECT_NE(FingerprintOf(ReaderOf(changed), 10000), seen) << "byte " << at;
  }
}

TEST(FingerprintTest, AShortOrFailedReadNeverPassesForTheWholeBytes) {
  const std::string bytes = "0123456789";
  const std::uint64_t whole = FingerprintOf(ReaderOf(bytes), 10);
  EXPECT_NE(FingerprintOf(ReaderOf(bytes.substr(0, 9)), 10), whole);
  const ReadAtFunction failing = [](std::uint64_t, void*, std::size_t) -> std::size_t {
    throw std::runtime_error("no");
  };
  EXPECT_NE(FingerprintOf(failing, 10), whole);
  EXPECT_EQ(FingerprintOf(failing, 0), FingerprintOf(ReaderOf(""), 0));
}

class FileVersionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::path(::testing::TempDir()) / ("marvetta_fingerprint_" + std::to_string(::getpid()));
    fs::create_directories(dir_);
    path_ = (dir_ / "app.log").string();
    Write("line 0\nline 1\nline 2\n");
    platform::ReadOnlyFile file = OpenLogFile(path_);
    version_ = VersionOf(file);
  }
  void TearDown() override { fs::remove_all(dir_); }

  void Write(const std::string& bytes, std::ios::openmode mode = std::ios::trunc) {
    std::ofstream(path_, std::ios::binary | std::ios::out | mode) << bytes;
  }

  fs::path dir_;
  std::string path_;
  FileVersion version_;
};

TEST_F(FileVersionTest, AnAppendedLogIsStillTheLogSeen) {
  Write("line 3\n", std::ios::app);
  EXPECT_TRUE(VersionHolds(path_, version_));
  EXPECT_FALSE(RewrittenSince(path_, version_));
}

TEST_F(FileVersionTest, ALogWrittenOverIsRewritten) {
  Write("LINE 0\nline 1\nline 2\nline 3\n");
  EXPECT_FALSE(VersionHolds(path_, version_));
  EXPECT_TRUE(RewrittenSince(path_, version_));
}

TEST_F(FileVersionTest, ALogCutShortIsRewritten) {
  Write("line 0\n");
  EXPECT_FALSE(VersionHolds(path_, version_));
  EXPECT_TRUE(RewrittenSince(path_, version_));
}

// A reader that opened the log before it was renamed read it whole: the
// path names another log, which is not the one seen, nor a rewrite of it.
TEST_F(FileVersionTest, ARotatedLogIsAnotherLogNotARewrite) {
  fs::rename(path_, path_ + ".1");
  Write("line 0\nline 1\nline 2\n");
  EXPECT_FALSE(VersionHolds(path_, version_));
  EXPECT_FALSE(RewrittenSince(path_, version_));
  fs::remove(path_);
  EXPECT_FALSE(VersionHolds(path_, version_));
  EXPECT_FALSE(RewrittenSince(path_, version_));
}

}  // namespace
}  // namespace marvetta
