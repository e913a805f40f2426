/*
 * Saves the list of open logs to the settings and reads it back, each log as numbered Log, Row and
 * Rotated entries beside a Count and a Current. The writer blanks numbers no longer used, and the
 * reader skips entries with an empty path.
 */
#include "app/mainwindow/keptlogs.h"

#include <algorithm>

#include "app/services/settingsstore.h"

namespace {

const QString kGroup = QStringLiteral("OpenLogs");
// More than anyone keeps open; a damaged count reads no further.
constexpr int kMostLogs = 500;

// Keys count from 1 while i counts from 0, so Key("Log", 0) is Log1.
QString Key(const char* name, int i) { return QString::fromLatin1(name) + QString::number(i + 1); }

}  // namespace

KeptLogs ReadKeptLogs() {
  TSettingsStore settings;
  KeptLogs kept;
  const int count =
      std::clamp(settings.ReadInteger(kGroup, QStringLiteral("Count"), 0), 0, kMostLogs);
  const int current = settings.ReadInteger(kGroup, QStringLiteral("Current"), 0);
  for (int i = 0; i < count; ++i) {
    const QString path = settings.ReadString(kGroup, Key("Log", i));
    if (path.isEmpty()) continue;
    // Skipped entries shift the later ones: if only entry 0 is empty and Current is 2, the current
    // log lands at index 1.
    if (i == current) kept.current = static_cast<int>(kept.logs.size());
    kept.logs.push_back({path, settings.ReadInteger(kGroup, Key("Row", i), -1),
                         settings.ReadInteger(kGroup, Key("Rotated", i), 0) == 1});
  }
  return kept;
}

void WriteKeptLogs(const KeptLogs& kept) {
  TSettingsStore settings;
  // The entries of a longer list kept before go with it.
  const int before =
      std::clamp(settings.ReadInteger(kGroup, QStringLiteral("Count"), 0), 0, kMostLogs);
  QList<TSettingsStore::Entry> entries;
  const int count = static_cast<int>(kept.logs.size());
  entries.append({QStringLiteral("Count"), QString::number(count)});
  entries.append({QStringLiteral("Current"), QString::number(kept.current)});
  // Going from five logs to three, indices 3 and 4 are written as empty strings.
  for (int i = 0; i < std::max(count, before); ++i) {
    const bool kept_here = i < count;
    entries.append({Key("Log", i), kept_here ? kept.logs[i].path : QString()});
    entries.append({Key("Row", i), kept_here ? QString::number(kept.logs[i].row) : QString()});
    entries.append({Key("Rotated", i), kept_here && kept.logs[i].with_rotated ? QStringLiteral("1")
                                                                              : QString()});
  }
  settings.WriteStrings(kGroup, entries);
}
