// UTF-16 logs in the window: a file with a UTF-16 mark shows its UTF-16
// lines, "Unicode" and "BigEndianUnicode" switch a shown file to them, and
// another encoding or another file returns to byte rows.
#include <QAction>
#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include "app/common/app.h"
#include "app/list/logview.h"
#include "app/mainwindow/linedetailspane.h"
#include "app/mainwindow/mainform.h"

namespace {

// `text` as UTF-16 bytes in the given order.
QByteArray Utf16(const QString& text, bool big_endian) {
  QByteArray bytes;
  for (QChar c : text) {
    const char high = static_cast<char>(c.unicode() >> 8), low = static_cast<char>(c.unicode());
    bytes += big_endian ? high : low;
    bytes += big_endian ? low : high;
  }
  return bytes;
}

// The rows a search for `text` finds, once it ended.
QStringList Search(TAppForm& form, const QString& text) {
  form.Edit1->setText(text);
  form.BitBtn2->click();
  if (!QTest::qWaitFor([&form] { return !form.Session()->runningSearch(); }, 10000))
    return {QStringLiteral("(the search did not end)")};
  QStringList rows;
  for (qint64 row = 0; row < form.ListView1->rowCount(); ++row) rows << form.ListView1Data(row);
  return rows;
}

QStringList Rows(const TAppForm& form) {
  QStringList rows;
  for (qint64 row = 0; row < form.ListView1->rowCount(); ++row) rows << form.ListView1Data(row);
  return rows;
}

}  // namespace

