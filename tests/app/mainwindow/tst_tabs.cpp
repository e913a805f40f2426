// Several logs in one window: a tab per log session, each keeping its own
// search, encoding, view and follow state; how logs open into tabs, how
// tabs close and are switched.
#include <QAction>
#include <QApplication>
#include <QDeadlineTimer>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPointer>
#include <QPushButton>
#include <QSettings>
#include <QStandardPaths>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

#include "app/list/logview.h"
#include "app/mainwindow/mainform.h"
#include "app/mainwindow/recentfiles.h"
#include "app/session/logfollower.h"
#include "app/session/searchjob.h"
#include "support/modalwatcher.h"
#include "support/pipedinput.h"
#include "support/readgate.h"
#include "support/windowsuite.h"

// Drives real TAppForm windows through their actions, widgets and keys, and checks that what
// belongs to one tab stays with it. The window has one set of controls, such as the search box and
// status panels, which show the current tab, so the tests compare them with Session() for that tab
// and Sessions() for the others. Each test builds its own form and writes its logs into a shared
// temporary directory. Settings are shared too and outlive a form, so a test that changes one puts
// it back. Counting and searching end later than the calls that start them, so their outcome is
// awaited with the QTRY macros.
class TestTabs : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    SetUpWindowSuite();
    QVERIFY(dir_.isValid());
    // setPath affects only QSettings objects made afterwards, so it comes before the first form is
    // built.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, dir_.filePath("settings"));
  }

  // Runs before each test. The counts expected below are grouped the US way, as in "Lines:
  // 100,001", and would differ under another default locale.
  void init() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }

  void withOneLogThereIsNoTabBar() {
    TAppForm form;
    // isVisible() is false for every child of a window that is not shown, so without this the
    // check that the tab bar is hidden would prove nothing.
    form.show();
    QVERIFY(QTest::qWaitForWindowActive(&form));
    form.DosyaAc(Write("one.log", "a\nb\n"));
    QCOMPARE(form.Tabs->count(), 1);
    QVERIFY(!form.Tabs->tabBar()->isVisible());
    QCOMPARE(form.Label1->text(), dir_.filePath(QStringLiteral("one.log")));

    const QString two = Write("two.log", "c\n");
    form.OpenInNewTab(two);
    QCOMPARE(form.Tabs->count(), 2);
    QVERIFY(form.Tabs->tabBar()->isVisible());
    QCOMPARE(form.Tabs->currentIndex(), 1);
    QVERIFY(form.Tabs->tabText(0).startsWith(QStringLiteral("one.log")));
    QVERIFY(form.Tabs->tabText(1).startsWith(QStringLiteral("two.log")));
    QVERIFY(form.Tabs->tabToolTip(1).startsWith(two));
    QCOMPARE(form.Label1->text(), two);
    // ListView1 is pointed at the current session's list on a switch, so a copy of the pointer
    // taken earlier would still mean the other tab's list.
    QCOMPARE(form.ListView1, form.Session()->list());
    // The log "c\n" counts as two rows: "c" and the empty line after its final line feed.
    QCOMPARE(form.ListView1->rowCount(), 2);
    QCOMPARE(form.StatusPanel[1]->text(), QStringLiteral("Lines: 2"));
  }

  void eachTabKeepsItsSearchEncodingAndViewAcrossSwitches() {
    TAppForm form;
    form.show();
    QVERIFY(QTest::qWaitForWindowActive(&form));
    form.DosyaAc(Write("a.log", "alpha 1\nbeta 1\nAlpha 2\nalpha 3\n"));
    form.UTF81->trigger();
    form.Edit1->setText(QStringLiteral("alpha"));
    // With this box on, "Alpha 2" is left out, so of the four lines only "alpha 1" and "alpha 3"
    // are found.
    form.CheckBox1->setChecked(true);
    SearchAndWait(form);
    QCOMPARE(form.StatusPanel[0]->text(), QStringLiteral("Found: 2"));
    // Row 1 is a row of the results, "alpha 3", not of the file. The list must come back with the
    // same row current after the switch.
    form.ListView1->showRowCentred(1);

    form.OpenInNewTab(Write("b.log", "beta 1\nbeta 22\ngamma"));
    QCOMPARE(form.Edit1->text(), QString());  // a new tab starts with an empty search
    QVERIFY(!form.CheckBox1->isChecked());
    // The encoding is not inherited either: the first tab is on UTF81, the new one on the default.
    QVERIFY(form.Default1->isChecked());
    form.ASCII1->trigger();
    // Needs two digits, so "beta 22" matches and "beta 1" does not. Read as plain text the pattern
    // would find nothing, which makes the count of 1 a check of RegexBox too.
    form.Edit1->setText(QStringLiteral("beta \\d{2}"));
    form.RegexBox->setChecked(true);
    SearchAndWait(form);
    QCOMPARE(form.StatusPanel[0]->text(), QStringLiteral("Found: 1"));

    form.Tabs->setCurrentIndex(0);
    QCOMPARE(form.Edit1->text(), QStringLiteral("alpha"));
    QVERIFY(form.CheckBox1->isChecked());
    QVERIFY(!form.RegexBox->isChecked());
    QVERIFY(form.UTF81->isChecked());
    QVERIFY(!form.ASCII1->isChecked());
    QCOMPARE(form.ChosenEncoding(), marvetta::Encoding::Utf8);
    QVERIFY(form.Session()->navigation().showingResults());
    QVERIFY(form.SearchResults1->isChecked());
    QCOMPARE(form.ListView1->rowCount(), 2);
    QCOMPARE(form.ListView1Data(1), QStringLiteral("alpha 3"));
    QCOMPARE(form.ListView1->currentRow(), 1);
    QCOMPARE(form.StatusPanel[0]->text(), QStringLiteral("Found: 2"));
    QCOMPARE(form.Label1->text(), dir_.filePath(QStringLiteral("a.log")));

    form.Tabs->setCurrentIndex(1);
    QCOMPARE(form.Edit1->text(), QStringLiteral("beta \\d{2}"));
    QVERIFY(form.RegexBox->isChecked());
    QVERIFY(form.ASCII1->isChecked());
    QCOMPARE(form.ListView1Data(0), QStringLiteral("beta 22"));
    QCOMPARE(form.StatusPanel[0]->text(), QStringLiteral("Found: 1"));
    // Going to the log's rows in one tab leaves the other's results.
    form.WholeFile1->trigger();
    // Three rows and not four, as b.log has no line feed after "gamma".
    QCOMPARE(form.ListView1->rowCount(), 3);
    form.Tabs->setCurrentIndex(0);
    QVERIFY(form.Session()->navigation().showingResults());
  }

  void closingATabStopsItsWork() {
    TAppForm form;
    form.DosyaAc(Write("first.log", "x\n"));
    form.OpenInNewTab(Write("busy.log", Lines("some line ", 200'000)));
    form.Edit1->setText(QStringLiteral("line"));
    // A QPointer turns null when its object is destroyed, which lets the test see the job's end
    // without owning it.
    QPointer<SearchJob> job;
    {
      // Holds reads so that the search cannot finish before the tab is closed.
      ReadGate gate;
      form.BitBtn2->click();
      QTRY_VERIFY(gate.waiting() > 0);
      job = form.Session()->runningSearch();
      QVERIFY(job);
      QVERIFY(QApplication::overrideCursor());
      // Closing waits for the job's thread, which a held read would hold.
      gate.Open();
      form.CloseTab1->trigger();
      // Checked with no return to the event loop in between: the job must be destroyed by the time
      // the close action returns.
      QVERIFY(!job);  // gone with its tab
    }
    QCOMPARE(form.Tabs->count(), 1);
    QCOMPARE(form.Label1->text(), dir_.filePath(QStringLiteral("first.log")));
    QTRY_VERIFY(!job);
    // The cursor and the buttons belong to the window, not to the closed tab, so they must be back
    // at rest for the tab that is left.
    QVERIFY(!QApplication::overrideCursor());
    QCOMPARE(form.BitBtn2->text(), QStringLiteral("Search"));
    QVERIFY(form.BitBtn4->isEnabled());
  }

  void closingTheLastTabLeavesOneWithoutALog() {
    TAppForm form;
    form.DosyaAc(Write("only.log", "x\n"));
    form.CloseTab1->trigger();
    // There is always a tab, so Session() can be used without a null check even after the last log
    // is closed.
    QCOMPARE(form.Tabs->count(), 1);
    QVERIFY(form.Session()->path().isEmpty());
    QCOMPARE(form.Label1->text(), QStringLiteral("[None]"));
    QCOMPARE(form.ListView1->rowCount(), 0);
    for (QLabel* panel : form.StatusPanel) QCOMPARE(panel->text(), QString());
  }

  void aLogOpenInATabIsSwitchedToNotOpenedTwice() {
    TAppForm form;
    const QString a = Write("twice-a.log", "a\n");
    const QString b = Write("twice-b.log", "b\n");
    form.DosyaAc(a);
    form.OpenInNewTab(b);
    form.OpenInNewTab(a);
    QCOMPARE(form.Tabs->count(), 2);
    QCOMPARE(form.Tabs->currentIndex(), 0);
    // By another name of the same file too.
    form.OpenInNewTab(dir_.path() + QStringLiteral("/./twice-b.log"));
    QCOMPARE(form.Tabs->count(), 2);
    QCOMPARE(form.Tabs->currentIndex(), 1);
    // Dropped on the window, it is switched to as well.
    form.WMDropFiles({a});
    // The first file dropped would otherwise open in the current tab, in place of twice-b.log.
    QCOMPARE(form.Tabs->count(), 2);
    QCOMPARE(form.Session()->path(), a);
  }

  void filesGivenAtStartOpenEachInItsTabTheLastCurrent() {
    TAppForm form;
    const QString missing = dir_.filePath(QStringLiteral("missing.log"));
    const QStringList files = {Write("s1.log", "1"), missing, Write("s3.log", "3\n3\n3")};
    // Stands before the call that raises the box, so that it is already watching when the box
    // appears.
    ModalWatcher watcher;
    form.OpenFiles(files);
    QCOMPARE(form.Tabs->count(), 3);
    QCOMPARE(form.Tabs->currentIndex(), 2);
    QCOMPARE(form.Session()->path(), files[2]);
    QCOMPARE(form.ListView1->rowCount(), 3);
    // The file that cannot be opened has its tab and the error box.
    QTRY_COMPARE(watcher.boxes.size(), 1);
    QVERIFY(watcher.boxes[0].text.startsWith(QStringLiteral("Cannot open file \"") + missing));
    QCOMPARE(form.Sessions()[1]->path(), missing);
    QCOMPARE(form.Sessions()[1]->list()->rowCount(), 0);
    QCOMPARE(form.Sessions()[0]->list()->rowCount(), 1);
  }

  void filesDroppedOpenTheFirstHereAndTheRestInTabs() {
    TAppForm form;
    form.DosyaAc(Write("here.log", "old\n"));
    const QString first = Write("drop1.log", "one\n");
    const QString second = Write("drop2.log", "two\ntwo\n");
    QDir(dir_.path()).mkdir(QStringLiteral("folder"));
    ModalWatcher watcher;
    // Of the four, the folder and the missing file are skipped, so drop1.log counts as the first
    // and takes the place of here.log. OpenFiles differs: there a missing file gets a tab and an
    // error box.
    form.WMDropFiles({dir_.filePath(QStringLiteral("folder")), first,
                      dir_.filePath(QStringLiteral("gone.log")), second});
    QCOMPARE(form.Tabs->count(), 2);
    QCOMPARE(form.Sessions()[0]->path(), first);
    QCOMPARE(form.Sessions()[1]->path(), second);
    QCOMPARE(form.Session()->path(), second);
    // That no box appears cannot be awaited, so the event loop gets a little time in which a late
    // one would show.
    QTest::qWait(50);
    QVERIFY(watcher.boxes.isEmpty());  // a file that cannot be opened is passed over
  }

  void keysSwitchAndCloseTabs() {
    TAppForm form;
    form.show();
    // Shortcuts work only in the active window, so the keys below would be lost without this wait.
    QVERIFY(QTest::qWaitForWindowActive(&form));
    form.OpenFiles({Write("k1.log", "1\n"), Write("k2.log", "2\n"), Write("k3.log", "3\n")});
    QCOMPARE(form.Tabs->currentIndex(), 2);
    QTest::keyClick(&form, Qt::Key_Tab, Qt::ControlModifier);
    QCOMPARE(form.Tabs->currentIndex(), 0);  // wraps
    QTest::keyClick(&form, Qt::Key_PageDown, Qt::ControlModifier);
    QCOMPARE(form.Tabs->currentIndex(), 1);
    QTest::keyClick(&form, Qt::Key_PageUp, Qt::ControlModifier);
    QCOMPARE(form.Tabs->currentIndex(), 0);
    // Qt reports Shift+Tab as Key_Backtab. From tab 0 it wraps back to 2.
    QTest::keyClick(&form, Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(form.Tabs->currentIndex(), 2);
    // Closes k3.log, leaving k1.log and k2.log; the middle click on tab 0 then takes k1.log, so
    // k2.log is the one left.
    QTest::keyClick(&form, Qt::Key_W, Qt::ControlModifier);
    QCOMPARE(form.Tabs->count(), 2);
    QCOMPARE(form.Label1->text(), form.Session()->path());
    // A middle click on a tab closes it.
    QTabBar* bar = form.Tabs->tabBar();
    QTest::mouseClick(bar, Qt::MiddleButton, {}, bar->tabRect(0).center());
    QCOMPARE(form.Tabs->count(), 1);
    QVERIFY(form.Session()->path().endsWith(QStringLiteral("k2.log")));
  }

  void aFollowedTabThatIsNotCurrentShowsThatItsLogChanged() {
    TAppForm form;
    const QString grows = Write("grows.log", "1\n");
    form.DosyaAc(grows);
    form.OpenInNewTab(Write("still.log", "s\n"));
    QFile file(grows);
    QVERIFY(file.open(QIODevice::Append));
    file.write("2\n3\n");
    file.close();
    // The file is now "1\n2\n3\n": three lines and the empty one after the last feed, up from two
    // rows before.
    QTRY_COMPARE(form.Sessions()[0]->rows().index.line_count(), 4);
    QVERIFY(form.Tabs->tabText(0).contains(QChar(0x2022)));
    QVERIFY(form.Tabs->tabToolTip(0).contains(QStringLiteral("Changed since last shown")));
    QCOMPARE(form.StatusPanel[1]->text(), QStringLiteral("Lines: 2"));  // still the other's
    form.Tabs->setCurrentIndex(0);
    QVERIFY(!form.Tabs->tabText(0).contains(QChar(0x2022)));
    QCOMPARE(form.StatusPanel[1]->text(), QStringLiteral("Lines: 4"));
  }

  void followIsKeptPerTab() {
    TAppForm form;
    form.DosyaAc(Write("f1.log", "1\n"));
    // The starting state is read, not assumed, since it comes from the settings; the checks below
    // are all relative to it.
    const bool was = form.FollowEndOfFile1->isChecked();
    form.OpenInNewTab(Write("f2.log", "2\n"));
    form.FollowEndOfFile1->trigger();
    QCOMPARE(form.Session()->follower().following(), !was);
    // isVisibleTo tells whether the label would show if the form did. The form is never shown
    // here, so isVisible() would be false in either state.
    QCOMPARE(form.FollowingLabel->isVisibleTo(&form), !was);
    form.Tabs->setCurrentIndex(0);
    QCOMPARE(form.FollowEndOfFile1->isChecked(), was);
    QCOMPARE(form.FollowingLabel->isVisibleTo(&form), was);
    form.FollowEndOfFile1->trigger();  // back as it was in the settings
    form.Tabs->setCurrentIndex(1);
    // Takes the second tab from !was back to was, so the last choice made in this test equals the
    // one it started with.
    form.FollowEndOfFile1->trigger();
  }

  void logsOpenedTogetherAreCountedTwoAtATime() {
    TAppForm form;
    // About 6.4 MB each, so that the counts still have reads to do once their first rows show.
    const QByteArray bytes = Lines("a line of a log of some megabytes ", 160'000);
    QStringList files;
    for (int i = 0; i < 3; ++i) files << Write(QStringLiteral("together%1.log").arg(i), bytes);
    // Made before the files are opened, so that no read gets by unheld.
    ReadGate gate;
    form.OpenFiles(files);
    // Each count's first step reads at once, and its rows show; past it,
    // two go on and the third waits its turn without reading.
    auto allRowsShow = [&form] {
      for (LogSession* session : form.Sessions())
        if (session->list()->rowCount() == 0) return false;
      return true;
    };
    // Bounds the loop below, which would otherwise spin for ever if a list stayed empty.
    QDeadlineTimer deadline(30'000);
    int allowed = 0;
    while (!allRowsShow() && !deadline.hasExpired()) {
      // Lets one more read through only when the last one allowed has passed. Permits given faster
      // would pile up and could carry a count far past its first step.
      if (gate.waiting() > 0 && gate.passed() >= allowed) {
        gate.Allow(1);
        ++allowed;
      }
      QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    QVERIFY(allRowsShow());
    QTRY_COMPARE(gate.waiting(), 2);
    // Two waiting at one moment could be a third still on its way, so the number is checked again
    // after a pause.
    QTest::qWait(100);
    QCOMPARE(gate.waiting(), 2);
    for (LogSession* session : form.Sessions()) QVERIFY(session->list()->rowCount() > 0);
    gate.Open();
    // 160,000 lines each ending in a line feed, plus the empty last row, make 160,001. The third
    // log gets there too, once the others free its turn.
    for (LogSession* session : form.Sessions())
      QTRY_COMPARE(session->status().text(1), QStringLiteral("Lines: 160,001"));
  }

  void reopenLogsAtStartOpensTheLastRunsTabsAtTheirRows() {
    const QString a = Write("kept-a.log", Lines("a ", 100));
    const QString b = Write("kept-b.log", Lines("b ", 10));
    {
      // This form lives in its own block: it must be gone before the next one is built, and the
      // tabs pass between them only through the settings.
      TAppForm form;
      QVERIFY(!form.ReopenLogs1->isChecked());  // off unless chosen
      form.ReopenLogs1->trigger();
      form.OpenFiles({a, b, QStringLiteral("-")});
      form.Tabs->setCurrentIndex(0);
      // Set in the tab that is then left, so the row of a tab that is not current at the end must
      // be kept as well.
      form.ListView1->showRowCentred(42);
      form.Tabs->setCurrentIndex(1);
    }
    {
      TAppForm form;
      QVERIFY(form.ReopenLogs1->isChecked());
      form.OpenAtStart({});
      // Standard input is not kept: it cannot be read again.
      QCOMPARE(form.Tabs->count(), 2);
      QCOMPARE(form.Sessions()[0]->path(), a);
      QCOMPARE(form.Sessions()[1]->path(), b);
      QCOMPARE(form.Session()->path(), b);
      QCOMPARE(form.Sessions()[0]->list()->currentRow(), 42);
      // Switches the setting off for the third form below, and for the tests after this one.
      form.ReopenLogs1->trigger();
    }
    TAppForm form;
    form.OpenAtStart({});  // switched off, nothing is reopened
    QVERIFY(form.Session()->path().isEmpty());
  }

  void aDamagedListOfLogsToReopenIsPassedOverWithOneMessage() {
    QSettings settings(QStringLiteral("QUILLON"), QStringLiteral("Marvetta"));
    settings.setValue(QStringLiteral("Settings/ReopenLogs"), QStringLiteral("1"));
    settings.setValue(QStringLiteral("OpenLogs/Count"), QStringLiteral("1"));
    // A list of three strings stands where the entry for one log is expected, so the entry is
    // present and counted but cannot be read as one.
    settings.setValue(QStringLiteral("OpenLogs/Log1"), QStringList{"not", "a", "text"});
    settings.sync();
    ModalWatcher watcher;
    TAppForm form;
    form.OpenAtStart({});
    QTRY_COMPARE(watcher.boxes.size(), 1);
    QCOMPARE(watcher.boxes[0].caption, QStringLiteral("Reopen Logs at Start"));
    QVERIFY(form.Session()->path().isEmpty());
    // Clears the damaged entry and the switch, so that later forms start without them.
    settings.remove(QStringLiteral("OpenLogs"));
    settings.setValue(QStringLiteral("Settings/ReopenLogs"), QStringLiteral("0"));
  }

  void standardInputIsAFollowedLogWithTheRowsOfTheSameBytesInAFile() {
    // Takes the place of standard input, so it must exist before the form opens "-".
    PipedInput input;
    QVERIFY(input.Valid());
    TAppForm form;
    form.OpenFiles({QStringLiteral("-")});
    QCOMPARE(form.Label1->text(), QStringLiteral("(standard input)"));
    QVERIFY(form.Tabs->tabText(0).startsWith(QStringLiteral("(standard input)")));
    // The piped bytes are kept in a file of the session's own, which is why piped rows can be read
    // by path like those of any log.
    const QString spool = form.Session()->path();
    QVERIFY(QFile::exists(spool));
    const QByteArray bytes = Lines("a line from the pipe ", 100'000) + "no final line feed";
    input.WriteAndClose(bytes);
    // 100,000 ended lines and one without a line feed make 100,001 rows; here no empty row is
    // added.
    QTRY_COMPARE_WITH_TIMEOUT(form.Session()->rows().index.line_count(), 100'001, 30'000);
    QTRY_COMPARE(form.StatusPanel[1]->text(), QStringLiteral("Lines: 100,001"));
    QCOMPARE(form.ListView1->rowCount(), 100'001);

    const QString file = Write("same-bytes.log", bytes);
    form.OpenInNewTab(file);
    const LogSession* piped = form.Sessions()[0];
    const LogSession* plain = form.Sessions()[1];
    QCOMPARE(piped->rows().index.line_count(), plain->rows().index.line_count());
    // Samples the start, the middle and the end. The last row is number 100'000, the text without
    // a line feed.
    for (const auto& [first, last] :
         {std::pair<qint64, qint64>{0, 9}, {49'990, 50'010}, {99'990, 100'000}})
      QCOMPARE(piped->rows().Read(piped->path(), first, last),
               plain->rows().Read(plain->path(), first, last));
    // Standard input is no file to open again: it stays out of the recent files.
    QVERIFY(!RecentFiles().contains(spool));
    // Asked for again, the tab is switched to.
    form.OpenFiles({QStringLiteral("-")});
    QCOMPARE(form.Tabs->count(), 2);
    QCOMPARE(form.Session(), piped);
    // The spool goes with its tab.
    form.CloseTab1->trigger();
    QVERIFY(!QFile::exists(spool));
  }

 private:
  QString Write(const QString& name, const QByteArray& bytes) {
    return WriteLog(dir_, name, bytes);
  }

  // Numbers the lines from 0 and ends each with a line feed, so a log of count lines shows count +
  // 1 rows: Lines("a ", 2) gives "a 0\na 1\n", three rows.
  static QByteArray Lines(const char* prefix, int count) {
    QByteArray bytes;
    for (int i = 0; i < count; ++i) bytes += prefix + QByteArray::number(i) + "\n";
    return bytes;
  }

  // Searches in the current tab and runs the event loop until its job is gone. A timeout is
  // recorded as a failure but returns only from this helper, so the calling test goes on to its
  // next check.
  static void SearchAndWait(TAppForm& form) {
    form.BitBtn2->click();
    QTRY_VERIFY(!form.Session()->runningSearch());
  }

  // Shared by all the tests and deleted with the object. Each test uses file names of its own, and
  // missing.log and gone.log must never be written here.
  QTemporaryDir dir_;
};

// Q_OBJECT is used in a .cpp file, so the generated moc code has to be included at its end, after
// the class.
QTEST_MAIN(TestTabs)
#include "tst_tabs.moc"
