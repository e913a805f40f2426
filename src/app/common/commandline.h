// The program's command line: `marvetta [--new-window] [FILE...]` opens each
// FILE at start, in order, the last one current; "-" names standard input.
// The files go to the window this user already runs, unless --new-window
// is given or standard input is among them (it belongs to this process);
// without files the program opens a window of its own.
// --help and --version print to standard output and end the program. It is
// read before anything needs a display, so those two work without one
// (over SSH).
#pragma once

#include <QString>
#include <QStringList>

struct CommandLine {
  enum class Action { kRun, kHelp, kVersion, kWrong };
  Action action = Action::kRun;
  // kRun: the files to open at start, in order: absolute paths (made so
  // from the current folder), and "-" kept as it is for standard input.
  QStringList files;
  bool new_window = false;  // --new-window: never pass the files on
  QString problem;          // kWrong: what is wrong with the arguments
};

// The name that stands for standard input on the command line.
inline const QString kStandardInputName = QStringLiteral("-");

// `arguments` without the program's name.
CommandLine ParseCommandLine(const QStringList& arguments);

// True when this start may hand its files to a window already running:
// not without files (it opens a window of its own), with --new-window,
// nor with standard input among them.
bool MayPassFiles(const CommandLine& line);

// What --help prints.
QString UsageText();

// What --version prints: "<ProductName> <major>.<minor>" from the version
// block of the running program. Throws std::runtime_error when it has none.
QString VersionText();