class TestUtf16Rows : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    QStandardPaths::setTestModeEnabled(true);
    qputenv("MARVETTA_PUBLISHER_HOST", "127.0.0.1:9");
    QVERIFY(dir_.isValid());
    QVERIFY(settings_dir_.isValid());
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settings_dir_.path());
    SetUpApplication(*qobject_cast<QApplication*>(QCoreApplication::instance()));
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
  }

  void aMarkedFileShowsItsUtf16Lines_data() {
    QTest::addColumn<bool>("big_endian");
    QTest::newRow("little-endian") << false;
    QTest::newRow("big-endian") << true;
  }

  void aMarkedFileShowsItsUtf16Lines() {
    QFETCH(bool, big_endian);
    const QString text = QStringLiteral("2024 start\r\nT\u0100\u010Anaka \U0001F680\n\nend");
    const QByteArray mark = big_endian ? QByteArray("\xFE\xFF") : QByteArray("\xFF\xFE");
    TAppForm form;
    form.DosyaAc(Write("marked.log", mark + Utf16(text, big_endian) + "!"));  // an odd last byte
    QCOMPARE(form.StatusPanel[1]->text(), QStringLiteral("Lines: 4"));
    QCOMPARE(Rows(form), (QStringList{"2024 start", QStringLiteral("T\u0100\u010Anaka \U0001F680"),
                                      "", "end"}));
  }

  // Counted beside the window, a large file is read in units as well.
  void aLargeMarkedFileCountedOnAThreadShowsItsUtf16Lines() {
    QString text;
    for (int i = 0; text.size() < (3 << 20); ++i) text += QStringLiteral("line %1 \u010A\n").arg(i);
    const qint64 lines = text.count(u'\n') + 1;
    TAppForm form;
    form.DosyaAc(Write("large.log", QByteArray("\xFF\xFE") + Utf16(text, false)));
    QTRY_COMPARE_WITH_TIMEOUT(form.StatusPanel[1]->text(),
                              QStringLiteral("Lines: ") + QLocale().toString(lines), 60000);
    QCOMPARE(form.Session()->rows().index.encoding(), marvetta::LineEncoding::kUtf16LE);
    QCOMPARE(form.ListView1Data(0), QStringLiteral("line 0 \u010A"));
    QCOMPARE(form.OkuBFS(form.Session()->path(), lines - 2, lines - 2).front(),
             (QStringLiteral("line %1 \u010A").arg(lines - 2)).toStdU16String());

    // Asked for in the Encoding menu, too.
    form.DosyaAc(Write("large-plain.log", Utf16(text, false)));
    QTRY_VERIFY_WITH_TIMEOUT(form.StatusPanel[1]->text().startsWith(QStringLiteral("Lines: ")),
                             60000);
    QVERIFY(form.Session()->rows().index.line_count() > lines);  // every 0x0A byte
    form.Unicode1->trigger();
    QTRY_COMPARE_WITH_TIMEOUT(form.StatusPanel[1]->text(),
                              QStringLiteral("Lines: ") + QLocale().toString(lines), 60000);
    QCOMPARE(form.ListView1Data(1), QStringLiteral("line 1 \u010A"));
  }

  void theEncodingMenuSwitchesTheShownFilesRows() {
    const QString text = QStringLiteral("first\nsecond\u010A line\nthird");
    const QString plain = Write("plain.log", Utf16(text, false));
    TAppForm form;
    form.LineDetails1->setChecked(true);
    form.LineDetails1Click();
    form.DosyaAc(plain);
    // As bytes: every 0x0A byte ends a row, U+010A's too.
    QCOMPARE(form.StatusPanel[1]->text(), QStringLiteral("Lines: 4"));

    form.Unicode1->trigger();
    QVERIFY(form.Unicode1->isChecked());
    QCOMPARE(form.StatusPanel[1]->text(), QStringLiteral("Lines: 3"));
    QCOMPARE(Rows(form), (QStringList{"first", QStringLiteral("second\u010A line"), "third"}));
    // The pane reads the line in units too: it starts 12 bytes in.
    form.ListView1->setFocus();
    QTest::keyClick(form.ListView1, Qt::Key_Down);
    QTest::keyClick(form.ListView1, Qt::Key_Down);
    QCOMPARE(form.DetailsPane->Header->text(),
             QStringLiteral("Line: 2    Offset: 12    Length: 12 characters"));
    QCOMPARE(form.DetailsPane->Text->line(), QStringLiteral("second\u010A line"));

    // Big-endian reads other characters, and no line feed among them.
    form.BigEndianUnicode1->trigger();
    QCOMPARE(form.StatusPanel[1]->text(), QStringLiteral("Lines: 1"));
    // Any other encoding returns to bytes, and so does another file.
    form.UTF81->trigger();
    QCOMPARE(form.StatusPanel[1]->text(), QStringLiteral("Lines: 4"));
    form.Unicode1->trigger();
    QCOMPARE(form.StatusPanel[1]->text(), QStringLiteral("Lines: 3"));
    form.DosyaAc(Write("other.log", "a\nb"));
    QCOMPARE(Rows(form), (QStringList{"a", "b"}));
    form.DosyaAc(plain);
    QCOMPARE(form.StatusPanel[1]->text(), QStringLiteral("Lines: 4"));
  }

  // The mark checks its Encoding item, so the search reads what the list
  // shows; "Default" afterwards gives byte rows and the byte search, and a
  // file without a mark gets back the item chosen before.
  void aMarkedFileChecksItsEncodingSoTheSearchReadsItsRows_data() {
    QTest::addColumn<bool>("big_endian");
    QTest::newRow("little-endian checks Unicode") << false;
    QTest::newRow("big-endian checks BigEndianUnicode") << true;
  }

  void aMarkedFileChecksItsEncodingSoTheSearchReadsItsRows() {
    QFETCH(bool, big_endian);
    // U+4E0A holds a 0x0A byte in both orders.
    const QString text = QStringLiteral("INFO \u4E0A\nwarn\nINFO end");
    const QByteArray mark = big_endian ? QByteArray("\xFE\xFF") : QByteArray("\xFF\xFE");
    const QString marked = Write("checked.log", mark + Utf16(text, big_endian));
    TAppForm form;
    form.UTF81->trigger();  // the user's own choice
    form.DosyaAc(marked);
    QAction* unicode = big_endian ? form.BigEndianUnicode1 : form.Unicode1;
    QVERIFY(unicode->isChecked());
    QVERIFY(!form.UTF81->isChecked());
    QCOMPARE(form.ChosenEncoding(),
             big_endian ? marvetta::Encoding::Utf16BE : marvetta::Encoding::Utf16LE);
    QCOMPARE(Search(form, QStringLiteral("INFO")),
             (QStringList{QStringLiteral("INFO \u4E0A"), "INFO end"}));

    // Another file without a mark: the user's choice is back.
    form.DosyaAc(Write("bytes.log", "INFO\n"));
    QVERIFY(form.UTF81->isChecked());
    QVERIFY(!unicode->isChecked());

    // "Default" on the marked file: its bytes, and a search of them.
    form.DosyaAc(marked);
    QVERIFY(unicode->isChecked());
    form.Default1->trigger();
    QVERIFY(form.Default1->isChecked());
    QVERIFY(!unicode->isChecked());
    QCOMPARE(form.StatusPanel[1]->text(), QStringLiteral("Lines: 4"));  // every 0x0A byte
    QCOMPARE(Search(form, QStringLiteral("INFO")), QStringList());
    // Chosen by the user, "Default" stays for the next file.
    form.DosyaAc(Write("bytes2.log", "INFO\n"));
    QVERIFY(form.Default1->isChecked());
  }

  void anEncodingChosenWithNoFileShownLoadsNothing() {
    TAppForm form;
    form.Unicode1->trigger();
    QVERIFY(form.Session()->path().isEmpty());
    QCOMPARE(form.StatusPanel[1]->text(), QString());
    // A file opened afterwards follows its own mark.
    form.DosyaAc(Write("bytes.log", "x\ny"));
    QCOMPARE(Rows(form), (QStringList{"x", "y"}));
  }

 private:
  QString Write(const char* name, const QByteArray& bytes) {
    const QString path = dir_.filePath(QString::fromLatin1(name));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) return {};
    return path;
  }

  QTemporaryDir dir_;
  QTemporaryDir settings_dir_;
};

QTEST_MAIN(TestUtf16Rows)
#include "tst_utf16rows.moc"
