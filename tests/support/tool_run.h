// Runs the built marvetta-tool as a user would, for the tool's tests, and
// other commands through the shell.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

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

// A program running beside the test in a process group of its own (so
// that a shell pipeline goes with it), `argv` its path and arguments, its
// standard error going to `errors` (or the test's own when empty); its
// output is read line by line, and the group is stopped when the object
// goes.
class RunningBeside {
 public:
  explicit RunningBeside(const std::vector<std::string>& argv, const std::string& errors = {}) {
    int pipe_ends[2];
    if (::pipe(pipe_ends) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::setpgid(0, 0);
      ::dup2(pipe_ends[1], 1);
      ::close(pipe_ends[0]);
      if (!errors.empty()) {
        const int fd = ::open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (fd >= 0) ::dup2(fd, 2);
      }
      std::vector<char*> pointers;
      for (const std::string& argument : argv)
        pointers.push_back(const_cast<char*>(argument.c_str()));
      pointers.push_back(nullptr);
      ::execv(pointers[0], pointers.data());
      ::_exit(127);
    }
    ::setpgid(pid_, pid_);
    ::close(pipe_ends[1]);
    out_ = pipe_ends[0];
  }
  ~RunningBeside() {
    if (pid_ > 0) ::kill(-pid_, SIGTERM);
    if (out_ >= 0) ::close(out_);
    if (pid_ > 0) ::waitpid(pid_, nullptr, 0);
  }
  RunningBeside(const RunningBeside&) = delete;
  RunningBeside& operator=(const RunningBeside&) = delete;

  // The next line printed, without its line feed; "<none>" when none came
  // within 20 seconds or the output ended.
  std::string Line() {
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    for (;;) {
      const std::size_t end = pending_.find('\n');
      if (end != std::string::npos) {
        std::string line = pending_.substr(0, end);
        pending_.erase(0, end + 1);
        return line;
      }
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          give_up - std::chrono::steady_clock::now());
      pollfd ready{out_, POLLIN, 0};
      if (out_ < 0 || left.count() <= 0 || ::poll(&ready, 1, static_cast<int>(left.count())) <= 0)
        return "<none>";
      char buffer[4096];
      const ssize_t got = ::read(out_, buffer, sizeof buffer);
      if (got <= 0) return "<none>";
      pending_.append(buffer, static_cast<std::size_t>(got));
    }
  }

 private:
  pid_t pid_ = -1;
  int out_ = -1;
  std::string pending_;  // read, not yet handed out
};

// marvetta-tool with `arguments` running beside the test (follow, search
// --follow).
class ToolBeside : public RunningBeside {
 public:
  explicit ToolBeside(const std::vector<std::string>& arguments, const std::string& errors = {})
      : RunningBeside(WithTool(arguments), errors) {}

 private:
  static std::vector<std::string> WithTool(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), std::string(MARVETTA_BIN_DIR) + "/marvetta-tool");
    return arguments;
  }
};
