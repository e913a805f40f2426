// RowLooks: the colours of a session's rows beyond their text, from the
// row itself: its level (View > "Colour Levels": FATAL and ERROR a red
// tone under the text, WARN an amber one, DEBUG and TRACE a grey text,
// INFO plain), and the highlight rules of the set chosen for the log
// (core/look/highlightrules.h), whose colours come over the level's. The
// tones are mixed with the list's palette, so they read in light and dark
// palettes alike.
//
// Lives on the user-interface thread; the list asks it for each row it
// paints (LogView::RowStyler).
#pragma once

#include <QPalette>

#include "app/list/logview.h"
#include "core/look/highlightrules.h"
#include "core/look/level.h"

class RowLooks {
 public:
  bool colourLevels() const { return colour_levels_; }
  void setColourLevels(bool on) { colour_levels_ = on; }
  // The rules to apply; none: no rule colours a row.
  void setRules(marvetta::RowHighlighter rules) { rules_ = std::move(rules); }

  // The look of a row of `text` in a list of `palette`.
  LogView::RowLook LookOf(const QString& text, const QPalette& palette,
                          const marvetta::Deadline& deadline);

  // The level tones over `palette`: what a row of `level` gets.
  static LogView::RowLook LevelLook(marvetta::Level level, const QPalette& palette);

 private:
  bool colour_levels_ = true;
  marvetta::RowHighlighter rules_;
};
