/*
 * Keeps a list of searches in memory and mirrors it to one settings group. The constructor loads
 * the group through ReadEntries and turns a thrown error into an empty list and a message.
 * Remember and Clear change the list first and then call Write, which stores the whole group.
 * kept_count_ ties reading to writing: it tells Write how many numbered slots may still hold older
 * values.
 */
#include "app/services/searchhistory.h"

#include <QSet>
#include <algorithm>
#include <stdexcept>
#include <string>
#include <utility>

#include "app/services/settingsstore.h"

namespace {

// Names count from 1 while indexes count from 0: Key("Text", 0) gives "Text1".
QString Key(const char* name, int i) { return QString::fromLatin1(name) + QString::number(i + 1); }

// "1" or "0"; nullopt for anything else.
std::optional<bool> ReadFlag(const TSettingsStore& settings, const QString& group,
                             const QString& name) {
  const QString text = settings.ReadString(group, name);
  if (text == u"1") return true;
  if (text == u"0") return false;
  return std::nullopt;
}

// The entries kept in `group`, and how many the group counts; throws
// std::runtime_error when it is damaged.
std::vector<SearchHistoryEntry> ReadEntries(const QString& group, int& count) {
  const TSettingsStore settings;
  const QString count_text = settings.ReadString(group, QStringLiteral("Count"));
  std::vector<SearchHistoryEntry> entries;
  count = 0;
  if (count_text.isEmpty()) return entries;  // never written
  bool number = false;
  count = count_text.toInt(&number);
  // Checked before the loop, so a wild count never drives it; a number too large for an int fails
  // in toInt.
  if (!number || count < 0 || count > SearchHistory::kMostEntries)
    throw std::runtime_error("Count is not a number of entries");
  QSet<QString> texts;
  for (int i = 0; i < count; ++i) {
    SearchHistoryEntry entry;
    entry.text = settings.ReadString(group, Key("Text", i));
    const std::optional<bool> case_sensitive = ReadFlag(settings, group, Key("Case", i));
    const std::optional<bool> regex = ReadFlag(settings, group, Key("Regex", i));
    // A blanked or missing slot reads as an empty text, so a Count larger than the entries written
    // ends here. Past this check both flags hold a value.
    if (entry.text.isEmpty() || texts.contains(entry.text) || !case_sensitive || !regex)
      throw std::runtime_error("entry " + std::to_string(i + 1) + " is not a search");
    texts.insert(entry.text);
    entry.case_sensitive = *case_sensitive;
    entry.regex = *regex;
    entries.push_back(std::move(entry));
  }
  return entries;
}

}  // namespace

SearchHistory::SearchHistory(QString group) : group_(std::move(group)) {
  try {
    entries_ = ReadEntries(group_, kept_count_);
  } catch (const std::runtime_error& e) {
    // The count may be one that was just rejected, so the maximum replaces it: remembering one
    // search then fills slot 1 and blanks slots 2 to 30.
    entries_.clear();
    // The whole group is written anew at the next change.
    kept_count_ = kMostEntries;
    damage_ = QStringLiteral(
                  "The search history %1 kept in the settings is damaged (%2); it was "
                  "passed over.")
                  .arg(group_, QString::fromStdString(e.what()));
  }
}

std::optional<QString> SearchHistory::damage() { return std::exchange(damage_, std::nullopt); }

void SearchHistory::Remember(const SearchHistoryEntry& entry) {
  if (entry.text.isEmpty()) return;
  // Only the text is compared, so the new options replace the old ones and texts stay unique, as
  // ReadEntries demands.
  std::erase_if(entries_, [&](const SearchHistoryEntry& kept) { return kept.text == entry.text; });
  entries_.insert(entries_.begin(), entry);
  if (entries_.size() > static_cast<std::size_t>(kMostEntries)) entries_.resize(kMostEntries);
  Write();
}

void SearchHistory::Clear() {
  entries_.clear();
  Write();
}

void SearchHistory::Write() {
  QList<TSettingsStore::Entry> written;
  const int count = static_cast<int>(entries_.size());
  written.append({QStringLiteral("Count"), QString::number(count)});
  // The entries of a longer history written before go with it.
  for (int i = 0; i < std::max(count, kept_count_); ++i) {
    // With 2 entries now and 5 kept before, slots 1 and 2 are filled and 3 to 5 blanked.
    const bool here = i < count;
    const auto flag = [](bool on) { return on ? QStringLiteral("1") : QStringLiteral("0"); };
    written.append({Key("Text", i), here ? entries_[i].text : QString()});
    written.append({Key("Case", i), here ? flag(entries_[i].case_sensitive) : QString()});
    written.append({Key("Regex", i), here ? flag(entries_[i].regex) : QString()});
  }
  TSettingsStore().WriteStrings(group_, written);
  // Not reached when the write throws: the old count stays, and the next write still blanks the
  // older slots.
  kept_count_ = count;
}
