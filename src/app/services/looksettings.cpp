#include "app/services/looksettings.h"

#include <QList>
#include <algorithm>
#include <stdexcept>

#include "app/services/settingsstore.h"

namespace {

const QString kRulesGroup = QStringLiteral("HighlightRules");
const QString kMarksGroup = QStringLiteral("Marks");
// More than anyone keeps; a damaged count reads no further.
constexpr int kMostSets = 500;
constexpr int kMostRules = 1000;

QString Key(const char* name, int i, const char* after = "") {
  return QString::fromLatin1(name) + QString::number(i + 1) + QString::fromLatin1(after);
}
QString RuleKey(int set, int rule) { return Key("Set", set, "Rule") + QString::number(rule + 1); }

std::string Utf8(const QString& text) { return text.toStdString(); }
QString FromUtf8(const std::string& text) { return QString::fromStdString(text); }

// Rule set `i` of the group; throws std::runtime_error naming what is wrong.
marvetta::RuleSet ReadRuleSet(const TSettingsStore& settings, int i) {
  marvetta::RuleSet set;
  set.name = Utf8(settings.ReadString(kRulesGroup, Key("Set", i, "Name")));
  const QString patterns = settings.ReadString(kRulesGroup, Key("Set", i, "Patterns"));
  for (const QString& pattern : patterns.split(u'\n', Qt::SkipEmptyParts))
    set.file_patterns.push_back(Utf8(pattern));
  const int rules = settings.ReadInteger(kRulesGroup, Key("Set", i, "Rules"), -1);
  if (rules < 0 || rules > kMostRules) throw std::runtime_error("its number of rules is damaged");
  for (int r = 0; r < rules; ++r) {
    const std::optional<marvetta::HighlightRule> rule =
        marvetta::RuleFromText(Utf8(settings.ReadString(kRulesGroup, RuleKey(i, r))));
    if (!rule) throw std::runtime_error("rule " + std::to_string(r + 1) + " cannot be read");
    if (const std::optional<std::string> error = marvetta::RuleError(*rule))
      throw std::runtime_error("rule " + std::to_string(r + 1) + ": " + *error);
    set.rules.push_back(*rule);
  }
  return set;
}

QString Problem(const QString& what, const std::exception& e) {
  return what + QStringLiteral(" in the settings was skipped: ") + QString::fromStdString(e.what()) +
         u'.';
}

QString RangesText(const marvetta::LineMarks& marks) {
  QStringList parts;
  for (const auto& [first, last] : marks.ranges())
    parts.append(first == last ? QString::number(first)
                               : QString::number(first) + u'-' + QString::number(last));
  return parts.join(u',');
}

std::optional<marvetta::LineMarks> MarksFromText(const QString& text) {
  std::vector<marvetta::LineMarks::Range> ranges;
  for (const QString& part : text.split(u',', Qt::SkipEmptyParts)) {
    const QStringList ends = part.split(u'-');
    bool ok_first = false, ok_last = ends.size() == 1;
    const qint64 first = ends[0].toLongLong(&ok_first);
    const qint64 last = ends.size() == 2 ? ends[1].toLongLong(&ok_last) : first;
    if (!ok_first || !ok_last || ends.size() > 2) return std::nullopt;
    ranges.push_back({first, last});
  }
  return marvetta::LineMarks::FromRanges(ranges);
}

struct KeptMarks {
  QString path;
  QString bytes;
  QString fingerprint;
  QString lines;
};

// Every log's marks kept, as texts.
std::vector<KeptMarks> ReadAllMarks(const TSettingsStore& settings) {
  std::vector<KeptMarks> kept;
  const int count =
      std::clamp(settings.ReadInteger(kMarksGroup, QStringLiteral("Count"), 0), 0, kMostMarkedLogs);
  for (int i = 0; i < count; ++i) {
    KeptMarks log{settings.ReadString(kMarksGroup, Key("Log", i, "Path")),
                  settings.ReadString(kMarksGroup, Key("Log", i, "Bytes")),
                  settings.ReadString(kMarksGroup, Key("Log", i, "Fingerprint")),
                  settings.ReadString(kMarksGroup, Key("Log", i, "Lines"))};
    if (!log.path.isEmpty()) kept.push_back(log);
  }
  return kept;
}

}  // namespace

