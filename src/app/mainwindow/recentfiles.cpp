#include "app/mainwindow/recentfiles.h"

#include <QFileInfo>

#include "app/services/check.h"
#include "app/services/settingsstore.h"

namespace {

constexpr int kRecentFiles = 10;

QString RecentFileKey(int i) { return QStringLiteral("RecentFile%1").arg(i + 1); }

}  // namespace

QStringList RecentFiles() {
  QStringList files;
  TSettingsStore settings;
  for (int i = 0; i < kRecentFiles; ++i) {
    const QString path = settings.ReadString(kSettingsSection, RecentFileKey(i));
    if (!path.isEmpty()) files << path;
  }
  return files;
}

void RememberRecentFile(const QString& path) {
  QStringList files = RecentFiles();
  const QString full = QFileInfo(path).absoluteFilePath();
  files.removeAll(full);
  files.prepend(full);
  // Written through once: each write through waits for the disk.
  QList<TSettingsStore::Entry> entries;
  for (int i = 0; i < kRecentFiles; ++i) entries.append({RecentFileKey(i), files.value(i)});
  try {
    TSettingsStore().WriteStrings(kSettingsSection, entries);
  } catch (const std::exception&) {
    // The list is a convenience.
  }
}
