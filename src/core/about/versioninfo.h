// The program's version information: a VS_VERSIONINFO block, the binary
// structure Windows keeps in an executable's resources and that our build
// also places in an ELF section. The build writes the block with
// BuildVersionBlock; the program reads its name, maker and version back
// from its own file with ReadVersionData.
//
// Block layout (all little-endian, every node aligned to 4 bytes):
//   node := wLength wValueLength wType szKey(UTF-16, NUL) pad Value pad Children
// wType 1 marks a text value whose wValueLength counts UTF-16 units, 0 a
// binary value whose wValueLength counts bytes. The root "VS_VERSION_INFO"
// holds VS_FIXEDFILEINFO; its children are "StringFileInfo" (one table per
// translation, keyed like "040904E4") and "VarFileInfo" with "Translation",
// a list of {language, code page} word pairs.
//
// Pure functions over bytes except ReadVersionData; safe from any thread.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace marvetta {

// The twelve strings of a version block, in the order they are read.
struct TEXEVersionData {
  std::string CompanyName;
  std::string FileDescription;
  std::string FileVersion;
  std::string InternalName;
  std::string LegalCopyright;
  std::string LegalTrademarks;
  std::string OriginalFileName;
  std::string ProductName;
  std::string ProductVersion;
  std::string Comments;
  std::string PrivateBuild;
  std::string SpecialBuild;
};

// What BuildVersionBlock writes.
struct VersionBlockContents {
  std::array<std::uint16_t, 4> file_version{};  // major, minor, build, revision
  std::array<std::uint16_t, 4> product_version{};
  std::vector<std::pair<std::uint16_t, std::uint16_t>> translations;  // language, code page
  // Each string table: its key (like "040904E4") and its key/value pairs.
  std::vector<std::pair<std::string, std::vector<std::pair<std::string, std::string>>>> tables;
};

std::vector<std::uint8_t> BuildVersionBlock(const VersionBlockContents& contents);

// A value found by QueryVersionValue: the bytes of a binary value, or the
// UTF-16 units of a text value. Views into the block.
struct VersionValue {
  std::span<const std::uint8_t> bytes;
  bool is_text = false;
};

// Looks a path like "\StringFileInfo\040904E4\ProductName" up in a block,
// as VerQueryValue does: keys compare without regard to ASCII case, empty
// parts (a trailing "\") are ignored, "\" alone is the fixed file info.
// Nothing when the path is absent or the block is malformed.
std::optional<VersionValue> QueryVersionValue(std::span<const std::uint8_t> block,
                                              std::string_view path);

// Fills `data` from the first translation's string table. A missing key
// leaves its field as it was. Throws std::runtime_error with the system's
// error text when the block has no translation table.
void ReadVersionStrings(std::span<const std::uint8_t> block, TEXEVersionData& data);

// The high 32 bits of the fixed file version (major << 16 | minor), or
// nothing when the block has no valid fixed file info.
std::optional<std::uint32_t> FixedFileVersionHigh(std::span<const std::uint8_t> block);

// "%d.%d" of the two halves; 65535.65535 when the version is unreadable.
std::string FormatAppVersion(std::optional<std::uint32_t> file_version_high);

// Reads the version block of the file at `path` and fills `data` as
// ReadVersionStrings does; returns the block, for its fixed version. Throws
// std::runtime_error carrying the system's error code and description when
// the file has no readable block.
std::vector<std::uint8_t> ReadVersionData(const std::string& path, TEXEVersionData& data);

// The text of an OS error as the program reports it: its code and the
// system's description.
std::string SystemErrorMessage(int code);

}  // namespace marvetta
