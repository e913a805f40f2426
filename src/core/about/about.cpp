/*
 * Computes the motion and colours of the falling characters, and decides whether a click may
 * reopen a menu. Reset fills the drop table for a grid, and each Tick then hands every drop to the
 * caller's draw function before moving it. Closed records what Refuses later compares.
 */
#include "core/about/about.h"

#include <utility>

namespace marvetta {

MatrixGrid MatrixGridFor(int bitmap_width, int bitmap_height) {
  return {bitmap_width / kMatrixCharWidth, bitmap_height / kMatrixCharHeight};
}

// Integer division rounds down at each step: brightness 99 gives b = 252 and a head of (148, 252,
// 98).
MatrixDropColors DropColors(int brightness) {
  const int b = brightness * 255 / 100;
  const int d = b / 3;
  auto green_shade = [](int level) {
    return MatrixColor{level * 150 / 255, level, level * 100 / 255};
  };
  return {green_shade(b), green_shade(d)};
}

int EraseRow(int head_row, int matrix_height) {
  // A low grid can need several turns: head row 0 at height 10 goes from -40 to 4.
  int row = head_row - 40;
  while (row < 0) row += matrix_height + 1;
  return row;
}

MatrixDropCells DropCells(const MatrixDrop& drop, int matrix_height) {
  return {drop.column, EraseRow(drop.headRow, matrix_height),
          drop.headRow > 0 ? drop.headRow - 1 : -1, drop.headRow};
}

MatrixRain::MatrixRain(Random random) : random_(std::move(random)) {
  drops_.reserve(kMaxMatrixDrops);
}

void MatrixRain::Reset(MatrixGrid grid) {
  grid_ = grid;
  drops_.clear();
  for (int i = 0; i < 2 * grid_.width; ++i) AddDrop();
}

void MatrixRain::AddDrop() {
  if (static_cast<int>(drops_.size()) >= kMaxMatrixDrops) return;
  MatrixDrop drop;
  // The table size serves as a running number, so columns fill left to right, then once more.
  drop.column = static_cast<int>(drops_.size()) % grid_.width;
  drop.headRow = Pick(grid_.height);
  drop.period = Pick(3) + 1;
  drop.brightness = Pick(100);
  drops_.push_back(drop);
}

void MatrixRain::Tick(const Draw& draw) {
  for (MatrixDrop& drop : drops_) {
    draw(drop, kMatrixChars[Pick(static_cast<int>(kMatrixChars.size()))]);
    if (tick_count_ % drop.period != 0) continue;
    ++drop.headRow;
    if (drop.headRow > grid_.height + 1) {
      drop.headRow = 0;
      drop.period = Pick(3) + 1;
      drop.brightness = Pick(100);
    }
  }
  ++tick_count_;
}

bool PopupMemory::Refuses(const void* button, const void* menu, std::uint32_t now) {
  if (button != last_button_ || menu != last_menu_) return false;
  if (now - last_time_ >= kReopenDelayMs) return false;
  last_button_ = nullptr;
  last_menu_ = nullptr;
  return true;
}

void PopupMemory::Closed(const void* button, const void* menu, std::uint32_t now) {
  last_time_ = now;
  last_button_ = button;
  last_menu_ = menu;
}

}  // namespace marvetta
