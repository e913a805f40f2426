// Standard input spooled for the window: the test puts a real pipe in place
// of its own standard input, writes into it, and reads the spool file.
#include <fcntl.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSignalSpy>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QTest>
#include <memory>
#include <stdexcept>
#include <thread>

#include "app/common/stdinspool.h"
#include "support/pipedinput.h"

namespace {

// An unreadable file gives a text of its own, so it cannot pass for an empty one in the row
// "nothing".
QByteArray Contents(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(cannot be read)");
}

}  // namespace

class TestStdinSpool : public QObject {
  Q_OBJECT

 private slots:
  void init() {
    dir_ = std::make_unique<QTemporaryDir>();
    QVERIFY(dir_->isValid());
  }

  void theFileGetsTheBytesWrittenIntoThePipe_data() {
    QTest::addColumn<QByteArray>("bytes");
    QByteArray every_byte;
    for (int i = 0; i < 256; ++i) every_byte += char(i);
    QByteArray many_lines;
    // Each line is 14 bytes and its digits, 1,888,890 bytes in all, so the writer gets through
    // only if the spool empties the pipe meanwhile.
    for (int i = 0; i < 100000; ++i) many_lines += "line " + QByteArray::number(i) + " of many\n";
    QTest::newRow("lines ending in a line feed") << QByteArray("one\r\ntwo\n");
    QTest::newRow("no final line feed") << QByteArray("one\ntwo");
    QTest::newRow("not text: every byte, NULs and a lone UTF-8 lead") << every_byte + "\xC3";
    QTest::newRow("100,000 lines, more than the pipe holds") << many_lines;
    QTest::newRow("nothing") << QByteArray();
  }

  void theFileGetsTheBytesWrittenIntoThePipe() {
    QFETCH(QByteArray, bytes);
    // Takes the place of standard input before the spool is made, and the spies are set before a
    // byte is written, so no signal is missed.
    PipedInput input;
    QVERIFY(input.Valid());
    StdinSpool spool(dir_->path());
    QSignalSpy grew(&spool, &StdinSpool::grew);
    QSignalSpy ended(&spool, &StdinSpool::ended);
    input.WriteAndClose(bytes);
    QTRY_COMPARE(ended.size(), 1);
    QCOMPARE(ended[0][0].toString(), QString());
    QCOMPARE(Contents(spool.path()), bytes);
    if (!bytes.isEmpty()) {
      QVERIFY(!grew.isEmpty());
      // The signal carries the total so far, not the step, so the last one equals the whole size.
      QCOMPARE(grew.last()[0].toLongLong(), bytes.size());
    }
  }

  void theFileIsTheUsersAloneAndGoesWithTheSpool() {
    PipedInput input;
    QVERIFY(input.Valid());
    const QString folder = dir_->filePath(QStringLiteral("cache/standard-input"));
    QString path;
    {
      StdinSpool spool(folder);
      path = spool.path();
      QVERIFY(path.startsWith(folder + u'/'));
      // Qt reports the current user's rights beside the owner's; with those masked out, what is
      // left must be read and write for the owner and nothing for group or others.
      QCOMPARE(QFileInfo(path).permissions() & ~(QFile::ReadUser | QFile::WriteUser),
               QFile::ReadOwner | QFile::WriteOwner);
      QCOMPARE(
          QFileInfo(folder).permissions() & ~(QFile::ReadUser | QFile::WriteUser | QFile::ExeUser),
          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
      input.Write("first\n");
      // The writer is still open here, so the bytes must reach the file without waiting for the
      // end of the input.
      QTRY_COMPARE(Contents(path), QByteArray("first\n"));
      QVERIFY(QFile::exists(path));
    }
    QVERIFY(!QFile::exists(path));
  }

  void theFilesOfProgramsThatEndedWithoutRemovingThemGo() {
    QProcess ended;
    ended.start(QStringLiteral("true"));
    // Read before waitForFinished(), since QProcess forgets the number once the process has ended.
    const qint64 gone = ended.processId();
    QVERIFY(ended.waitForFinished(10000));
    const QDir folder(dir_->path());
    const QString host = QSysInfo::machineHostName();
    const QString left = QStringLiteral("stdin-%1-%2-aBcDeF.log").arg(gone).arg(host);
    const QString running =
        QStringLiteral("stdin-%1-%2-aBcDeF.log").arg(QCoreApplication::applicationPid()).arg(host);
    // The host part is "another-" and this machine's name, so comparing only the end of it would
    // wrongly remove the file.
    const QString elsewhere = QStringLiteral("stdin-%1-another-%2-aBcDeF.log").arg(gone).arg(host);
    const QString other = QStringLiteral("notes.log");
    for (const QString& name : {left, running, elsewhere, other}) {
      QFile file(folder.filePath(name));
      QVERIFY(file.open(QIODevice::WriteOnly));
    }
    PipedInput input;
    QVERIFY(input.Valid());
    // The clean-up belongs to the constructor: the checks follow at once, with no turn of the
    // event loop.
    StdinSpool spool(dir_->path());
    QVERIFY(!folder.exists(left));
    QVERIFY(folder.exists(running));
    QVERIFY(folder.exists(elsewhere));  // another machine's: its program may run
    QVERIFY(folder.exists(other));
  }

  void goingWhileTheInputIsIdleDoesNotWaitForIt() {
    // The writer stays open and says nothing, as `journalctl -f` does.
    PipedInput input;
    QVERIFY(input.Valid());
    auto spool = std::make_unique<StdinSpool>(dir_->path());
    QSignalSpy grew(spool.get(), &StdinSpool::grew);
    input.Write("one line\n");
    QTRY_COMPARE(grew.size(), 1);
    const QString path = spool->path();
    // The write end is still open, so a destructor that waited for the end of the input would hang
    // here.
    spool.reset();
    QVERIFY(!QFile::exists(path));
  }

  void aFolderThatCannotBeWrittenIsAClearError() {
    // A file where the folder should be: refused even to root.
    QFile blocker(dir_->filePath(QStringLiteral("cache")));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const QString folder = dir_->filePath(QStringLiteral("cache/standard-input"));
    try {
      StdinSpool spool(folder);
      QFAIL("the spool was made");
    } catch (const std::runtime_error& e) {
      const QString message = QString::fromStdString(e.what());
      QVERIFY2(
          message.startsWith(QStringLiteral("Cannot keep standard input in \"%1\". ").arg(folder)),
          qPrintable(message));
      // The fixed words take 34 characters, 31 before the folder and 3 after it, so a longer
      // message has a reason at its end.
      QVERIFY2(message.size() > folder.size() + 34, qPrintable(message));  // and a reason
    }
  }

 private:
  std::unique_ptr<QTemporaryDir> dir_;
};

QTEST_GUILESS_MAIN(TestStdinSpool)
#include "tst_stdinspool.moc"
