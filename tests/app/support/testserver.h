// A real web server for window tests: tests/support/formserver.py started
// with QProcess on 127.0.0.1, serving plain HTTP and HTTPS on one port with a
// test CA made at start (see the script's header for the reply format and
// what it records). The constructor waits until it listens; the destructor
// stops it.
//
//   TestServer server;                      // QVERIFY(server.isRunning())
//   marvetta::net::SetTrustedCaFile(server.caFile().toStdString());
//   qputenv("MARVETTA_PUBLISHER_HOST", server.hostAndPort().toUtf8());
//   server.setReplies({{.scheme = "https", .body = "<result>0</result>"}});
//   ... the window posts ...
//   QTRY_COMPARE(server.requests().size(), 1);
//   server.requests().last().body           // the exact bytes received
//
// Use from the test's thread only.
#pragma once

#include <QByteArray>
#include <QList>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

// One scripted reply; empty scheme and path match every request.
struct ServerReply {
  QString scheme{};  // "", "http" or "https"
  QString path{};    // "" or the request path exactly
  QString status = QStringLiteral("200 OK");
  QList<QByteArray> headers{};  // "Name: value"
  QByteArray body{};            // raw bytes
  bool gzip = false;
  qint64 repeat = 1;                        // the body is sent this many times over
  QString mode = QStringLiteral("normal");  // normal, silent, trickle, close
};

// A request as the server received it.
struct ReceivedRequest {
  QString scheme;             // "http" or "https"
  QByteArray requestLine;     // "POST /path HTTP/1.1"
  QList<QByteArray> headers;  // "Name: value", as received
  QByteArray body;

  // The value of the first header with this name (any case), or empty.
  QByteArray header(const QByteArray& name) const;
};

class TestServer {
 public:
  TestServer();
  ~TestServer();
  TestServer(const TestServer&) = delete;
  TestServer& operator=(const TestServer&) = delete;

  bool isRunning() const { return port_ != 0; }
  int port() const { return port_; }
  QString hostAndPort() const;  // "127.0.0.1:<port>"
  QString address(const QString& scheme, const QString& path) const;
  QString caFile() const { return dir_.filePath(QStringLiteral("ca.pem")); }

  // Replaces the reply script; the first matching reply answers a request.
  void setReplies(const QList<ServerReply>& replies);

  // Every request received so far, oldest first.
  QList<ReceivedRequest> requests() const;

 private:
  QTemporaryDir dir_;
  QProcess process_;
  int port_ = 0;
};
