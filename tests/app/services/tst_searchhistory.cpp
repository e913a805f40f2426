// The search histories kept in the settings: order, the limit, options
// restored, two histories apart, clearing, and damaged groups passed over
// with one message.
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include "app/services/searchhistory.h"

namespace {

const QString kBox = QStringLiteral("SearchHistory");
const QString kQuickFind = QStringLiteral("QuickFindHistory");

// QSettings is asked for the path, so the tests need not know the platform's folder and suffix.
// The two names must be those the histories are stored under, or the appended group would land in
// a file nobody reads.
QString SettingsFile() {
  return QSettings(QStringLiteral("QUILLON"), QStringLiteral("Marvetta")).fileName();
}

std::vector<QString> Texts(const SearchHistory& history) {
  std::vector<QString> texts;
  for (const SearchHistoryEntry& entry : history.entries()) texts.push_back(entry.text);
  return texts;
}

}  // namespace

class TestSearchHistory : public QObject {
  Q_OBJECT

  QTemporaryDir settingsDir_;

 private slots:
  void initTestCase() {
    QVERIFY(settingsDir_.isValid());
    // setPath acts on QSettings objects made afterwards, so it has to come before the first
    // history of the suite.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settingsDir_.path());
  }
  // Qt Test calls this before each test function and before each data row, so no row finds the
  // group damaged by the row before.
  void init() { QFile::remove(SettingsFile()); }

  void remembersTheMostRecentFirstAndAReusedTextWithItsNewOptions() {
    {
      // The inner block ends this history before the next one is made, so what is compared below
      // has been through the settings.
      SearchHistory history(kBox);
      QVERIFY(history.entries().empty());
      QVERIFY(!history.damage());
      history.Remember({QStringLiteral("error"), false, false});
      history.Remember({QStringLiteral("timeout \\d+"), true, true});
      history.Remember({QStringLiteral("Error"), true, false});
      // The second "error" moves to the front with its new options instead of adding an entry.
      // "Error" differs in case and keeps its own, so five calls leave three entries.
      history.Remember({QStringLiteral("error"), true, true});
      history.Remember({QString(), true, true});  // not kept
    }
    SearchHistory again(kBox);
    const std::vector<SearchHistoryEntry> want = {{QStringLiteral("error"), true, true},
                                                  {QStringLiteral("Error"), true, false},
                                                  {QStringLiteral("timeout \\d+"), true, true}};
    QVERIFY(again.entries() == want);
    QVERIFY(!again.damage());
  }

  void keepsTheLastThirtyDistinctTexts() {
    {
      SearchHistory history(kBox);
      // Texts 0 to 34 go in and the limit of thirty drops 0 to 4, so 34 stands in front and 5 at
      // the back. Even numbers are case sensitive, which shows that the options stay with their
      // text.
      for (int i = 0; i < 35; ++i)
        history.Remember({QStringLiteral("text %1").arg(i), i % 2 == 0, false});
      QCOMPARE(history.entries().size(), std::size_t{30});
    }
    SearchHistory again(kBox);
    QCOMPARE(again.entries().size(), std::size_t{30});
    QCOMPARE(again.entries().front().text, QStringLiteral("text 34"));
    QCOMPARE(again.entries().front().case_sensitive, true);
    QCOMPARE(again.entries().back().text, QStringLiteral("text 5"));
    QCOMPARE(again.entries().back().case_sensitive, false);
  }

  void eachHistoryKeepsItsOwnGroup() {
    // Both histories are alive while they write in turn, so a write that replaced more than its
    // own group would lose the other text.
    SearchHistory box(kBox);
    SearchHistory quick(kQuickFind);
    box.Remember({QStringLiteral("in the box"), false, false});
    quick.Remember({QStringLiteral("in the bar"), false, true});
    QVERIFY(Texts(SearchHistory(kBox)) == std::vector<QString>{QStringLiteral("in the box")});
    QVERIFY(Texts(SearchHistory(kQuickFind)) == std::vector<QString>{QStringLiteral("in the bar")});
  }

