// The logs open when the program last ended, kept in the settings to be
// opened again at the next start ("Reopen Logs at Start"): group
// "OpenLogs", with Count, Current (the index of the tab shown, from 0), and
// for each log from 1 LogN (its full path), RowN (its current row, from
// 0; -1 for none) and RotatedN ("1" when it was open with its rotated
// files).
#pragma once

#include <QString>
#include <vector>

struct KeptLog {
  QString path;
  qint64 row = -1;
  bool with_rotated = false;
};

struct KeptLogs {
  std::vector<KeptLog> logs;
  int current = 0;
};

// Throws std::runtime_error when the group holds something other than
// texts; entries without a path are passed over.
KeptLogs ReadKeptLogs();

// Replaces what was kept. Throws std::runtime_error when the settings
// cannot be written.
void WriteKeptLogs(const KeptLogs& kept);
