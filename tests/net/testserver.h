// A real web server for net tests: tests/support/formserver.py started as a
// child process on 127.0.0.1, serving plain HTTP and HTTPS on one port with
// a test CA made at start (see the script's header for the reply format and
// what it records). One server per object; the destructor stops it.
//
//   TestServer server;
//   marvetta::net::SetTrustedCaFile(server.CaFile());
//   server.SetReplies({{.scheme = "https", .body = "<result>0</result>"}});
//   PostForm(server.Address("https", "/php/check2.php"), {"cmd=check"});
//   server.Requests().back().body  // the exact bytes received
//
// Not thread-safe; use from the test's thread.
#pragma once

#include <string>
#include <vector>

namespace marvetta::test {

// One scripted reply; empty scheme and path match every request.
struct ServerReply {
  std::string scheme{};  // "", "http" or "https"
  std::string path{};    // "" or the request path exactly
  std::string status = "200 OK";
  std::vector<std::string> headers{};  // "Name: value"
  std::string body{};                  // raw bytes
  bool gzip = false;
  long repeat = 1;              // the body is sent this many times over
  std::string mode = "normal";  // normal, silent, trickle, close
};

// A request as the server received it.
struct ReceivedRequest {
  std::string scheme;                  // "http" or "https"
  std::string requestLine;             // "POST /path HTTP/1.1"
  std::vector<std::string> headers{};  // "Name: value", as received
  std::string body;

  // The value of the first header with this name (any case), or "" .
  std::string Header(const std::string& name) const;
  bool HasHeader(const std::string& name) const;
};

class TestServer {
 public:
  TestServer();  // throws std::runtime_error when the server cannot start
  ~TestServer();
  TestServer(const TestServer&) = delete;
  TestServer& operator=(const TestServer&) = delete;

  int Port() const { return port_; }
  std::string HostAndPort() const;  // "127.0.0.1:<port>"
  std::string Address(const std::string& scheme, const std::string& path) const;
  std::string CaFile() const { return dir_ + "/ca.pem"; }

  // Replaces the reply script; the first matching reply answers a request.
  void SetReplies(const std::vector<ServerReply>& replies);

  // Every request received so far, oldest first.
  std::vector<ReceivedRequest> Requests() const;

 private:
  std::string dir_;
  int pid_ = -1;
  int stdinFd_ = -1;
  int port_ = 0;
};

}  // namespace marvetta::test
