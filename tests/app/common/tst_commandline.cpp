// The command line: `marvetta [--new-window] [FILE...]`, --help and
// --version, read as the program reads them and run as a user runs them,
// without a display.
#include <QApplication>
#include <QDir>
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

// QTest keeps a table's cells as meta-type values, so the action needs this declaration before
// addColumn() and QFETCH can use it.
Q_DECLARE_METATYPE(CommandLine::Action)

class TestCommandLine : public QObject {
  Q_OBJECT

 private slots:
  // Test mode comes first, so that standard folders asked for during SetUpApplication() are the
  // test ones and not the user's own. The cast needs a real QApplication, which QTEST_MAIN makes;
  // with a plain QCoreApplication it would give null.
  void initTestCase() {
    QStandardPaths::setTestModeEnabled(true);
    SetUpApplication(*qobject_cast<QApplication*>(QCoreApplication::instance()));
    QVERIFY(dir_.isValid());
  }

  // Qt Test calls this before each row too. A fixed locale keeps texts compared word for word,
  // such as "Lines: 3", independent of the machine's own locale.
  void init() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }

  void argumentsAreRead_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<CommandLine::Action>("action");
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<bool>("new_window");
    using A = CommandLine::Action;
    // Relative names are expected under the folder that is current while the table is built, the
    // same one the parser sees when the rows run.
    const QString here = QDir::currentPath();
    QTest::newRow("none") << QStringList{} << A::kRun << QStringList{} << false;
    QTest::newRow("a file") << QStringList{"/var/log/syslog"} << A::kRun
                            << QStringList{"/var/log/syslog"} << false;
    // With /work as the current folder the result is /work/a.log: the ".." is folded away, and the
    // test makes no folder logs for it.
    QTest::newRow("a file named from the current folder")
        << QStringList{"logs/../a.log"} << A::kRun << QStringList{here + "/a.log"} << false;
    QTest::newRow("three files, in their order")
        << QStringList{"/c.log", "b.log", "/a.log"} << A::kRun
        << QStringList{"/c.log", here + "/b.log", "/a.log"} << false;
    // The lone dash stays as it is; made absolute like a file name it would lose its meaning.
    QTest::newRow("- for standard input, among files")
        << QStringList{"/a.log", "-"} << A::kRun << QStringList{"/a.log", "-"} << false;
    QTest::newRow("a file named like an option, after --")
        << QStringList{"--", "-x.log"} << A::kRun << QStringList{here + "/-x.log"} << false;
    QTest::newRow("--new-window, after the files")
        << QStringList{"/a.log", "/b.log", "--new-window"} << A::kRun
        << QStringList{"/a.log", "/b.log"} << true;
    QTest::newRow("--new-window alone")
        << QStringList{"--new-window"} << A::kRun << QStringList{} << true;
    QTest::newRow("--help") << QStringList{"--help"} << A::kHelp << QStringList{} << false;
    // Help wins over the file given before it: the list comes back empty.
    QTest::newRow("-h, with a file")
        << QStringList{"a.log", "-h"} << A::kHelp << QStringList{} << false;
    QTest::newRow("--version") << QStringList{"--version"} << A::kVersion << QStringList{} << false;
    QTest::newRow("an unknown option")
        << QStringList{"--tail"} << A::kWrong << QStringList{} << false;
  }

  void argumentsAreRead() {
    QFETCH(QStringList, arguments);
    QFETCH(CommandLine::Action, action);
    QFETCH(QStringList, files);
    QFETCH(bool, new_window);
    const CommandLine line = ParseCommandLine(arguments);
    QCOMPARE(line.action, action);
    QCOMPARE(line.files, files);
    QCOMPARE(line.new_window, new_window);
    // Both sides are truth values, so this holds in two directions: kWrong must bring a problem
    // text, and the other actions must bring none.
    QCOMPARE(line.problem.isEmpty(), action != CommandLine::Action::kWrong);
  }

  void filesGoToTheRunningWindowUnlessTheyMayNot_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("passed");
    QTest::newRow("files") << QStringList{"/a.log", "/b.log"} << true;
    QTest::newRow("no file: a window of its own") << QStringList{} << false;
    QTest::newRow("--new-window") << QStringList{"--new-window", "/a.log"} << false;
    // One dash keeps the whole list here, /a.log included, since another process cannot read this
    // one's standard input.
    QTest::newRow("standard input, which belongs to this process")
        << QStringList{"/a.log", "-"} << false;
  }

  void filesGoToTheRunningWindowUnlessTheyMayNot() {
    QFETCH(QStringList, arguments);
    QFETCH(bool, passed);
    QCOMPARE(MayPassFiles(ParseCommandLine(arguments)), passed);
  }

  void theHelpTellsOfSeveralFilesStandardInputAndNewWindow() {
    const QString usage = UsageText();
    QVERIFY(usage.startsWith(QStringLiteral("Usage: marvetta [--new-window] [FILE...]\n")));
    for (const char* told : {"FILE", " - reads standard input", "--new-window", "--help",
                             "--version", "in a tab", "the last one shown"})
      QVERIFY2(usage.contains(QLatin1String(told)), told);
  }

  void helpAndVersionNeedNoDisplay_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("out");
    QTest::addColumn<QString>("error");
    QTest::newRow("--help") << QStringList{"--help"} << 0 << UsageText() << QString();
    QTest::newRow("--version") << QStringList{"--version"} << 0 << VersionText() + u'\n'
                               << QString();
    // Errors go to standard error and leave standard output empty. Status 2 marks a wrong command
    // line, status 1 a right one that cannot be carried out.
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
    // A platform named in QT_QPA_PLATFORM, such as offscreen, could let the program start without
    // a display, and the last row would not get its message.
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
      environment.remove(QString::fromLatin1(name));
    program.setProcessEnvironment(environment);
    program.start(QStringLiteral(MARVETTA_BIN_DIR "/marvetta"), arguments);
    QVERIFY(program.waitForFinished(30000));
    // Checked before the code, because exitCode() means nothing after a crash.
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
    // The bare name leads to the file only from this folder. The change holds for the whole
    // process and outlasts this test, so a later test should name its files in full.
    QVERIFY(QDir::setCurrent(dir_.path()));
    TAppForm form;
    form.OpenFromCommandLine(QStringLiteral("start.log"));
    QCOMPARE(form.Session()->path(), dir_.filePath(QStringLiteral("start.log")));
    // Two line feeds make three lines, the last one empty; rows count from 0, so row 1 is "two".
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
  // One folder serves the whole class, so files of different tests need different names:
  // missing.log must not be made by another test.
  QTemporaryDir dir_;
};

QTEST_MAIN(TestCommandLine)
#include "tst_commandline.moc"
