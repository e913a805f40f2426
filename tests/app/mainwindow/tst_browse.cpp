// Opening a log file in the main window (DosyaAc) and feeding the list from
// the row cache: the state after a load and after each kind of failure,
// the row cap, and rows read as the list scrolls.
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include "app/common/app.h"
#include "app/list/logview.h"
#include "app/mainwindow/mainform.h"

namespace {

// The row numbers of RowCache's entries, front first.
QList<qint64> CachedRows(const TAppForm& form) {
  // The order is kept as well as the numbers, so comparing two of these lists also shows whether
  // entries moved within the cache.
  QList<qint64> rows;
  for (std::size_t i = 0; i < form.Session()->rows().cache.size(); ++i)
    rows << form.Session()->rows().cache[i].rowno;
  return rows;
}

// Opens the log at `path` and shows the results of a search for its first
// character.
void ShowResultsOf(TAppForm& form, const QString& path) {
  form.DosyaAc(path);
  form.Edit1->setText(form.ListView1Data(0).left(1));
  form.BitBtn2Click();
  // The search ends while events run, so the wait must come before the results are looked at.
  QTRY_VERIFY(!form.Session()->runningSearch());
  QVERIFY(form.Session()->navigation().showingResults());
}

// Shows row `row` at the top of the list and paints it.
void ScrollTo(TAppForm& form, qint64 row) {
  // The scroll bar counts in rows, so a row number is its value. repaint() paints before it
  // returns, where update() would wait for the event loop; callers can check the cache at once.
  form.ListView1->verticalScrollBar()->setValue(static_cast<int>(row));
  form.ListView1->viewport()->repaint();
}

// Records a label's text each time it is painted.
class PaintRecorder : public QObject {
 public:
  // The label is only watched, not owned, and must outlive the recorder's use of it.
  explicit PaintRecorder(QLabel* label) : label_(label) { label->installEventFilter(this); }
  QStringList texts;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    // A filter sees the event before the label does, so the text noted is the one about to be
    // painted. Returning false lets the label go on and paint itself.
    if (watched == label_ && event->type() == QEvent::Paint) texts << label_->text();
    return false;
  }

 private:
  QLabel* label_;
};

}  // namespace

