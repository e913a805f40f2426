// A search's results that follow their log ("Keep Results Live"): after
// each change of the log the results are those a fresh search of the same
// bytes gives, however the appends cut the lines, and a rotation leaves the
// earlier file's results above a row that names it.
#include <QApplication>
#include <QFile>
#include <QLocale>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <functional>

#include "app/list/logview.h"
#include "app/session/liveresults.h"
#include "app/session/logfollower.h"
#include "app/session/logsession.h"
#include "support/windowsuite.h"

namespace {

// A result as the tests compare it. The line is checked with the text, so a right text under a
// wrong line number fails.
struct Row {
  QString text;
  qint64 line;
  bool operator==(const Row&) const = default;
};

// The texts are copied out of the store, so the list may outlive the session it came from, as it
// does in FreshResults.
QList<Row> RowsOf(const marvetta::ResultStore& results, std::size_t from = 0) {
  QList<Row> rows;
  for (std::size_t i = from; i < results.size(); ++i)
    rows.push_back({QString::fromStdU16String(results.line_utf16(i)), results.file_line(i)});
  return rows;
}

// The file is closed on return, so the bytes have left QFile's buffer before the test asks for a
// look.
void Append(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  if (!file.open(QIODevice::Append)) qFatal("cannot append to %s", qPrintable(path));
  file.write(bytes);
}

// Takes the units as they lie in memory, two bytes each, which is little endian on a little-endian
// machine. No byte order mark is added.
QByteArray Utf16Le(const QString& text) {
  return QByteArray(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
}

// A change of the log between two looks.
using Change = std::function<void(const QString& path)>;

}  // namespace

Q_DECLARE_METATYPE(Change)

class TestLiveResults : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    SetUpWindowSuite();
    QVERIFY(dir_.isValid());
  }

  // Status texts are compared word for word, so the default locale is fixed before each test.
  void init() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }

  void theResultsAreThoseOfAFreshSearchAfterEachAppend_data() {
    QTest::addColumn<QByteArray>("start");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("pattern");
    QTest::addColumn<QList<QByteArray>>("appends");
    QTest::newRow("matching and other lines")
        << QByteArray("error 1\nfine\n") << "error" << false
        << QList<QByteArray>{"fine\nerror 2\n", "error 3\nerror 4\nfine\n", "nothing\n"};
    // "an err" and "or in two" join to "an error in two", so the match itself lies across two
    // writes. The line ends with the second append, and "error 3" is left without an end.
    QTest::newRow("a last line ended by a later append")
        << QByteArray("error 1\nan err") << "error" << false
        << QList<QByteArray>{"or in two", " writes\n", "error 3"};
    // "error par" matches when the search first runs and later reads "error partial". Its row must
    // then show the whole line, once.
    QTest::newRow("an unended last line found, then ended")
        << QByteArray("error 1\nerror par") << "error" << false
        << QList<QByteArray>{"tial\nfine\n", "error 3"};
    // The second "error" matches until "s" makes it "errors". Its result has to be taken back, not
    // merely left without a successor.
    QTest::newRow("an unended last line found, that no longer matches once ended")
        << QByteArray("error\nerror") << "^error$" << true << QList<QByteArray>{"s\n", "error\n"};
    // The CR and LF must count as one line end although a look falls between them, or an empty
    // line would shift the numbers that follow.
    QTest::newRow("a CR in one write and its LF in the next")
        << QByteArray("error 1\r\n") << "error" << false
        << QList<QByteArray>{"error 2\r", "\nfine\r\n"};
    // 0xC3 is the first of the two bytes of "é", and the next write brings 0xA9. Decoding the
    // first piece by itself would spoil the character and miss the match.
    QTest::newRow("a UTF-8 character cut by a write")
        << QByteArray("caf\xC3\xA9 error\n") << QStringLiteral("caf\u00E9") << false
        << QList<QByteArray>{"caf\xC3", "\xA9 again\n"};
    // "id=3" does not match yet; with "33 ok" it becomes "id=333 ok" and does. "id=x ok" has no
    // digit and stays out.
    QTest::newRow("a regular expression")
        << QByteArray("id=1 ok\n") << "id=[0-9]+ (?:ok|failed)$" << true
        << QList<QByteArray>{"id=22 failed\nid=x ok\n", "id=3", "33 ok\n"};
    // An empty text matches every line. The last append ends "c" and adds an empty line after it.
    QTest::newRow("every line, the empty ones too")
        << QByteArray("a\n\nb\n") << QString() << false << QList<QByteArray>{"\n", "c", "\n\n"};
  }

  void theResultsAreThoseOfAFreshSearchAfterEachAppend() {
    QFETCH(QByteArray, start);
    QFETCH(QString, text);
    QFETCH(bool, pattern);
    QFETCH(QList<QByteArray>, appends);
    const QString path = WriteLog(dir_, QStringLiteral("live.log"), start);
    LogView list;
    LogSession session(&list);
    session.Open(path);
    SearchAndWait(session, {text, false, pattern});
    QCOMPARE(RowsOf(session.results()).size(), session.results().size());
    for (const QByteArray& piece : appends) {
      Append(path, piece);
      LookAndSettle(session);
      // This has to come before Ended, because it sets the last_line_ by which Ended cuts the live
      // rows.
      const QList<Row> fresh = FreshResults(path, {text, false, pattern});
      QCOMPARE(Ended(RowsOf(session.results())), fresh);
    }
    QCOMPARE(session.status().text(0), QStringLiteral("Found: %1").arg(session.results().size()));
  }

  void aUtf16UnitCutByAWriteWaitsForItsOtherByte() {
    const QString path = WriteLog(dir_, QStringLiteral("live16.log"),
                                  QByteArray("\xFF\xFE") + Utf16Le(QStringLiteral("error 1\n")));
    LogView list;
    LogSession session(&list);
    session.Open(path);
    QCOMPARE(session.encoding(), marvetta::Encoding::Utf16LE);
    SearchAndWait(session, {QStringLiteral("error"), false, false});
    const QByteArray more = Utf16Le(QStringLiteral("error \u4E0A\nfine\n"));
    // "error " is six units or 12 bytes, so 13 bytes end after the low byte of U+4E0A. That byte
    // is 0x0A, the value of a line feed, and must not be taken for a line end.
    Append(path, more.left(13));  // the unit of "上" cut
    LookAndSettle(session);
    Append(path, more.mid(13));
    LookAndSettle(session);
    QCOMPARE(RowsOf(session.results()),
             (QList<Row>{{QStringLiteral("error 1"), 0}, {QStringLiteral("error \u4E0A"), 1}}));
  }

  void aRotationLeavesTheEarlierResultsAboveARowThatNamesIt() {
    const QString path = WriteLog(dir_, QStringLiteral("rotated.log"), "error old 1\nfine\n");
    LogView list;
    LogSession session(&list);
    session.Open(path);
    SearchAndWait(session, {QStringLiteral("error"), false, false});
    Append(path, "error old 2\n");
    LookAndSettle(session);
    QVERIFY(QFile::rename(path, path + QStringLiteral(".1")));
    // The new file takes the old name before the next look, so the session meets the rotation in
    // one step.
    WriteLog(dir_, QStringLiteral("rotated.log"), "fine\nerror new 1\n");
    LookAndSettle(session);
    Append(path, "error new 2\n");
    LookAndSettle(session);
    const QList<Row> rows = RowsOf(session.results());
    QCOMPARE(rows.size(), 5);
    QCOMPARE(rows.mid(0, 2),
             (QList<Row>{{QStringLiteral("error old 1"), 0}, {QStringLiteral("error old 2"), 2}}));
    QVERIFY2(rows[2].text.startsWith(QStringLiteral("\u2014 log rotated at ")),
             qPrintable(rows[2].text));
    QCOMPARE(rows[2].line, LiveResults::kSeparatorLine);
    // The new file's lines, numbered from its start, as a fresh search
    // numbers them.
    QCOMPARE(session.liveResults().currentFileFrom(), 3);
    QCOMPARE(Ended(rows.mid(3)), FreshResults(path, {QStringLiteral("error"), false, false}));
    // Five rows are shown, but the separator is not counted as a result.
    QCOMPARE(session.status().text(0), QStringLiteral("Found: 4"));
    // A result of the earlier file no longer leads into the log.
    QSignalSpy notices(&session, &LogSession::notice);
    list.showRowCentred(0);
    // Row 0 belongs to the earlier file: one notice is given and the results stay on show.
    session.navigation().Activate(0);
    QCOMPARE(notices.size(), 1);
    QVERIFY(session.navigation().showingResults());
    session.navigation().Activate(4);
    QVERIFY(!session.navigation().showingResults());
    QCOMPARE(list.currentRow(), 2);
  }

  void aRewriteInPlaceStartsAgainInTheRewrittenFile() {
    const QString path = WriteLog(dir_, QStringLiteral("inplace.log"), "error a\nfine b\n");
    LogView list;
    LogSession session(&list);
    session.Open(path);
    SearchAndWait(session, {QStringLiteral("error"), false, false});
    // Both texts are 15 bytes long, so the size alone does not show the change.
    WriteLog(dir_, QStringLiteral("inplace.log"), "fine a\nerror b\n");  // the same size
    LookAndSettle(session);
    const QList<Row> rows = RowsOf(session.results());
    // One result from before the rewrite, the separator, and one from the rewritten text.
    QCOMPARE(rows.size(), 3);
    QVERIFY(rows[1].text.contains(QStringLiteral(" log ")));
    QCOMPARE(Ended(rows.mid(2)), FreshResults(path, {QStringLiteral("error"), false, false}));
  }

  void switchedOffTheResultsStayAndSayTheLogHasGrown() {
    const QString path = WriteLog(dir_, QStringLiteral("off.log"), "error 1\n");
    LogView list;
    LogSession session(&list);
    session.liveResults().setOn(false);
    session.Open(path);
    SearchAndWait(session, {QStringLiteral("error"), false, false});
    Append(path, "error 2\n");
    LookAndSettle(session);
    QCOMPARE(session.results().size(), 1u);
    QCOMPARE(session.status().text(0), QStringLiteral("Found: 1 (log has grown)"));
    // Switched on, what was appended meanwhile is searched.
    session.liveResults().setOn(true);
    // The log does not change at this point, so the test waits for the search's step alone and not
    // for logChanged as LookAndSettle does.
    QTRY_VERIFY(!session.liveResults().running());
    QCOMPARE(Ended(RowsOf(session.results())),
             FreshResults(path, {QStringLiteral("error"), false, false}));
    QCOMPARE(session.status().text(0), QStringLiteral("Found: 2"));
  }

 private:
  static void SearchAndWait(LogSession& session, const LogSession::Query& query) {
    session.Search(query);
    QTRY_VERIFY(!session.searching());
    QTRY_VERIFY(!session.liveResults().running() && !session.runningKeep());
  }

  // Looks at the log now, and waits until the look and the search's step
  // are over.
  static void LookAndSettle(LogSession& session) {
    // A spy records only what is emitted after it is made, so it must stand before Check.
    QSignalSpy changed(&session.follower(), &LogFollower::logChanged);
    session.follower().Check();
    QTRY_VERIFY(changed.size() > 0);
    QTRY_VERIFY(!session.liveResults().running() && !session.runningKeep());
  }

  // The results of a fresh search of the log at `path`, but for the line
  // no line feed has ended yet: that one waits for its line feed in live
  // results (Ended drops it from theirs).
  QList<Row> FreshResults(const QString& path, const LogSession::Query& query) {
    // The list is declared before the session that points to it, so it is destroyed after it.
    LogView list;
    LogSession fresh(&list);
    fresh.Open(path);
    fresh.Search(query);
    // QTRY_VERIFY leaves by a plain return, which a function with a result cannot use, so the wait
    // is written out and ends the program after ten seconds.
    if (!QTest::qWaitFor([&fresh] { return !fresh.searching(); }, 10'000))
      qFatal("the fresh search never ended");
    // After a final line feed the index counts one more, empty line. "error 1\nfine\n" has three
    // lines, so last_line_ is 2 and no text is cut; "error 1\nan err" has two, so last_line_ is 1
    // and "an err" is left out.
    last_line_ = fresh.rows().index.line_count() - 1;
    return Ended(RowsOf(fresh.results()));
  }

  // `rows` without those of the last line FreshResults saw.
  QList<Row> Ended(QList<Row> rows) const {
    while (!rows.isEmpty() && rows.last().line >= last_line_) rows.removeLast();
    return rows;
  }

  // Set by FreshResults and read by Ended. While it is still 0, Ended would drop any row at the
  // end whose line is 0 or more.
  qint64 last_line_ = 0;
  QTemporaryDir dir_;
};

QTEST_MAIN(TestLiveResults)
#include "tst_liveresults.moc"
