// A log written while the window shows it: real files appended to,
// truncated, rewritten, renamed over and removed, seen through the change
// notification and through the poll alone; "Follow End of File".
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenuBar>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <filesystem>
#include <functional>

#include "app/common/app.h"
#include "app/list/logview.h"
#include "app/mainwindow/mainform.h"
#include "app/session/liveresults.h"
#include "app/session/logfollower.h"
#include "app/session/refreshjob.h"
#include "support/readgate.h"

namespace {

QByteArray Lines(const char* prefix, int count) {
  QByteArray bytes;
  for (int i = 0; i < count; ++i) bytes += prefix + QByteArray::number(i) + "\n";
  return bytes;
}

void Write(const QString& path, const QByteArray& bytes, bool append = false) {
  QFile file(path);
  if (!file.open(append ? QIODevice::Append : (QIODevice::WriteOnly | QIODevice::Truncate)))
    qFatal("cannot write %s", qPrintable(path));
  file.write(bytes);
}

// Writes `bytes` over the file's first bytes, without truncating it.
void WriteInPlace(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  if (!file.open(QIODevice::ReadWrite)) qFatal("cannot write %s", qPrintable(path));
  file.write(bytes);
}

// Shows row `row` at the top of the list and paints it.
void ScrollTo(TAppForm& form, qint64 row) {
  form.ListView1->verticalScrollBar()->setValue(static_cast<int>(row));
  form.ListView1->viewport()->repaint();
}

// Each row in view shows nothing yet, or its own line: "old line <row>"
// before `first`, "<prefix><row - first>" from there, or (before the change
// is shown) "old line <row>" anywhere.
bool RowsInViewAreTheirLines(TAppForm& form, const QString& prefix, qint64 first) {
  form.ListView1->viewport()->repaint();
  const qint64 top = form.ListView1->topRow();
  for (qint64 row = top; row < top + 10 && row < form.ListView1->rowCount() - 1; ++row) {
    const QString text = form.ListView1Data(row);
    const QString old_line = QStringLiteral("old line ") + QString::number(row);
    if (!text.isEmpty() && text != old_line && text != prefix + QString::number(row - first)) {
      qWarning("row %lld shows \"%s\"", row, qPrintable(text));
      return false;
    }
  }
  return true;
}

using Change = std::function<void(const QString& path)>;

}  // namespace

Q_DECLARE_METATYPE(Change)

