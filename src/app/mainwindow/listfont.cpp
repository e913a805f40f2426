/*
 * Turns the user's zoom and fixed-width choice into the font the lists draw with. A choice is read
 * from the settings, changed by value through Zoomed, written back by Write, and applied to a base
 * font by ListFont.
 */
#include "app/mainwindow/listfont.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <algorithm>

#include "app/services/check.h"
#include "app/services/settingsstore.h"

namespace {

const QString kZoomKey = QStringLiteral("ListZoom");
const QString kMonospaceKey = QStringLiteral("MonospaceFont");

}  // namespace

ListFontChoice ListFontChoice::Zoomed(int steps) const {
  ListFontChoice zoomed = *this;
  // From 19, three steps more give 20, not 22.
  zoomed.zoom = std::clamp(zoom + steps, kSmallest, kLargest);
  return zoomed;
}

ListFontChoice ListFontChoice::Read() {
  ListFontChoice choice;
  try {
    TSettingsStore settings;
    choice.zoom =
        std::clamp(settings.ReadInteger(kSettingsSection, kZoomKey, 0), kSmallest, kLargest);
    choice.monospace = settings.ReadInteger(kSettingsSection, kMonospaceKey, 0) == 1;
  } catch (const std::exception&) {
    // A setting that is not a text leaves the window's font.
  }
  return choice;
}

void ListFontChoice::Write() const {
  TSettingsStore().WriteStrings(
      kSettingsSection, {{kZoomKey, QString::number(zoom)},
                         {kMonospaceKey, monospace ? QStringLiteral("1") : QStringLiteral("0")}});
}

QFont ListFont(const QFont& base, const ListFontChoice& choice) {
  QFont font = choice.monospace ? QFontDatabase::systemFont(QFontDatabase::FixedFont) : base;
  // A font sized in points has a pixelSize of -1, so QFontInfo is asked for the size it comes out
  // at.
  const int pixels = base.pixelSize() > 0 ? base.pixelSize() : QFontInfo(base).pixelSize();
  // A base of 8 pixels at zoom -5 gives 4, not 3.
  font.setPixelSize(std::max(4, pixels + choice.zoom));
  return font;
}
