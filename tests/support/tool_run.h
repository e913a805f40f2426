// Runs the built marvetta-tool as a user would, for the tool's tests.
#pragma once

#include <sys/wait.h>

#include <cstdio>
#include <string>

struct ToolRun {
  int status;
  std::string out;  // standard output, then standard error
};

// Runs `command` in the shell; its standard error joins its output.
inline ToolRun RunShell(const std::string& command) {
  FILE* pipe = popen((command + " 2>&1").c_str(), "r");
  ToolRun run{-1, {}};
  if (pipe == nullptr) return run;
  char buffer[4096];
  for (std::size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) run.out.append(buffer, n);
  const int status = pclose(pipe);
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

// Runs marvetta-tool with `arguments` (already quoted for the shell).
inline ToolRun Tool(const std::string& arguments) {
  return RunShell(std::string("'") + MARVETTA_BIN_DIR + "/marvetta-tool' " + arguments);
}

// Runs marvetta-tool with `arguments`, the file at `path` piped to its
// standard input by cat.
inline ToolRun ToolPipedFrom(const std::string& path, const std::string& arguments) {
  return RunShell("cat '" + path + "' | '" + MARVETTA_BIN_DIR + "/marvetta-tool' " + arguments);
}
