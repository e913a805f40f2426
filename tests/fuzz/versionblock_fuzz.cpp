// The version-block parser. On fuzzed bytes: no read outside the block,
// every value found lies inside it, the string reader fails only by its
// error. On a block built from fuzzed contents: the strings, translation
// and version come back as they were written.
//
// Input: a mode byte; raw mode: a look-up path up to a NUL, then the block;
// built mode: versions, a translation, then field values separated by NULs.
#include <cstdio>
#include <stdexcept>
#include <string>

#include "core/about/versioninfo.h"
#include "core/text/utf.h"
#include "fuzz_input.h"

namespace marvetta::fuzz {
namespace {

bool Inside(std::span<const std::uint8_t> part, std::span<const std::uint8_t> whole) {
  return part.empty() ||
         (part.data() >= whole.data() && part.data() + part.size() <= whole.data() + whole.size());
}

void CheckRawBlock(FuzzInput& input) {
  const std::string_view path = input.TakeUntil('\0');
  const std::string_view rest = input.Rest();
  const std::span<const std::uint8_t> block(reinterpret_cast<const std::uint8_t*>(rest.data()),
                                            rest.size());
  for (std::string_view query : {path, std::string_view("\\"),
                                 std::string_view("\\VarFileInfo\\Translation")}) {
    if (std::optional<VersionValue> value = QueryVersionValue(block, query))
      Require(Inside(value->bytes, block), "a value lies inside the block");
  }
  TEXEVersionData data;
  try {
    ReadVersionStrings(block, data);
  } catch (const std::runtime_error&) {
    // The block has no translation table: the reader's own error.
  }
  const std::string version = FormatAppVersion(FixedFileVersionHigh(block));
  unsigned major = 0, minor = 0;
  Require(std::sscanf(version.c_str(), "%u.%u", &major, &minor) == 2 && major < 65536 &&
              minor < 65536,
          "the version reads as two 16-bit numbers");
}

// Text as the block keeps it: well-formed, and ended by its first NUL.
std::string AsStored(std::string_view text) {
  return Utf16ToUtf8(Utf8ToUtf16(text.substr(0, text.find('\0'))));
}

void CheckBuiltBlock(FuzzInput& input) {
  VersionBlockContents contents;
  for (std::uint16_t& part : contents.file_version) part = input.Unit();
  for (std::uint16_t& part : contents.product_version) part = input.Unit();
  const std::uint16_t language = input.Unit(), code_page = input.Unit();
  contents.translations = {{language, code_page}, {input.Unit(), input.Unit()}};
  char table[9];
  std::snprintf(table, sizeof table, "%.4X%.4X", language, code_page);

  const char* const names[] = {"CompanyName",  "FileDescription",  "FileVersion",
                               "InternalName", "LegalCopyright",   "LegalTrademarks",
                               "OriginalFileName", "ProductName",  "ProductVersion",
                               "Comments",     "PrivateBuild",     "SpecialBuild"};
  std::vector<std::pair<std::string, std::string>> strings;
  for (const char* name : names) {
    // Short values keep every node within its 16-bit length.
    if (input.empty()) break;
    strings.emplace_back(name, AsStored(input.TakeUntil('\0').substr(0, 64)));
  }
  contents.tables = {{table, strings}};
  const std::vector<std::uint8_t> block = BuildVersionBlock(contents);

  TEXEVersionData data;
  ReadVersionStrings(block, data);
  const std::string* const fields[] = {
      &data.CompanyName,    &data.FileDescription, &data.FileVersion,
      &data.InternalName,   &data.LegalCopyright,  &data.LegalTrademarks,
      &data.OriginalFileName, &data.ProductName,   &data.ProductVersion,
      &data.Comments,       &data.PrivateBuild,    &data.SpecialBuild};
  for (std::size_t i = 0; i < std::size(fields); ++i) {
    const std::string written = i < strings.size() ? strings[i].second : std::string();
    Require(*fields[i] == written, "a string reads back as written");
  }
  Require(FixedFileVersionHigh(block) ==
              (std::uint32_t{contents.file_version[0]} << 16 | contents.file_version[1]),
          "the fixed file version reads back");
  const std::optional<VersionValue> translation =
      QueryVersionValue(block, "\\varfileinfo\\TRANSLATION");
  Require(translation && !translation->is_text && translation->bytes.size() == 8,
          "the translations read back, keys in any case");
}

}  // namespace
}  // namespace marvetta::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  marvetta::fuzz::FuzzInput input(data, size);
  if (input.Byte() % 2 == 0) {
    marvetta::fuzz::CheckRawBlock(input);
  } else {
    marvetta::fuzz::CheckBuiltBlock(input);
  }
  return 0;
}
