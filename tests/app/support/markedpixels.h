// Counts the search marker's colour in a list's picture, for the tests of
// what the list marks.
#pragma once

#include <QColor>
#include <QImage>

// The pixels of row `row` of a list's picture, rows `height` pixels high,
// in the marker's colour (yellow over white).
inline int MarkedPixels(const QImage& image, int row, int height) {
  int marked = 0;
  for (int y = row * height; y < (row + 1) * height && y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) {
      const QColor c = image.pixelColor(x, y);
      if (c.red() > 200 && c.green() > 150 && c.blue() < 160) ++marked;
    }
  return marked;
}
