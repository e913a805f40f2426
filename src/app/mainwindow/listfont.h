// The font of the lists: the window's own, made larger or smaller by the
// zoom (Ctrl+plus, Ctrl+minus, Ctrl+0, Ctrl and the wheel), or the
// system's fixed-width font in its size ("Monospace Font"). Kept in the
// settings as ListZoom (steps from the window's size) and MonospaceFont.
#pragma once

#include <QFont>

struct ListFontChoice {
  static constexpr int kSmallest = -5;  // steps of one pixel from the window's size
  static constexpr int kLargest = 20;
  int zoom = 0;
  bool monospace = false;

  // The window's own font, unchanged.
  bool isDefault() const { return zoom == 0 && !monospace; }
  // `steps` more (fewer), kept within kSmallest..kLargest.
  ListFontChoice Zoomed(int steps) const;

  static ListFontChoice Read();
  void Write() const;
};

// The lists' font for `choice`, from the window's `base` font.
QFont ListFont(const QFont& base, const ListFontChoice& choice);
