/*
 * Works out a row's colours in two layers. LookOf starts from the tone of the row's level, when
 * level colours are on, and then lets the highlight rules replace the foreground, the background
 * or both, and add spans. LevelLook depends on its arguments alone, so the tones can be had
 * without a row or a RowLooks.
 */
#include "app/session/rowlooks.h"

namespace {

// `tone` over `base`, `share` of it.
QColor Mix(const QColor& base, const QColor& tone, qreal share) {
  // A share of 0 gives `base` and 1 gives `tone`: the error red at 0.18 over white takes green
  // from 255 to about 216.
  return QColor::fromRgbF(
      static_cast<float>(base.redF() + (tone.redF() - base.redF()) * share),
      static_cast<float>(base.greenF() + (tone.greenF() - base.greenF()) * share),
      static_cast<float>(base.blueF() + (tone.blueF() - base.blueF()) * share));
}

QColor Of(marvetta::Rgb colour) { return QColor(colour.red, colour.green, colour.blue); }

}  // namespace

LogView::RowLook RowLooks::LevelLook(marvetta::Level level, const QPalette& palette) {
  using marvetta::Level;
  const QColor base = palette.color(QPalette::Base);
  // A dark base takes a stronger tone to be seen at all.
  const bool dark = base.lightnessF() < 0.5;
  LogView::RowLook look;
  switch (level) {
    case Level::kFatal:
    case Level::kError:
      look.background = Mix(base, QColor(230, 40, 40), dark ? 0.35 : 0.18);
      break;
    case Level::kWarn:
      look.background = Mix(base, QColor(240, 170, 0), dark ? 0.30 : 0.22);
      break;
    case Level::kDebug:
    case Level::kTrace:
      // Here the base is mixed into the text colour, not a tone into the base: black text on white
      // becomes a grey of about 115.
      look.foreground = Mix(palette.color(QPalette::Text), base, 0.45);
      break;
    case Level::kInfo:
    case Level::kNone:
      break;
  }
  return look;
}

LogView::RowLook RowLooks::LookOf(const QString& text, const QPalette& palette,
                                  const marvetta::Deadline& deadline) {
  const std::u16string_view row(reinterpret_cast<const char16_t*>(text.utf16()),
                                static_cast<std::size_t>(text.size()));
  LogView::RowLook look;
  if (colour_levels_) look = LevelLook(marvetta::LevelOf(row), palette);
  if (rules_.empty()) return look;
  const std::optional<marvetta::RowColours> colours = rules_.Colour(row, deadline);
  // When the rules give no result, the level's look still stands.
  if (!colours) return look;
  if (colours->foreground) look.foreground = Of(*colours->foreground);
  if (colours->background) look.background = Of(*colours->background);
  for (const marvetta::ColouredSpan& span : colours->spans)
    look.spans.push_back({static_cast<int>(span.span.start), static_cast<int>(span.span.length),
                          span.foreground ? Of(*span.foreground) : QColor(),
                          span.background ? Of(*span.background) : QColor()});
  return look;
}
