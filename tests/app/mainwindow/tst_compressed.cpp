// Compressed logs in the window: the same rows, count and search as the
// plain log, the format after the path, and a damaged archive's lines up
// to the damage with one box that says so.
#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include "app/list/logview.h"
#include "app/mainwindow/mainform.h"
#include "support/modalwatcher.h"
#include "support/windowsuite.h"

// The archives are made during the run by the real command-line programs from a generated log, so
// the plain file is at hand to compare with. A ModalWatcher alive during each test collects the
// message boxes that appear.
class TestCompressed : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    SetUpWindowSuite();
    QVERIFY(dir_.isValid());
  }

  void init() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }

  // The program is the command to run and also the file's ending; the format is the name expected
  // in brackets after the path.
  void aCompressedLogShowsThePlainLogsRowsAndResults_data() {
    QTest::addColumn<QString>("program");
    QTest::addColumn<QString>("format");
    QTest::newRow("gzip") << "gzip"
                          << "gzip";
    QTest::newRow("zstd") << "zstd"
                          << "zstd";
    QTest::newRow("xz") << "xz"
                        << "xz";
    QTest::newRow("bzip2") << "bzip2"
                           << "bzip2";
  }

  void aCompressedLogShowsThePlainLogsRowsAndResults() {
    QFETCH(QString, program);
    QFETCH(QString, format);
    // The program is part of the name, so the four rows of data do not write over each other's
    // files.
    const QString plain = Write("plain-" + program + ".log", Log(60'000));
    const QString packed = Compressed(program, plain);
    // An empty path means that the program is not installed or failed.
    QVERIFY(!packed.isEmpty());

    TAppForm form;
    ModalWatcher watcher;
    form.DosyaAc(plain);
    QTRY_VERIFY(!form.Session()->runningLoad());
    const QString plain_count = form.StatusPanel[1]->text();
    const qint64 lines = form.Session()->rows().index.line_count();
    // Session() now gives the new tab, while the plain log stays open as the first of Sessions().
    form.OpenInNewTab(packed);
    QTRY_VERIFY(!form.Session()->runningLoad());
    QCOMPARE(form.Label1->text(), packed + " (" + format + ")");
    QCOMPARE(form.StatusPanel[1]->text(), plain_count);
    const LogSession* a = form.Sessions()[0];
    const LogSession* b = form.Sessions()[1];
    // With 60,001 lines these are rows 0 to 20, 30000 to 30060 and 59940 to 60000, so the archive
    // is also read far from its start.
    for (const auto& [first, last] :
         {std::pair<qint64, qint64>{0, 20}, {lines / 2, lines / 2 + 60}, {lines - 61, lines - 1}})
      QCOMPARE(b->rows().Read(b->path(), first, last), a->rows().Read(a->path(), first, last));

    form.Edit1->setText(QStringLiteral("request 4711 "));
    form.BitBtn2->click();
    QTRY_VERIFY(!form.Session()->runningSearch());
    QCOMPARE(form.StatusPanel[0]->text(), QStringLiteral("Found: 6"));
    // Line numbers start at 1 and rows at 0, so row 4711 of the file has number 4712. Activating
    // the result goes to that row in the whole log.
    QCOMPARE(form.ListView1->lineNumber(0), 4712);
    form.ListView1->showRowCentred(0);
    form.ListView1Activated(0);
    QCOMPARE(form.ListView1->currentRow(), 4711);
    // Lets events run for a moment, so a box still waiting to open would be seen by the check
    // below.
    QTest::qWait(20);
    QVERIFY(watcher.boxes.isEmpty());
  }

  void aDamagedArchiveShowsTheLinesBeforeTheDamageAndSaysSo() {
    const QString plain = Write("damaged.log", Log(200'000));
    const QString packed = Compressed(QStringLiteral("gzip"), plain);
    QFile file(packed);
    QVERIFY(file.open(QIODevice::ReadWrite));
    // The first half still unpacks, but the stream breaks off before its end.
    QVERIFY(file.resize(file.size() / 2));  // cut in the middle
    file.close();

    TAppForm form;
    ModalWatcher watcher;
    form.DosyaAc(packed);
    QTRY_VERIFY(!form.Session()->runningLoad());
    // The box may come after the load has ended, so it is waited for separately.
    QTRY_COMPARE(watcher.boxes.size(), 1);
    const qint64 lines = form.Session()->rows().index.line_count();
    // The lower bound makes sure that row 1000, read below, lies before the damage.
    QVERIFY(lines > 1000 && lines < 200'000);
    // The message gives the number in plain digits, without the group separators used in the
    // status panel.
    QCOMPARE(watcher.boxes[0].text,
             QStringLiteral("The compressed file is damaged after line %1; the lines before it "
                            "are shown.")
                 .arg(QLocale::c().toString(lines).remove(u',')));
    QCOMPARE(form.ListView1->rowCount(), lines);
    // The rows before the damage are the log's own.
    QCOMPARE(form.OkuBFS(packed, 1000, 1000),
             std::vector<std::u16string>{u"2026-12-01 12:16:40 INFO request 1000 served"});
  }

 private:
  // Line i says "request i", but for the lines 4711, 14711, ..., which say
  // "request 4711".
  static QByteArray Log(int lines) {
    QByteArray bytes;
    for (int i = 0; i < lines; ++i) {
      const int n = i % 10'000 == 4711 ? 4711 : i;
      bytes += "2026-12-01 12:" + QByteArray::number(i / 60 % 60).rightJustified(2, '0') + ":" +
               QByteArray::number(i % 60).rightJustified(2, '0') + " INFO request " +
               QByteArray::number(n) + " served\n";
    }
    return bytes;
  }

  // `plain` compressed by `program` beside it; "" when that failed.
  QString Compressed(const QString& program, const QString& plain) {
    // The ending is the program's name, such as ".gzip" and not the usual ".gz".
    const QString out = plain + "." + program;
    QProcess process;
    process.setStandardOutputFile(out);
    // With -c the program writes to its standard output, which goes to the file chosen here, and
    // leaves the plain log in place.
    process.start(program, {QStringLiteral("-c"), plain});
    // The wait also returns false when the program could not be started.
    if (!process.waitForFinished(60'000) || process.exitCode() != 0) return QString();
    return out;
  }

  QString Write(const QString& name, const QByteArray& bytes) {
    return WriteLog(dir_, name, bytes);
  }

  QTemporaryDir dir_;
};

QTEST_MAIN(TestCompressed)
#include "tst_compressed.moc"
