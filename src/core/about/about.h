// The About window's arithmetic, apart from any drawing: the grid of cells
// the falling characters live in, the drops that fall down its columns and
// their colours, and the rule that keeps a click on the Info button from
// reopening the menu that the same click just closed.
//
// The window owns one MatrixRain and draws what its ticks report; a
// PopupMemory lives for the whole program. Neither is thread-safe; both are
// used on the user-interface thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

namespace marvetta {

// A grid cell is 8 × 12 pixels; cell (col, row) is the pixel rectangle from
// (col × 8, row × 12).
inline constexpr int kMatrixCharWidth = 8;
inline constexpr int kMatrixCharHeight = 12;
// The drop table never grows past this many entries.
inline constexpr int kMaxMatrixDrops = 5000;
// The falling characters; each draw picks one position at random, so "q"
// falls twice as often as "i".
inline constexpr std::string_view kMatrixChars = "qiq";

struct MatrixGrid {
  int width = 0;   // columns: the window's outer width div 8
  int height = 0;  // rows: the window's outer height div 12
};

MatrixGrid MatrixGridFor(int bitmap_width, int bitmap_height);

// One falling column head.
struct MatrixDrop {
  int column = 0;      // fixed for the drop's life
  int headRow = 0;     // 0 to grid height + 1
  int period = 1;      // the head moves one row every `period` ticks, 1 to 3
  int brightness = 0;  // 0 to 99
};

struct MatrixColor {
  int red = 0;
  int green = 0;
  int blue = 0;
  bool operator==(const MatrixColor&) const = default;
};

// The head is drawn in `head`, the cell above it in `dim`. With
// b = brightness × 255 div 100 and d = b div 3, head is
// (b × 150 div 255, b, b × 100 div 255) and dim the same made from d.
struct MatrixDropColors {
  MatrixColor head;
  MatrixColor dim;
};

MatrixDropColors DropColors(int brightness);

// The row erased when a drop is drawn: 40 rows behind its head, wrapped
// around the grid's height plus one (the rows a head takes).
int EraseRow(int head_row, int matrix_height);

// The cells one draw of a drop touches, in drawing order: the erased cell,
// the cell above the head (written in the dim colour; none, -1, while the
// head is on row 0) and the head's own cell, all in the drop's column.
struct MatrixDropCells {
  int column = 0;
  int eraseRow = 0;
  int dimRow = -1;
  int headRow = 0;
};

MatrixDropCells DropCells(const MatrixDrop& drop, int matrix_height);

// The drop table and its motion. `random(n)` must return a uniformly
// distributed integer from 0 to n − 1 for n ≥ 2; the table asks for no
// other range.
class MatrixRain {
 public:
  using Random = std::function<int(int n)>;
  // Draws one drop as it stands with the character `c`.
  using Draw = std::function<void(const MatrixDrop& drop, char c)>;

  explicit MatrixRain(Random random);

  // Takes a new grid and starts the drops afresh: two per column, as long
  // as the table has room (columns from 5000 − width on get one, columns
  // from 5000 on none). Each new drop gets its column, then a random head
  // row, period and brightness, in that order. The tick count is kept.
  void Reset(MatrixGrid grid);

  // One timer tick: every drop, in table order, is drawn once with a fresh
  // random character; a drop whose period divides the tick count then moves
  // one row down and, past row height + 1, starts again at row 0 with a new
  // period and brightness. Then the tick count grows by one.
  void Tick(const Draw& draw);

  MatrixGrid grid() const { return grid_; }
  const std::vector<MatrixDrop>& drops() const { return drops_; }
  int tick_count() const { return tick_count_; }

 private:
  int Pick(int n) { return n > 1 ? random_(n) : 0; }
  void AddDrop();

  Random random_;
  MatrixGrid grid_;
  std::vector<MatrixDrop> drops_;  // capacity for kMaxMatrixDrops, made once
  int tick_count_ = 0;
};

// The memory of the last pop-up menu shown under a button. A click on the
// button that lands while its menu is open first closes the menu and then
// reaches the button; without this rule the menu would open again at once.
class PopupMemory {
 public:
  static constexpr std::uint32_t kReopenDelayMs = 100;

  // True when the menu must not open: the same button and menu as the last
  // pop-up, which closed less than 100 ms before `now` (a millisecond tick
  // count; the difference is taken modulo 2^32). A refusal forgets the last
  // pop-up, so the next click opens the menu again.
  bool Refuses(const void* button, const void* menu, std::uint32_t now);

  // Records that `menu`, shown under `button`, closed at `now`. The
  // pointers are only compared, never followed.
  void Closed(const void* button, const void* menu, std::uint32_t now);

 private:
  std::uint32_t last_time_ = 0;
  const void* last_button_ = nullptr;
  const void* last_menu_ = nullptr;
};

}  // namespace marvetta
