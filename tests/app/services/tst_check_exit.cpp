// Ending the program while the update check waits for the network: a copy
// of this program runs the main window as the real program does, its check
// posts to a server here that holds the request, and the copy is told to
// choose Exit. It must end at once and cleanly, however the reply that
// follows meets the ending process, and leave the settings well formed.
#include <QApplication>
#include <QDir>
#include <QProcess>
#include <QSettings>
#include <QSocketNotifier>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <cstdio>

#include "app/common/app.h"
#include "app/mainwindow/mainform.h"
#include "app/services/check.h"

namespace {

// Set in the copy of this program; names its settings folder.
constexpr char kExitChildVariable[] = "MARVETTA_CHECK_EXIT_CHILD";

// The copy: the program's window and check; a line on standard input
// chooses Exit; then the program's own way out.
int ExitChild(QApplication& app) {
  QStandardPaths::setTestModeEnabled(true);
  SetUpApplication(app);
  QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                     qEnvironmentVariable(kExitChildVariable));
  TAppForm form;
  form.show();
  QSocketNotifier input(0, QSocketNotifier::Read);
  QObject::connect(&input, &QSocketNotifier::activated, &form, [&] { form.Exit1->trigger(); });
  const int code = app.exec();
  EndCheckWithTheProgram(code);
  std::puts("the check had ended");
  return code;
}

// A check service that takes a request and holds it until told to answer.
// A secure attempt (a TLS handshake) is refused at once.
class HoldingServer : public QObject {
 public:
  HoldingServer() {
    server_.listen(QHostAddress::LocalHost);
    connect(&server_, &QTcpServer::newConnection, this, [this] {
      while (QTcpSocket* socket = server_.nextPendingConnection()) {
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { Read(socket); });
      }
    });
  }

  QString hostAndPort() const { return QStringLiteral("127.0.0.1:%1").arg(server_.serverPort()); }
  bool holding() const { return held_ != nullptr; }

  void Answer(const QByteArray& body) {
    held_->write("HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: " +
                 QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
    held_->flush();
  }

 private:
  void Read(QTcpSocket* socket) {
    QByteArray& request = received_[socket];
    request += socket->readAll();
    if (request.startsWith('\x16')) {
      received_.remove(socket);  // a later socket may be given the same address
      socket->abort();
      return;
    }
    const qsizetype head_end = request.indexOf("\r\n\r\n");
    if (head_end < 0) return;
    const qsizetype length_at = request.toLower().indexOf("content-length:");
    const qsizetype length =
        request.mid(length_at + 15, request.indexOf("\r\n", length_at) - length_at - 15)
            .trimmed()
            .toLongLong();
    if (request.size() >= head_end + 4 + length) held_ = socket;
  }

  QTcpServer server_;
  QHash<QTcpSocket*, QByteArray> received_;
  QTcpSocket* held_ = nullptr;
};

}  // namespace

class TestCheckExit : public QObject {
  Q_OBJECT

 private slots:
  void exitWhileTheCheckWaitsEndsAtOnceAndCleanly_data() {
    QTest::addColumn<bool>("answer");
    QTest::newRow("the reply comes as the program ends") << true;
    QTest::newRow("no reply comes") << false;
  }

  void exitWhileTheCheckWaitsEndsAtOnceAndCleanly() {
    QFETCH(bool, answer);
    QTemporaryDir settings;
    HoldingServer server;
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(kExitChildVariable), settings.path());
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("MARVETTA_PUBLISHER_HOST"), server.hostAndPort());
    child.setProcessEnvironment(environment);
    child.start(QCoreApplication::applicationFilePath(), {});
    QVERIFY(child.waitForStarted());

    QTRY_VERIFY_WITH_TIMEOUT(server.holding(), 20000);
    child.write("exit\n");
    if (answer) {
      server.Answer(
          "<version>2.3</version>\r\n<url>https://dl.example/m.zip</url>\r\n\r\n"
          "<result>1</result>\r\n");
    }
    QVERIFY(child.waitForFinished(60000));
    QCOMPARE(child.exitStatus(), QProcess::NormalExit);
    QCOMPARE(child.exitCode(), 0);
    // Without a reply the check is still waiting when Exit comes: the
    // program ends there and then, never through the teardown the thread
    // could run into. (With one, the check may have ended just before.)
    if (!answer) QCOMPARE(child.readAllStandardOutput(), QByteArray());

    const QString folder = settings.filePath(QStringLiteral("QUILLON"));
    QCOMPARE(QDir(folder).entryList(QDir::Files), QStringList{QStringLiteral("Marvetta.conf")});
    QSettings stored(folder + QStringLiteral("/Marvetta.conf"), QSettings::IniFormat);
    QCOMPARE(stored.status(), QSettings::NoError);
    QCOMPARE(stored.value(QStringLiteral("Settings/InstalledVersion")),
             QVariant(QStringLiteral("2.2")));
    // What the reply brings is stored whole or not at all.
    const QStringList from_reply{QStringLiteral("Settings/CurrentVersion"),
                                 QStringLiteral("Settings/CurrentURL"),
                                 QStringLiteral("Settings/LastUpdateInform")};
    int stored_entries = 0;
    for (const QString& key : from_reply) stored_entries += stored.contains(key) ? 1 : 0;
    QVERIFY2(stored_entries == 0 || stored_entries == from_reply.size(),
             qPrintable(stored.allKeys().join(u' ')));
  }
};

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  if (qEnvironmentVariableIsSet(kExitChildVariable)) return ExitChild(app);
  TestCheckExit test;
  QTEST_SET_MAIN_SOURCE_PATH
  return QTest::qExec(&test, argc, argv);
}

#include "tst_check_exit.moc"
