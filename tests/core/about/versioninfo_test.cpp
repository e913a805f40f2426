/*
 * Builds version blocks in memory with BuildVersionBlock and checks what the readers make of them:
 * ReadVersionStrings fills a TEXEVersionData, while FixedFileVersionHigh and FormatAppVersion give
 * the short version text. The variants start from ProductBlock() and change one aspect, so a
 * failing case points at that change. Damaged blocks follow, and the last tests read real files
 * through ReadVersionData, one of them the built program.
 */
#include "core/about/versioninfo.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "platform/platform.h"

namespace marvetta {
namespace {

// The translation pair written as hex digits is the key of the string table: 0x0409 and 0x04E4
// give "040904E4". The two must agree, or the strings are not found. Comments holds a two-byte
// UTF-8 character so that text outside ASCII is covered too.
VersionBlockContents ProductBlock() {
  VersionBlockContents c;
  c.file_version = {2, 2, 0, 0};
  c.product_version = {2, 2, 0, 0};
  c.translations = {{0x0409, 0x04E4}};
  c.tables = {{"040904E4",
               {{"CompanyName", "QUILLON"},
                {"FileDescription", "Marvetta log file viewer"},
                {"FileVersion", "2.2.0.0"},
                {"ProductName", "Marvetta"},
                {"Comments", "caf\xC3\xA9"}}}};
  return c;
}

struct BlockCase {
  const char* name;
  VersionBlockContents contents;
  const char* company;
  const char* product;
  const char* version;
};

class VersionBlockTable : public ::testing::TestWithParam<BlockCase> {};

TEST_P(VersionBlockTable, ReadsStringsOfTheFirstTranslationAndTheFixedVersion) {
  const BlockCase& c = GetParam();
  std::vector<std::uint8_t> block = BuildVersionBlock(c.contents);
  TEXEVersionData data;
  ReadVersionStrings(block, data);
  EXPECT_EQ(data.CompanyName, c.company);
  EXPECT_EQ(data.ProductName, c.product);
  EXPECT_EQ(FormatAppVersion(FixedFileVersionHigh(block)), c.version);
}

// The second translation does match the table, so a reader that fell back to it would return
// QUILLON and fail the case, which expects empty strings.
VersionBlockContents GermanUnicodeWithStringsElsewhere() {
  VersionBlockContents c = ProductBlock();
  c.translations = {{0x0407, 0x04B0}, {0x0409, 0x04E4}};
  return c;  // strings stay under 040904E4, the first translation is 040704B0
}

// The English table stays first in the list, so getting "Firma" shows that the table is picked by
// its key and not by its position.
VersionBlockContents GermanUnicodeWithOwnTable() {
  VersionBlockContents c = ProductBlock();
  c.translations = {{0x0407, 0x04B0}};
  c.tables.push_back({"040704b0", {{"CompanyName", "Firma"}, {"ProductName", "Produkt"}}});
  return c;  // keys compare without regard to case
}

VersionBlockContents WithoutProductName() {
  VersionBlockContents c = ProductBlock();
  // Index 3 is ProductName in the list of ProductBlock(); reordering that list would remove
  // another string here.
  c.tables[0].second.erase(c.tables[0].second.begin() + 3);
  return c;
}

VersionBlockContents Version10_3_0_1() {
  VersionBlockContents c = ProductBlock();
  // The product version stays 2.2, so the expected "10.3" can only come from the file version.
  c.file_version = {10, 3, 0, 1};
  return c;
}

INSTANTIATE_TEST_SUITE_P(
    Blocks, VersionBlockTable,
    ::testing::Values(BlockCase{"the_product_block", ProductBlock(), "QUILLON", "Marvetta", "2.2"},
                      BlockCase{"strings_under_another_translation_are_not_found",
                                GermanUnicodeWithStringsElsewhere(), "", "", "2.2"},
                      BlockCase{"the_first_translation_names_the_table",
                                GermanUnicodeWithOwnTable(), "Firma", "Produkt", "2.2"},
                      BlockCase{"a_missing_product_name_stays_empty", WithoutProductName(),
                                "QUILLON", "", "2.2"},
                      BlockCase{"build_and_revision_never_show", Version10_3_0_1(), "QUILLON",
                                "Marvetta", "10.3"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(VersionBlock, MissingKeysLeaveFieldsAsTheyWere) {
  TEXEVersionData data;
  // Neither key is in the block. The fields are filled beforehand because an empty field could not
  // show whether the reader had cleared it.
  data.PrivateBuild = "kept";
  data.LegalTrademarks = "kept too";
  ReadVersionStrings(BuildVersionBlock(ProductBlock()), data);
  EXPECT_EQ(data.PrivateBuild, "kept");
  EXPECT_EQ(data.LegalTrademarks, "kept too");
  EXPECT_EQ(data.Comments, "caf\xC3\xA9");
  EXPECT_EQ(data.FileDescription, "Marvetta log file viewer");
}

TEST(VersionBlock, QueryFindsTheTranslationTableWithOrWithoutTrailingSeparator) {
  std::vector<std::uint8_t> block = BuildVersionBlock(ProductBlock());
  for (const char* path : {"\\VarFileInfo\\Translation", "\\VarFileInfo\\Translation\\"}) {
    auto value = QueryVersionValue(block, path);
    ASSERT_TRUE(value) << path;
    ASSERT_EQ(value->bytes.size(), 4u);
    // The value is two little-endian 16-bit numbers: 09 04 is 0x0409 and E4 04 is 0x04E4.
    EXPECT_EQ(value->bytes[0], 0x09);
    EXPECT_EQ(value->bytes[1], 0x04);
    EXPECT_EQ(value->bytes[2], 0xE4);
    EXPECT_EQ(value->bytes[3], 0x04);
  }
  EXPECT_FALSE(QueryVersionValue(block, "\\StringFileInfo\\040904E4\\Nothing"));
}

TEST(VersionBlock, ABlockWithoutTranslationTableRaisesTheSystemError) {
  VersionBlockContents c = ProductBlock();
  c.translations.clear();
  TEXEVersionData data;
  try {
    ReadVersionStrings(BuildVersionBlock(c), data);
    FAIL() << "no error raised";
  } catch (const std::runtime_error& e) {
    // rfind with position 0 matches only at the start of the text, so this checks a prefix and
    // leaves the code after it open.
    EXPECT_EQ(std::string(e.what()).rfind("System Error.  Code: ", 0), 0u) << e.what();
  }
}

TEST(VersionBlock, UnreadableFixedVersionGives65535) {
  EXPECT_EQ(FormatAppVersion(std::nullopt), "65535.65535");
  std::vector<std::uint8_t> block = BuildVersionBlock(ProductBlock());
  // Three 16-bit header fields (6 bytes) and the key VS_VERSION_INFO with its terminator in UTF-16
  // (32 bytes) end at 38; padding to a multiple of four puts the fixed info at 40.
  block[40] ^= 0xFF;  // break the fixed info's signature
  EXPECT_EQ(FormatAppVersion(FixedFileVersionHigh(block)), "65535.65535");
}

TEST(VersionBlock, TruncatedAndGarbageBlocksNeverReadOutOfBounds) {
  std::vector<std::uint8_t> block = BuildVersionBlock(ProductBlock());
  // Steps of 7 reach every remainder modulo 4 (0, 7, 14, 21 leave 0, 3, 2, 1), so the cuts fall
  // inside fields as well as between them. A std::runtime_error is an accepted outcome for a cut
  // block.
  for (std::size_t size = 0; size < block.size(); size += 7) {
    std::vector<std::uint8_t> cut(block.begin(), block.begin() + static_cast<long>(size));
    TEXEVersionData data;
    try {
      ReadVersionStrings(cut, data);
    } catch (const std::runtime_error&) {
    }
    QueryVersionValue(cut, "\\StringFileInfo\\040904E4\\ProductName");
  }
  // Every 16-bit length in this block reads as 65535, far beyond its 300 bytes.
  std::vector<std::uint8_t> garbage(300, 0xFF);
  EXPECT_FALSE(QueryVersionValue(garbage, "\\VarFileInfo\\Translation"));
}

TEST(VersionFile, TheBuiltProgramCarriesTheProductBlock) {
  TEXEVersionData data;
  // The program must already be built in MARVETTA_BIN_DIR when this runs.
  ReadVersionData(std::string(MARVETTA_BIN_DIR) + "/marvetta", data);
  EXPECT_EQ(data.CompanyName, "QUILLON");
  EXPECT_EQ(data.ProductName, "Marvetta");
  EXPECT_EQ(data.FileVersion, "2.2.0.0");
  EXPECT_EQ(data.PrivateBuild, "");
  EXPECT_EQ(data.SpecialBuild, "");
}

TEST(VersionFile, AFileWithoutBlockAndAMissingFileRaiseSystemErrors) {
  auto path = std::filesystem::temp_directory_path() /
              ("marvetta-no-block-" + std::to_string(::getpid()) + ".txt");
  // The unnamed stream closes at the end of this statement, so the text is in the file before it
  // is read. The process id in the name keeps test runs side by side apart.
  std::ofstream(path) << "just text\n";
  TEXEVersionData data;
  EXPECT_THROW(ReadVersionData(path.string(), data), std::runtime_error);
  // Removing the file turns the same path into the missing-file case below.
  std::filesystem::remove(path);
  try {
    ReadVersionData(path.string(), data);
    FAIL() << "no error raised";
  } catch (const std::runtime_error& e) {
    // ENOENT and ERROR_FILE_NOT_FOUND are both 2.
    EXPECT_NE(std::string(e.what()).find(platform::ErrorDescription(2)), std::string::npos)
        << e.what();
  }
}

}  // namespace
}  // namespace marvetta
