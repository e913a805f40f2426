// What a log's tab says: the log's file name, with a mark for its state
// (work under way, following, changed since it was last shown), and in
// its tooltip the whole path and the state in words.
#pragma once

#include <QString>

struct TabState {
  bool loading = false;
  bool searching = false;
  bool following = false;
  bool changed = false;  // the log changed while its tab was not current
};

// `name` is what the log is called (a file name, or "(standard input)");
// empty for a tab without a log.
QString TabText(const QString& name, const TabState& state);
QString TabToolTip(const QString& path, const TabState& state);
