// One window per user: a start that names files hands them to the window
// that listens on the user's channel, over a real local socket; a socket
// left by a window that is gone, or a window that does not answer, is
// taken over; a malformed message is dropped.
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QLocalServer>
#include <QLocalSocket>
#include <QProcess>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QtEndian>
#include <cstring>
#include <memory>

#include "app/common/instancechannel.h"

Q_DECLARE_METATYPE(ChannelMessage::State)

namespace {

// Passes `files` at `name` from a thread of its own, as another process
// would, while this thread's event loop lets the channel answer; true when
// they were taken.
bool PassFromAnotherStart(const QString& name, const QStringList& files) {
  // Written by the other thread and read here after wait(), which makes the write visible; no lock
  // is needed.
  bool passed = false;
  std::unique_ptr<QThread> start(
      QThread::create([&] { passed = InstanceChannel(name).Pass(files); }));
  start->start();
  // Turns this thread's event loop for up to 10 seconds; a window living in this thread could not
  // answer if the thread only blocked.
  const bool finished = QTest::qWaitFor([&] { return start->isFinished(); }, 10000);
  // Needed even after a timeout: the lambda holds references to locals of this function, and a
  // QThread must not be destroyed while it runs.
  start->wait();
  return finished && passed;
}

// A message with any mark, version, length and body.
QByteArray RawMessage(const QByteArray& mark, char version, quint32 length,
                      const QByteArray& body) {
  // Four bytes of mark, one of version and four of length make a 9-byte header; a length of 6
  // becomes 00 00 00 06. The length is not checked against the body, so a test can make them
  // disagree.
  char bytes[4];
  qToBigEndian(length, bytes);
  return mark + version + QByteArray(bytes, 4) + body;
}

}  // namespace

class TestInstanceChannel : public QObject {
  Q_OBJECT

 private slots:
  // Replacing the folder removes the previous one with its socket, so each test begins with a free
  // name.
  void init() {
    dir_ = std::make_unique<QTemporaryDir>();
    QVERIFY(dir_->isValid());
    name_ = dir_->filePath(QStringLiteral("channel"));
  }

  void aListeningWindowTakesTheFilesInTheirOrder() {
    InstanceChannel window(name_);
    QVERIFY(window.Listen());
    QSignalSpy passed(&window, &InstanceChannel::filesPassed);
    // Out of alphabetical order, with a space and a non-ASCII letter, so sorting, splitting or a
    // wrong encoding would show.
    const QStringList files{"/var/log/c.log", "/var/log/a b.log",
                            QString::fromUtf8("/tmp/caf\xC3\xA9.log")};
    QVERIFY(PassFromAnotherStart(name_, files));
    QCOMPARE(passed.size(), 1);
    QCOMPARE(passed[0][0].toStringList(), files);
  }

  void withoutAWindowNothingIsPassedAndTheNameIsFree() {
    InstanceChannel start(name_);
    QVERIFY(!start.Pass({"/a.log"}));
    QVERIFY(start.Listen());
  }

