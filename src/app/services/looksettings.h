// What a user keeps of how logs look, in the settings file beside the
// "Settings" section, each in a group of its own:
//
//   HighlightRules  Count; for each rule set N from 1: SetNName, SetNPatterns
//                   (its file-name patterns, one a line), SetNRules (how many)
//                   and SetNRuleM from 1, each one rule as RuleToText writes
//                   it (core/look/highlightrules.h).
//   Marks           Count; for each log N from 1: LogNPath, LogNBytes and
//                   LogNFingerprint (the bytes counted when its marks were
//                   made or last held, MarkedLog), and LogNLines, its marked
//                   lines as "first-last" or "line" ranges joined by ",".
//
// A damaged group is never fatal: a rule set with a rule that cannot be
// read or a pattern that does not compile is skipped, and so is a log whose
// marks cannot be read; each skip is told in `problems`, for the window to
// say once. A group that holds something other than texts reads as empty,
// with one problem. Writing throws std::runtime_error when the settings
// cannot be written. Use from the user-interface thread.
#pragma once

#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

#include "core/look/highlightrules.h"
#include "core/look/linemarks.h"

// The rule sets kept, in order, and what was skipped.
struct KeptRuleSets {
  std::vector<marvetta::RuleSet> sets;
  QStringList problems;
};
KeptRuleSets ReadRuleSets();
// Replaces every rule set kept.
void WriteRuleSets(const std::vector<marvetta::RuleSet>& sets);

// The marks kept for the log at `path`, when there are any that can be
// read; `problems` as above.
std::optional<marvetta::MarkedLog> ReadMarks(const QString& path, QStringList& problems);
// Keeps `log`'s marks in place of those kept for its path (none kept for it
// when it has none). At most kMostMarkedLogs logs are kept; the one written
// comes first and the longest unwritten goes.
inline constexpr int kMostMarkedLogs = 100;
void WriteMarks(const marvetta::MarkedLog& log);