  void clearForgetsEveryEntryInTheSettingsToo() {
    SearchHistory history(kBox);
    history.Remember({QStringLiteral("one"), false, false});
    history.Remember({QStringLiteral("two"), false, false});
    SearchHistory(kQuickFind).Remember({QStringLiteral("kept"), false, false});
    history.Clear();
    QVERIFY(history.entries().empty());
    QVERIFY(SearchHistory(kBox).entries().empty());
    QSettings settings(QStringLiteral("QUILLON"), QStringLiteral("Marvetta"));
    // A key that is gone gives an invalid QVariant, whose toString() is empty.
    QCOMPARE(settings.value(kBox + QStringLiteral("/Text1")).toString(), QString());
    QCOMPARE(settings.value(kBox + QStringLiteral("/Text2")).toString(), QString());
    QCOMPARE(SearchHistory(kQuickFind).entries().size(), std::size_t{1});
  }

  void aDamagedGroupIsPassedOverWithOneMessage_data() {
    QTest::addColumn<QByteArray>("group");
    QTest::addColumn<QString>("what");
    // One whole entry without its Count line. The rows put their own count in front, so that the
    // count or what follows the entry is the damage.
    const QByteArray sound = "Text1=error\nCase1=0\nRegex1=0\n";
    QTest::newRow("a count that is no number") << "Count=many\n" + sound << "Count";
    QTest::newRow("more entries than are kept") << "Count=31\n" + sound << "Count";
    QTest::newRow("a missing text") << "Count=2\n" + sound << "entry 2";
    QTest::newRow("an option that is neither 0 nor 1")
        << QByteArray("Count=1\nText1=error\nCase1=yes\nRegex1=0\n") << "entry 1";
    // The options differ from those of the first entry, so the repeated text alone makes entry 2
    // damaged.
    QTest::newRow("a text twice") << "Count=2\n" + sound + "Text2=error\nCase2=1\nRegex2=1\n"
                                  << "entry 2";
    // In the INI format QSettings reads an unquoted comma as a list separator, so Text1 comes back
    // as the list "a", "b" and not as one string.
    QTest::newRow("an entry that is not a text")
        << QByteArray("Count=1\nText1=a, b\nCase1=0\nRegex1=0\n") << "Text1";
  }
  void aDamagedGroupIsPassedOverWithOneMessage() {
    QFETCH(QByteArray, group);
    QFETCH(QString, what);
    // This makes the settings file and its folder before the raw append, as QFile creates no
    // folders. It also gives a sound group that must survive beside the damaged one.
    SearchHistory(kQuickFind).Remember({QStringLiteral("sound"), false, false});
    {
      QFile file(SettingsFile());
      QVERIFY(file.open(QIODevice::Append));
      // The leading line feed keeps the group header on a line of its own. The file closes with
      // the block, so the bytes are written before the history reads them.
      file.write("\n[SearchHistory]\n" + group);
    }
    SearchHistory history(kBox);
    QVERIFY(history.entries().empty());
    // Asking for the message uses it up, so it is held here for the checks that follow.
    const std::optional<QString> damage = history.damage();
    QVERIFY(damage);
    QVERIFY2(
        damage->contains(QStringLiteral("The search history SearchHistory kept in the settings "
                                        "is damaged")),
        qPrintable(*damage));
    QVERIFY2(damage->contains(what), qPrintable(*damage));
    QVERIFY(!history.damage());  // told once
    QCOMPARE(SearchHistory(kQuickFind).entries().size(), std::size_t{1});
    // The next search writes the group anew.
    history.Remember({QStringLiteral("fresh"), true, false});
    SearchHistory again(kBox);
    QVERIFY(!again.damage());
    QVERIFY(again.entries() ==
            (std::vector<SearchHistoryEntry>{{QStringLiteral("fresh"), true, false}}));
  }
};

// No widget is made here, so the suite runs on a QCoreApplication and needs no display.
QTEST_GUILESS_MAIN(TestSearchHistory)
#include "tst_searchhistory.moc"
