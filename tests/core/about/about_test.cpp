#include "core/about/about.h"

#include <gtest/gtest.h>

#include <deque>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace marvetta {
namespace {

// A random source that answers from a script (0 once it runs dry) and
// records every range it was asked for.
struct ScriptedRandom {
  std::deque<int> answers;
  std::vector<int> asked;

  MatrixRain::Random Source() {
    return [this](int n) {
      asked.push_back(n);
      int value = 0;
      if (!answers.empty()) {
        value = answers.front();
        answers.pop_front();
      }
      EXPECT_GE(value, 0);
      EXPECT_LT(value, n);
      return value;
    };
  }
};

struct Drawn {
  int column;
  int row;
  char c;
  bool operator==(const Drawn&) const = default;
};

std::vector<Drawn> TickAndRecord(MatrixRain& rain) {
  std::vector<Drawn> drawn;
  rain.Tick([&](const MatrixDrop& drop, char c) {
    drawn.push_back({drop.column, drop.headRow, c});
  });
  return drawn;
}

TEST(MatrixGrid, CellsOfEightByTwelveInTheOuterSize) {
  const MatrixGrid grid = MatrixGridFor(460, 400);
  EXPECT_EQ(grid.width, 57);
  EXPECT_EQ(grid.height, 33);
  EXPECT_EQ(MatrixGridFor(446, 374).width, 55);
  EXPECT_EQ(MatrixGridFor(446, 374).height, 31);
  EXPECT_EQ(MatrixGridFor(7, 11).width, 0);
  EXPECT_EQ(MatrixGridFor(7, 11).height, 0);
}

TEST(MatrixRain, TwoDropsPerColumnWithRandomHeadPeriodAndBrightnessInThatOrder) {
  ScriptedRandom random;
  random.answers = {32, 2, 99, 0, 0, 0};
  MatrixRain rain(random.Source());
  rain.Reset(MatrixGridFor(460, 400));

  ASSERT_EQ(rain.drops().size(), 114u);
  for (int n = 0; n < 114; ++n) EXPECT_EQ(rain.drops()[n].column, n % 57);
  EXPECT_EQ(rain.drops()[0].headRow, 32);
  EXPECT_EQ(rain.drops()[0].period, 3);
  EXPECT_EQ(rain.drops()[0].brightness, 99);
  EXPECT_EQ(rain.drops()[1].headRow, 0);
  EXPECT_EQ(rain.drops()[1].period, 1);
  EXPECT_EQ(rain.drops()[1].brightness, 0);
  ASSERT_EQ(random.asked.size(), 3u * 114u);
  for (std::size_t i = 0; i < random.asked.size(); i += 3) {
    EXPECT_EQ(random.asked[i], 33);
    EXPECT_EQ(random.asked[i + 1], 3);
    EXPECT_EQ(random.asked[i + 2], 100);
  }
}

TEST(MatrixRain, NoColumnsNoDrops) {
  ScriptedRandom random;
  MatrixRain rain(random.Source());
  rain.Reset({0, 10});
  EXPECT_TRUE(rain.drops().empty());
  EXPECT_TRUE(TickAndRecord(rain).empty());
}

TEST(MatrixRain, TableStopsAtFiveThousandDrops) {
  ScriptedRandom random;
  MatrixRain rain(random.Source());

  rain.Reset({3000, 10});
  ASSERT_EQ(rain.drops().size(), 5000u);
  std::map<int, int> per_column;
  for (const MatrixDrop& drop : rain.drops()) ++per_column[drop.column];
  EXPECT_EQ(per_column[0], 2);
  EXPECT_EQ(per_column[1999], 2);
  EXPECT_EQ(per_column[2000], 1);
  EXPECT_EQ(per_column[2999], 1);

  rain.Reset({6000, 10});
  ASSERT_EQ(rain.drops().size(), 5000u);
  EXPECT_EQ(rain.drops().back().column, 4999);
}

TEST(MatrixRain, ResetStartsTheDropsAfreshButKeepsTheTickCount) {
  ScriptedRandom random;
  MatrixRain rain(random.Source());
  rain.Reset({4, 10});
  TickAndRecord(rain);
  TickAndRecord(rain);
  rain.Reset({2, 10});
  EXPECT_EQ(rain.drops().size(), 4u);
  EXPECT_EQ(rain.tick_count(), 2);
}

TEST(MatrixRain, HeadRestartsAtTheTopAfterRowHeightPlusOne) {
  ScriptedRandom random;
  // One column of three rows, so two drops: the first starts on row 2 with
  // period 1 and brightness 42, the second on row 0 with period 2.
  random.answers = {2, 0, 42, 0, 1, 7};
  MatrixRain rain(random.Source());
  rain.Reset({1, 3});

  // Rows 2 and 3 are drawn, each by one tick, and the head moves on.
  EXPECT_EQ(TickAndRecord(rain), (std::vector<Drawn>{{0, 2, 'q'}, {0, 0, 'q'}}));
  EXPECT_EQ(TickAndRecord(rain), (std::vector<Drawn>{{0, 3, 'q'}, {0, 1, 'q'}}));
  EXPECT_EQ(rain.drops()[0].headRow, 4);

  // Row 4 (height + 1) is drawn; its step restarts the drop at row 0 with a
  // new period (answer 2: period 3) and brightness, in its own column.
  random.answers = {1, 2, 63, 0};
  EXPECT_EQ(TickAndRecord(rain), (std::vector<Drawn>{{0, 4, 'i'}, {0, 1, 'q'}}));
  EXPECT_EQ(rain.drops()[0].headRow, 0);
  EXPECT_EQ(rain.drops()[0].period, 3);
  EXPECT_EQ(rain.drops()[0].brightness, 63);
  EXPECT_EQ(rain.drops()[0].column, 0);
  EXPECT_EQ(rain.drops()[1].headRow, 2);
  EXPECT_EQ(rain.tick_count(), 3);
}

TEST(MatrixRain, PeriodThreeDrawsThreeTimesOnEachRowWithAFreshCharacter) {
  ScriptedRandom random;
  random.answers = {5, 2, 50, 5, 2, 50};  // both drops: row 5, period 3
  MatrixRain rain(random.Source());
  rain.Reset({1, 20});

  std::vector<int> rows;
  std::string chars;
  random.asked.clear();
  random.answers = {0, 0, 1, 1, 2, 2, 0, 0, 1, 1, 2, 2, 0, 0};
  for (int tick = 0; tick < 7; ++tick) {
    const std::vector<Drawn> drawn = TickAndRecord(rain);
    ASSERT_EQ(drawn.size(), 2u);
    rows.push_back(drawn[0].row);
    chars += drawn[0].c;
  }
  // The first tick (count 0) steps at once; after that each row is drawn on
  // three ticks and left after the third.
  EXPECT_EQ(rows, (std::vector<int>{5, 6, 6, 6, 7, 7, 7}));
  EXPECT_EQ(chars, "qiqqiqq");
  // One pick among the three characters per draw, nothing else: no restart.
  EXPECT_EQ(random.asked, std::vector<int>(14, 3));
}

TEST(MatrixDrop, ColoursFromBrightness) {
  struct {
    int brightness;
    MatrixColor head;
    MatrixColor dim;
  } const cases[] = {
      {99, {148, 252, 98}, {49, 84, 32}},
      {50, {74, 127, 49}, {24, 42, 16}},
      {1, {1, 2, 0}, {0, 0, 0}},
      {0, {0, 0, 0}, {0, 0, 0}},
  };
  for (const auto& c : cases) {
    const MatrixDropColors colors = DropColors(c.brightness);
    EXPECT_EQ(colors.head, c.head) << c.brightness;
    EXPECT_EQ(colors.dim, c.dim) << c.brightness;
  }
}

TEST(MatrixDrop, ErasedCellLiesFortyRowsBehindWrappedByHeightPlusOne) {
  // 33 rows: 40 reduced modulo 34 is 6 rows behind the head.
  for (int head = 6; head <= 34; ++head) EXPECT_EQ(EraseRow(head, 33), head - 6) << head;
  // Near the top the erased cell wraps to the bottom rows.
  EXPECT_EQ(EraseRow(0, 33), 28);
  EXPECT_EQ(EraseRow(5, 33), 33);
  // A grid smaller than 40 rows wraps more than once.
  EXPECT_EQ(EraseRow(0, 5), 2);
  EXPECT_EQ(EraseRow(3, 0), 0);
}

TEST(MatrixDrop, HeadOnRowZeroDrawsNoDimCellAboveItself) {
  const MatrixDropCells top = DropCells({7, 0, 1, 50}, 33);
  EXPECT_EQ(top.column, 7);
  EXPECT_EQ(top.eraseRow, 28);
  EXPECT_EQ(top.dimRow, -1);
  EXPECT_EQ(top.headRow, 0);

  const MatrixDropCells lower = DropCells({7, 10, 1, 50}, 33);
  EXPECT_EQ(lower.eraseRow, 4);
  EXPECT_EQ(lower.dimRow, 9);
  EXPECT_EQ(lower.headRow, 10);
}

TEST(PopupMemory, FirstClickOpens) {
  PopupMemory memory;
  int button = 0, menu = 0;
  EXPECT_FALSE(memory.Refuses(&button, &menu, 0));
  EXPECT_FALSE(memory.Refuses(&button, &menu, 50));
}

TEST(PopupMemory, ClickWithinOneHundredMsOfTheCloseOpensNothingAndTheNextOneOpens) {
  PopupMemory memory;
  int button = 0, menu = 0;
  memory.Closed(&button, &menu, 1000);
  EXPECT_TRUE(memory.Refuses(&button, &menu, 1099));
  EXPECT_FALSE(memory.Refuses(&button, &menu, 1099));
}

TEST(PopupMemory, ClickOneHundredMsOrMoreAfterTheCloseOpens) {
  PopupMemory memory;
  int button = 0, menu = 0;
  memory.Closed(&button, &menu, 1000);
  EXPECT_FALSE(memory.Refuses(&button, &menu, 1100));
  memory.Closed(&button, &menu, 1000);
  EXPECT_FALSE(memory.Refuses(&button, &menu, 5000));
}

TEST(PopupMemory, OtherButtonOrMenuOpens) {
  PopupMemory memory;
  int button = 0, menu = 0, other = 0;
  memory.Closed(&button, &menu, 1000);
  EXPECT_FALSE(memory.Refuses(&other, &menu, 1010));
  EXPECT_FALSE(memory.Refuses(&button, &other, 1010));
  EXPECT_TRUE(memory.Refuses(&button, &menu, 1010));
}

TEST(PopupMemory, TickCountDifferenceIsTakenModuloTwoToThe32) {
  PopupMemory memory;
  int button = 0, menu = 0;
  memory.Closed(&button, &menu, 0xFFFFFFF0u);
  EXPECT_TRUE(memory.Refuses(&button, &menu, 0x00000020u));  // 48 ms later
  memory.Closed(&button, &menu, 1000);
  EXPECT_FALSE(memory.Refuses(&button, &menu, 999));  // a clock that went back
}

}  // namespace
}  // namespace marvetta
