// The "Line Details" pane: switched from the View menu and kept in the
// settings, following the current row in the file and in the results,
// showing the whole line read from the file, and copying exactly the
// characters selected.
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenuBar>
#include <QScrollBar>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextLayout>

#include "app/common/app.h"
#include "app/list/logview.h"
#include "app/mainwindow/linedetailspane.h"
#include "app/mainwindow/mainform.h"
#include "app/services/settingsstore.h"

class TestLineDetails : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    QStandardPaths::setTestModeEnabled(true);
    qputenv("MARVETTA_PUBLISHER_HOST", "127.0.0.1:9");
    QVERIFY(dir_.isValid());
    QVERIFY(settings_dir_.isValid());
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settings_dir_.path());
    SetUpApplication(*qobject_cast<QApplication*>(QCoreApplication::instance()));
  }

  void init() {
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    QSettings(QStringLiteral("QUILLON"), QStringLiteral("Marvetta")).clear();
  }

  void theViewMenuSwitchesThePaneAndKeepsTheChoice() {
    TAppForm form;
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QStringList menus;
    for (QAction* menu : form.menuBar()->actions()) menus << menu->text();
    QCOMPARE(menus, (QStringList{"File", "Encoding", "View", "Help"}));
    QVERIFY(form.View1->actions().contains(form.LineDetails1));
    QCOMPARE(form.LineDetails1->text(), QStringLiteral("Line Details"));
    QVERIFY(!form.LineDetails1->isChecked());
    QVERIFY(!form.DetailsPane->isVisible());

    QTest::keyClick(&form, Qt::Key_F7);
    QVERIFY(form.LineDetails1->isChecked());
    QVERIFY(form.DetailsPane->isVisible());
    QCOMPARE(TSettingsStore().ReadString(QStringLiteral("Settings"), QStringLiteral("LineDetails")),
             QStringLiteral("1"));
    {
      TAppForm next;
      QVERIFY(next.LineDetails1->isChecked());
      QVERIFY(next.DetailsPane->isVisibleTo(&next));
    }
    form.LineDetails1->trigger();
    QVERIFY(!form.DetailsPane->isVisible());
    QCOMPARE(TSettingsStore().ReadString(QStringLiteral("Settings"), QStringLiteral("LineDetails")),
             QStringLiteral("0"));
    TAppForm next;
    QVERIFY(!next.DetailsPane->isVisibleTo(&next));
  }

  // A result shows the line it was found on while the log is the one
  // searched; after a rotation, the text found, not the new file's line of
  // that number.
  void aResultOfARotatedLogShowsTheTextFound() {
    TAppForm form;
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    form.LineDetails1->trigger();
    const QString path = Write("rotating.log", "first\nan error here\nlast\n");
    form.DosyaAc(path);
    form.Edit1->setText(QStringLiteral("error"));
    form.BitBtn2Click();
    QTRY_VERIFY(!form.Session()->runningSearch());
    QVERIFY(QFile::rename(path, path + QStringLiteral(".1")));
    Write("rotating.log", "other 0\nother 1\nother 2\n");

    form.ListView1->setFocus();
    QTest::keyClick(form.ListView1, Qt::Key_Down);
    QCOMPARE(form.ListView1->currentRow(), 0);
    QCOMPARE(form.DetailsPane->Text->toPlainText(), QStringLiteral("an error here"));
    QCOMPARE(form.DetailsPane->Header->text(),
             QStringLiteral("Line: 2    as found (the log file changed since this search)"));
  }

  void followsTheCurrentRow() {
    TAppForm form;
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    form.LineDetails1->trigger();
    form.DosyaAc(Write("rows.log", "first\r\ncaf\xC3\xA9 au lait\n\nlast"));
    QCOMPARE(form.DetailsPane->Header->text(), QString());

    form.ListView1->setFocus();
    QTest::keyClick(form.ListView1, Qt::Key_Down);
    QTest::keyClick(form.ListView1, Qt::Key_Down);
    QCOMPARE(form.DetailsPane->Header->text(),
             QStringLiteral("Line: 2    Offset: 7    Length: 12 characters"));
    QCOMPARE(form.DetailsPane->Text->toPlainText(), QStringLiteral("café au lait"));
    QTest::keyClick(form.ListView1, Qt::Key_Down);
    QCOMPARE(form.DetailsPane->Header->text(),
             QStringLiteral("Line: 3    Offset: 21    Length: 0 characters"));
    QCOMPARE(form.DetailsPane->Text->toPlainText(), QString());

    // A result shows the file line it was found on.
    form.Edit1->setText(QStringLiteral("LAST"));
    form.BitBtn2Click();
    QTRY_VERIFY(!form.Session()->runningSearch());  // the search runs beside the window
    QCOMPARE(form.DetailsPane->Header->text(), QString());
    QTest::keyClick(form.ListView1, Qt::Key_Down);
    QCOMPARE(form.DetailsPane->Header->text(),
             QStringLiteral("Line: 4    Offset: 22    Length: 4 characters"));
    QCOMPARE(form.DetailsPane->Text->toPlainText(), QStringLiteral("last"));

    // Another file: no row is current.
    form.DosyaAc(Write("other.log", "x\n"));
    QCOMPARE(form.DetailsPane->Header->text(), QString());
    QCOMPARE(form.DetailsPane->Text->toPlainText(), QString());

    // Hidden, the pane reads nothing; shown again, it catches up.
    form.LineDetails1->trigger();
    QTest::keyClick(form.ListView1, Qt::Key_Down);
    QCOMPARE(form.DetailsPane->Header->text(), QString());
    form.LineDetails1->trigger();
    QCOMPARE(form.DetailsPane->Header->text(),
             QStringLiteral("Line: 1    Offset: 0    Length: 1 character"));
  }

  void aFileThatIsGoneIsSaidInThePane() {
    TAppForm form;
    form.LineDetails1->trigger();
    const QString path = Write("gone.log", "a\nb\n");
    form.DosyaAc(path);
    QVERIFY(QFile::remove(path));
    form.ListView1->setFocus();
    QTest::keyClick(form.ListView1, Qt::Key_Down);
    QVERIFY2(form.DetailsPane->Header->text().startsWith(QStringLiteral("Cannot open file")),
             qPrintable(form.DetailsPane->Header->text()));
  }

  // The row stops at 64 KiB; the pane shows the whole line, laid out in
  // pieces, and a copy gives back exactly the characters selected.
  void aLongLineIsShownWholeAndCopiedExactly() {
    QString line;
    for (int i = 0; line.size() < 100'000; ++i) line += QStringLiteral("word%1 ").arg(i);
    line += QStringLiteral("with\ra lone CR and a pair \U0001F680 at the end");
    TAppForm form;
    form.LineDetails1->trigger();
    form.DosyaAc(Write("long.log", "short\n" + line.toUtf8() + "\n"));
    form.ListView1->setFocus();
    QTest::keyClick(form.ListView1, Qt::Key_End);
    QTest::keyClick(form.ListView1, Qt::Key_Up);
    QVERIFY(form.ListView1Data(1).size() < line.size());
    QCOMPARE(form.DetailsPane->Header->text(),
             QStringLiteral("Line: 2    Offset: 6    Length: %1 characters")
                 .arg(QLocale().toString(line.size() - 1)));  // the pair is one character
    LineTextView* text = form.DetailsPane->Text;
    QCOMPARE(text->line(), line);

    text->selectAll();
    text->copy();
    QCOMPARE(QGuiApplication::clipboard()->text(), line);
    // A selection in the middle, and one over the lone CR.
    const int cr = static_cast<int>(line.indexOf(u'\r'));
    for (const int start : {2045, 50'001, cr - 2}) {
      QTextCursor cursor(text->document());
      cursor.setPosition(start);
      cursor.setPosition(start + 7, QTextCursor::KeepAnchor);
      text->setTextCursor(cursor);
      text->copy();
      QCOMPARE(QGuiApplication::clipboard()->text(), line.mid(start, 7));
    }
  }

  // A long line opens at its first character, with the scroll bar at the
  // top, and breaks only where the pane's width makes it.
  void aLongLineStartsAtItsFirstCharacterAndWrapsAtThePanesWidth() {
    QByteArray bytes;
    for (const char* word : {"first", "second"}) {
      QByteArray line = word;
      for (int i = 0; line.size() < 60'000; ++i) line += " " + QByteArray::number(1'000'000 + i);
      bytes += line + "\n";
    }
    TAppForm form;
    form.resize(700, 600);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    form.LineDetails1->trigger();
    form.DosyaAc(Write("wrapped.log", bytes));
    LineTextView* text = form.DetailsPane->Text;
    form.ListView1->setFocus();
    for (const char* word : {"first", "second"}) {
      QTest::keyClick(form.ListView1, Qt::Key_Down);
      QVERIFY(text->line().startsWith(QLatin1String(word)));
      QApplication::processEvents();
      QCOMPARE(text->verticalScrollBar()->value(), 0);
      const int shown = text->cursorForPosition(QPoint(2, 2)).position();
      QVERIFY2(shown < 5, qPrintable(QStringLiteral("the pane starts at character %1").arg(shown)));
      // One paragraph, broken only at the pane's width: each row but the
      // last is full up to a word that would not fit.
      QCOMPARE(text->document()->blockCount(), 1);
      const QTextLayout* layout = text->document()->firstBlock().layout();
      QVERIFY(layout->lineCount() > 100);
      const qreal width = text->viewport()->width();
      const QFontMetricsF metrics(text->font());
      for (int i = 0; i + 1 < layout->lineCount(); ++i) {
        const QTextLine row = layout->lineAt(i);
        const qreal next_word = metrics.horizontalAdvance(QStringLiteral("1234567 "));
        QVERIFY2(row.naturalTextWidth() <= width && row.naturalTextWidth() + next_word > width - 12,
                 qPrintable(QStringLiteral("row %1 is %2 pixels of %3")
                                .arg(i)
                                .arg(row.naturalTextWidth())
                                .arg(width)));
      }
      text->verticalScrollBar()->setValue(text->verticalScrollBar()->maximum() / 2);
    }
  }

  void aLineOverTheLimitSaysSo() {
    const QByteArray line(5 << 20, 'z');
    TAppForm form;
    form.LineDetails1->trigger();
    form.DosyaAc(Write("huge.log", line));
    QTRY_VERIFY(!form.Session()->runningLoad());  // a file this large is counted beside the window
    form.ListView1->setFocus();
    QTest::keyClick(form.ListView1, Qt::Key_Down);
    QCOMPARE(form.DetailsPane->Header->text(),
             QStringLiteral("Line: 1    Offset: 0    Length: 5,242,880 characters    "
                            "(the first 1,048,576 bytes shown)"));
    QCOMPARE(form.DetailsPane->Text->line().size(), 1 << 20);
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

QTEST_MAIN(TestLineDetails)
#include "tst_linedetails.moc"
