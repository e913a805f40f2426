// The update check end to end against a real web server on 127.0.0.1, with
// the settings store pointed at a temporary folder: what is sent, what is
// stored, what is shown and which flags the main window will see.
#include <QAbstractButton>
#include <QApplication>
#include <QDate>
#include <QDir>
#include <QLocale>
#include <QPlainTextEdit>
#include <QProcess>
#include <QScreen>
#include <QSettings>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUrlQuery>

#include "app/common/app.h"
#include "app/common/appglobals.h"
#include "app/services/check.h"
#include "core/update/scrambler.h"
#include "net/postform.h"
#include "support/modalwatcher.h"
#include "support/testserver.h"

namespace {

// A reply is read by line position: version, address, a line that does not matter (blank here,
// "ignored" in Reply()), then the status on the fourth line.
const QByteArray kNewer =
    "<version>2.3</version>\r\n<url>https://dl.example/marvetta-2.3.zip</url>\r\n\r\n"
    "<result>1</result>\r\n";

// Builds a reply whose fourth line is the status and whose sixth, index 5 counted from zero, is
// the important message. A null `important` leaves that last line out, while an empty but non-null
// one still writes the tags with nothing between them; importantMessage_data uses both.
QByteArray Reply(const QByteArray& version, const QByteArray& url = "https://dl.example/m.zip",
                 const QByteArray& result = "1", const QByteArray& important = {}) {
  QByteArray text = "<version>" + version + "</version>\r\n<url>" + url + "</url>\r\nignored\r\n" +
                    "<result>" + result + "</result>\r\n\r\n";
  if (!important.isNull()) text += "<important>" + important + "</important>\r\n";
  return text;
}

// Gives the form in which the check keeps CurrentURL, with the same key, so a test can seed the
// entry or compare it with what was stored.
QString Scrambled(const QString& text) {
  return QString::fromStdString(marvetta::ScrambleText(text.toStdString(), marvetta::kSettingsKey));
}

}  // namespace

// Each test scripts the server's replies, seeds settings entries where it needs them, runs a real
// TChecker and then inspects three places: the requests the server recorded, the raw settings
// entries, and the global results such as UpdateSwitchAllowed and NewVersionFound. Those globals,
// the settings path and the publisher host are shared by the whole process, so init() resets the
// first two before each test and each data row, and a test that changes the host has to put it
// back itself.
class TestCheck : public QObject {
  Q_OBJECT

  QTemporaryDir settingsDir_;
  // Lives for the whole run and keeps its list of requests across tests, so tests note the size
  // beforehand and look only at what was added.
  TestServer server_;

  // The raw entry as QSettings sees it, or an invalid variant when missing.
  QVariant entry(const QString& name) {
    // The path is taken when the object is constructed, so a new object per call follows whatever
    // init() or a test last set with setPath().
    QSettings settings(QStringLiteral("QUILLON"), QStringLiteral("Marvetta"));
    return settings.value(QStringLiteral("Settings/") + name);
  }
  // The local QSettings writes its change out when it is destroyed at the end of the call, so the
  // entry is in place before a check starts on its thread.
  void setEntry(const QString& name, const QVariant& value) {
    QSettings settings(QStringLiteral("QUILLON"), QStringLiteral("Marvetta"));
    settings.setValue(QStringLiteral("Settings/") + name, value);
  }

  // Runs one check on its own thread, as the main window does, and waits
  // for the thread to end.
  bool runCheck() {
    auto* checker = new TChecker();
    QObject::connect(checker, &QThread::finished, checker, &QObject::deleteLater);
    // Set up before start(), so even a thread that ends at once cannot finish unnoticed.
    QSignalSpy finished(checker, &QThread::finished);
    checker->start();
    // Waiting here runs this thread's event loop, which the important-message box needs in order
    // to open and which the polling timers in the tests need in order to fire. The result is false
    // if the thread has not ended within 15 seconds.
    return finished.wait(15000);
  }

 private slots:
  void initTestCase() {
    QStandardPaths::setTestModeEnabled(true);
    SetUpApplication(*qobject_cast<QApplication*>(QCoreApplication::instance()));
    QVERIFY(settingsDir_.isValid());
    QVERIFY(server_.isRunning());
    // The https requests go to the test server, whose certificate is accepted only through its own
    // CA file.
    marvetta::net::SetTrustedCaFile(server_.caFile().toStdString());
    qputenv("MARVETTA_PUBLISHER_HOST", server_.hostAndPort().toUtf8());
    AppProductName = QStringLiteral("Marvetta");
    AppCaption = QStringLiteral("QUILLON - Marvetta");
    // The installed version that all replies are measured against: "2.2" in a reply means nothing
    // new.
    AppVersion = QStringLiteral("2.2");
  }

