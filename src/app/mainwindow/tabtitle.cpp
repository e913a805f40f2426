#include "app/mainwindow/tabtitle.h"

QString TabText(const QString& name, const TabState& state) {
  QString text = name.isEmpty() ? QStringLiteral("[None]") : name;
  if (state.loading || state.searching)
    text += QStringLiteral(" \u2026");  // …
  else if (state.changed)
    text += QStringLiteral(" \u2022");                     // •
  if (state.following) text += QStringLiteral(" \u2193");  // ↓
  return text;
}

QString TabToolTip(const QString& path, const TabState& state) {
  QString tip = path.isEmpty() ? QStringLiteral("No log file") : path;
  if (state.loading) tip += QStringLiteral("\nLoading");
  if (state.searching) tip += QStringLiteral("\nSearching");
  if (state.following) tip += QStringLiteral("\nFollowing");
  if (state.changed) tip += QStringLiteral("\nChanged since last shown");
  return tip;
}
