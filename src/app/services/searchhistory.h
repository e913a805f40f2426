// A history of search texts: the last kMostEntries distinct texts searched
// for, most recent first, each with the Case-Sensitive and Regular
// Expression state it was searched with. A text searched for again moves to
// the front with its new options; texts are told apart exactly (case
// included); the empty text is not kept.
//
// Each history lives in a group of its own of the settings file
// (TSettingsStore), named by its owner (the search box's and the quick find
// bar's are two): Count, then for each entry from 1 TextN, CaseN and
// RegexN ("1" or "0"). Every change is written through at once.
//
// A damaged group (an entry that is not a text, a count or an option that
// is not one, a missing or repeated text, more entries than are kept) is
// passed over whole: the history starts empty, and damage() tells it once,
// for the owner to show ("The search history <group> kept in the settings
// is damaged (<what>); it was passed over."), never as an error; the next
// change writes the group anew, well formed.
//
// Used on one thread at a time.
#pragma once

#include <QString>
#include <optional>
#include <vector>

struct SearchHistoryEntry {
  QString text;
  bool case_sensitive = false;
  bool regex = false;

  bool operator==(const SearchHistoryEntry&) const = default;
};

class SearchHistory {
 public:
  static constexpr int kMostEntries = 30;

  // Reads the history kept in `group`.
  explicit SearchHistory(QString group);

  // Most recent first.
  const std::vector<SearchHistoryEntry>& entries() const { return entries_; }

  // The message about a damaged group read at the start, the first time it
  // is asked for; nothing after that, or when the group was sound.
  std::optional<QString> damage();

  // Puts `entry` first, dropping an older entry of the same text and the
  // oldest beyond kMostEntries; an empty text changes nothing. Throws
  // std::runtime_error when the settings cannot be written (the history
  // in memory has changed all the same).
  void Remember(const SearchHistoryEntry& entry);

  // Forgets every entry. Throws as Remember.
  void Clear();

 private:
  void Write();

  QString group_;
  std::vector<SearchHistoryEntry> entries_;
  int kept_count_ = 0;  // entries the group held when last read or written
  std::optional<QString> damage_;
};
