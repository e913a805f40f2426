// Joining result stores (the parts of a search done side by side): every
// line of both, in order, exactly; appending goes on after the join.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/resultstore.h"

namespace marvetta {
namespace {

ResultStore StoreOf(const std::vector<std::string>& lines) {
  ResultStore store;
  for (const std::string& line : lines) store.append_utf8(line);
  return store;
}

void ExpectLines(const ResultStore& store, const std::vector<std::string>& lines) {
  ASSERT_EQ(store.size(), lines.size());
  std::uint64_t bytes = 0;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    EXPECT_EQ(store.line(i), lines[i]) << "line " << i;
    bytes += lines[i].size();
  }
  EXPECT_EQ(store.text_bytes(), bytes);
}

struct JoinCase {
  const char* name;
  std::vector<std::string> first, second;
};

class ResultStoreAppendAll : public ::testing::TestWithParam<JoinCase> {};

TEST_P(ResultStoreAppendAll, KeepsEveryLineOfBothInOrder) {
  const JoinCase& c = GetParam();
  ResultStore store = StoreOf(c.first);
  ResultStore other = StoreOf(c.second);
  store.append_all(std::move(other));
  std::vector<std::string> all = c.first;
  all.insert(all.end(), c.second.begin(), c.second.end());
  ExpectLines(store, all);
  EXPECT_TRUE(other.empty());
  // Lines added afterwards follow, in the joined store's last chunk or a new one.
  store.append_utf8("after");
  store.append_utf8("");
  store.append_utf8(std::string(ResultStore::kChunkSize, 'z'));
  all.insert(all.end(), {"after", "", std::string(ResultStore::kChunkSize, 'z')});
  ExpectLines(store, all);
}

const std::size_t kChunk = ResultStore::kChunkSize;

INSTANTIATE_TEST_SUITE_P(
    Cases, ResultStoreAppendAll,
    ::testing::Values(
        JoinCase{"BothEmpty", {}, {}},
        JoinCase{"IntoAnEmptyStore", {}, {"a", "", "b"}},
        JoinCase{"AnEmptyStoreAdded", {"a", "", "b"}, {}},
        JoinCase{"EmptyLinesAtTheSeam", {"a", ""}, {"", "b"}},
        JoinCase{"OnlyEmptyLines", {"", ""}, {""}},
        // The first store's chunk exactly full: its last line must not run
        // into the second store's first.
        JoinCase{"AFullChunkBeforeTheSeam", {std::string(kChunk - 3, 'x'), "abc", ""}, {"next"}},
        JoinCase{"LinesLongerThanAChunk",
                 {"head", std::string(kChunk + 5, 'y')},
                 {std::string(kChunk + 1, 'w'), "tail"}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace marvetta
