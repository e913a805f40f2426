// Joining result stores (the parts of a search done side by side): every
// line of both, in order, exactly, with the second store's line numbers
// moved by the shift given; appending goes on after the join.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/search/resultstore.h"

namespace marvetta {
namespace {

// Line i of a store made here is found on file line 2 * i.
ResultStore StoreOf(const std::vector<std::string>& lines) {
  ResultStore store;
  for (std::size_t i = 0; i < lines.size(); ++i)
    store.append_utf8(lines[i], 2 * static_cast<std::int64_t>(i));
  return store;
}

void ExpectLines(const ResultStore& store, const std::vector<std::string>& lines,
                 const std::vector<std::int64_t>& file_lines) {
  ASSERT_EQ(store.size(), lines.size());
  std::uint64_t bytes = 0;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    EXPECT_EQ(store.line(i), lines[i]) << "line " << i;
    EXPECT_EQ(store.file_line(i), file_lines[i]) << "line " << i;
    bytes += lines[i].size();
  }
  EXPECT_EQ(store.text_bytes(), bytes);
}

// Lines given by length and letter, made only when the case runs (test
// cases are built when the program starts, for every test it runs).
struct Line {
  std::size_t length;
  char letter;
};

struct JoinCase {
  const char* name;
  std::vector<Line> first, second;
};

std::vector<std::string> Make(const std::vector<Line>& lines) {
  std::vector<std::string> out;
  for (const Line& line : lines) out.emplace_back(line.length, line.letter);
  return out;
}

class ResultStoreAppendAll : public ::testing::TestWithParam<JoinCase> {};

TEST_P(ResultStoreAppendAll, KeepsEveryLineOfBothInOrder) {
  const std::vector<std::string> first = Make(GetParam().first);
  const std::vector<std::string> second = Make(GetParam().second);
  ResultStore store = StoreOf(first);
  ResultStore other = StoreOf(second);
  const std::int64_t shift = 1000;
  store.append_all(std::move(other), shift);
  std::vector<std::string> all = first;
  all.insert(all.end(), second.begin(), second.end());
  std::vector<std::int64_t> numbers;
  for (std::size_t i = 0; i < first.size(); ++i)
    numbers.push_back(2 * static_cast<std::int64_t>(i));
  for (std::size_t i = 0; i < second.size(); ++i)
    numbers.push_back(shift + 2 * static_cast<std::int64_t>(i));
  ExpectLines(store, all, numbers);
  EXPECT_TRUE(other.empty());
  // Lines added afterwards follow, in the joined store's last block or a new one.
  store.append_utf8("after", 2000);
  store.append_utf8("", 2000);
  store.append_utf8(std::string(ResultStore::kBlockBytes, 'z'), 2001);
  all.insert(all.end(), {"after", "", std::string(ResultStore::kBlockBytes, 'z')});
  numbers.insert(numbers.end(), {2000, 2000, 2001});
  ExpectLines(store, all, numbers);
}

const std::size_t kBlock = ResultStore::kBlockBytes;

INSTANTIATE_TEST_SUITE_P(
    Cases, ResultStoreAppendAll,
    ::testing::Values(
        JoinCase{"BothEmpty", {}, {}},
        JoinCase{"IntoAnEmptyStore", {}, {{1, 'a'}, {0, ' '}, {1, 'b'}}},
        JoinCase{"AnEmptyStoreAdded", {{1, 'a'}, {0, ' '}, {1, 'b'}}, {}},
        JoinCase{"EmptyLinesAtTheSeam", {{1, 'a'}, {0, ' '}}, {{0, ' '}, {1, 'b'}}},
        JoinCase{"OnlyEmptyLines", {{0, ' '}, {0, ' '}}, {{0, ' '}}},
        // The first store's block exactly full: its last line must not run
        // into the second store's first.
        JoinCase{"AFullBlockBeforeTheSeam", {{kBlock - 3, 'x'}, {3, 'c'}, {0, ' '}}, {{4, 'n'}}},
        JoinCase{
            "LinesLongerThanABlock", {{4, 'h'}, {kBlock + 5, 'y'}}, {{kBlock + 1, 'w'}, {4, 't'}}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace marvetta
