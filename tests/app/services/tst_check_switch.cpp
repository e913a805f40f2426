// The main window's side of the update check: TimerChecker starts the check
// and polls it, then enables the "Update Notifications" switch and shows the
// notice; the switch stores ShowUpdate. Against a real local web server.
#include <QAction>
#include <QApplication>
#include <QMessageBox>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include "app/common/app.h"
#include "app/common/appglobals.h"
#include "app/dialogs/newversion.h"
#include "app/mainwindow/mainform.h"
#include "app/services/check.h"
#include "net/postform.h"
#include "support/testserver.h"

namespace {

// The important text is empty unless a test passes one, as ticksWhileTheCheckRunsOnlyPoll does to
// bring up the message box.
QByteArray Reply(const QByteArray& version, const QByteArray& important = {}) {
  return "<version>" + version + "</version>\r\n<url>https://dl.example/m.zip</url>\r\n\r\n" +
         "<result>1</result>\r\n\r\n<important>" + important + "</important>\r\n";
}

// Searches the application's top-level widgets afresh on each call, hidden ones included, so a
// test needs no pointer from the window to find a notice.
QList<TNewVer*> Notices() {
  QList<TNewVer*> notices;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* notice = qobject_cast<TNewVer*>(w)) notices << notice;
  return notices;
}

}  // namespace

// Each test sets the server's replies before it builds a TAppForm, because the form's TimerChecker
// is already running once the constructor returns.
class TestCheckSwitch : public QObject {
  Q_OBJECT

  QTemporaryDir settingsDir_;
  TestServer server_;

  // A new QSettings on each call reads what is stored now; a missing entry comes back as an
  // invalid QVariant, which does not equal "0" or "1".
  QVariant entry(const QString& name) {
    return QSettings(QStringLiteral("QUILLON"), QStringLiteral("Marvetta"))
        .value(QStringLiteral("Settings/") + name);
  }

  // Drives the timer by hand: the first tick starts the check, the tick
  // after it finished picks up the outcome.
  bool runTicks(TAppForm& form) {
    // Stopped so that the window's own timer cannot add a tick while the wait below runs the event
    // loop.
    form.TimerChecker->stop();
    form.TimerCheckerTimer();
    if (!form.CheckStarted) return false;
    if (!QTest::qWaitFor([] { return CheckDone.load(std::memory_order_acquire); }, 10000))
      return false;
    // Running again before the second tick, so that a test which then finds the timer inactive
    // knows the tick itself stopped it.
    form.TimerChecker->start();
    form.TimerCheckerTimer();
    return true;
  }

 private slots:
  void initTestCase() {
    QStandardPaths::setTestModeEnabled(true);
    SetUpApplication(*qobject_cast<QApplication*>(QCoreApplication::instance()));
    QVERIFY(settingsDir_.isValid());
    // setPath affects only QSettings objects made after it, so it has to come before the first
    // test stores or reads an entry.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settingsDir_.path());
    QVERIFY(server_.isRunning());
    marvetta::net::SetTrustedCaFile(server_.caFile().toStdString());
    qputenv("MARVETTA_PUBLISHER_HOST", server_.hostAndPort().toUtf8());
  }

  // Runs before each test. A ShowUpdate left by an earlier test would change the outcome, and a
  // CheckDone still set would end the wait in runTicks before the new check had finished.
  void init() {
    QSettings(QStringLiteral("QUILLON"), QStringLiteral("Marvetta")).clear();
    ResetCheckResults();
  }

  // By now the test's own form is gone; deleting the notices still left keeps the next test's
  // count from including them.
  void cleanup() { qDeleteAll(Notices()); }

  void timerStartsTheCheckAndShowsTheNotice() {
    server_.setReplies({{.body = Reply("2.3")}});
    TAppForm form;
    QVERIFY(form.TimerChecker->isActive());
    QVERIFY(!form.CheckStarted);
    // The window's own timer: about a second to start, another to pick up.
    QTRY_VERIFY_WITH_TIMEOUT(form.UpdateNotifications1->isEnabled(), 8000);
    QVERIFY(form.CheckStarted);
    QVERIFY(!form.TimerChecker->isActive());
    QVERIFY(form.UpdateNotifications1->isChecked());
    QCOMPARE(Notices().size(), 1);
    QCOMPARE(Notices()[0]->Label2->text(), QStringLiteral("Click to download Marvetta 2.3"));
    // Together with the literal above, this also requires AppProductName to be "Marvetta".
    QCOMPARE(Notices()[0]->Label2->text(),
             QStringLiteral("Click to download ") + AppProductName + QStringLiteral(" 2.3"));
  }

