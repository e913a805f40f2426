// The recent-files list of the File menu, kept in the settings as
// "RecentFile1" (the most recent) to "RecentFile10", each a full path.
#pragma once

#include <QString>
#include <QStringList>

// The list, most recent first, at most 10.
QStringList RecentFiles();

// Puts `path`, made full, first in the list. A list that cannot be written
// is left as it was: it is a convenience, and a log that opened is not
// spoiled by it.
void RememberRecentFile(const QString& path);
