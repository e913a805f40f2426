// Several files read as one log: a rotated set, oldest first, with a
// compressed file among them, gives the count, rows, details, search
// results and steps of one plain file holding the texts one after the
// other; the last file is followed; a set rotated under its index is
// counted again; damage in an earlier file ends the text there.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/browse/fingerprint.h"
#include "core/browse/linedetails.h"
#include "core/browse/lineindex.h"
#include "core/browse/logchange.h"
#include "core/browse/logfile.h"
#include "core/browse/rangereader.h"
#include "core/search/findnext.h"
#include "core/search/search.h"
#include "core/search/search_test_support.h"
#include "core/source/archives.h"

namespace marvetta {
namespace {

using testing_support::ScratchFile;

std::string Lines(const std::string& tag, int count) {
  std::string text;
  for (int i = 0; i < count; ++i) {
    text += tag + " " + std::to_string(i) + " " + std::string(i % 29, 'a' + i % 26);
    if (i % 13 == 0) text += " ERROR here";
    text += '\n';
  }
  return text;
}

// A Set's 4301 lines span some 43 steps of 100 lines, so its index has places to resume from on
// both sides of a file edge.
IndexOptions CloseCheckpoints() {
  IndexOptions options;
  options.archive_spacing = 4096;
  options.lines_per_checkpoint = 100;
  return options;
}

// The defaulted comparison takes in texts, numbers and order. A set's search equals the plain
// file's only if its line numbers run on through the whole log instead of starting again in each
// file.
struct Found {
  std::vector<std::u16string> lines;
  std::vector<std::int64_t> file_lines;
  bool operator==(const Found&) const = default;
};
Found Search(const LogPaths& paths) {
  // The query's case differs from the text's "ERROR here", so a match needs case to be ignored.
  const SearchOutcome outcome = SearchLines(paths, u"error HERE", false, Encoding::Default);
  Found found;
  for (std::size_t i = 0; i < outcome.lines.size(); ++i) {
    found.lines.push_back(outcome.lines.line_utf16(i));
    found.file_lines.push_back(outcome.lines.file_line(i));
  }
  return found;
}

// The index outlives the file opened here, so callers pass the path again when they read rows.
LineIndex PlainIndex(const std::string& path) {
  platform::ReadOnlyFile file = OpenLogFile(path);
  return BuildLineIndex(file, CloseCheckpoints());
}

void Append(const std::string& path, const std::string& bytes) {
  // The stream is a temporary: it is flushed and closed at the end of this statement, so the next
  // call sees the bytes. Binary mode keeps line feeds as they are, and the sizes exact, on Windows
  // too.
  std::ofstream(path, std::ios::binary | std::ios::app) << bytes;
}

constexpr Compression kFormats[] = {Compression::kGzip, Compression::kZstd, Compression::kXz,
                                    Compression::kBzip2};

// The oldest file, compressed in many members; one plain; the current one,
// whose last line has no line feed yet; the middle one's last line none
// either, so that it joins the current file's first line, as zcat joins.
struct Set {
  explicit Set(Compression format)
      : oldest_text(Lines("oldest", 3000)),
        middle_text(Lines("middle", 800) + "joined "),
        current_text(Lines("current", 500) + "last"),
        oldest(test::Compress(format, oldest_text, 9001)),
        middle(middle_text),
        current(current_text),
        plain(oldest_text + middle_text + current_text) {}

  LogPaths paths() const { return LogPaths({oldest.path(), middle.path(), current.path()}); }

