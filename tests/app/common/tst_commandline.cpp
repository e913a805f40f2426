// The command line: `marvetta [FILE]`, --help and --version, read as the
// program reads them and run as a user runs them, without a display.
#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QLocale>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include "app/common/app.h"
#include "app/common/commandline.h"
#include "app/mainwindow/mainform.h"
#include "support/modalwatcher.h"

Q_DECLARE_METATYPE(CommandLine::Action)

class TestCommandLine : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    QStandardPaths::setTestModeEnabled(true);
    SetUpApplication(*qobject_cast<QApplication*>(QCoreApplication::instance()));
    QVERIFY(dir_.isValid());
  }

  void init() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }

  void argumentsAreRead_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<CommandLine::Action>("action");
    QTest::addColumn<QString>("file");
    using A = CommandLine::Action;
    QTest::newRow("none") << QStringList{} << A::kRun << QString();
    QTest::newRow("a file") << QStringList{"/var/log/syslog"} << A::kRun << "/var/log/syslog";
    QTest::newRow("a file named like an option, after --")
        << QStringList{"--", "-x.log"} << A::kRun << "-x.log";
    QTest::newRow("--help") << QStringList{"--help"} << A::kHelp << QString();
    QTest::newRow("-h, with a file") << QStringList{"a.log", "-h"} << A::kHelp << QString();
    QTest::newRow("--version") << QStringList{"--version"} << A::kVersion << QString();
    QTest::newRow("an unknown option") << QStringList{"--tail"} << A::kWrong << QString();
    QTest::newRow("two files") << QStringList{"a.log", "b.log"} << A::kWrong << QString();
  }

  void argumentsAreRead() {
    QFETCH(QStringList, arguments);
    QFETCH(CommandLine::Action, action);
    QFETCH(QString, file);
    const CommandLine line = ParseCommandLine(arguments);
    QCOMPARE(line.action, action);
    QCOMPARE(line.file, file);
    QCOMPARE(line.problem.isEmpty(), action != CommandLine::Action::kWrong);
  }

  void helpAndVersionNeedNoDisplay_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("out");
    QTest::addColumn<QString>("error");
    QTest::newRow("--help") << QStringList{"--help"} << 0 << UsageText() << QString();
    QTest::newRow("--version") << QStringList{"--version"} << 0 << VersionText() + u'\n'
                               << QString();
    QTest::newRow("an unknown option")
        << QStringList{"--tail"} << 2 << QString()
        << QStringLiteral("marvetta: Unknown option 'tail'.\n") + UsageText();
    QTest::newRow("a file, but no display")
        << QStringList{"a.log"} << 1 << QString()
        << QStringLiteral("marvetta: no display to show the window on (DISPLAY is not set).\n");
  }

  void helpAndVersionNeedNoDisplay() {
    QFETCH(QStringList, arguments);
    QFETCH(int, status);
    QFETCH(QString, out);
    QFETCH(QString, error);
    QProcess program;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
      environment.remove(QString::fromLatin1(name));
    program.setProcessEnvironment(environment);
    program.start(QStringLiteral(MARVETTA_BIN_DIR "/marvetta"), arguments);
    QVERIFY(program.waitForFinished(30000));
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), status);
    QCOMPARE(QString::fromLocal8Bit(program.readAllStandardOutput()), out);
    QCOMPARE(QString::fromLocal8Bit(program.readAllStandardError()), error);
  }

  void theVersionNamesTheProgram() {
    QVERIFY(VersionText().contains(QRegularExpression(QStringLiteral("^Marvetta \\d+\\.\\d+$"))));
  }

  void aFileOnTheCommandLineOpensByItsFullPath() {
    QFile file(dir_.filePath(QStringLiteral("start.log")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("one\ntwo\n");
    file.close();
    QVERIFY(QDir::setCurrent(dir_.path()));
    TAppForm form;
    form.OpenFromCommandLine(QStringLiteral("start.log"));
    QCOMPARE(form.Session()->path(), dir_.filePath(QStringLiteral("start.log")));
    QCOMPARE(form.StatusPanel[1]->text(), QStringLiteral("Lines: 3"));
    QCOMPARE(form.ListView1Data(1), QStringLiteral("two"));
  }

  void aFileThatCannotBeOpenedGetsTheErrorBoxAndTheWindowStays() {
    const QString missing = dir_.filePath(QStringLiteral("missing.log"));
    TAppForm form;
    form.show();
    ModalWatcher watcher;
    form.OpenFromCommandLine(missing);
    QTRY_COMPARE(watcher.boxes.size(), 1);
    QCOMPARE(watcher.boxes[0].caption, QStringLiteral("Marvetta"));
    QCOMPARE(watcher.boxes[0].text,
             QStringLiteral("Cannot open file \"%1\". No such file or directory.").arg(missing));
    QCOMPARE(watcher.boxes[0].icon, QMessageBox::Critical);
    QVERIFY(form.isVisible());
    QCOMPARE(form.Label1->text(), missing);
  }

 private:
  QTemporaryDir dir_;
};

QTEST_MAIN(TestCommandLine)
#include "tst_commandline.moc"
