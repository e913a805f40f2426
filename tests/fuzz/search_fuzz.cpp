// The fast search against the reference search on a fuzzed file, a fuzzed
// text, every encoding and both case modes: the same lines, line numbers and
// mismatch flag, in one part with large reads, in several small parts,
// with long lines read through in pieces,
// and with every line it may place in the file placed, before and after
// their text is kept.
// This runs every decoder and the line reader over arbitrary bytes.
//
// Input: a flags byte (encoding, case, how the text is read), the text's
// length, the text (UTF-16 units, or bytes widened to units), then the file.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>

#include "core/search/fastsearch.h"
#include "core/search/search.h"
#include "fuzz_input.h"

namespace marvetta::fuzz {
namespace {

constexpr Encoding kEncodings[] = {Encoding::Default, Encoding::Ansi,    Encoding::Ascii,
                                   Encoding::Utf7,    Encoding::Utf8,    Encoding::Utf16BE,
                                   Encoding::Utf16LE};

// One file per process, rewritten for every input.
class ScratchPath {
 public:
  ScratchPath()
      : path_((std::filesystem::temp_directory_path() /
               ("marvetta-fuzz-search-" + std::to_string(std::random_device{}()) + ".log"))
                  .string()) {}
  ~ScratchPath() { std::filesystem::remove(path_); }
  const std::string& Write(std::string_view bytes) const {
    std::ofstream(path_, std::ios::binary | std::ios::trunc).write(bytes.data(), bytes.size());
    return path_;
  }

 private:
  std::string path_;
};

void RequireSame(const SearchOutcome& want, const SearchOutcome& got) {
  Require(got.read_failed == want.read_failed, "the same mismatch flag");
  Require(got.long_lines == want.long_lines, "the same long lines kept cut");
  Require(got.lines.size() == want.lines.size(), "the same number of lines found");
  for (std::size_t i = 0; i < want.lines.size(); ++i) {
    Require(got.lines.line(i) == want.lines.line(i), "the same line text");
    Require(got.lines.file_line(i) == want.lines.file_line(i), "the same file line number");
  }
}

}  // namespace
}  // namespace marvetta::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace marvetta;
  fuzz::FuzzInput input(data, size);
  const std::uint8_t flags = input.Byte();
  const Encoding encoding = fuzz::kEncodings[flags % 7];
  const bool case_sensitive = flags & 8;
  const bool widened_bytes = flags & 16;  // a text of ASCII and Latin-1 matches more often
  std::u16string text;
  for (std::size_t length = input.Byte() % 8; length > 0; --length)
    text += widened_bytes ? char16_t{input.Byte()} : input.Unit();

  static const fuzz::ScratchPath scratch;
  const std::string& path = scratch.Write(input.Rest());
  const SearchOutcome want = SearchLinesReference(path, text, case_sensitive, encoding);
  const FastSearchOptions option_sets[] = {
      {.read_size = std::size_t{1} << 20, .part_size = std::uint64_t{1} << 40, .threads = 1},
      {.read_size = 7, .part_size = 1, .threads = 3},
      // Lines longer than 16 bytes read through in pieces of 7.
      {.read_size = 7, .part_size = 1, .threads = 2, .hold_bytes = 16},
  };
  for (const FastSearchOptions& options : option_sets)
    fuzz::RequireSame(want, SearchLinesFast(path, text, case_sensitive, encoding, options));

  SearchControl control;
  control.place_in = std::make_shared<platform::ReadOnlyFile>(OpenFileToSearch(path));
  FastSearchOptions placing = option_sets[1];
  placing.placed_bytes = 1;
  SearchOutcome placed =
      SearchLinesFast(*control.place_in, text, case_sensitive, encoding, placing, control);
  fuzz::RequireSame(want, placed);
  fuzz::Require(placed.lines.KeepText() == 0, "no placed line changed");
  fuzz::RequireSame(want, placed);
  return 0;
}
