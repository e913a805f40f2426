/*
 * Turns the arguments into one CommandLine without an application object, and supplies the help
 * and version texts. The branches run in order of precedence: a parse error beats help, help beats
 * version, and both beat the check on the number of files. VersionText stands apart and reads the
 * running executable's version block on each call.
 */
#include "app/common/commandline.h"

#include <QCommandLineParser>

#include "core/about/versioninfo.h"
#include "platform/platform.h"

namespace {

// The parser's own help and version options print and exit through the
// application object, which does not exist yet: these are plain options.
const QCommandLineOption kHelp(QStringList{QStringLiteral("h"), QStringLiteral("help")});
const QCommandLineOption kVersion(QStringLiteral("version"));

}  // namespace

CommandLine ParseCommandLine(const QStringList& arguments) {
  QCommandLineParser parser;
  parser.addOption(kHelp);
  parser.addOption(kVersion);
  CommandLine line;
  // parse() takes the first entry for the program's name and skips it, so one is put in front;
  // without it FILE would be lost.
  if (!parser.parse(QStringList{QStringLiteral("marvetta")} + arguments)) {
    line.action = CommandLine::Action::kWrong;
    line.problem = parser.errorText();
  } else if (parser.isSet(kHelp)) {
    line.action = CommandLine::Action::kHelp;
  } else if (parser.isSet(kVersion)) {
    line.action = CommandLine::Action::kVersion;
  } else if (parser.positionalArguments().size() > 1) {
    // Reached by `a b`, but not by `--help a b`, which was answered above.
    line.action = CommandLine::Action::kWrong;
    line.problem = QStringLiteral("Only one file can be opened at start.");
  } else if (!parser.positionalArguments().isEmpty()) {
    line.file = parser.positionalArguments().first();
  }
  return line;
}

QString UsageText() {
  return QStringLiteral(
      "Usage: marvetta [FILE]\n"
      "A viewer for plain-text log files of any size.\n"
      "\n"
      "  FILE           the log file to open at start\n"
      "  -h, --help     show this help and end\n"
      "  --version      show the program's version and end\n");
}

QString VersionText() {
  marvetta::TEXEVersionData data;
  // Also fills data, so it must run before ProductName is read.
  const std::vector<std::uint8_t> block =
      marvetta::ReadVersionData(marvetta::platform::ExecutablePath(), data);
  return QString::fromStdString(data.ProductName + " " +
                                marvetta::FormatAppVersion(marvetta::FixedFileVersionHigh(block)));
}