class TestFollow : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    QStandardPaths::setTestModeEnabled(true);
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, dir_.filePath("settings"));
    SetUpApplication(*qobject_cast<QApplication*>(QCoreApplication::instance()));
    QVERIFY(dir_.isValid());
  }

  void init() {
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    path_ = dir_.filePath(QStringLiteral("app-%1.log").arg(++files_));
  }

  void eachChangeIsShownUnderTheRightRowNumbers_data() {
    QTest::addColumn<bool>("notifications");
    QTest::addColumn<Change>("change");
    QTest::addColumn<QString>("lines");  // panel 1 once the change is shown
    QTest::addColumn<qint64>("row");     // a row to look at then...
    QTest::addColumn<QString>("text");   // ...and its text
    QTest::addColumn<qint64>("first");   // the row of the change's first line

    struct Kind {
      const char* name;
      Change change;
      const char* lines;
      qint64 row;
      const char* text;
      qint64 first = 0;
    };
    const Kind kinds[] = {
        {"lines appended", [](const QString& p) { Write(p, Lines("more ", 100), true); },
         "Lines: 5,101", 5001, "more 1", 5000},
        {"copied, then truncated and refilled",
         [](const QString& p) { Write(p, Lines("new ", 10)); }, "Lines: 11", 3, "new 3"},
        // The review's case: row 3000 once showed "NEW4536".
        {"rewritten with shorter lines", [](const QString& p) { Write(p, Lines("NEW", 5000)); },
         "Lines: 5,001", 3000, "NEW3000"},
        {"rewritten with longer lines",
         [](const QString& p) { Write(p, Lines("a longer line number ", 5000)); }, "Lines: 5,001",
         3000, "a longer line number 3000"},
        // Lines as wide as the old ones: every line feed where it was.
        {"copied over by a larger file",
         [](const QString& p) { Write(p, Lines("new line ", 6000)); }, "Lines: 6,001", 3000,
         "new line 3000"},
        {"rewritten in place at the same size",
         [](const QString& p) { WriteInPlace(p, Lines("new line ", 5000)); }, "Lines: 5,001", 3000,
         "new line 3000"},
        {"rotated by rename",
         [](const QString& p) {
           QVERIFY(QFile::rename(p, p + ".1"));
           Write(p, Lines("rotated ", 20));
         },
         "Lines: 21", 19, "rotated 19"},
    };
    for (const bool notifications : {true, false}) {
      for (const Kind& kind : kinds) {
        QTest::addRow("%s, %s", kind.name, notifications ? "notified" : "polled")
            << notifications << kind.change << QString::fromLatin1(kind.lines) << kind.row
            << QString::fromLatin1(kind.text) << kind.first;
      }
    }
  }

  void eachChangeIsShownUnderTheRightRowNumbers() {
    QFETCH(bool, notifications);
    QFETCH(Change, change);
    QFETCH(QString, lines);
    QFETCH(qint64, row);
    QFETCH(QString, text);
    QFETCH(qint64, first);

    Write(path_, Lines("old line ", 5000));
    TAppForm form;
    form.Session()->follower().setNotifications(notifications);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    form.DosyaAc(path_);
    ScrollTo(form, row - 2);
    change(path_);

    // No row ever shows another line than its own, also before the file is
    // counted again: rows read now are refused or right.
    const QString prefix = text.left(text.size() - QString::number(row - first).size());
    ScrollTo(form, row - 5);
    QVERIFY(RowsInViewAreTheirLines(form, prefix, first));
    QTRY_COMPARE(form.StatusPanel[1]->text(), lines);
    ScrollTo(form, row - 5);
    QTRY_COMPARE(form.ListView1Data(row), text);
    QVERIFY(RowsInViewAreTheirLines(form, prefix, first));
    QCOMPARE(form.ListView1->rowCount(), form.Session()->rows().index.line_count());
    QCOMPARE(form.StatusPanel[0]->text(), QString());
  }

  // A rewrite in place at the same size, between the file's first and last
  // few KiB, with the time of the last write as it was: no look can tell
  // it, but a read from the checkpoint whose line feed is gone does, and
  // the file is counted again.
  void aReadThatFindsTheIndexOutdatedCountsTheFileAgain() {
    const QByteArray old_lines = Lines("old line ", 5000);
    Write(path_, old_lines);
    TAppForm form;
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    form.DosyaAc(path_);
    QCOMPARE(form.Session()->rows().index.CheckpointBefore(2048).line, 2048);
    QCOMPARE(form.Session()->rows().index.checkpoints().back().line, 4096);

    // Line 1000 split in two, lines 2047 and 2048 joined: the last
    // checkpoint's line feed stays.
    QByteArray rewritten = old_lines;
    rewritten[rewritten.indexOf("old line 1000\n") + 3] = '\n';
    rewritten[rewritten.indexOf("old line 2048\n") - 1] = ' ';
    const auto written = std::filesystem::last_write_time(path_.toStdString());
    WriteInPlace(path_, rewritten);
    std::filesystem::last_write_time(path_.toStdString(), written);

    auto row_in_view = [&form](qint64 row) {
      ScrollTo(form, row - 5);
      return form.ListView1Data(row);
    };
    // Rows from line 2,048 on are read from its checkpoint.
    QTRY_COMPARE(row_in_view(2060), QStringLiteral("old line 2060"));
    QCOMPARE(form.Session()->rows().index.CheckpointBefore(2048).offset,
             static_cast<quint64>(rewritten.indexOf("old line 2047 old line 2048")));
    QCOMPARE(row_in_view(2048), QStringLiteral("old line 2047 old line 2048"));
    QCOMPARE(form.StatusPanel[1]->text(), QStringLiteral("Lines: 5,001"));
    QCOMPARE(row_in_view(1500), QStringLiteral("old line 1499"));
    ScrollTo(form, 999);
    QCOMPARE(form.ListView1Data(1000), QStringLiteral("old"));
    QCOMPARE(form.ListView1Data(1001), QStringLiteral("line 1000"));
  }

  void aLastLineFinishedLaterIsReadAgain() {
    Write(path_, "first\nhalf");
    TAppForm form;
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    form.DosyaAc(path_);
    QCOMPARE(form.ListView1Data(1), QStringLiteral("half"));
    Write(path_, " and the rest\nnext", true);
    QTRY_COMPARE(form.ListView1->rowCount(), 3);
    form.ListView1->viewport()->repaint();
    QCOMPARE(form.ListView1Data(1), QStringLiteral("half and the rest"));
    QCOMPARE(form.ListView1Data(2), QStringLiteral("next"));
  }

  void growthKeepsTheSelectionThePlaceAndTheCachedRows() {
    Write(path_, Lines("line ", 3000));
    TAppForm form;
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    form.DosyaAc(path_);
    form.ListView1->setFocus();
    ScrollTo(form, 100);
    QTest::mouseClick(form.ListView1->viewport(), Qt::LeftButton, {}, QPoint(5, 3));
    QCOMPARE(form.ListView1->currentRow(), 100);
    const auto cached = form.Session()->rows().cache[0];

    Write(path_, Lines("more ", 10), true);
    QTRY_COMPARE(form.StatusPanel[1]->text(), QStringLiteral("Lines: 3,011"));
    QCOMPARE(form.ListView1->topRow(), 100);
    QCOMPARE(form.ListView1->currentRow(), 100);
    QVERIFY(form.ListView1->isRowSelected(100));
    QCOMPARE(form.Session()->rows().cache[0].rowno, cached.rowno);
    QCOMPARE(form.Session()->rows().cache[0].rowtext, cached.rowtext);
  }

  void aFileCountedBesideTheWindowIsFollowedOnceCounted() {
    Write(path_, Lines("a line long enough to make a large file quickly, number ", 100000));
    TAppForm form;
    form.DosyaAc(path_);
    QTRY_VERIFY_WITH_TIMEOUT(!form.Session()->runningLoad(), 60000);
    QCOMPARE(form.StatusPanel[1]->text(), QStringLiteral("Lines: 100,001"));
    Write(path_, Lines("more ", 9), true);
    QTRY_COMPARE(form.StatusPanel[1]->text(), QStringLiteral("Lines: 100,010"));
  }

  void lineNumbersWidenAsTheFileGrows() {
    Write(path_, Lines("line ", 8));  // numbers 1 to 9
    TAppForm form;
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    form.DosyaAc(path_);
    if (!form.LineNumbers1->isChecked()) form.LineNumbers1->trigger();
    const int narrow = form.ListView1->gutterWidth();
    QVERIFY(narrow > 0);
    Write(path_, Lines("more ", 100), true);
    QTRY_COMPARE(form.ListView1->rowCount(), 109);
    QVERIFY(form.ListView1->gutterWidth() > narrow);
  }

  void aFileThatIsGoneKeepsItsRowsAndComesBack() {
    Write(path_, Lines("first ", 50));
    TAppForm form;
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    form.DosyaAc(path_);
    QVERIFY(QFile::remove(path_));
    QTRY_COMPARE(form.StatusPanel[0]->text(), LogFollower::kGoneText);
    form.ListView1->viewport()->repaint();
    QCOMPARE(form.ListView1Data(5), QStringLiteral("first 5"));
    QCOMPARE(form.StatusPanel[1]->text(), QStringLiteral("Lines: 51"));

    Write(path_, Lines("second ", 7));
    QTRY_COMPARE(form.StatusPanel[1]->text(), QStringLiteral("Lines: 8"));
    QCOMPARE(form.StatusPanel[0]->text(), QString());
    form.ListView1->viewport()->repaint();
    QCOMPARE(form.ListView1Data(5), QStringLiteral("second 5"));
    // Notifications are back on the new file.
    Write(path_, Lines("third ", 1), true);
    QTRY_COMPARE(form.StatusPanel[1]->text(), QStringLiteral("Lines: 9"));
  }

  // A look that counts a rewritten log again reads it beside the window:
  // while its reads are held, the window answers and shows the old rows.
  void aRewrittenLogIsCountedAgainBesideTheWindow() {
    Write(path_, Lines("old line ", 5000));
    TAppForm form;
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    form.DosyaAc(path_);
    ReadGate gate;
    Write(path_, Lines("a longer new line ", 6000));
    QTRY_VERIFY(gate.waiting() >= 1);
    QCOMPARE(form.StatusPanel[1]->text(), QStringLiteral("Lines: 5,001"));
    QCOMPARE(form.ListView1->rowCount(), 5001);
    QCOMPARE(form.ListView1Data(7), QStringLiteral("old line 7"));
    gate.Open();
    QTRY_COMPARE(form.StatusPanel[1]->text(), QStringLiteral("Lines: 6,001"));
    QCOMPARE(form.ListView1->rowCount(), 6001);
    ScrollTo(form, 5990);
    QCOMPARE(form.ListView1Data(5990), QStringLiteral("a longer new line 5990"));
  }

  // A look under way when another file is opened is dropped: nothing of the
  // old file's look shows on the new one.
  void aLookUnderWayWhenAnotherFileOpensIsDropped() {
    Write(path_, Lines("old line ", 5000));
    const QString other = path_ + QStringLiteral(".other");
    Write(other, Lines("other ", 20));
    TAppForm form;
    form.DosyaAc(path_);
    QPointer<RefreshJob> look;
    {
      ReadGate gate;
      Write(path_, Lines("rewritten ", 6000));
      QTRY_VERIFY(gate.waiting() >= 1);
      look = form.Session()->follower().findChild<RefreshJob*>();
      QVERIFY(look);
      form.DosyaAc(other);  // on the test's thread: its reads pass
      QCOMPARE(form.StatusPanel[1]->text(), QStringLiteral("Lines: 21"));
    }
    // The old look ends with the gate open and is gone; the new file's
    // count stays.
    QTRY_VERIFY(look.isNull());
    QCOMPARE(form.StatusPanel[1]->text(), QStringLiteral("Lines: 21"));
    QCOMPARE(form.Session()->rows().index.line_count(), 21);
    QCOMPARE(form.ListView1Data(3), QStringLiteral("other 3"));
  }

  // With "Keep Results Live" on (the default) the lines appended that the
  // search finds join its results; off, the results stay as found and the
  // count says the log has grown.
  void searchResultsFollowTheFileAsItGrowsOrSayItHasGrown_data() {
    QTest::addColumn<bool>("live");
    QTest::newRow("live") << true;
    QTest::newRow("as found") << false;
  }

  void searchResultsFollowTheFileAsItGrowsOrSayItHasGrown() {
    QFETCH(bool, live);
    Write(path_, Lines("line ", 100));
    TAppForm form;
    form.DosyaAc(path_);
    form.Session()->liveResults().setOn(live);
    // "line 1" and "line 10" to "line 19".
    form.Edit1->setText(QStringLiteral("line 1"));
    form.BitBtn2Click();
    QTRY_VERIFY(!form.Session()->runningSearch());
    QCOMPARE(form.ListView1->rowCount(), 11);
    Write(path_, Lines("line 1", 10) + "more\n", true);
    QTRY_COMPARE(form.StatusPanel[1]->text(), QStringLiteral("Lines: 112"));
    QVERIFY(form.Session()->navigation().showingResults());
    if (live) {
      QTRY_COMPARE(form.ListView1->rowCount(), 21);
      QCOMPARE(form.ListView1Data(20), QStringLiteral("line 19"));
      QCOMPARE(form.ListView1->lineNumber(20), 110);
      QTRY_COMPARE(form.StatusPanel[0]->text(), QStringLiteral("Found: 21"));
    } else {
      QTRY_COMPARE(form.StatusPanel[0]->text(), QStringLiteral("Found: 11 (log has grown)"));
      QCOMPARE(form.ListView1->rowCount(), 11);
    }
  }

  void theViewMenuSitsBetweenEncodingAndHelp() {
    TAppForm form;
    QStringList titles;
    for (QAction* menu : form.menuBar()->actions()) titles << menu->text();
    QCOMPARE(titles.indexOf(QStringLiteral("View")),
             titles.indexOf(QStringLiteral("Encoding")) + 1);
    QCOMPARE(titles.indexOf(QStringLiteral("Help")), titles.indexOf(QStringLiteral("View")) + 1);
    QVERIFY(form.View1->actions().contains(form.FollowEndOfFile1));
    QCOMPARE(form.FollowEndOfFile1->text(), QStringLiteral("Follow End of File"));
    QVERIFY(form.FollowEndOfFile1->isCheckable());
    QCOMPARE(form.FollowEndOfFile1->shortcut(), QKeySequence(Qt::Key_F));
  }

  void followingScrollsNewLinesIntoViewUntilTheUserScrollsUp() {
    SetFollowSetting(false);
    Write(path_, Lines("line ", 1000));
    TAppForm form;
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    form.DosyaAc(path_);
    QVERIFY(!form.FollowEndOfFile1->isChecked());

    // F turns it on, goes to the end and keeps the choice.
    form.ListView1->setFocus();
    QTest::keyClick(form.ListView1, Qt::Key_F);
    QVERIFY(form.FollowEndOfFile1->isChecked());
    QVERIFY(form.ListView1->isAtEnd());
    QCOMPARE(FollowSetting(), QStringLiteral("1"));

    Write(path_, Lines("more ", 100), true);
    QTRY_COMPARE(form.ListView1->rowCount(), 1101);
    QVERIFY(form.ListView1->isAtEnd());

    // Scrolled up: following pauses.
    QTest::keyClick(form.ListView1, Qt::Key_PageUp);
    QVERIFY(!form.ListView1->isAtEnd());
    const qint64 top = form.ListView1->topRow();
    Write(path_, Lines("again ", 100), true);
    QTRY_COMPARE(form.ListView1->rowCount(), 1201);
    QCOMPARE(form.ListView1->topRow(), top);

    // Ctrl+End resumes it.
    QTest::keyClick(form.ListView1, Qt::Key_End, Qt::ControlModifier);
    Write(path_, Lines("last ", 100), true);
    QTRY_COMPARE(form.ListView1->rowCount(), 1301);
    QVERIFY(form.ListView1->isAtEnd());

    // F again turns it off: new lines stay below.
    QTest::keyClick(form.ListView1, Qt::Key_F);
    QVERIFY(!form.FollowEndOfFile1->isChecked());
    QCOMPARE(FollowSetting(), QStringLiteral("0"));
    Write(path_, Lines("after ", 100), true);
    QTRY_COMPARE(form.ListView1->rowCount(), 1401);
    QVERIFY(!form.ListView1->isAtEnd());
  }

  // Following kept on from the last run: the newest rows are in view as
  // soon as the file is shown, and again on coming back from the results.
  void followingOnAtStartShowsTheNewestRows_data() {
    QTest::addColumn<int>("lines");
    QTest::newRow("a file counted at once") << 1000;
    QTest::newRow("a file counted beside the window") << 400'000;
  }

  void followingOnAtStartShowsTheNewestRows() {
    QFETCH(int, lines);
    SetFollowSetting(true);
    Write(path_, Lines("line ", lines));
    TAppForm form;
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    form.DosyaAc(path_);
    QTRY_VERIFY_WITH_TIMEOUT(!form.Session()->runningLoad(), 30000);
    QCOMPARE(form.ListView1->rowCount(), lines + 1);
    QVERIFY(form.ListView1->isAtEnd());
    Write(path_, Lines("more ", 100), true);
    QTRY_COMPARE(form.ListView1->rowCount(), lines + 101);
    QVERIFY(form.ListView1->isAtEnd());

    // To the results and back to the whole file: at its end again.
    form.Edit1->setText(QStringLiteral("line 1"));
    form.BitBtn2->click();
    QTRY_VERIFY_WITH_TIMEOUT(!form.Session()->runningSearch(), 30000);
    QVERIFY(form.Session()->navigation().showingResults());
    Write(path_, Lines("again ", 100), true);
    QTRY_COMPARE(form.Session()->rows().index.line_count(), lines + 201);
    form.WholeFile1->trigger();
    QVERIFY(!form.Session()->navigation().showingResults());
    QCOMPARE(form.ListView1->rowCount(), lines + 201);
    QVERIFY(form.ListView1->isAtEnd());
    Write(path_, Lines("last ", 100), true);
    QTRY_COMPARE(form.ListView1->rowCount(), lines + 301);
    QVERIFY(form.ListView1->isAtEnd());
    SetFollowSetting(false);
  }

  // The label at the right of the file row says "Following" while it is
  // on; F switches it either way, and the label shows which.
  void theFollowingLabelShowsTheStateThatFSwitches() {
    SetFollowSetting(false);
    Write(path_, Lines("line ", 100));
    TAppForm form;
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    form.DosyaAc(path_);
    QLabel* label = form.FollowingLabel;
    QVERIFY(!label->isVisible());
    form.ListView1->setFocus();
    QTest::keyClick(form.ListView1, Qt::Key_F);
    QVERIFY(form.FollowEndOfFile1->isChecked());
    QVERIFY(label->isVisible());
    QCOMPARE(label->text(), QStringLiteral("Following"));
    // In the file row, at its right, clear of the path; the search row's
    // controls keep their widths.
    QCOMPARE(label->parentWidget(), form.Label1->parentWidget());
    QVERIFY(label->geometry().left() >= form.Label1->geometry().right());
    QCOMPARE(form.RegexBox->width(), form.RegexBox->sizeHint().width());
    QVERIFY(label->geometry().right() < label->parentWidget()->width());
    QVERIFY(label->geometry().right() >= label->parentWidget()->width() - 10);
    QTest::keyClick(form.ListView1, Qt::Key_F);
    QVERIFY(!form.FollowEndOfFile1->isChecked());
    QVERIFY(!label->isVisible());
    form.FollowEndOfFile1->trigger();  // from the menu too
    QVERIFY(label->isVisible());
    form.FollowEndOfFile1->trigger();
    QVERIFY(!label->isVisible());
  }

  void theFollowChoiceIsReadAtStartAndFTypesInTheSearchBox() {
    SetFollowSetting(true);
    TAppForm form;
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QVERIFY(form.FollowEndOfFile1->isChecked());
    form.Edit1->setFocus();
    QTest::keyClicks(form.Edit1, QStringLiteral("Fail"));
    QCOMPARE(form.Edit1->text(), QStringLiteral("Fail"));
    QVERIFY(form.FollowEndOfFile1->isChecked());
    SetFollowSetting(false);
  }

 private:
  static QSettings Settings() {
    return QSettings(QStringLiteral("QUILLON"), QStringLiteral("Marvetta"));
  }
  static QString FollowSetting() {
    return Settings().value(QStringLiteral("Settings/FollowEndOfFile")).toString();
  }
  static void SetFollowSetting(bool on) {
    Settings().setValue(QStringLiteral("Settings/FollowEndOfFile"),
                        on ? QStringLiteral("1") : QStringLiteral("0"));
  }

  QTemporaryDir dir_;
  QString path_;
  int files_ = 0;
};

QTEST_MAIN(TestFollow)
#include "tst_follow.moc"
