/*
 * Runs sample log lines through LevelOf and compares the level it finds with the one in the table.
 * Each line is tried as UTF-8 bytes and again as UTF-16, since both overloads must give the same
 * answer. The samples cover priority numbers, named fields, whole words and short forms, along
 * with look-alikes that must give kNone. Two further tests check that the search window is
 * measured in UTF-8 bytes and that level names convert both ways.
 */
#include "core/look/level.h"

#include <gtest/gtest.h>

#include <string>

#include "core/text/utf.h"

namespace marvetta {
namespace {

// One row of the table. The name becomes part of a test's name, so it may hold only letters,
// digits and underscores and must not repeat. The line is a std::string because some cases are
// built by joining runs of characters.
struct LevelCase {
  const char* name;
  std::string line;
  Level level;
};

// GoogleTest finds this through the argument's namespace, so it must stay beside the struct. With
// it a failure names the case instead of dumping the struct.
void PrintTo(const LevelCase& c, std::ostream* os) { *os << c.name; }

// Holds no state; it only ties the parameter type to the TEST_P below.
class LevelOfLine : public ::testing::TestWithParam<LevelCase> {};

TEST_P(LevelOfLine, IsRecognisedInBytesAndInUtf16Alike) {
  const LevelCase& c = GetParam();
  EXPECT_EQ(LevelOf(std::string_view(c.line)), c.level) << c.line;
  // The converted string is a temporary that lives to the end of the statement, which is long
  // enough for the view taken of it.
  EXPECT_EQ(LevelOf(std::u16string_view(Utf8ToUtf16(c.line))), c.level) << c.line;
}

// Where a format numbers its levels, the number decides: "<11>" gives 11 % 8 = 3, an error, and
// "<4>" a warning. A word must stand whole, and not as part of a path or file name. The window
// cases are exact: 195 spaces and "ERROR" end at byte 200 and count, while one more space puts the
// last letter at 201 and they do not. The line with non-ASCII text has 64 + 44 + 6 + 80 + 5 = 199
// bytes, so its WARN is still inside.
const LevelCase kCases[] = {
    // syslog and the journal
    {"syslog_with_a_level_word",
     "Jan 12 06:25:01 host CRON[4242]: pam_unix(cron:session): error: session opened",
     Level::kError},
    {"syslog_without_a_level",
     "Jan 12 06:25:01 host CRON[4242]: (root) CMD (command -v debian-sa1 > /dev/null)",
     Level::kNone},
    {"rfc5424_priority_prefix", "<11>1 2003-10-11T22:14:15.003Z host app - - - disk full",
     Level::kError},
    {"kernel_priority_prefix", "<4>[    0.000000] ACPI: something odd", Level::kWarn},
    {"journal_export_priority", "PRIORITY=3", Level::kError},
    {"journal_export_priority_info", "PRIORITY=6", Level::kInfo},
    {"journal_export_message_is_not_a_key", "MESSAGE=Started Session 3 of user root.",
     Level::kNone},
    // web servers
    {"apache_access_has_no_level",
     "127.0.0.1 - frank [10/Oct/2000:13:55:36 -0700] \"GET /apache_pb.gif HTTP/1.0\" 200 2326",
     Level::kNone},
    {"a_path_named_like_a_level_is_no_level",
     "10.0.0.1 - - [10/Oct/2000:13:55:36 -0700] \"GET /debug/vars HTTP/1.1\" 404 12",
     Level::kNone},
    {"apache_error_module_and_level",
     "[Wed Oct 11 14:32:52.123456 2000] [core:error] [pid 1234] [client 1.2.3.4] File does not "
     "exist",
     Level::kError},
    {"apache_notice", "[Wed Oct 11 14:32:52 2000] [mpm_event:notice] [pid 1] resuming",
     Level::kInfo},
    {"nginx_error_crit",
     "2024/01/05 10:00:00 [crit] 1234#0: *5 open() \"/x\" failed (13: Permission denied)",
     Level::kFatal},
    {"nginx_warn", "2024/01/05 10:00:00 [warn] 12#12: conflicting server name", Level::kWarn},
    // Java
    {"log4j_pattern", "2024-01-05 10:00:00,123 ERROR [main] c.q.App - Connection refused",
     Level::kError},
    {"log4j_bracketed_padded", "2026-01-01 00:00:00.000 [INFO ] [worker-03] c.q.Pool - ok",
     Level::kInfo},
    {"java_util_logging_severe", "SEVERE: Servlet.service() threw exception", Level::kError},
    {"logback_debug", "10:00:00.123 [http-nio-8080-exec-1] DEBUG o.s.web.Servlet - GET",
     Level::kDebug},
    // Python
    {"python_basic_format", "WARNING:root:disk almost full", Level::kWarn},
    {"python_asctime_format", "2024-01-05 10:00:00,123 - app.db - CRITICAL - pool exhausted",
     Level::kFatal},
    // Go
    {"go_slog_text", "time=2024-01-05T10:00:00.000Z level=WARN msg=\"slow query\" took=2s",
     Level::kWarn},
    {"go_slog_default", "2024/01/05 10:00:00 INFO hello count=3", Level::kInfo},
    {"go_log_without_level", "2024/01/05 10:00:00 listening on :8080", Level::kNone},
    {"klog_prefix", "E0105 10:00:00.000000    1234 main.go:42] cannot sync", Level::kError},
    {"go_panic", "panic: runtime error: index out of range [3] with length 3", Level::kFatal},
    // JSON lines
    {"json_level_field", R"({"time":"2024-01-05T10:00:00Z","level":"error","msg":"boom"})",
     Level::kError},
    {"json_level_after_a_message_with_a_level_word",
     R"({"msg":"retrying after error","level":"info"})", Level::kInfo},
    {"json_numeric_pino_level", R"({"level":50,"time":1704448800000,"msg":"failed"})",
     Level::kError},
    {"json_severity_field", R"({"severity":"WARNING","message":"quota"})", Level::kWarn},
    {"json_error_key_is_not_a_level", R"({"error":null,"msg":"done"})", Level::kNone},
    // Windows event text
    {"windows_event_level_line", "Level:         Error", Level::kError},
    {"windows_event_csv",
     "Information,1/5/2024 10:00:00 AM,Service Control Manager,7036,None,The service entered",
     Level::kInfo},
    {"windows_event_verbose", "Verbose  1/5/2024 10:00:00  Kernel-Power  Wake source",
     Level::kTrace},
    // short forms
    {"serilog_three_letters", "[10:00:00 WRN] Slow response", Level::kWarn},
    {"one_capital_in_brackets", "[E] cannot open", Level::kError},
    {"one_capital_in_angle_brackets", "12:00 <W> low memory", Level::kWarn},
    {"a_lower_case_index_is_no_level", "items[i] = value", Level::kNone},
    {"a_lone_letter_is_no_level", "I think it is fine", Level::kNone},
    // what is no level
    {"errors_is_another_word", "stats errors=0 warnings=0", Level::kNone},
    {"terror_is_another_word", "terror in the night", Level::kNone},
    {"information_schema_is_another_word", "SELECT * FROM INFORMATION_SCHEMA.TABLES",
     Level::kNone},
    {"a_key_named_error_is_no_level", "status=ok error=none", Level::kNone},
    {"a_hyphenated_word", "a non-error result, error-prone", Level::kNone},
    {"a_file_name", "opened error.log for writing", Level::kNone},
    {"a_non_ascii_letter_joins_the_word", "\xc3\xa9rror and errör", Level::kNone},
    // the first level counts, in the first 200 bytes only
    {"the_first_level_word_wins", "INFO user reported an error", Level::kInfo},
    {"case_does_not_matter", "2024 eRRoR x", Level::kError},
    {"a_word_ending_at_byte_200_counts", std::string(195, ' ') + "ERROR", Level::kError},
    {"a_word_past_byte_200_does_not", std::string(196, ' ') + "ERROR", Level::kNone},
    {"non_ascii_before_counts_in_utf8_bytes",
     std::string(64, ' ') + std::string(44, 'x') + "\xe6\x9d\xb1\xe4\xba\xac" + std::string(80, ' ') +
         " WARN",
     Level::kWarn},
    {"an_empty_line", "", Level::kNone},
};

// The lambda names each test after its case, so a failure can be found in the table and run alone
// by a filter.
INSTANTIATE_TEST_SUITE_P(Look, LevelOfLine, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(LevelOfLineTest, Utf8PastTheWindowIsMeasuredInBytes) {
  // 66 characters of three bytes each take 198 bytes; a word after them
  // lies past byte 200 in both forms although it is within 200 UTF-16 units.
  std::string line;
  for (int i = 0; i < 66; ++i) line += "\xe6\x9d\xb1";
  // The space is byte 199 and the word runs from 200 to 204, so the window holds only its first
  // letter. In UTF-16 the whole line is 72 units, and a window counted in units would find the
  // error.
  line += " ERROR";
  EXPECT_EQ(LevelOf(std::string_view(line)), Level::kNone);
  EXPECT_EQ(LevelOf(std::u16string_view(Utf8ToUtf16(line))), Level::kNone);
}

TEST(LevelNameTest, NamesGoBothWays) {
  // This relies on the levels being numbered from 0 without gaps. A level added at the end is
  // tested as soon as kLevelCount includes it.
  for (int i = 0; i < kLevelCount; ++i) {
    const Level level = static_cast<Level>(i);
    EXPECT_EQ(LevelNamed(LevelName(level)), level);
  }
  EXPECT_EQ(LevelNamed("ERROR"), Level::kError);
  // LevelOf takes WARNING in a line for a warning, but LevelNamed has no such synonym. An unknown
  // name gives nullopt, which is distinct from kNone.
  EXPECT_EQ(LevelNamed("warning"), std::nullopt);
}

}  // namespace
}  // namespace marvetta