  void sameVersionEnablesTheSwitchWithoutNotice() {
    server_.setReplies({{.body = Reply("2.2")}});
    TAppForm form;
    QVERIFY(runTicks(form));
    QVERIFY(!form.TimerChecker->isActive());
    QVERIFY(form.UpdateNotifications1->isEnabled());
    QVERIFY(form.UpdateNotifications1->isChecked());
    QVERIFY(Notices().isEmpty());
  }

  // The reply offers 2.3, which brings a notice when no ShowUpdate is stored, so its absence here
  // is due to the stored "0".
  void showUpdateZeroRemovesTheMark() {
    QSettings(QStringLiteral("QUILLON"), QStringLiteral("Marvetta"))
        .setValue(QStringLiteral("Settings/ShowUpdate"), QStringLiteral("0"));
    server_.setReplies({{.body = Reply("2.3")}});
    TAppForm form;
    QVERIFY(runTicks(form));
    QVERIFY(form.UpdateNotifications1->isEnabled());
    QVERIFY(!form.UpdateNotifications1->isChecked());
    QVERIFY(Notices().isEmpty());
  }

  // Like "0", the value "2" holds back the notice for 2.3, but the switch stays checked.
  void showUpdateTwoKeepsTheMark() {
    QSettings(QStringLiteral("QUILLON"), QStringLiteral("Marvetta"))
        .setValue(QStringLiteral("Settings/ShowUpdate"), QStringLiteral("2"));
    server_.setReplies({{.body = Reply("2.3")}});
    TAppForm form;
    QVERIFY(runTicks(form));
    QVERIFY(form.UpdateNotifications1->isEnabled());
    QVERIFY(form.UpdateNotifications1->isChecked());
    QVERIFY(Notices().isEmpty());
  }

  // A failed check must still set CheckDone, or runTicks would time out and return false; the
  // window then stops polling but leaves the switch as it was.
  void failedCheckLeavesTheSwitchDisabled() {
    server_.setReplies({{.status = QStringLiteral("404 Not Found")}});
    TAppForm form;
    QVERIFY(runTicks(form));
    QVERIFY(!form.TimerChecker->isActive());
    QVERIFY(!form.UpdateNotifications1->isEnabled());
    QVERIFY(form.UpdateNotifications1->isChecked());
    QVERIFY(Notices().isEmpty());
  }

  void ticksWhileTheCheckRunsOnlyPoll() {
    server_.setReplies({{.body = Reply("2.3", "Hold on")}});
    TAppForm form;
    form.TimerChecker->stop();
    // While the check waits behind its "IMPORTANT" box, a tick finds it
    // still running and changes nothing.
    bool polled = false, enabledWhilePolled = true, activeWhilePolled = false;
    QTimer poll;
    connect(&poll, &QTimer::timeout, this, [&] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      // The timer fires every 5 ms, before the box is up and perhaps again after it was handled;
      // only the first firing that finds the box goes on.
      if (!box || polled) return;
      polled = true;
      form.TimerChecker->start();
      form.TimerCheckerTimer();
      activeWhilePolled = form.TimerChecker->isActive();
      enabledWhilePolled = form.UpdateNotifications1->isEnabled();
      // Both states are read before this, because closing the box lets the waiting check finish.
      box->done(QMessageBox::Ok);
    });
    poll.start(5);
    form.TimerCheckerTimer();
    QTRY_VERIFY_WITH_TIMEOUT(CheckDone.load(std::memory_order_acquire), 10000);
    QVERIFY(polled);
    QVERIFY(activeWhilePolled);
    QVERIFY(!enabledWhilePolled);
    QVERIFY(Notices().isEmpty());
    // The finished check reaches the window only through a tick: no notice before this one,
    // exactly one after it.
    form.TimerCheckerTimer();
    QVERIFY(form.UpdateNotifications1->isEnabled());
    QCOMPARE(Notices().size(), 1);
  }

  void switchStoresZeroThenOne() {
    server_.setReplies({{.body = Reply("2.2")}});
    TAppForm form;
    QVERIFY(runTicks(form));
    QVERIFY(form.UpdateNotifications1->isEnabled());
    form.UpdateNotifications1->trigger();
    QVERIFY(!form.UpdateNotifications1->isChecked());
    QCOMPARE(entry(QStringLiteral("ShowUpdate")), QVariant(QStringLiteral("0")));
    // The second trigger must write "1" over the "0", not merely remove the entry.
    form.UpdateNotifications1->trigger();
    QVERIFY(form.UpdateNotifications1->isChecked());
    QCOMPARE(entry(QStringLiteral("ShowUpdate")), QVariant(QStringLiteral("1")));
  }
};

QTEST_MAIN(TestCheckSwitch)
#include "tst_check_switch.moc"
