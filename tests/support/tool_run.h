// Runs the built marvetta-tool as a user would, for the tool's tests, and
// other commands through the shell.
#pragma once

#include <sys/wait.h>

#include <cstdio>
#include <string>

struct ToolRun {
  int status;
  std::string out;  // standard output (and what the command sends there)
};

// Runs `command` through the shell and reads its standard output.
inline ToolRun Shell(const std::string& command) {
  FILE* pipe = popen(command.c_str(), "r");
  ToolRun run{-1, {}};
  if (pipe == nullptr) return run;
  char buffer[4096];
  for (std::size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) run.out.append(buffer, n);
  const int status = pclose(pipe);
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

// Runs marvetta-tool with `arguments` (already quoted for the shell);
// `out` holds its standard output, then its standard error.
inline ToolRun Tool(const std::string& arguments) {
  return Shell(std::string("'") + MARVETTA_BIN_DIR + "/marvetta-tool' " + arguments + " 2>&1");
}

// The same, with the file at `path` piped to its standard input by cat.
inline ToolRun ToolPipedFrom(const std::string& path, const std::string& arguments) {
  return Shell("cat '" + path + "' | '" + MARVETTA_BIN_DIR + "/marvetta-tool' " + arguments +
               " 2>&1");
}
