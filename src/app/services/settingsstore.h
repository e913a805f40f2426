// The per-user settings store: section "Settings" of the program's
// QSettings (an INI file under the user's config folder here, a key under
// HKEY_CURRENT_USER on Windows), every entry a string.
//
// Entries of "Settings":
//   InstalledVersion  AppVersion of the program that ran the last check
//   CurrentVersion    the newest version the check service named
//   CurrentURL        its download address, scrambled (core/scrambler.h)
//   LastUpdateInform  the date a new version was last announced
//   ShowUpdate        "1" announce new versions, "0" do not (default 1)
//
// The object holds no open handle: each call opens the settings, does its
// work and writes it through, so a write failure is seen at once and the
// object may be created on one thread and used on another later (never on
// two at the same time). Tests point it at a temporary place with
// QSettings::setPath (NativeFormat, UserScope) before using it.
#pragma once

#include <QList>
#include <QString>
#include <QtGlobal>
#include <utility>

class TSettingsStore {
 public:
  // The entry's text; "" when it or the section is missing. Throws
  // std::runtime_error when the entry holds something other than a string.
  QString ReadString(const QString& section, const QString& name) const;

  // The entry's text as a 32-bit decimal number; `fallback` when it is
  // missing or not a number. Throws like ReadString.
  qint32 ReadInteger(const QString& section, const QString& name, qint32 fallback) const;

  // Creates the section when missing. Throws std::runtime_error when the
  // settings cannot be written; a file with a format error is rewritten
  // well formed, and that is no failure.
  void WriteString(const QString& section, const QString& name, const QString& value);

  // Several entries of one section (name, text) written through at once,
  // each as WriteString writes it.
  using Entry = std::pair<QString, QString>;
  void WriteStrings(const QString& section, const QList<Entry>& entries);

  // Stores the decimal text of `value` ("0", "1").
  void WriteInteger(const QString& section, const QString& name, qint32 value);
};
