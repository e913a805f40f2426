// The program's command line: `marvetta [FILE]` opens FILE at start as a
// load does; --help and --version print to standard output and end the
// program. It is read before anything needs a display, so those two work
// without one (over SSH).
#pragma once

#include <QString>
#include <QStringList>

struct CommandLine {
  enum class Action { kRun, kHelp, kVersion, kWrong };
  Action action = Action::kRun;
  QString file;     // kRun: the file to open at start; "" for none
  QString problem;  // kWrong: what is wrong with the arguments
};

// `arguments` without the program's name.
CommandLine ParseCommandLine(const QStringList& arguments);

// What --help prints.
QString UsageText();

// What --version prints: "<ProductName> <major>.<minor>" from the version
// block of the running program. Throws std::runtime_error when it has none.
QString VersionText();