  // Runs before every test function and every data row. The path is set again each time because
  // unwritableStoreEndsTheCheckWithoutDone points it at a place that cannot be written, and it has
  // to be set before the QSettings object below is made.
  void init() {
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settingsDir_.path());
    QSettings(QStringLiteral("QUILLON"), QStringLiteral("Marvetta")).clear();
    ResetCheckResults();
  }

  void sendsTheRequestSecureFirst() {
    server_.setReplies({{.path = QStringLiteral("/php/check2.php"), .body = kNewer}});
    const qsizetype before = server_.requests().size();
    QVERIFY(runCheck());
    // Exactly one request also proves that a successful https post is not followed by a plain one.
    const QList<ReceivedRequest> requests = server_.requests().mid(before);
    QCOMPARE(requests.size(), 1);
    QCOMPARE(requests[0].scheme, QStringLiteral("https"));
    QCOMPARE(requests[0].requestLine, QByteArray("POST /php/check2.php HTTP/1.1"));

    const QList<QByteArray> pairs = requests[0].body.split('&');
    QStringList names;
    for (const QByteArray& pair : pairs) names << QString::fromLatin1(pair.left(pair.indexOf('=')));
    // A list comparison, so the order of the fields is fixed as well as their names.
    QCOMPARE(names, (QStringList{"cmd", "appname", "version", "computername", "username", "os",
                                 "local", "guid"}));
    QCOMPARE(pairs[0], QByteArray("cmd=check"));
    // The value is AppCaption, not AppProductName, with its spaces form-encoded as "+".
    QCOMPARE(pairs[1], QByteArray("appname=QUILLON+-+Marvetta"));
    QCOMPARE(pairs[2], QByteArray("version=2.2"));
    // QUrlQuery leaves "+" as it is, while form encoding uses it for a space, so each one becomes
    // %20 before decoding. A real plus sign arrives as %2B and is not touched by this.
    QUrlQuery query(QString::fromLatin1(QByteArray(requests[0].body).replace('+', "%20")));
    auto field = [&](const char* name) {
      return query.queryItemValue(QString::fromLatin1(name), QUrl::FullyDecoded);
    };
    QCOMPARE(field("computername"), ReadComputerName());
    QVERIFY(field("computername").size() <= 15);
    QCOMPARE(field("username"), ReadUserName());
    QVERIFY(!field("username").isEmpty());
    QCOMPARE(field("os"), OSDescription());
    QVERIFY(field("os").contains(QStringLiteral("(Version ")));
    QCOMPARE(field("local"), UserLocaleName());
    QCOMPARE(field("guid"), ReadMachineGuid());
  }

  // On a system without a readable /etc/machine-id the identifier has to be empty, and the rest of
  // the test does not apply.
  void machineIdentifierIsHashedNotSent() {
    QString guid = ReadMachineGuid();
    QFile file(QStringLiteral("/etc/machine-id"));
    if (!file.open(QIODevice::ReadOnly)) {
      QVERIFY(guid.isEmpty());
      return;
    }
    const QByteArray raw = file.readAll().trimmed();
    // 32 digits and 4 hyphens. The length is checked first because remove() on the next line
    // changes `guid` in place.
    QCOMPARE(guid.size(), 36);  // 8-4-4-4-12 hexadecimal digits
    // The hyphens go first, since one of them could otherwise split a raw run of digits and hide
    // it from the search.
    QVERIFY(!guid.remove(u'-').contains(QString::fromLatin1(raw.left(8))));
    QCOMPARE(ReadMachineGuid(), ReadMachineGuid());  // stable
  }

  // An update is announced when the reply is usable, its version text differs from "2.2" and
  // converts, and ShowUpdate reads as exactly 1. `usable` depends on the status line alone, so a
  // row can be usable without being announced.
  void outcome_data() {
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QVariant>("showUpdate");  // invalid: no entry
    QTest::addColumn<bool>("usable");
    QTest::addColumn<bool>("announced");
    QTest::addColumn<int>("showUpdateValue");
    QTest::addColumn<QString>("serverVersion");

    const QVariant none;
    QTest::newRow("a newer version is announced")
        << Reply("2.3") << none << true << true << 1 << "2.3";
    QTest::newRow("the same version is not") << Reply("2.2") << none << true << false << 1 << "2.2";
    QTest::newRow("2.2.0 differs from 2.2 by text")
        << Reply("2.2.0") << none << true << true << 1 << "2.2.0";
    // The versions are tested for being different, not for which is higher: 2.1 against an
    // installed 2.2 is announced.
    QTest::newRow("an older version is announced too")
        << Reply("2.1") << none << true << true << 1 << "2.1";
    QTest::newRow("2.3b does not convert") << Reply("2.3b") << none << true << false << 1 << "2.3b";
    QTest::newRow("ShowUpdate 0 silences it")
        << Reply("2.3") << QVariant("0") << true << false << 0 << "2.3";
    QTest::newRow("ShowUpdate 1") << Reply("2.3") << QVariant("1") << true << true << 1 << "2.3";
    // Text that is no number falls back to 1, the same value as a missing entry, whereas a real
    // number such as 2 is kept and silences the announcement.
    QTest::newRow("ShowUpdate abc counts as 1")
        << Reply("2.3") << QVariant("abc") << true << true << 1 << "2.3";
    QTest::newRow("ShowUpdate 2 is not exactly 1")
        << Reply("2.3") << QVariant("2") << true << false << 2 << "2.3";
    // TSettingsStore::ReadString throws on a list, as storeReadsAndWritesTexts shows, yet the
    // check has to carry on with 1.
    QTest::newRow("ShowUpdate not a text counts as 1")
        << Reply("2.3") << QVariant(QStringList{"a", "b"}) << true << true << 1 << "2.3";
    QTest::newRow("status 0 is usable")
        << Reply("2.3", "u", "0") << none << true << true << 1 << "2.3";
    QTest::newRow("status 2 is not") << Reply("2.3", "u", "2") << none << false << false << 1 << "";
    QTest::newRow("empty status") << Reply("2.3", "u", "") << none << false << false << 1 << "";
    // The status is present but on the third line, where it does not count.
    QTest::newRow("three lines")
        << QByteArray("<version>2.3</version>\r\n<url>u</url>\r\n<result>1</result>\r\n") << none
        << false << false << 1 << "";
    QTest::newRow("empty reply") << QByteArray() << none << false << false << 1 << "";
    // Long enough to have a fourth line, but that line is "<p>Not here</p>" and holds no status.
    QTest::newRow("an HTML page")
        << QByteArray("<html>\n<head></head>\n<body>\n<p>Not here</p>\n</body>\n</html>\n") << none
        << false << false << 1 << "";
    // The mark spoils only the first line. The status further down is still found, so the reply is
    // usable and an empty version is stored, but nothing is announced.
    QTest::newRow("a byte-order mark hides the version")
        << ("\xEF\xBB\xBF" + Reply("2.3")) << none << true << false << 1 << "";
  }

  void outcome() {
    QFETCH(QByteArray, reply);
    QFETCH(QVariant, showUpdate);
    QFETCH(bool, usable);
    QFETCH(bool, announced);
    QFETCH(int, showUpdateValue);
    QFETCH(QString, serverVersion);
    // An invalid variant means the entry is not created at all, which differs from an entry with
    // an empty text.
    if (showUpdate.isValid()) setEntry(QStringLiteral("ShowUpdate"), showUpdate);
    server_.setReplies({{.scheme = QStringLiteral("https"),
                         .headers = {"Content-Type: text/plain; charset=utf-8"},
                         .body = reply}});
    ModalWatcher watcher;

    QVERIFY(runCheck());
    // The atomic flag is loaded with acquire order before the plain result globals below are read.
    QVERIFY(CheckDone.load(std::memory_order_acquire));
    QCOMPARE(UpdateSwitchAllowed, usable);
    QCOMPARE(NewVersionFound, announced);
    QCOMPARE(ShowUpdateValue, showUpdateValue);
    QCOMPARE(ServerVersion, serverVersion);
    // Stored whether or not the reply was usable.
    QCOMPARE(entry(QStringLiteral("InstalledVersion")), QVariant(QStringLiteral("2.2")));
    if (usable) {
      QCOMPARE(entry(QStringLiteral("CurrentVersion")), QVariant(serverVersion));
      QVERIFY(entry(QStringLiteral("CurrentURL")).isValid());
    } else {
      // init() emptied the store, so a missing entry proves that an unusable reply wrote nothing
      // here.
      QVERIFY(!entry(QStringLiteral("CurrentVersion")).isValid());
      QVERIFY(!entry(QStringLiteral("CurrentURL")).isValid());
    }
    if (announced) {
      // The day is kept as text in the system locale's short format, not in a fixed one.
      QCOMPARE(entry(QStringLiteral("LastUpdateInform")).toString(),
               QLocale::system().toString(QDate::currentDate(), QLocale::ShortFormat));
    } else {
      QVERIFY(!entry(QStringLiteral("LastUpdateInform")).isValid());
    }
    QVERIFY(watcher.boxes.isEmpty());
    // The user's own choice is never rewritten by the check.
    QCOMPARE(entry(QStringLiteral("ShowUpdate")), showUpdate);
  }

  // The bytes C3 A9 in the reply are UTF-8 for U+00E9, so the address must be decoded before it is
  // kept in DownloadAddress and scrambled for the store.
  void storesTheAddressScrambled() {
    server_.setReplies({{.body = Reply("2.3", "https://dl.example/caf\xC3\xA9.zip")}});
    QVERIFY(runCheck());
    const QString url = QStringLiteral("https://dl.example/caf\u00E9.zip");
    QCOMPARE(DownloadAddress, url);
    const QString stored = entry(QStringLiteral("CurrentURL")).toString();
    QVERIFY(!stored.contains(QStringLiteral("dl.example")));
    QCOMPARE(stored, Scrambled(url));
  }

  void emptyUrlIsStoredEmpty() {
    // An old address is seeded so that the test can tell "overwritten with nothing" from "left
    // alone".
    setEntry(QStringLiteral("CurrentURL"), Scrambled(QStringLiteral("https://old.example/")));
    server_.setReplies({{.body = Reply("2.3", "")}});
    QVERIFY(runCheck());
    QVERIFY(NewVersionFound);
    QCOMPARE(DownloadAddress, QString());
    // An empty address is stored as an empty text and does not prevent the announcement.
    QCOMPARE(entry(QStringLiteral("CurrentURL")), QVariant(QString()));
  }

  // An unusable reply leaves the stored address in force: it is unscrambled into DownloadAddress.
  // Stored text that cannot be unscrambled gives an empty address instead of an error.
  void storedAddressIsReadBackWhenTheReplyIsUnusable() {
    setEntry(QStringLiteral("CurrentURL"), Scrambled(QStringLiteral("https://old.example/x")));
    server_.setReplies({{.body = "nothing useful"}});
    QVERIFY(runCheck());
    QCOMPARE(DownloadAddress, QStringLiteral("https://old.example/x"));
    QVERIFY(!UpdateSwitchAllowed);

    // Clears the address found by the first check, which would otherwise still be there to be
    // mistaken for a result of the second.
    ResetCheckResults();
    setEntry(QStringLiteral("CurrentURL"), QStringLiteral("not hex at all"));
    QVERIFY(runCheck());
    QCOMPARE(DownloadAddress, QString());
  }

  void securePostFailsAndPlainWorks() {
    // The server takes the https request and closes the connection without answering, so the
    // request is still recorded and counted below.
    server_.setReplies({{.scheme = QStringLiteral("https"), .mode = QStringLiteral("close")},
                        {.scheme = QStringLiteral("http"), .body = Reply("2.3")}});
    const qsizetype before = server_.requests().size();
    QVERIFY(runCheck());
    QVERIFY(UpdateSwitchAllowed);
    QVERIFY(NewVersionFound);
    const QList<ReceivedRequest> requests = server_.requests().mid(before);
    QCOMPARE(requests.size(), 2);
    QCOMPARE(requests[0].scheme, QStringLiteral("https"));
    QCOMPARE(requests[1].scheme, QStringLiteral("http"));
    // The fallback repeats the same form, field for field.
    QCOMPARE(requests[1].body, requests[0].body);
  }

  // Any answer over https settles the matter, even an error page; only a failed connection leads
  // to the plain post. The http reply is a usable one, so a wrong retry would show up in
  // UpdateSwitchAllowed as well as in the request count.
  void secureErrorPageIsNotRetriedOverPlain() {
    server_.setReplies({{.scheme = QStringLiteral("https"),
                         .status = QStringLiteral("500 Internal Server Error"),
                         .body = "<html>oops</html>"},
                        {.scheme = QStringLiteral("http"), .body = Reply("2.3")}});
    const qsizetype before = server_.requests().size();
    QVERIFY(runCheck());
    QVERIFY(!UpdateSwitchAllowed);
    QCOMPARE(server_.requests().size() - before, 1);
  }

  void noServerAtAllIsSilent() {
    qputenv("MARVETTA_PUBLISHER_HOST", "127.0.0.1:1");
    ModalWatcher watcher;
    const bool ran = runCheck();
    // Restored before the first QVERIFY, because a failing one returns from the function and would
    // leave the later tests with the dead address.
    qputenv("MARVETTA_PUBLISHER_HOST", server_.hostAndPort().toUtf8());
    QVERIFY(ran);
    // Failing to reach the server still counts as a completed check, unlike a store that cannot be
    // written.
    QVERIFY(CheckDone.load(std::memory_order_acquire));
    QVERIFY(!UpdateSwitchAllowed);
    QVERIFY(!NewVersionFound);
    QCOMPARE(entry(QStringLiteral("InstalledVersion")), QVariant(QStringLiteral("2.2")));
    QVERIFY(watcher.boxes.isEmpty());
  }

  void importantMessage_data() {
    QTest::addColumn<QByteArray>("message");
    QTest::addColumn<bool>("shown");
    // Spaces around a message are kept; only a message made of nothing but spaces is dropped.
    QTest::newRow("a message is shown as received") << QByteArray("  Please update. ") << true;
    QTest::newRow("markup stays text") << QByteArray("<b>Bold</b> &amp; <a href=x>y</a>") << true;
    QTest::newRow("spaces only") << QByteArray("     ") << false;
    // Non-null, so Reply() writes the empty tags. The null array in the next row leaves the line
    // out.
    QTest::newRow("empty") << QByteArray("") << false;
    QTest::newRow("no line 5") << QByteArray() << false;
  }

  void importantMessage() {
    QFETCH(QByteArray, message);
    QFETCH(bool, shown);
    server_.setReplies({{.body = Reply("2.3", "u", "1", message)}});
    ModalWatcher watcher;
    QVERIFY(runCheck());
    QVERIFY(UpdateSwitchAllowed);
    QVERIFY(NewVersionFound);  // the box does not stop the decision
    if (!shown) {
      QVERIFY(watcher.boxes.isEmpty());
      return;
    }
    QCOMPARE(watcher.boxes.size(), 1);
    QCOMPARE(watcher.boxes[0].caption, QStringLiteral("IMPORTANT"));
    // Compared with the raw message, so tags and "&amp;" must arrive undecoded.
    QCOMPARE(watcher.boxes[0].text, QString::fromUtf8(message));
    QCOMPARE(watcher.boxes[0].icon, QMessageBox::Warning);
  }

  // The checker thread must stay blocked while the box is open: CheckDone may become true only
  // after the box is closed.
  void checkWaitsForTheImportantBox() {
    server_.setReplies({{.body = Reply("2.3", "u", "1", "Wait for me")}});
    // The box runs its own loop on this thread: watch it from a timer, note
    // what holds while it is open, and close it a little later.
    bool seen = false, doneWhileOpen = true;
    Qt::TextFormat format = Qt::AutoText;
    QTimer poll;
    connect(&poll, &QTimer::timeout, this, [&] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      // The timer ticks every 5 ms while the box stays open for 50 ms, so `seen` keeps later ticks
      // from scheduling a second close.
      if (!box || seen) return;
      seen = true;
      format = box->textFormat();
      // With `box` as the context object, the callback is dropped if the box is destroyed first.
      QTimer::singleShot(50, box, [&, box] {
        doneWhileOpen = CheckDone.load(std::memory_order_acquire);
        box->done(QMessageBox::Ok);
      });
    });
    poll.start(5);
    QVERIFY(runCheck());
    QVERIFY(seen);
    QCOMPARE(format, Qt::PlainText);
    QVERIFY(!doneWhileOpen);
    QVERIFY(CheckDone.load(std::memory_order_acquire));
  }

  void aLongImportantMessageFitsOnTheScreenWhole() {
    // As long as a reply the client accepts allows, words and one long word.
    QByteArray message;
    while (message.size() < 600000) message += "Please read this notice. ";
    message += QByteArray(400000, 'W');
    server_.setReplies({{.body = Reply("2.3", "u", "1", message)}});
    QRect box_frame, ok_button, screen;
    QString shown;
    QTimer poll;
    connect(&poll, &QTimer::timeout, this, [&] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      // The geometry is final only once the box is on the screen, and it has to be copied before
      // done() closes the box.
      if (!box || !box->isVisible()) return;
      box_frame = box->frameGeometry();
      QAbstractButton* ok = box->button(QMessageBox::Ok);
      ok_button = QRect(ok->mapToGlobal(QPoint(0, 0)), ok->size());
      screen = box->screen()->availableGeometry();
      if (auto* area = box->findChild<QPlainTextEdit*>()) shown = area->toPlainText();
      box->done(QMessageBox::Ok);
    });
    poll.start(5);
    QVERIFY(runCheck());
    QVERIFY(UpdateSwitchAllowed);
    QVERIFY(box_frame.width() <= screen.width() && box_frame.height() <= screen.height());
    // Also catches a box that never appeared: the sizes compared above would then be 0 against 0
    // and pass.
    QVERIFY(ok_button.isValid());
    QVERIFY(screen.contains(ok_button));
    // Whole; its long line is broken for the area only.
    QVERIFY(shown.size() > message.size());
    // The message has no line feed of its own, so removing them all must give it back exactly.
    // remove() changes `shown`, which is why its size is checked first.
    QCOMPARE(shown.remove(u'\n'), QString::fromLatin1(message));
  }

  void aShortImportantMessageIsTheBoxsOwnText() {
    server_.setReplies({{.body = Reply("2.3", "u", "1", "Please update.")}});
    // Starts as true, so a box that never opens fails the test instead of passing it.
    bool in_area = true;
    QString text;
    QTimer poll;
    connect(&poll, &QTimer::timeout, this, [&] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (!box || !box->isVisible()) return;
      text = box->text();
      in_area = box->findChild<QPlainTextEdit*>() != nullptr;
      box->done(QMessageBox::Ok);
    });
    poll.start(5);
    QVERIFY(runCheck());
    QCOMPARE(text, QStringLiteral("Please update."));
    QVERIFY(!in_area);
  }

  void aSettingsFileWithAFormatErrorIsNoWriteFailure() {
    // "[Settings" lacks its "]": QSettings reads the file with a format
    // error, yet the writes go through.
    QDir().mkpath(settingsDir_.filePath(QStringLiteral("QUILLON")));
    // The place where QSettings keeps these names below the path set in init(), so the check reads
    // this hand-written file.
    QFile file(settingsDir_.filePath(QStringLiteral("QUILLON/Marvetta.conf")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("[Settings\nShowUpdate=0\n");
    file.close();
    server_.setReplies({{.body = Reply("2.3")}});
    QVERIFY(runCheck());
    QVERIFY(CheckDone.load(std::memory_order_acquire));
    QVERIFY(UpdateSwitchAllowed);
    // The 0 comes from the damaged file: the entry under the broken heading is still read.
    QCOMPARE(ShowUpdateValue, 0);
    QCOMPARE(entry(QStringLiteral("InstalledVersion")), QVariant(QStringLiteral("2.2")));
    QCOMPARE(entry(QStringLiteral("CurrentVersion")), QVariant(QStringLiteral("2.3")));
    QSettings again(QStringLiteral("QUILLON"), QStringLiteral("Marvetta"));
    // The check's writes replaced the file with a well-formed one, so a new object reads it
    // without an error.
    QCOMPARE(again.status(), QSettings::NoError);
  }

  // The store has to tell a format error found while reading, which it tolerates, from a write
  // that really failed, which it reports by throwing. Here both happen at once, and the first must
  // not mask the second.
  void aFormatErrorDoesNotHideAWriteThatFails() {
    // An immutable folder and file refuse every write, even root's.
    const QString folder = settingsDir_.filePath(QStringLiteral("QUILLON"));
    QDir().mkpath(folder);
    const QString path = folder + QStringLiteral("/Marvetta.conf");
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("[Settings\nShowUpdate=0\n");
    file.close();
    auto immutable = [&](bool on) {
      return QProcess::execute(QStringLiteral("chattr"),
                               {on ? QStringLiteral("+i") : QStringLiteral("-i"), path, folder});
    };
    if (immutable(true) != 0) {
      // chattr may have marked one of the two paths before failing on the other, so the mark is
      // taken off both before skipping.
      immutable(false);
      QSKIP("chattr +i is not available here");
    }
    TSettingsStore store;
    bool thrown = false;
    try {
      store.WriteString(QStringLiteral("Settings"), QStringLiteral("InstalledVersion"),
                        QStringLiteral("2.2"));
    } catch (const std::runtime_error&) {
      thrown = true;
    }
    // Undone before `thrown` is checked, since a failing check returns at once and an immutable
    // folder could be neither cleared by init() nor removed at the end.
    QCOMPARE(immutable(false), 0);
    QVERIFY(thrown);
  }

  // Names have the form language-COUNTRY with a hyphen. The C locale stands for US English, and a
  // locale without a country gives an empty name rather than the language alone.
  void localeNames_data() {
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<QString>("name");
    QTest::newRow("C names no locale: US English") << QLocale::c() << "en-US";
    QTest::newRow("POSIX is C") << QLocale(QStringLiteral("POSIX")) << "en-US";
    QTest::newRow("German in Germany") << QLocale(QLocale::German, QLocale::Germany) << "de-DE";
    QTest::newRow("Portuguese in Brazil") << QLocale(QStringLiteral("pt_BR")) << "pt-BR";
    QTest::newRow("English in the world has no country")
        << QLocale(QLocale::English, QLocale::World) << "";
  }

  void localeNames() {
    QFETCH(QLocale, locale);
    QFETCH(QString, name);
    QCOMPARE(LocaleName(locale), name);
  }

  void unwritableStoreEndsTheCheckWithoutDone() {
    // A settings folder below a plain file cannot be created, even by root.
    QTemporaryDir dir;
    QFile blocker(dir.filePath(QStringLiteral("file")));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // The settings path is now a plain file, so the QUILLON folder cannot be made below it. init()
    // sets the usable path again for the next test.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, blocker.fileName());
    server_.setReplies({{.body = Reply("2.3")}});
    const qsizetype before = server_.requests().size();
    QVERIFY(runCheck());
    // The thread ends normally, but CheckDone stays false, which sets this case apart from an
    // unreachable server. The store is written before the request is sent, so its failure also
    // prevents the post.
    QVERIFY(!CheckDone.load(std::memory_order_acquire));
    QVERIFY(!UpdateSwitchAllowed);
    QCOMPARE(server_.requests().size(), before);  // nothing was posted
  }

  void storeReadsAndWritesTexts() {
    TSettingsStore store;
    const QString section = QStringLiteral("Settings");
    QCOMPARE(store.ReadString(section, QStringLiteral("Missing")), QString());
    QCOMPARE(store.ReadInteger(section, QStringLiteral("Missing"), 7), 7);
    QCOMPARE(store.ReadInteger(QStringLiteral("NoSuchSection"), QStringLiteral("X"), -3), -3);
    store.WriteInteger(section, QStringLiteral("ShowUpdate"), 0);
    // Integers are kept as text, which is why the raw entry is compared with "0" and not with a
    // number.
    QCOMPARE(entry(QStringLiteral("ShowUpdate")), QVariant(QStringLiteral("0")));
    store.WriteInteger(section, QStringLiteral("ShowUpdate"), 1);
    QCOMPARE(entry(QStringLiteral("ShowUpdate")), QVariant(QStringLiteral("1")));
    QCOMPARE(store.ReadInteger(section, QStringLiteral("ShowUpdate"), 5), 1);
    // An unquoted comma would make QSettings read the value back as a list, so the text has to
    // survive its separators as well as the accented letter.
    store.WriteString(section, QStringLiteral("Text"), QStringLiteral("a, b = c; \u00E9"));
    QCOMPARE(store.ReadString(section, QStringLiteral("Text")), QStringLiteral("a, b = c; \u00E9"));
    // Text that does not convert gives the caller's default, here 9, just as a missing entry does.
    QCOMPARE(store.ReadInteger(section, QStringLiteral("Text"), 9), 9);
    setEntry(QStringLiteral("List"), QStringList{"x", "y"});
    // A list is not flattened into a text; reading it as one throws.
    QVERIFY_THROWS_EXCEPTION(std::runtime_error, store.ReadString(section, QStringLiteral("List")));
  }
};

// In a build with Qt Widgets this creates the QApplication that initTestCase() casts to and
// dereferences. The generated file is included below because the Q_OBJECT class is declared in a
// .cpp file.
QTEST_MAIN(TestCheck)
#include "tst_check.moc"
