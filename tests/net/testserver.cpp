/*
 * Runs a Python web server as a child process and exchanges files with it through a private
 * temporary directory. The constructor makes the directory, starts the child and waits until it
 * prints its port, on which the addresses depend. Reply scripts go in as one file that is replaced
 * whole, and received requests come out as numbered files, read and parsed anew on each call. The
 * destructor stops the child before it deletes the directory they share.
 */
#include "testserver.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

extern char** environ;

namespace marvetta::test {
namespace {

std::string Lower(std::string s) {
  for (char& c : s) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return s;
}

// Hex keeps line breaks and NULs in a body from upsetting the line-based script: "ok" becomes
// 6f6b. The bytes are taken as unsigned, since a negative char would index outside the digits.
std::string Hex(const std::string& bytes) {
  static const char kDigits[] = "0123456789abcdef";
  std::string out;
  for (unsigned char c : bytes) {
    out += kDigits[c >> 4];
    out += kDigits[c & 15];
  }
  return out;
}

// Goes one level deep; rmdir removes only a directory that is empty by then.
void RemoveTree(const std::string& dir) {
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d)) {
      std::string name = e->d_name;
      if (name != "." && name != "..") unlink((dir + "/" + name).c_str());
    }
    closedir(d);
  }
  rmdir(dir.c_str());
}

}  // namespace

std::string ReceivedRequest::Header(const std::string& name) const {
  for (const std::string& h : headers) {
    std::size_t colon = h.find(':');
    if (colon != std::string::npos && Lower(h.substr(0, colon)) == Lower(name)) {
      std::size_t start = h.find_first_not_of(' ', colon + 1);
      // A missing header and one with a blank value both give ""; HasHeader tells them apart.
      return start == std::string::npos ? std::string() : h.substr(start);
    }
  }
  return {};
}

bool ReceivedRequest::HasHeader(const std::string& name) const {
  return std::any_of(headers.begin(), headers.end(), [&](const std::string& h) {
    return Lower(h.substr(0, h.find(':'))) == Lower(name);
  });
}

TestServer::TestServer() {
  // Requests to the server never go through a proxy of the environment.
  setenv("no_proxy", "127.0.0.1,localhost", 1);
  setenv("NO_PROXY", "127.0.0.1,localhost", 1);

  std::string pattern = "/tmp/marvetta-server-XXXXXX";
  // mkdtemp replaces the X's in place, so the pattern holds the real name only after this call.
  if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  dir_ = pattern;

  int in[2], out[2];
  // Close-on-exec keeps the parent's pipe ends out of the child, which would otherwise hold its
  // own input open and never see it end. The copies made by dup2 as 0 and 1 stay open.
  if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) {
    throw std::runtime_error("pipe failed");
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in[0], 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  std::string script = MARVETTA_TEST_SUPPORT "/formserver.py";
  char* argv[] = {const_cast<char*>("python3"), script.data(), dir_.data(), nullptr};
  pid_t pid = 0;
  int rc = posix_spawnp(&pid, "python3", &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  // With its own copy of the output's write end open, the parent would not see end of file if the
  // child died early.
  close(in[0]);
  close(out[1]);
  if (rc != 0) {
    close(in[1]);
    close(out[0]);
    throw std::runtime_error("cannot start python3");
  }
  pid_ = pid;
  stdinFd_ = in[1];

  std::string line;
  char c;
  pollfd pfd{out[0], POLLIN, 0};
  while (line.find('\n') == std::string::npos) {
    // The 20 s apply to each byte. A time-out, an error or end of file leaves the loop, and the
    // check below judges what was read.
    if (poll(&pfd, 1, 20000) <= 0 || read(out[0], &c, 1) != 1) break;
    line += c;
  }
  close(out[0]);
  if (std::sscanf(line.c_str(), "PORT %d", &port_) != 1) {
    throw std::runtime_error("the test server did not start");
  }
}

TestServer::~TestServer() {
  if (stdinFd_ >= 0) close(stdinFd_);
  if (pid_ > 0) {
    kill(pid_, SIGTERM);
    // Waiting reaps the child and makes sure it has ended before its directory goes.
    waitpid(pid_, nullptr, 0);
  }
  RemoveTree(dir_);
}

std::string TestServer::HostAndPort() const { return "127.0.0.1:" + std::to_string(port_); }

std::string TestServer::Address(const std::string& scheme, const std::string& path) const {
  return scheme + "://" + HostAndPort() + path;
}

void TestServer::SetReplies(const std::vector<ServerReply>& replies) {
  std::ostringstream text;
  for (const ServerReply& r : replies) {
    text << "reply\n";
    if (!r.scheme.empty()) text << "scheme " << r.scheme << "\n";
    if (!r.path.empty()) text << "path " << r.path << "\n";
    text << "status " << r.status << "\n";
    for (const std::string& h : r.headers) text << "header " << h << "\n";
    if (r.gzip) text << "gzip\n";
    text << "repeat " << r.repeat << "\n";
    text << "mode " << r.mode << "\n";
    text << "body-hex " << Hex(r.body) << "\n";
    text << "end\n";
  }
  std::string temp = dir_ + "/replies.tmp";
  // The temporary stream closes at the end of this statement, so the text is written out before
  // the rename. Renaming within one directory swaps the script in one step, and the child never
  // reads half of it.
  std::ofstream(temp, std::ios::binary) << text.str();
  std::rename(temp.c_str(), (dir_ + "/replies").c_str());
}

std::vector<ReceivedRequest> TestServer::Requests() const {
  std::vector<ReceivedRequest> requests;
  // Numbering starts at 1 and the first missing number ends the list, which gives the oldest
  // request first.
  for (int n = 1;; ++n) {
    char name[32];
    std::snprintf(name, sizeof name, "/request-%04d", n);
    std::ifstream file(dir_ + name, std::ios::binary);
    if (!file) break;
    std::string raw((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    ReceivedRequest r;
    // The first line is the scheme, then the raw request follows: "http\nPOST /x HTTP/1.1\r\nHost:
    // h\r\n\r\na=1" gives one header and the body "a=1".
    std::size_t nl = raw.find('\n');
    r.scheme = raw.substr(0, nl);
    std::string rest = raw.substr(nl + 1);
    std::size_t end = rest.find("\r\n\r\n");
    std::string head = rest.substr(0, end);
    r.body = end == std::string::npos ? std::string() : rest.substr(end + 4);
    std::size_t pos = 0;
    bool first = true;
    while (pos <= head.size()) {
      std::size_t eol = head.find("\r\n", pos);
      if (eol == std::string::npos) eol = head.size();
      std::string line = head.substr(pos, eol - pos);
      if (first)
        r.requestLine = line;
      else
        r.headers.push_back(line);
      first = false;
      // For the last line this passes the end of the head and stops the loop.
      pos = eol + 2;
    }
    requests.push_back(std::move(r));
  }
  return requests;
}

}  // namespace marvetta::test
