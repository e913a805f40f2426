// What the window suites share: the set-up before any window is made, and
// the log files they write.
#pragma once

#include <QByteArray>
#include <QString>

class QTemporaryDir;

// Settings and caches in Qt's test places, an update check that cannot
// reach out, and the application set up as the program sets it up.
void SetUpWindowSuite();

// Writes `bytes` to the file `name` in `dir`, replacing it; its full path.
// Ends the test program when the file cannot be written.
QString WriteLog(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes);
