// A log line's level (its severity), recognised from the line itself by a
// scan of its first kLevelScanBytes bytes, so that any log can be coloured
// without knowing its format.
//
// What counts (every word case-insensitive, a word being a run of ASCII
// letters, digits and "_" and of non-ASCII characters, as grep -w and
// rg -w see words):
//   - the first level word: fatal, ftl, critical, crit, emerg, emergency,
//     alert, panic (kFatal); error, err, severe (kError); warn, warning, wrn
//     (kWarn); info, inf, information, notice (kInfo); debug, dbg (kDebug);
//     trace, trc, verbose, vrb (kTrace). A word is passed over when it is a
//     key ("error=", "error":), part of a path or a file name (after "/",
//     "\" or ".", or before "/" or "." and a word), or half of a hyphenated
//     word ("non-error", "error-prone");
//   - the value of a level key: level, lvl, loglevel, severity or priority
//     followed by "=" or ":" (quoted or not, as JSON, logfmt and Windows
//     event text write it): a level word, a syslog priority 0 to 7 for
//     priority and severity (journald's PRIORITY=3), or a pino/bunyan level
//     10 to 60 for level. In a JSON line (one that starts with "{") such a
//     key is looked for first, so a level word in a message before it does
//     not count;
//   - a syslog priority at the line's start ("<11>", severity = value % 8);
//   - one capital letter alone in brackets, "[E]" or "<E>": F, E, W, I, D,
//     T and V; lower case or other brackets would take "items[i]" or "(a)"
//     for a level;
//   - glog and klog's prefix: I, W, E or F and four digits at the line's
//     start, then a space ("E0101 12:00:00.000000 ...").
// A level word outside these, such as "errors=0", "terror" or
// "INFORMATION_SCHEMA", is no level. A line with none has kNone.
//
// A row shown as UTF-16 text is measured in the bytes of its UTF-8, so the
// window's rows and a scan over the file's bytes agree. Pure; safe from any
// thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace marvetta {

// From the least to the most severe.
enum class Level : std::uint8_t { kNone, kTrace, kDebug, kInfo, kWarn, kError, kFatal };
inline constexpr int kLevelCount = 7;

inline constexpr std::size_t kLevelScanBytes = 200;
// The units a line's level depends on at most: its first kLevelScanBytes
// bytes and the few after them that tell whether a word there ends or what
// follows a key. A line cut after them has the line's level.
inline constexpr std::size_t kLevelPrefixUnits = kLevelScanBytes + 56;

// The level of a line of bytes (UTF-8, WTF-8 or any ASCII-compatible code
// page), its break not included.
Level LevelOf(std::string_view line);

// LevelOf(line) for a line read where it lies, faster: its bytes are
// classified 32 at a time (core/text/byteclasses.h) and only the words that
// begin with a letter are looked up, 16 bytes at once. `readable` says how
// many bytes from line.data() on may be read (for a line within a larger
// buffer, the rest of the buffer): the blocks are read past the line's end
// where they may be, and copied out only near the end of what may be. The
// level is always LevelOf's, which stays the plain reference for it (the
// tests hold the two equal).
Level FastLevelOf(std::string_view line, std::size_t readable);

// The level of a decoded line, its first kLevelScanBytes bytes being those
// of its UTF-8.
Level LevelOf(std::u16string_view line);

// "none", "trace", "debug", "info", "warn", "error", "fatal".
std::string_view LevelName(Level level);

// The level of one of those names (case-insensitive); nullopt for another.
std::optional<Level> LevelNamed(std::string_view name);

}  // namespace marvetta