// Each test builds its own window, opens a file written into the shared temporary folder and
// compares the labels, the list and the cache of the window's session. Functions ending in _data
// supply the rows that the test of the same name fetches with QFETCH.
class TestBrowse : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    QStandardPaths::setTestModeEnabled(true);
    qputenv("MARVETTA_PUBLISHER_HOST", "127.0.0.1:9");
    SetUpApplication(*qobject_cast<QApplication*>(QCoreApplication::instance()));
    QVERIFY(dir_.isValid());
  }

  // Runs before each test, so the German locale set by one of them does not reach the number texts
  // that the next one expects.
  void init() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }

  void loadShowsTheFilesLines() {
    // Three line feeds make four lines: the carriage return before a line feed is dropped, the
    // empty line counts, and the last line needs no line feed. The bytes C3 A9 are UTF-8 for é.
    const QString path = Write("a.log", "first\r\nsecond\n\nfourth caf\xC3\xA9");
    TAppForm form;
    // Starting from shown results proves that opening a file also goes back to the whole file.
    ShowResultsOf(form, Write("before.log", "x\n"));
    form.DosyaAc(path);
    QCOMPARE(form.Session()->path(), path);
    QCOMPARE(form.Label1->text(), path);
    QVERIFY(!form.Session()->navigation().showingResults());
    QCOMPARE(form.ListView1->rowCount(), 4);
    QCOMPARE(form.StatusPanel[0]->text(), QString());
    QCOMPARE(form.StatusPanel[1]->text(), QStringLiteral("Lines: 4"));
    QVERIFY2(QRegularExpression(QStringLiteral("^Elapsed Load Time: \\d+\\.\\d{3} sec$"))
                 .match(form.StatusPanel[2]->text())
                 .hasMatch(),
             qPrintable(form.StatusPanel[2]->text()));
    // No override cursor may remain after a load, or the whole application would keep showing it.
    QCOMPARE(QApplication::overrideCursor(), nullptr);
    // The window was never shown, so these rows come from the load itself and not from painting.
    QCOMPARE(CachedRows(form), (QList<qint64>{0, 1, 2, 3}));
    const QStringList rows = {"first", "second", "", QStringLiteral("fourth café")};
    for (int i = 0; i < rows.size(); ++i) QCOMPARE(form.ListView1Data(i), rows[i]);
  }

  void loadingIsPaintedBeforeThePass() {
    TAppForm form;
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    // Checking the label afterwards is not enough: the text is set and emptied again within
    // DosyaAc, so only the paints in between show whether a user could have seen it.
    PaintRecorder recorder(form.StatusPanel[0]);
    form.DosyaAc(Write("paint.log", "a\nb\n"));
    QVERIFY(recorder.texts.contains(QStringLiteral("Loading...")));
    QCOMPARE(form.StatusPanel[0]->text(), QString());
  }

  void countAndTimeUseTheLocalesSeparators_data() {
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<QString>("lines");
    QTest::addColumn<QString>("time");
    QTest::newRow("English") << QLocale(QLocale::English, QLocale::UnitedStates)
                             << QStringLiteral("Lines: 1,235") << QStringLiteral("\\d\\.\\d{3}");
    QTest::newRow("German") << QLocale(QLocale::German, QLocale::Germany)
                            << QStringLiteral("Lines: 1.235") << QStringLiteral("\\d,\\d{3}");
  }

  void countAndTimeUseTheLocalesSeparators() {
    QFETCH(QLocale, locale);
    QFETCH(QString, lines);
    QFETCH(QString, time);
    // Set before the form is built, so that both its creation and the load run under the locale of
    // this row.
    QLocale::setDefault(locale);
    TAppForm form;
    // 1,234 line feeds give 1,235 lines, as the empty line after the last one counts. That is just
    // large enough to need a group separator.
    form.DosyaAc(Write("many.log", QByteArray(1234, '\n')));
    QCOMPARE(form.StatusPanel[1]->text(), lines);
    QVERIFY(
        QRegularExpression(QStringLiteral("^Elapsed Load Time: ") + time + QStringLiteral(" sec$"))
            .match(form.StatusPanel[2]->text())
            .hasMatch());
  }

  void anEmptyFileHasNoRows() {
    TAppForm form;
    // A file without bytes has no lines at all, though a file holding a single line feed has two.
    form.DosyaAc(Write("empty.log", ""));
    QCOMPARE(form.StatusPanel[1]->text(), QStringLiteral("Lines: 0"));
    QCOMPARE(form.ListView1->rowCount(), 0);
    QCOMPARE(form.Session()->rows().cache.size(), 0u);
  }

  void moreLinesThanTheCapShowTheCapAndSaySo() {
    // 100,000,000 line feeds: 100,000,001 lines.
    const QString path = dir_.filePath(QStringLiteral("huge.log"));
    {
      QFile file(path);
      QVERIFY(file.open(QIODevice::WriteOnly));
      // Writing by blocks of 1 MiB keeps memory small: 95 full blocks and a last one of 385,280
      // bytes. The enclosing braces close the file, and so flush it, before it is opened in the
      // window.
      const QByteArray block(1 << 20, '\n');
      qint64 left = 100'000'000;
      while (left > 0) left -= file.write(block.constData(), std::min<qint64>(left, block.size()));
    }
    TAppForm form;
    form.resize(741, 500);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    form.DosyaAc(path);
    QTRY_VERIFY_WITH_TIMEOUT(!form.Session()->runningLoad(),
                             60000);  // a large file is counted beside
    QCOMPARE(form.StatusPanel[1]->text(), QStringLiteral("Lines: 100,000,001 (100,000,000 shown)"));
    QCOMPARE(form.ListView1->rowCount(), 100'000'000);
    // The cap limits only the rows of the list; the index still counts the line beyond it.
    QCOMPARE(form.Session()->rows().index.line_count(), 100'000'001);
    QCOMPARE(form.Session()->rows().cache.size(), 1000u);
    // Dragging the scroll bar to the end shows the last rows at once.
    QScrollBar* bar = form.ListView1->verticalScrollBar();
    bar->setValue(bar->maximum());
    form.ListView1->viewport()->repaint();
    // Rows count from 0, so the last of the 100,000,000 shown is 99,999,999.
    QVERIFY(form.Session()->rows().cache.Find(99'999'999) != nullptr);
    // Frees about 100 MB now instead of when the folder goes at the end of the run.
    QFile::remove(path);
  }

  void aFailedOpenLeavesAnEmptyList_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("reason");
    QTest::newRow("missing") << dir_.filePath(QStringLiteral("missing.log"))
                             << QStringLiteral("No such file or directory");
    QTest::newRow("a folder") << dir_.path() << QStringLiteral("Is a directory");
    // Reading this device never reaches an end, so it has to be refused by its kind and not by a
    // failing read.
    QTest::newRow("a device") << QStringLiteral("/dev/zero")
                              << QStringLiteral("Not a regular file");
    // Opening a FIFO for reading normally blocks until a writer comes. This one has no writer, so
    // a load that simply opened it would hang the test.
    const QString fifo = dir_.filePath(QStringLiteral("fifo"));
    ::mkfifo(QFile::encodeName(fifo).constData(), 0600);
    QTest::newRow("a FIFO") << fifo << QStringLiteral("Not a regular file");
    const QString locked = Write("locked.log", "secret\n");
    ::chmod(QFile::encodeName(locked).constData(), 0);
    if (::access(QFile::encodeName(locked).constData(), R_OK) != 0)  // not as root
      QTest::newRow("no permission") << locked << QStringLiteral("Permission denied");
  }

  void aFailedOpenLeavesAnEmptyList() {
    QFETCH(QString, path);
    QFETCH(QString, reason);
    TAppForm form;
    form.DosyaAc(Write("good.log", "a\nb\nc\n"));
    // The results shown, as after a search (the list then holds as many
    // rows as there are results, whose line numbers it asks for).
    form.Edit1->setText(QStringLiteral("b"));
    form.BitBtn2->click();
    QTRY_VERIFY(!form.Session()->runningSearch());
    QVERIFY(form.Session()->navigation().showingResults());
    QCOMPARE(form.ListView1->rowCount(), 1);
    // Stays empty if nothing is thrown, and the comparison below then fails.
    QString message;
    try {
      form.DosyaAc(path);
    } catch (const std::exception& e) {
      message = QString::fromStdString(e.what());
    }
    QCOMPARE(message,
             QStringLiteral("Cannot open file \"") + path + QStringLiteral("\". ") + reason);
    // The path and its label name the file that failed, while rows, index and panels keep nothing
    // of good.log.
    QCOMPARE(form.Session()->path(), path);
    QCOMPARE(form.Label1->text(), path);
    QVERIFY(!form.Session()->navigation().showingResults());
    QCOMPARE(form.ListView1->rowCount(), 0);
    for (QLabel* panel : form.StatusPanel) QCOMPARE(panel->text(), QString());
    QCOMPARE(form.Session()->rows().cache.size(), 0u);
    QCOMPARE(form.Session()->rows().index.line_count(), 0);
    QCOMPARE(QApplication::overrideCursor(), nullptr);
  }

  void scrollingReadsRowsIntoTheCache() {
    const QString path = Write("rows.log", Numbered(5000));
    TAppForm form;
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    form.DosyaAc(path);
    // A marker text, put here only to see that reading rows not in the cache empties the panel.
    form.Session()->status().setText(0, QStringLiteral("Found: 1"));
    ScrollTo(form, 3000);
    QCOMPARE(form.ListView1Data(3000), QStringLiteral("row 3000"));
    // The rows just read go in front of the older entries.
    QCOMPARE(form.Session()->rows().cache[0].rowno, 3000);
    QCOMPARE(form.StatusPanel[0]->text(), QString());  // emptied by the miss
    // The first rows moved back and still serve the top.
    QVERIFY(form.Session()->rows().cache.Find(0) != nullptr);
    const QList<qint64> before = CachedRows(form);
    ScrollTo(form, 0);
    // A row found in the cache is served without a read and without moving entries, so the order
    // stays as it was.
    QCOMPARE(CachedRows(form), before);
    QCOMPARE(form.ListView1Data(1), QStringLiteral("row 1"));
  }

  void withResultsShownAnnouncementsLeaveTheCache() {
    TAppForm form;
    // The search is for "r", which is in each of the 3,000 numbered rows.
    ShowResultsOf(form, Write("results.log", Numbered(3000)));
    const QList<qint64> before = CachedRows(form);
    form.ListView1DataHint(2000, 2030);
    QCOMPARE(CachedRows(form), before);
  }

  void aFileThatDisappearsShowsEmptyRows() {
    const QString path = Write("gone.log", Numbered(5000));
    TAppForm form;
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    form.DosyaAc(path);
    // Row 4000 is not in the cache and must now be read from a file that is gone; row 5 was cached
    // by the load and still shows. The count stays as it was loaded.
    QVERIFY(QFile::remove(path));
    ScrollTo(form, 4000);
    QCOMPARE(form.ListView1Data(4000), QString());
    QCOMPARE(form.ListView1Data(5), QStringLiteral("row 5"));
    QCOMPARE(form.StatusPanel[1]->text(), QStringLiteral("Lines: 5,001"));
  }

  void aFileThatShrankShowsEmptyRowsPastItsEnd() {
    const QString path = Write("shrinks.log", Numbered(5000));
    TAppForm form;
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    form.DosyaAc(path);
    // Rows 0 to 999 take 7,890 bytes (10 of 6, 90 of 7, 900 of 8). The other 22,110 hold 2,456
    // rows of 9 bytes and 6 bytes of the next, "row 34", which counts as the last line.
    QVERIFY(QFile::resize(path, 30000));  // 3,457 rows left
    ScrollTo(form, 4000);
    QCOMPARE(form.ListView1Data(4000), QString());
    // The shorter file is counted again; its rows then show.
    QTRY_COMPARE(form.ListView1->rowCount(), 3457);
    ScrollTo(form, 2000);
    QCOMPARE(form.ListView1Data(2000), QStringLiteral("row 2000"));
  }

  void loadingTwiceGivesTheSameRows() {
    const QString path = Write("twice.log", Numbered(2000));
    TAppForm form;
    form.DosyaAc(path);
    const QList<qint64> first = CachedRows(form);
    const QString text = form.ListView1Data(999);
    // The second load must replace the first one's rows and count, not add to them.
    form.DosyaAc(path);
    QCOMPARE(CachedRows(form), first);
    QCOMPARE(form.ListView1Data(999), text);
    QCOMPARE(form.StatusPanel[1]->text(), QStringLiteral("Lines: 2,001"));
  }

 private:
  // Returns the full path, so a call can stand as the argument of DosyaAc. The QFile closes on
  // return, which puts the bytes on disk before the caller opens the path.
  QString Write(const QString& name, const QByteArray& bytes) {
    const QString path = dir_.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
      qFatal("cannot write %s", qPrintable(path));
    file.write(bytes);
    return path;
  }

  // Row i reads "row i", counted from 0. The line feed at the end adds an empty last row, so
  // Numbered(5000) loads as 5,001 lines.
  static QByteArray Numbered(int rows) {
    QByteArray bytes;
    for (int i = 0; i < rows; ++i) bytes += "row " + QByteArray::number(i) + "\n";
    return bytes;
  }

  // Created with the test object, before any slot runs, and deleted with its files at the end.
  QTemporaryDir dir_;
};

// Builds a QApplication, which initTestCase casts to and widgets need. The include after it brings
// in the meta-object code for the class, as Q_OBJECT is used in a source file.
QTEST_MAIN(TestBrowse)
#include "tst_browse.moc"
