/*
 * Turns the argument list into a CommandLine with QCommandLineParser::parse(), which neither
 * prints nor exits. The outcome is one action, tested in order: a parse error beats --help, --help
 * beats --version, and only a plain run fills in the files and new_window. MayPassFiles then
 * judges that result, while the two text functions build what the caller prints.
 */
#include "app/common/commandline.h"

#include <QCommandLineParser>
#include <QDir>

#include "core/about/versioninfo.h"
#include "platform/platform.h"

namespace {

// The parser's own help and version options print and exit through the
// application object, which does not exist yet: these are plain options.
const QCommandLineOption kHelp(QStringList{QStringLiteral("h"), QStringLiteral("help")});
const QCommandLineOption kVersion(QStringLiteral("version"));
const QCommandLineOption kNewWindow(QStringLiteral("new-window"));

// A running window may have been started elsewhere: it gets full paths.
// "-" stays as it is.
QString FullPath(const QString& file) {
  // A file really named "-" can still be given as "./-", which does not match here.
  if (file == kStandardInputName) return file;
  // From /var/log, "../app.log" becomes "/var/app.log". cleanPath works on the text alone, so
  // symbolic links stay unresolved and the file need not exist.
  return QDir::cleanPath(QDir::current().absoluteFilePath(file));
}

}  // namespace

CommandLine ParseCommandLine(const QStringList& arguments) {
  QCommandLineParser parser;
  parser.addOption(kHelp);
  parser.addOption(kVersion);
  parser.addOption(kNewWindow);
  CommandLine line;
  // parse() takes the first element for the program's name, so one is put in front; without it the
  // first real argument would be skipped.
  if (!parser.parse(QStringList{QStringLiteral("marvetta")} + arguments)) {
    line.action = CommandLine::Action::kWrong;
    line.problem = parser.errorText();
  } else if (parser.isSet(kHelp)) {
    line.action = CommandLine::Action::kHelp;
  } else if (parser.isSet(kVersion)) {
    line.action = CommandLine::Action::kVersion;
  } else {
    line.new_window = parser.isSet(kNewWindow);
    for (const QString& file : parser.positionalArguments()) line.files << FullPath(file);
  }
  return line;
}

bool MayPassFiles(const CommandLine& line) {
  return !line.files.isEmpty() && !line.new_window && !line.files.contains(kStandardInputName);
}

QString UsageText() {
  return QStringLiteral(
      "Usage: marvetta [--new-window] [FILE...]\n"
      "A viewer for plain-text log files of any size.\n"
      "\n"
      "  FILE           a log file to open at start; several open each in a tab\n"
      "                 of its own, the last one shown; - reads standard input\n"
      "                 (cmd | marvetta -)\n"
      "  --new-window   open the files in a window of their own, not in the one\n"
      "                 already running\n"
      "  -h, --help     show this help and end\n"
      "  --version      show the program's version and end\n"
      "\n"
      "Files named while a window is open are opened in that window, unless\n"
      "--new-window is given or - is among them.\n");
}

QString VersionText() {
  marvetta::TEXEVersionData data;
  // This call fills data besides returning the block, so it has to come before ProductName is
  // read.
  const std::vector<std::uint8_t> block =
      marvetta::ReadVersionData(marvetta::platform::ExecutablePath(), data);
  return QString::fromStdString(data.ProductName + " " +
                                marvetta::FormatAppVersion(marvetta::FixedFileVersionHigh(block)));
}
