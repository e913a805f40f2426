// Highlight rule sets and marks kept in the settings file, groups of their
// own: written and read back, a damaged set or log skipped with a problem
// told, never fatal.
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include "app/services/looksettings.h"

// Writes rule sets and marks through the service functions and reads them back, and in between
// edits single keys of the same store through Settings() to imitate damage. Both sides meet only
// in the settings folder that init() sets up afresh, so the tests share no entries and can run in
// any order. Problems come back as strings for the caller to show, and the tests check their
// number and wording as well as what was still read.
class TestLookSettings : public QObject {
  Q_OBJECT

 private slots:
  // Runs before each test function. Replacing dir_ deletes the previous folder with its files, and
  // the path must be set before a QSettings object is made, as existing ones keep their old
  // location.
  void init() {
    dir_ = std::make_unique<QTemporaryDir>();
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, dir_->path());
  }

  void ruleSetsGoToTheSettingsAndBack() {
    marvetta::HighlightRule error;
    error.text = u"ERROR";
    error.foreground = marvetta::Rgb{200, 0, 0};
    marvetta::HighlightRule status;
    status.text = u"status=5\\d\\d";
    status.regex = true;
    status.whole_row = true;
    status.background = marvetta::Rgb{255, 240, 200};
    // A switched-off rule has to be kept too, not dropped on writing.
    status.enabled = false;
    const std::vector<marvetta::RuleSet> sets = {
        {"Web", {"*nginx*", "access*.log"}, {error, status}},
        {"Default", {}, {error}},
    };
    WriteRuleSets(sets);
    const KeptRuleSets kept = ReadRuleSets();
    QVERIFY(kept.problems.isEmpty());
    QVERIFY(kept.sets == sets);
    // Fewer sets written later leave none of the old ones behind.
    WriteRuleSets({sets[1]});
    QCOMPARE(ReadRuleSets().sets.size(), std::size_t{1});
    // A missing key reads as an empty string, so this fails if the second set's name is left over.
    QVERIFY(Settings().value("HighlightRules/Set2Name").toString().isEmpty());
  }

  void aBrokenRuleSetIsSkippedAndToldOnce() {
    marvetta::HighlightRule rule;
    rule.text = u"x";
    rule.foreground = marvetta::Rgb{1, 2, 3};
    WriteRuleSets({{"First", {}, {rule}}, {"Second", {}, {rule}}, {"Third", {}, {rule}}});
    {
      // The block ends this object before the read below, so its changes are written out by then.
      QSettings settings = Settings();
      // Each field here is readable, but the pattern "a(b" does not compile; Set3Rule1 fails
      // earlier, as a line that cannot be read. The good set between them must survive both.
      settings.setValue("HighlightRules/Set1Rule1", "regex=1 case=0 row=0 on=1 fg=- bg=- text=a(b");
      settings.setValue("HighlightRules/Set3Rule1", "nonsense");
    }
    const KeptRuleSets kept = ReadRuleSets();
    QCOMPARE(kept.sets.size(), std::size_t{1});
    QCOMPARE(kept.sets[0].name, std::string("Second"));
    QCOMPARE(kept.problems.size(), 2);
    QVERIFY2(kept.problems[0].contains("Highlight rule set 1") &&
                 kept.problems[0].contains("missing closing parenthesis"),
             qPrintable(kept.problems[0]));
    QVERIFY2(kept.problems[1].contains("rule 1 cannot be read"), qPrintable(kept.problems[1]));
  }

  void aGroupOfTheWrongShapeReadsAsEmpty() {
    // A list stands where a number is expected.
    Settings().setValue("HighlightRules/Count", QStringList{"a", "b"});
    const KeptRuleSets kept = ReadRuleSets();
    QVERIFY(kept.sets.empty());
    QCOMPARE(kept.problems.size(), 1);
    Settings().setValue("Marks/Count", QStringList{"a", "b"});
    QStringList problems;
    QVERIFY(!ReadMarks("/x.log", problems));
    QCOMPARE(problems.size(), 1);
    // Writing puts a well-formed group in its place.
    WriteMarks(Marked("/x.log", 5, 9));
    problems.clear();
    QVERIFY(ReadMarks("/x.log", problems));
  }

  void marksAreKeptPerFileWithTheirFingerprint() {
    // This fingerprint is above the largest signed 64-bit value, so a signed or floating-point
    // detour would show.
    WriteMarks(Marked("/var/log/a.log", 3, 7, 4096, 0xfeedface12345678));
    WriteMarks(Marked("/var/log/b.log", 100, 100));
    QStringList problems;
    const std::optional<marvetta::MarkedLog> a = ReadMarks("/var/log/a.log", problems);
    QVERIFY(a);
    QCOMPARE(a->bytes, std::uint64_t{4096});
    QCOMPARE(a->fingerprint, std::uint64_t{0xfeedface12345678});
    QVERIFY(a->marks.ranges() == (std::vector<marvetta::LineMarks::Range>{{3, 7}}));
    QVERIFY(ReadMarks("/var/log/b.log", problems)->marks.IsMarked(100));
    QVERIFY(!ReadMarks("/var/log/c.log", problems));
    // A log whose marks are all gone is kept no more.
    WriteMarks(marvetta::MarkedLog{"/var/log/a.log", 4096, 1, {}});
    QVERIFY(!ReadMarks("/var/log/a.log", problems));
    QVERIFY(ReadMarks("/var/log/b.log", problems));
    QVERIFY(problems.isEmpty());
  }

  void damagedMarksOfOneLogAreSkipped() {
    WriteMarks(Marked("/a.log", 1, 2));
    // The first range is good and the second runs backwards; one bad range drops the whole log's
    // marks.
    Settings().setValue("Marks/Log1Lines", "1-2,9-5");
    QStringList problems;
    QVERIFY(!ReadMarks("/a.log", problems));
    QCOMPARE(problems.size(), 1);
    QVERIFY(problems[0].contains("/a.log"));
  }

  void onlyTheLatestLogsAreKept() {
    // Runs kMostMarkedLogs + 1 times, one log too many, so just the first written, /log0, has to
    // go.
    for (int i = 0; i <= kMostMarkedLogs; ++i)
      WriteMarks(Marked(QStringLiteral("/log%1").arg(i).toStdString(), i, i));
    QStringList problems;
    QVERIFY(!ReadMarks("/log0", problems));
    QVERIFY(ReadMarks("/log1", problems));
    QVERIFY(ReadMarks(QStringLiteral("/log%1").arg(kMostMarkedLogs), problems));
  }

 private:
  static QSettings Settings() { return QSettings("QUILLON", "Marvetta"); }

  // Both ends are marked: 3 and 7 give the range 3 to 7, and 100 twice marks row 100 alone.
  static marvetta::MarkedLog Marked(std::string path, qint64 first, qint64 last,
                                    std::uint64_t bytes = 10, std::uint64_t fingerprint = 1) {
    marvetta::MarkedLog log{std::move(path), bytes, fingerprint, {}};
    log.marks.Mark(first, last);
    return log;
  }

  std::unique_ptr<QTemporaryDir> dir_;
};

QTEST_GUILESS_MAIN(TestLookSettings)
#include "tst_looksettings.moc"