  // The texts must stay declared before the files: members are initialised in this order, and the
  // files are made from the texts.
  std::string oldest_text, middle_text, current_text;
  ScratchFile oldest, middle, current, plain;
};

TEST(LogSet, GivesTheRowsCountAndSearchOfItsTextsOneAfterTheOther) {
  for (Compression format : kFormats) {
    SCOPED_TRACE(std::string(CompressionName(format)));
    Set set(format);
    const LineIndex expected = PlainIndex(set.plain.path());
    const LogFiles files = OpenLog(set.paths());
    const LineIndex index = BuildLineIndex(files, CloseCheckpoints());
    const std::int64_t lines = expected.line_count();
    ASSERT_EQ(index.line_count(), lines);
    EXPECT_EQ(index.byte_count(), expected.byte_count());
    EXPECT_EQ(index.file_bytes(), files.Size());
    ASSERT_EQ(index.indexed_files().size(), 3u);
    EXPECT_TRUE(index.indexed_files()[0].archive);
    // Where a file's text starts is counted in unpacked bytes: the middle file begins after the
    // oldest one's text, not after its compressed size.
    EXPECT_EQ(index.indexed_files()[1].text_start, set.oldest_text.size());
    EXPECT_EQ(DamageText(index, files.Size()), std::nullopt);

    // Rows at each file's edges, and all of them.
    const std::int64_t first_middle = 3000, first_current = 3800;
    // The ranges include both ends and run past the log at its first and last row (-2 to 2, and
    // 4298 to 4302), so clamping is compared as well.
    for (std::int64_t at : {std::int64_t{0}, first_middle, first_current, lines - 1})
      EXPECT_EQ(ReadRows(set.paths(), index, at - 2, at + 2),
                ReadRows(set.plain.path(), expected, at - 2, at + 2));
    EXPECT_EQ(ReadRows(set.paths(), index, 0, lines), ReadRows(set.plain.path(), expected, 0, lines));
    // Row 3800 starts in the middle file, with "joined ", and ends in the current one.
    EXPECT_EQ(ReadRows(set.paths(), index, first_current, first_current).front(),
              u"joined current 0  ERROR here");
    const auto details = ReadLineDetails(set.paths(), index, first_middle + 1);
    const auto expected_details = ReadLineDetails(set.plain.path(), expected, first_middle + 1);
    ASSERT_TRUE(details && expected_details);
    EXPECT_EQ(details->text, expected_details->text);
    EXPECT_EQ(details->offset, expected_details->offset);

    EXPECT_EQ(Search(set.paths()), Search(set.plain.path()));
    EXPECT_EQ(SearchLinesReference(set.paths(), u"error HERE", false, Encoding::Default).found,
              Search(set.plain.path()).lines.size());
    for (std::int64_t line : {first_middle - 5, first_current + 3}) {
      const auto offset = LineOffset(ReadsOf(files), index, line);
      ASSERT_TRUE(offset);
      platform::ReadOnlyFile plain = OpenLogFile(set.plain.path());
      // Offsets count in the joined text, so the one offset serves as the starting place in both
      // the set and the plain file below.
      EXPECT_EQ(offset, LineOffset(ReadsOf(plain), expected, line));
      for (StepDirection direction : {StepDirection::kForward, StepDirection::kBackward})
        EXPECT_EQ(FindNextLine(set.paths(), u"error here", false, Encoding::Default,
                               {line, *offset}, direction),
                  FindNextLine(set.plain.path(), u"error here", false, Encoding::Default,
                               {line, *offset}, direction));
    }
  }
}

TEST(LogSet, FollowsItsLastFile) {
  Set set(Compression::kGzip);
  LineIndex index = BuildLineIndex(OpenLog(set.paths()), CloseCheckpoints());
  const FileVersion version = VersionOf(OpenLog(set.paths()));
  // With nothing changed, a refresh must not report growth; this also sets the state from which
  // the append is measured.
  EXPECT_EQ(RefreshLineIndex(set.paths(), index, CloseCheckpoints()), LogChange::kNone);

  // The first piece has no line feed before it, so it completes row 4300 to "last ends" instead of
  // beginning a new row.
  const std::string more = " ends\n" + Lines("appended", 300);
  Append(set.current.path(), more);
  Append(set.plain.path(), more);
  EXPECT_EQ(RefreshLineIndex(set.paths(), index, CloseCheckpoints()), LogChange::kGrown);
  const LineIndex expected = PlainIndex(set.plain.path());
  ASSERT_EQ(index.line_count(), expected.line_count());
  // Starts five rows before the completed one, so rows counted before the growth, the changed row
  // and the new rows are all compared.
  EXPECT_EQ(ReadRows(set.paths(), index, 4295, expected.line_count()),
            ReadRows(set.plain.path(), expected, 4295, expected.line_count()));
  // The version was taken before the append: growth at the end of the last file leaves it valid.
  EXPECT_TRUE(VersionHolds(set.paths(), version));
  EXPECT_FALSE(RewrittenSince(set.paths(), version));
}

TEST(LogSet, ASetRotatedUnderItsIndexIsCountedAgain) {
  Set set(Compression::kZstd);
  LineIndex index = BuildLineIndex(OpenLog(set.paths()), CloseCheckpoints());
  // The current file goes away and a new one is begun at its name; the
  // index's rows are then under other numbers.
  std::filesystem::remove(set.current.path());
  std::ofstream(set.current.path(), std::ios::binary) << "fresh\n";
  // Until it is refreshed, the old index is refused with an exception, not used to give wrong
  // rows.
  EXPECT_THROW(ReadRows(set.paths(), index, 0, 0), IndexOutdated);
  EXPECT_EQ(RefreshLineIndex(set.paths(), index, CloseCheckpoints()), LogChange::kRewritten);
  // The two are "joined fresh" and the empty row after the final line feed.
  EXPECT_EQ(index.line_count(), 3000 + 800 + 2);
  EXPECT_EQ(ReadRows(set.paths(), index, 3800, 3801),
            (std::vector<std::u16string>{u"joined fresh", u""}));
  // An earlier file that changed its size changes the set as well.
  Append(set.middle.path(), "more\n");
  EXPECT_EQ(RefreshLineIndex(set.paths(), index, CloseCheckpoints()), LogChange::kRewritten);
  // The middle file now ends with "joined more" and a line feed, so it has 801 whole lines;
  // "fresh" and the empty last row follow.
  EXPECT_EQ(index.line_count(), 3000 + 801 + 2);
}

TEST(LogSet, DamageInAnEarlierFileEndsTheTextThere) {
  const std::string oldest = Lines("oldest", 3000);
  std::string packed = test::Compress(Compression::kGzip, oldest);
  // Half of the packed bytes still unpack to some of the text, but not to its end.
  packed.resize(packed.size() / 2);
  ScratchFile damaged(packed), current(Lines("current", 100));
  const LogPaths paths({damaged.path(), current.path()});
  const LogFiles files = OpenLog(paths);
  const LineIndex index = BuildLineIndex(files);
  ASSERT_GT(index.line_count(), 10);
  // Undamaged, the two files would give 3101 rows, the empty last one included.
  ASSERT_LT(index.line_count(), 3000);
  EXPECT_EQ(DamageText(index, files.Size()),
            "The compressed file is damaged after line " + std::to_string(index.line_count()) +
                "; the lines before it are shown.");
  // The range's end is one past the last row, so the size checked next shows that no row is made
  // up there.
  const std::vector<std::u16string> rows = ReadRows(paths, index, 0, index.line_count());
  ASSERT_EQ(static_cast<std::int64_t>(rows.size()), index.line_count());
  EXPECT_TRUE(rows.back().starts_with(u"oldest"));
  // Finds nothing even in the cut line, so the next file's first line was not joined to it.
  EXPECT_EQ(SearchLines(paths, u"current", false, Encoding::Default).found, 0u);
  EXPECT_GT(SearchLines(paths, u"oldest", false, Encoding::Default).found, 10u);
}

TEST(LogSet, AFileThatCannotBeOpenedSaysWhichOne) {
  ScratchFile current("now\n");
  const LogPaths paths({current.path() + ".gone", current.path()});
  try {
    OpenLog(paths);
    // Reached only if OpenLog does not throw; without it the test would pass unnoticed.
    FAIL() << "opened";
  } catch (const std::runtime_error& e) {
    // Position 0 means the message begins this way; more may follow. The ".gone" matters, as the
    // other path is a prefix of this one.
    EXPECT_EQ(std::string(e.what()).find("Cannot open file \"" + current.path() + ".gone\"."), 0u);
  }
  LineIndex index;
  // A refresh reports the missing file as a result, where OpenLog throws.
  EXPECT_EQ(RefreshLineIndex(paths, index), LogChange::kGone);
}

}  // namespace
}  // namespace marvetta
