/*
 * Runs a Python script as a child process and trades plain files with it. The port comes back
 * once, on the child's standard output, while the reply script and the recorded requests pass
 * through the temporary directory named on its command line. Until the port line has been read,
 * port_ stays 0, so a start that failed or timed out shows in isRunning().
 */
#include "support/testserver.h"

#include <QFile>
#include <QSaveFile>

QByteArray ReceivedRequest::header(const QByteArray& name) const {
  for (const QByteArray& h : headers) {
    int colon = h.indexOf(':');
    if (colon >= 0 && h.left(colon).toLower() == name.toLower()) return h.mid(colon + 1).trimmed();
  }
  return {};
}

TestServer::TestServer() {
  // Requests to the server never go through a proxy of the environment.
  qputenv("no_proxy", "127.0.0.1,localhost");
  qputenv("NO_PROXY", "127.0.0.1,localhost");
  process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  process_.start(QStringLiteral("python3"),
                 {QStringLiteral(MARVETTA_TEST_SUPPORT "/formserver.py"), dir_.path()});
  if (!process_.waitForStarted(20000)) return;
  // Output may arrive in pieces, so this waits for a whole line. A timeout leaves the constructor
  // with port_ still 0.
  while (!process_.canReadLine()) {
    if (!process_.waitForReadyRead(20000)) return;
  }
  QByteArray line = process_.readLine().trimmed();
  if (line.startsWith("PORT ")) port_ = line.mid(5).toInt();
}

TestServer::~TestServer() {
  process_.closeWriteChannel();  // the server exits at the end of its input
  if (!process_.waitForFinished(5000)) {
    process_.kill();
    process_.waitForFinished(5000);
  }
}

QString TestServer::hostAndPort() const { return QStringLiteral("127.0.0.1:%1").arg(port_); }

QString TestServer::address(const QString& scheme, const QString& path) const {
  return scheme + QStringLiteral("://") + hostAndPort() + path;
}

void TestServer::setReplies(const QList<ServerReply>& replies) {
  QByteArray text;
  for (const ServerReply& r : replies) {
    text += "reply\n";
    if (!r.scheme.isEmpty()) text += "scheme " + r.scheme.toUtf8() + "\n";
    if (!r.path.isEmpty()) text += "path " + r.path.toUtf8() + "\n";
    text += "status " + r.status.toUtf8() + "\n";
    for (const QByteArray& h : r.headers) text += "header " + h + "\n";
    if (r.gzip) text += "gzip\n";
    text += "repeat " + QByteArray::number(r.repeat) + "\n";
    text += "mode " + r.mode.toUtf8() + "\n";
    // Hex keeps line breaks and NUL bytes in the body from breaking the line-based script.
    text += "body-hex " + r.body.toHex() + "\n";
    text += "end\n";
  }
  // The old script stays in place until commit() swaps in the finished one, so the server cannot
  // read a half-written file.
  QSaveFile file(dir_.filePath(QStringLiteral("replies")));
  if (file.open(QIODevice::WriteOnly)) {
    file.write(text);
    file.commit();
  }
}

QList<ReceivedRequest> TestServer::requests() const {
  QList<ReceivedRequest> result;
  // Files are numbered from request-0001 without gaps expected: the first one that cannot be
  // opened ends the list.
  for (int n = 1;; ++n) {
    QFile file(dir_.filePath(QStringLiteral("request-%1").arg(n, 4, 10, QLatin1Char('0'))));
    if (!file.open(QIODevice::ReadOnly)) break;
    QByteArray raw = file.readAll();
    ReceivedRequest r;
    int nl = raw.indexOf('\n');
    r.scheme = QString::fromLatin1(raw.left(nl));
    QByteArray rest = raw.mid(nl + 1);
    int end = rest.indexOf("\r\n\r\n");
    QList<QByteArray> lines = rest.left(end).split('\n');
    for (QByteArray& line : lines) line.chop(line.endsWith('\r') ? 1 : 0);
    r.requestLine = lines.value(0);
    r.headers = lines.mid(1);
    r.body = end < 0 ? QByteArray() : rest.mid(end + 4);
    result.append(r);
  }
  return result;
}
