// The update check on its own thread, handing its results to the
// user-interface thread as the main window takes them: the window polls
// CheckDone and reads the rest only once it is set; the service's message
// is shown on the user-interface thread while the check waits. The service
// is an HTTP responder inside this process, so the suite spawns no
// process and also runs under ThreadSanitizer (scripts/sanitize), whose
// runtime here cannot follow Qt's way of starting one.
#include <QApplication>
#include <QPointer>
#include <QSettings>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

#include "app/common/app.h"
#include "app/common/appglobals.h"
#include "app/services/check.h"
#include "support/modalwatcher.h"

namespace {

// Answers every plain HTTP request with `body`; a secure connection is
// closed at its first byte, so the check goes on to plain HTTP at once.
class Responder : public QObject {
 public:
  explicit Responder(QByteArray body) : body_(std::move(body)) {
    connect(&server_, &QTcpServer::newConnection, this, [this] {
      while (QTcpSocket* socket = server_.nextPendingConnection()) {
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { answer(socket); });
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
      }
    });
    server_.listen(QHostAddress::LocalHost);
  }

  QByteArray hostAndPort() const { return "127.0.0.1:" + QByteArray::number(server_.serverPort()); }
  QList<QByteArray> requests;  // the bodies of the plain requests received

 private:
  void answer(QTcpSocket* socket) {
    QByteArray& received = pending_[socket];
    received += socket->readAll();
    if (received.startsWith('\x16')) {  // a TLS handshake
      pending_.remove(socket);          // a later socket may be given the same address
      socket->abort();
      return;
    }
    const qsizetype end = received.indexOf("\r\n\r\n");
    if (end < 0) return;
    qsizetype length = 0;
    for (const QByteArray& line : received.left(end).split('\n'))
      if (line.toLower().startsWith("content-length:")) length = line.mid(15).trimmed().toInt();
    if (received.size() < end + 4 + length) return;
    requests << received.mid(end + 4, length);
    pending_.remove(socket);
    socket->write("HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nConnection: close\r\n" +
                  ("Content-Length: " + QByteArray::number(body_.size())) + "\r\n\r\n" + body_);
    socket->disconnectFromHost();
  }

  QTcpServer server_;
  QByteArray body_;
  QHash<QTcpSocket*, QByteArray> pending_;
};

}  // namespace

class TestCheckThread : public QObject {
  Q_OBJECT

  QTemporaryDir settingsDir_;

 private slots:
  void initTestCase() {
    QStandardPaths::setTestModeEnabled(true);
    SetUpApplication(*qobject_cast<QApplication*>(QCoreApplication::instance()));
    QVERIFY(settingsDir_.isValid());
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settingsDir_.path());
    AppProductName = QStringLiteral("Marvetta");
    AppCaption = QStringLiteral("QUILLON - Marvetta");
    AppVersion = QStringLiteral("2.2");
    ResetCheckResults();
  }

  void resultsAndMessageCrossToTheWindowsThread() {
    Responder service(
        "<version>2.3</version>\r\n<url>https://dl.example/marvetta-2.3.zip</url>\r\n\r\n"
        "<result>1</result>\r\n\r\n<important>Read this first</important>\r\n");
    qputenv("MARVETTA_PUBLISHER_HOST", service.hostAndPort());
    ModalWatcher watcher;

    QPointer<TChecker> checker = new TChecker();
    QObject::connect(checker, &QThread::finished, checker, &QObject::deleteLater);
    checker->start();
    // As the main window does: poll the flag, then read the results.
    QTRY_VERIFY_WITH_TIMEOUT(CheckDone.load(std::memory_order_acquire), 30000);
    QVERIFY(UpdateSwitchAllowed);
    QVERIFY(NewVersionFound);
    QCOMPARE(ServerVersion, QStringLiteral("2.3"));
    QCOMPARE(DownloadAddress, QStringLiteral("https://dl.example/marvetta-2.3.zip"));
    QVERIFY(SettingsStore != nullptr);
    QCOMPARE(service.requests.size(), 1);
    QVERIFY(service.requests[0].startsWith("cmd=check&"));
    QCOMPARE(watcher.boxes.size(), 1);
    QCOMPARE(watcher.boxes[0].text, QStringLiteral("Read this first"));
    // Deleted on this thread once it has finished, as the window lets it go.
    QTRY_VERIFY_WITH_TIMEOUT(checker.isNull(), 30000);
  }
};

QTEST_MAIN(TestCheckThread)
#include "tst_check_thread.moc"