  void aSocketLeftByAWindowThatIsGoneIsTakenOver() {
    // A socket file bound and closed without being removed, as a window
    // that was killed leaves it.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    QVERIFY(fd >= 0);
    // Zeroed, so the path copied in without its NUL is still ended by one.
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray path = name_.toLocal8Bit();
    std::memcpy(address.sun_path, path.constData(), path.size());
    QCOMPARE(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ::close(fd);
    QVERIFY(QFile::exists(name_));

    InstanceChannel start(name_);
    // Nobody listens behind the file, so the connection is refused. Listen() then has to replace
    // the file, as binding to an existing path fails.
    QVERIFY(!start.Pass({"/a.log"}));
    QVERIFY(start.Listen());
    QSignalSpy passed(&start, &InstanceChannel::filesPassed);
    QVERIFY(PassFromAnotherStart(name_, {"/b.log"}));
    QCOMPARE(passed.size(), 1);
    QCOMPARE(passed[0][0].toStringList(), QStringList{"/b.log"});
  }

  void aWindowThatDoesNotAnswerIsTakenOver() {
    // It listens, but its event loop never turns while the start waits.
    QLocalServer hung;
    QVERIFY(hung.listen(name_));
    InstanceChannel start(name_);
    // The system queues the connection, so connecting works and only the answer is missing. Pass()
    // must give up by itself, or this call would not return.
    QVERIFY(!start.Pass({"/a.log"}));
    QVERIFY(start.Listen());
    QSignalSpy passed(&start, &InstanceChannel::filesPassed);
    QVERIFY(PassFromAnotherStart(name_, {"/b.log"}));
    QCOMPARE(passed.size(), 1);
  }

  void aWindowThatAnswersKeepsTheName() {
    // The window answers from a thread of its own while this one asks.
    QThread thread;
    // No parent: an object with one cannot be moved to another thread.
    auto* window = new InstanceChannel(name_);
    window->moveToThread(&thread);
    connect(&thread, &QThread::finished, window, &QObject::deleteLater);
    thread.start();
    // Runs on a failing QVERIFY as well, which returns early; the thread has to end before its
    // QThread object is destroyed.
    const auto stop = qScopeGuard([&thread] {
      thread.quit();
      thread.wait();
    });
    bool listening = false;
    // Listen() runs in the window's own thread, and this thread waits until the result is in
    // listening. The blocking kind would deadlock if both were the same thread.
    QMetaObject::invokeMethod(window, &InstanceChannel::Listen, Qt::BlockingQueuedConnection,
                              &listening);
    QVERIFY(listening);
    QSignalSpy passed(window, &InstanceChannel::filesPassed);

    InstanceChannel second(name_);
    QVERIFY(!second.Listen());
    QVERIFY(second.Pass({"/a.log"}));
    // One signal in all, so the refused Listen() must not have raised one.
    QTRY_COMPARE(passed.size(), 1);
    QCOMPARE(passed[0][0].toStringList(), QStringList{"/a.log"});
  }

  void messagesAreReadAsTheyCome_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<ChannelMessage::State>("state");
    QTest::addColumn<QStringList>("files");
    using S = ChannelMessage::State;
    const QByteArray whole = FilesMessage({"/a.log", "/b.log"});
    QTest::newRow("two files") << whole << S::kWhole << QStringList{"/a.log", "/b.log"};
    QTest::newRow("no file: a question whether a window listens")
        << FilesMessage({}) << S::kWhole << QStringList{};
    QTest::newRow("nothing yet") << QByteArray() << S::kIncomplete << QStringList{};
    QTest::newRow("half the mark") << QByteArray("MV") << S::kIncomplete << QStringList{};
    QTest::newRow("the header, not the paths") << whole.left(12) << S::kIncomplete << QStringList{};
    QTest::newRow("another mark") << RawMessage("HTTP", 1, 0, {}) << S::kMalformed << QStringList{};
    // "MV" may still grow into the mark, "GE" cannot, so it is refused without waiting for more.
    QTest::newRow("the start of another mark")
        << QByteArray("GE") << S::kMalformed << QStringList{};
    QTest::newRow("another version")
        << RawMessage("MVTW", 2, 0, {}) << S::kMalformed << QStringList{};
    // 1,048,577 bytes, one over the limit. The header alone is enough to refuse it; no body has
    // come.
    QTest::newRow("a length over 1 MiB")
        << RawMessage("MVTW", 1, (1 << 20) + 1, {}) << S::kMalformed << QStringList{};
    QTest::newRow("more bytes than the length says")
        << whole + "/c.log" << S::kMalformed << QStringList{};
    QTest::newRow("a path not ended by a NUL")
        << RawMessage("MVTW", 1, 6, "/a.log") << S::kMalformed << QStringList{};
    // The size 6 takes in the literal's own NUL, so the missing slash is the one thing wrong.
    QTest::newRow("a path that is not absolute")
        << RawMessage("MVTW", 1, 6, QByteArray("a.log", 6)) << S::kMalformed << QStringList{};
    // The path /a.log and its NUL take seven bytes; the eighth is a NUL that ends an empty path.
    QTest::newRow("an empty path")
        << RawMessage("MVTW", 1, 8, QByteArray("/a.log\0\0", 8)) << S::kMalformed << QStringList{};
    QTest::newRow("a path that is not UTF-8")
        << RawMessage("MVTW", 1, 4, QByteArray("/\xFF\xFE", 4)) << S::kMalformed << QStringList{};
  }

  void messagesAreReadAsTheyCome() {
    QFETCH(QByteArray, bytes);
    QFETCH(ChannelMessage::State, state);
    QFETCH(QStringList, files);
    const ChannelMessage message = ReadChannelMessage(bytes);
    QCOMPARE(message.state, state);
    QCOMPARE(message.files, files);
  }

  void aMalformedMessageIsDroppedWithoutAnAnswer() {
    InstanceChannel window(name_);
    QVERIFY(window.Listen());
    QSignalSpy passed(&window, &InstanceChannel::filesPassed);
    QLocalSocket peer;
    peer.connectToServer(name_);
    QVERIFY(peer.waitForConnected(5000));
    peer.write(RawMessage("MVTW", 1, 6, QByteArray("a.log", 6)));
    // Waiting turns the event loop, in which the window reads the message and closes the
    // connection.
    QTRY_COMPARE(peer.state(), QLocalSocket::UnconnectedState);
    QCOMPARE(peer.bytesAvailable(), 0);
    QCOMPARE(passed.size(), 0);
    // The window goes on listening.
    QVERIFY(PassFromAnotherStart(name_, {"/b.log"}));
    QCOMPARE(passed.size(), 1);
  }

  void aSecondStartOfTheProgramPassesItsFilesAndEnds() {
    // The program finds the user's channel in its runtime folder, here the
    // test's own.
    qputenv("XDG_RUNTIME_DIR", dir_->path().toLocal8Bit());
    // Asked for after the variable is set; the program started below inherits it and so arrives at
    // the same name.
    InstanceChannel window(InstanceChannel::UserChannelName());
    QVERIFY(InstanceChannel::UserChannelName().startsWith(dir_->path()));
    QVERIFY(window.Listen());
    QSignalSpy passed(&window, &InstanceChannel::filesPassed);
    QProcess program;
    program.setWorkingDirectory(dir_->path());
    program.start(QStringLiteral(MARVETTA_BIN_DIR "/marvetta"),
                  {QStringLiteral("first.log"), QStringLiteral("/var/log/second.log")});
    // waitForFinished() would block this thread and with it the window, which could then not
    // answer the program.
    QTRY_VERIFY_WITH_TIMEOUT(program.state() == QProcess::NotRunning, 30000);
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 0);
    QCOMPARE(passed.size(), 1);
    QCOMPARE(passed[0][0].toStringList(),
             (QStringList{dir_->filePath(QStringLiteral("first.log")), "/var/log/second.log"}));
  }

 private:
  std::unique_ptr<QTemporaryDir> dir_;
  QString name_;
};

QTEST_GUILESS_MAIN(TestInstanceChannel)
#include "tst_instancechannel.moc"
