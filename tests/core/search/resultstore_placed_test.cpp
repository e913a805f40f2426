// Lines kept as their places in the file: read back from it among lines
// kept as text, checked against the bytes found, and kept as text later.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <span>
#include <stdexcept>
#include <stop_token>
#include <string>
#include <vector>

#include "core/search/fastsearch.h"
#include "core/search/resultstore.h"
#include "search_test_support.h"

namespace marvetta {
namespace {

using testing_support::ScratchFile;

// Windows lets no one write a file opened here, so what follows a change
// of its bytes cannot happen there.
#ifdef _WIN32
#define SKIP_WHERE_OPEN_FILES_STAY_AS_THEY_ARE() GTEST_SKIP() << "an open file cannot change"
#else
#define SKIP_WHERE_OPEN_FILES_STAY_AS_THEY_ARE() static_cast<void>(0)
#endif
using Placed = ResultStore::Placed;

std::shared_ptr<platform::ReadOnlyFile> Open(const ScratchFile& file) {
  return std::make_shared<platform::ReadOnlyFile>(platform::ReadOnlyFile::Open(file.path()));
}

// Writes `bytes` over the file's own, in place: the open file sees them.
void Overwrite(const ScratchFile& file, const std::string& bytes, std::streamoff at = 0) {
  std::fstream out(file.path(), std::ios::binary | std::ios::in | std::ios::out);
  out.seekp(at);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

struct Row {
  std::string text;
  std::int64_t file_line;
  bool operator==(const Row&) const = default;
};

std::vector<Row> Rows(const ResultStore& store) {
  std::vector<Row> rows;
  for (std::size_t i = 0; i < store.size(); ++i)
    rows.push_back({store.line(i), store.file_line(i)});
  return rows;
}

// The file's bytes hold "alpha", "beta" (after a CR LF) and "gamma" (after an
// empty line), the store keeps text around them.
constexpr std::string_view kBytes = "xx\nalpha\r\nbeta\n\ngamma\nzz";
const std::vector<Placed> kPlaced = {{3, 5, 1}, {10, 4, 2}, {16, 5, 4}};
const std::vector<Row> kRows = {
    {"before", 0}, {"alpha", 1}, {"beta", 2}, {"gamma", 4}, {"after", 5}};

ResultStore PlacedAmongKept(const std::shared_ptr<platform::ReadOnlyFile>& file) {
  ResultStore store;
  store.append_utf8("before", 0);
  store.append_placed(file, kBytes, 0, kPlaced);
  store.append_utf8("after", 5);
  return store;
}

TEST(PlacedLines, ReadBackFromTheFileInOrderAmongKeptOnes) {
  ScratchFile file{std::string(kBytes)};
  ResultStore store = PlacedAmongKept(Open(file));
  EXPECT_TRUE(store.has_places());
  EXPECT_EQ(Rows(store), kRows);
  EXPECT_EQ(store.line_utf16(3), u"gamma");
  EXPECT_EQ(store.text_bytes(), 6u + 5 + 4 + 5 + 5);
}

// Empty lines placed in the file: blocks of kBlockLines, so that reading
// one line reads back no more.
TEST(PlacedLines, ManyShortLinesArePlacedInBlocksOfBoundedCount) {
  constexpr std::size_t kLines = 200'000;
  const std::string bytes(kLines, '\n');
  ScratchFile file(bytes);
  std::vector<Placed> lines;
  for (std::size_t i = 0; i < kLines; ++i) lines.push_back({i, 0, static_cast<std::int64_t>(i)});
  ResultStore store;
  store.append_placed(Open(file), bytes, 0, lines);
  ASSERT_EQ(store.size(), kLines);
  for (std::size_t i : {std::size_t{0}, ResultStore::kBlockLines, kLines / 2, kLines - 1}) {
    EXPECT_EQ(store.line(i), "") << "line " << i;
    EXPECT_EQ(store.file_line(i), static_cast<std::int64_t>(i)) << "line " << i;
  }
  EXPECT_LT(store.stored_bytes(), std::uint64_t{1} << 20);
  EXPECT_EQ(store.KeepText(), 0u);
  EXPECT_EQ(store.file_line(kLines - 1), static_cast<std::int64_t>(kLines - 1));
  EXPECT_LT(store.stored_bytes(), std::uint64_t{1} << 20) << "once kept";
}

TEST(PlacedLines, OnceKeptTheyStayWhatWasFoundWhenTheFileIsRewritten) {
  SKIP_WHERE_OPEN_FILES_STAY_AS_THEY_ARE();
  ScratchFile file{std::string(kBytes)};
  std::weak_ptr<platform::ReadOnlyFile> watch;
  ResultStore store;
  {
    auto opened = Open(file);
    watch = opened;
    store = PlacedAmongKept(opened);
  }
  EXPECT_EQ(store.KeepText(), 0u);
  EXPECT_FALSE(store.has_places());
  EXPECT_TRUE(watch.expired()) << "the file stays open with no line placed in it";
  Overwrite(file, std::string(kBytes.size(), '#'));
  EXPECT_EQ(Rows(store), kRows);
}

TEST(PlacedLines, LinesWhoseBytesChangedReadBackEmptyAndAreCountedWhenKept) {
  SKIP_WHERE_OPEN_FILES_STAY_AS_THEY_ARE();
  struct Change {
    const char* name;
    void (*apply)(const ScratchFile& file);
    std::vector<Row> rows;
    std::uint64_t lost;
  };
  const Change changes[] = {
      {"a byte of the second block rewritten",
       [](const ScratchFile& f) { Overwrite(f, "G", 16); },
       {{"before", 0}, {"alpha", 1}, {"beta", 2}, {"", 4}, {"", 5}},
       2},
      {"the file cut short",
       [](const ScratchFile& f) { std::ofstream(f.path()) << "xx\n"; },
       {{"before", 0}, {"", 1}, {"", 2}, {"", 4}, {"", 5}},
       4},
  };
  for (const Change& change : changes) {
    SCOPED_TRACE(change.name);
    ScratchFile file{std::string(kBytes)};
    auto opened = Open(file);
    ResultStore store;
    store.append_utf8("before", 0);
    // Two blocks: alpha and beta, then gamma and "zz".
    store.append_placed(opened, kBytes, 0, std::span(kPlaced).first(2));
    const std::vector<Placed> second = {{16, 5, 4}, {22, 2, 5}};
    store.append_placed(opened, kBytes, 0, second);
    change.apply(file);
    EXPECT_EQ(Rows(store), change.rows);
    EXPECT_EQ(store.KeepText(), change.lost);
    EXPECT_FALSE(store.has_places());
    EXPECT_EQ(Rows(store), change.rows);
  }
}

TEST(PlacedLines, ATruncatedStoreKeepsThePlacedLinesBeforeTheCut) {
  const ScratchFile file{std::string(kBytes)};
  for (std::size_t cut = 0; cut <= kRows.size(); ++cut) {
    ResultStore store;
    store.append_utf8("before", 0);
    store.append_placed(Open(file), kBytes, 0, kPlaced);
    store.append_utf8("after", 5);
    store.truncate(cut);
    EXPECT_EQ(Rows(store), std::vector<Row>(kRows.begin(), kRows.begin() + cut)) << cut;
    // A cut inside the placed lines keeps those before it as text.
    EXPECT_EQ(store.has_places(), cut >= 4) << cut;
  }
}

TEST(PlacedLines, JoinedStoresKeepTheirPlacesAndShiftTheirLines) {
  ScratchFile file{std::string(kBytes)};
  auto opened = Open(file);
  ResultStore part;
  part.append_placed(opened, kBytes, 0, kPlaced);
  ResultStore whole;
  whole.append_utf8("first", 0);
  whole.append_all(std::move(part), 100);
  EXPECT_TRUE(part.empty());
  EXPECT_EQ(Rows(whole),
            (std::vector<Row>{{"first", 0}, {"alpha", 101}, {"beta", 102}, {"gamma", 104}}));
  // Lines of another file cannot join: the store stays as it was.
  ScratchFile other{std::string(kBytes)};
  ResultStore elsewhere;
  elsewhere.append_placed(Open(other), kBytes, 0, kPlaced);
  EXPECT_THROW(whole.append_all(std::move(elsewhere)), std::logic_error);
  EXPECT_THROW(whole.append_placed(Open(other), kBytes, 0, kPlaced), std::logic_error);
  EXPECT_EQ(whole.size(), 4u);
}

TEST(PlacedLines, KeepingStopsWhenAsked) {
  ScratchFile file{std::string(kBytes)};
  ResultStore store = PlacedAmongKept(Open(file));
  std::stop_source stop;
  stop.request_stop();
  EXPECT_EQ(store.KeepText(stop.get_token()), 0u);
  EXPECT_TRUE(store.has_places());
  EXPECT_EQ(Rows(store), kRows);
}

// A search that finds every line of a log, its file shared: the lines are
// places, a few bytes each, and read as the reference finds them.
TEST(PlacedLines, ASearchOfEveryLinePlacesItsLinesInTheFileItShares) {
  SKIP_WHERE_OPEN_FILES_STAY_AS_THEY_ARE();
  std::string log;
  for (int i = 0; i < 20000; ++i)
    log += "2026-12-16 10:00:00 INFO request " + std::to_string(i) + " served\n";
  ScratchFile file(log);
  const SearchOutcome want = SearchLinesReference(file.path(), u"", false, Encoding::Default);
  auto opened = Open(file);
  SearchControl control;
  control.place_in = opened;
  SearchOutcome got = SearchLines(*opened, u"", false, Encoding::Default, control);
  ASSERT_EQ(got.lines.size(), want.lines.size());
  EXPECT_TRUE(got.lines.has_places());
  EXPECT_LT(got.lines.stored_bytes() * 10, got.lines.text_bytes());
  EXPECT_EQ(Rows(got.lines), Rows(want.lines));
  EXPECT_EQ(got.lines.KeepText(), 0u);
  Overwrite(file, std::string(log.size(), '-'));
  EXPECT_EQ(Rows(got.lines), Rows(want.lines));

  // Only the very file searched is shared: another object of it is not.
  auto twin = Open(file);
  control.place_in = twin;
  ScratchFile again(log);
  auto searched = Open(again);
  EXPECT_FALSE(SearchLines(*searched, u"", false, Encoding::Default, control).lines.has_places());
}

}  // namespace
}  // namespace marvetta