KeptRuleSets ReadRuleSets() {
  TSettingsStore settings;
  KeptRuleSets kept;
  int count = 0;
  try {
    count =
        std::clamp(settings.ReadInteger(kRulesGroup, QStringLiteral("Count"), 0), 0, kMostSets);
  } catch (const std::exception& e) {
    kept.problems.append(Problem(QStringLiteral("The highlight rules"), e));
    return kept;
  }
  for (int i = 0; i < count; ++i) {
    try {
      kept.sets.push_back(ReadRuleSet(settings, i));
    } catch (const std::exception& e) {
      kept.problems.append(Problem(QStringLiteral("Highlight rule set %1").arg(i + 1), e));
    }
  }
  return kept;
}

void WriteRuleSets(const std::vector<marvetta::RuleSet>& sets) {
  TSettingsStore settings;
  int before = 0;
  try {
    before =
        std::clamp(settings.ReadInteger(kRulesGroup, QStringLiteral("Count"), 0), 0, kMostSets);
  } catch (const std::exception&) {
    before = 0;  // a damaged count: its entries are written over below as far as they go
  }
  QList<TSettingsStore::Entry> entries;
  const int count = static_cast<int>(sets.size());
  entries.append({QStringLiteral("Count"), QString::number(count)});
  for (int i = 0; i < std::max(count, before); ++i) {
    const bool here = i < count;
    QStringList patterns;
    if (here)
      for (const std::string& pattern : sets[i].file_patterns) patterns.append(FromUtf8(pattern));
    entries.append({Key("Set", i, "Name"), here ? FromUtf8(sets[i].name) : QString()});
    entries.append({Key("Set", i, "Patterns"), patterns.join(u'\n')});
    entries.append(
        {Key("Set", i, "Rules"), here ? QString::number(sets[i].rules.size()) : QString()});
    if (!here) continue;
    for (std::size_t r = 0; r < sets[i].rules.size(); ++r)
      entries.append(
          {RuleKey(i, static_cast<int>(r)), FromUtf8(marvetta::RuleToText(sets[i].rules[r]))});
  }
  settings.WriteStrings(kRulesGroup, entries);
}

std::optional<marvetta::MarkedLog> ReadMarks(const QString& path, QStringList& problems) {
  std::vector<KeptMarks> all;
  try {
    all = ReadAllMarks(TSettingsStore());
  } catch (const std::exception& e) {
    problems.append(Problem(QStringLiteral("The marks"), e));
    return std::nullopt;
  }
  for (const KeptMarks& kept : all) {
    if (kept.path != path) continue;
    bool bytes_ok = false, fingerprint_ok = false;
    marvetta::MarkedLog log;
    log.path = Utf8(path);
    log.bytes = kept.bytes.toULongLong(&bytes_ok);
    log.fingerprint = kept.fingerprint.toULongLong(&fingerprint_ok);
    const std::optional<marvetta::LineMarks> marks = MarksFromText(kept.lines);
    if (!bytes_ok || !fingerprint_ok || !marks) {
      problems.append(QStringLiteral("The marks of %1 in the settings were skipped: they cannot "
                                     "be read.")
                          .arg(path));
      return std::nullopt;
    }
    log.marks = *marks;
    return log;
  }
  return std::nullopt;
}

void WriteMarks(const marvetta::MarkedLog& log) {
  TSettingsStore settings;
  std::vector<KeptMarks> all;
  try {
    all = ReadAllMarks(settings);
  } catch (const std::exception&) {
    all.clear();  // a damaged group is written anew
  }
  const int before = static_cast<int>(all.size());
  const QString path = FromUtf8(log.path);
  std::erase_if(all, [&](const KeptMarks& kept) { return kept.path == path; });
  if (!log.marks.empty())
    all.insert(all.begin(), {path, QString::number(log.bytes), QString::number(log.fingerprint),
                             RangesText(log.marks)});
  if (static_cast<int>(all.size()) > kMostMarkedLogs) all.resize(kMostMarkedLogs);
  QList<TSettingsStore::Entry> entries;
  const int count = static_cast<int>(all.size());
  entries.append({QStringLiteral("Count"), QString::number(count)});
  for (int i = 0; i < std::max(count, before); ++i) {
    const KeptMarks kept = i < count ? all[static_cast<std::size_t>(i)] : KeptMarks{};
    entries.append({Key("Log", i, "Path"), kept.path});
    entries.append({Key("Log", i, "Bytes"), kept.bytes});
    entries.append({Key("Log", i, "Fingerprint"), kept.fingerprint});
    entries.append({Key("Log", i, "Lines"), kept.lines});
  }
  settings.WriteStrings(kMarksGroup, entries);
}
