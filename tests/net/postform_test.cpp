// PostForm against a real server on 127.0.0.1 (testserver.h): the bytes on
// the wire, each path's headers, status, redirect, gzip and charset rules,
// time-outs, certificates and the size bound.
#include "net/postform.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <stdexcept>
#include <string>

#include "net/replytext.h"
#include "testserver.h"

namespace marvetta::net {
namespace {

using test::ServerReply;
using test::TestServer;

// One server process is shared by the whole suite, so its record of requests grows from test to
// test, and a reply script stays in force until the next SetReplies. A test that posts to it
// therefore sets its own replies first, and looks at the newest request or at the change in the
// count, not at the total.
class PostFormTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    server_ = std::make_unique<TestServer>();
    // The test CA is made when the server starts, so its file can be named only after the line
    // above.
    SetTrustedCaFile(server_->CaFile());
  }
  static void TearDownTestSuite() {
    // The trust setting is not part of the server and would outlive it, naming a file in a
    // directory that the server's destructor deletes. The empty path goes back to the system's
    // store.
    SetTrustedCaFile("");
    server_.reset();
  }

  // Posts and returns the reply; the request the server saw is last().
  std::string Post(const std::string& scheme, const std::vector<std::string>& fields) {
    return PostForm(server_->Address(scheme, "/php/check2.php"), fields);
  }
  // Needs at least one recorded request, since back() on an empty vector is undefined. Every call
  // reads the whole record again and returns a copy, so a later post does not change a result
  // already held.
  test::ReceivedRequest Last() { return server_->Requests().back(); }

  static std::unique_ptr<TestServer> server_;
};

std::unique_ptr<TestServer> PostFormTest::server_;

struct WireCase {
  const char* name;
  std::vector<std::string> fields;
  const char* body;
};

TEST_F(PostFormTest, SendsTheFormBodyByteForByte) {
  const WireCase cases[] = {
      {"spaces and brackets",
       {"os=Windows 10 (Version 10.0, Build 19041, 64-bit Edition)"},
       "os=Windows+10+%28Version+10.0%2C+Build+19041%2C+64-bit+Edition%29"},
      {"caption", {"appname=QUILLON - Marvetta"}, "appname=QUILLON+-+Marvetta"},
      {"split at the first equals sign", {"feedback=a=b"}, "feedback=a%3Db"},
      {"line break", {"feedback=one\r\ntwo"}, "feedback=one%0D%0Atwo"},
      {"trailing spaces kept", {"feedback=x  "}, "feedback=x++"},
      {"empty value", {"cmd=check", "guid="}, "cmd=check&guid="},
      {"unreserved kept, tilde and plus encoded", {"v=*-._~+%&"}, "v=*-._%7E%2B%25%26"},
      {"non-ASCII as UTF-8", {"name=\xC3\xA9"}, "name=%C3%A9"},
      {"order kept", {"b=2", "a=1", "c=3"}, "b=2&a=1&c=3"},
  };
  // A reply without scheme or path matches every request, so this one script answers all 18 posts:
  // nine cases over two schemes.
  server_->SetReplies({{.body = "ok"}});
  for (const WireCase& c : cases) {
    for (const char* scheme : {"https", "http"}) {
      SCOPED_TRACE(std::string(c.name) + " over " + scheme);
      EXPECT_EQ(Post(scheme, c.fields), "ok");
      // The expected body is the same for both schemes; the two paths differ in their headers, not
      // in how they encode the form.
      EXPECT_EQ(Last().body, c.body);
    }
  }
}

TEST_F(PostFormTest, SecurePathSendsItsHeaders) {
  // The server offers h2 first, as public servers do; the request still
  // goes as HTTP/1.1, the only version in which "Connection: close" exists.
  server_->SetReplies({{.body = "ok"}});
  EXPECT_EQ(Post("https", {"a=1"}), "ok");
  const test::ReceivedRequest r = Last();
  EXPECT_EQ(r.scheme, "https");
  EXPECT_EQ(r.requestLine, "POST /php/check2.php HTTP/1.1");
  EXPECT_EQ(r.Header("Content-Type"), "application/x-www-form-urlencoded; charset=utf-8");
  EXPECT_EQ(r.Header("Connection"), "close");
  // The length of the encoded body: "a=1" is three bytes.
  EXPECT_EQ(r.Header("Content-Length"), "3");
}

TEST_F(PostFormTest, PlainPathSendsItsHeaders) {
  server_->SetReplies({{.body = "ok"}});
  Post("http", {"a=1"});
  const test::ReceivedRequest r = Last();
  EXPECT_EQ(r.scheme, "http");
  EXPECT_EQ(r.requestLine, "POST /php/check2.php HTTP/1.1");
  // Unlike the secure path, this one names no charset. The comparison is exact, so adding one here
  // would fail the test.
  EXPECT_EQ(r.Header("Content-Type"), "application/x-www-form-urlencoded");
  EXPECT_FALSE(r.HasHeader("Connection"));
}

TEST_F(PostFormTest, SchemeInCapitalsTakesThePlainPathAndNeverTls) {
  server_->SetReplies({{.body = "ok"}});
  // Earlier tests have left their own requests in the record, so only an unchanged count shows
  // that this call sent none.
  const std::size_t before = server_->Requests().size();
  EXPECT_THROW(PostForm("HTTPS://" + server_->HostAndPort() + "/x", {"a=1"}), PostError);
  EXPECT_EQ(server_->Requests().size(), before);
}

// The secure path returns the body whatever this status says, while the plain path raises on an
// error status, as the next test holds.
TEST_F(PostFormTest, SecureErrorStatusReturnsTheBody) {
  server_->SetReplies({{.status = "500 Internal Server Error",
                        .headers = {"Content-Type: text/html"},
                        .body = "<html>oops</html>"}});
  EXPECT_EQ(Post("https", {"a=1"}), "<html>oops</html>");
}

TEST_F(PostFormTest, PlainErrorStatusRaisesWithTheStatusLine) {
  server_->SetReplies({{.status = "404 Not Found", .body = "gone"}});
  try {
    Post("http", {"a=1"});
    // FAIL returns from the test at once, so a post that raises nothing cannot pass by skipping
    // the handler.
    FAIL() << "no error";
  } catch (const PostError& e) {
    EXPECT_NE(std::string(e.what()).find("404 Not Found"), std::string::npos) << e.what();
  }
  // An error status with an empty body raises as well.
  server_->SetReplies({{.status = "503 Service Unavailable"}});
  EXPECT_THROW(Post("http", {"a=1"}), PostError);
}

TEST_F(PostFormTest, PlainRedirectGivesTheEmptyText) {
  // Each reply is tied to its path, so a followed redirect would show twice: the text would be
  // "followed" and the count would grow by two. The redirect's own body, "moved", is dropped too.
  server_->SetReplies({{.path = "/php/check2.php",
                        .status = "302 Found",
                        .headers = {"Location: " + server_->Address("http", "/next")},
                        .body = "moved"},
                       {.path = "/next", .body = "followed"}});
  const std::size_t before = server_->Requests().size();
  EXPECT_EQ(Post("http", {"a=1"}), "");
  EXPECT_EQ(server_->Requests().size(), before + 1);  // not followed
}

TEST_F(PostFormTest, SecureRedirectsAreFollowedUpToFive) {
  std::vector<ServerReply> chain;
  // Makes /r0 to /r5, each pointing to the next number, so the start path sets the number of
  // redirects: six minus its number.
  for (int i = 0; i < 6; ++i) {
    chain.push_back({.path = "/r" + std::to_string(i),
                     .status = "307 Temporary Redirect",
                     .headers = {"Location: /r" + std::to_string(i + 1)}});
  }
  chain.push_back({.path = "/r6", .body = "arrived"});
  server_->SetReplies(chain);
  // Five redirects: /r1 leads to /r6 in five steps.
  EXPECT_EQ(PostForm(server_->Address("https", "/r1"), {"a=1"}), "arrived");
  EXPECT_EQ(Last().requestLine, "POST /r6 HTTP/1.1");  // 307 keeps the method
  // The form must be sent again with the redirected request, not only the method.
  EXPECT_EQ(Last().body, "a=1");
  // Six are too many.
  EXPECT_THROW(PostForm(server_->Address("https", "/r0"), {"a=1"}), PostError);
}

TEST_F(PostFormTest, SecureGzipBodyIsDecoded) {
  server_->SetReplies({{.headers = {"Content-Type: text/plain"},
                        .body = "<version>2.3</version>\r\n",
                        .gzip = true}});
  EXPECT_EQ(Post("https", {"a=1"}), "<version>2.3</version>\r\n");
}

TEST_F(PostFormTest, ByteOrderMarkIsKept) {
  server_->SetReplies(
      {{.headers = {"Content-Type: text/plain; charset=utf-8"}, .body = "\xEF\xBB\xBFok"}});
  // The mark stays in the text even though the header already names UTF-8, and on both paths.
  EXPECT_EQ(Post("https", {"a=1"}), "\xEF\xBB\xBFok");
  EXPECT_EQ(Post("http", {"a=1"}), "\xEF\xBB\xBFok");
}

struct CharsetCase {
  const char* scheme;
  const char* contentType;  // "" sends none
  const char* body;
  const char* text;  // UTF-8
};

// Without a charset the secure path reads UTF-8, so a lone FF becomes U+FFFD. The plain path reads
// most types as a single-byte Latin set, where E9 is C3 A9 in UTF-8, but text/xml as UTF-8, where
// the same E9 is ill-formed. A named charset wins on both paths: 80 in windows-1252 is the euro
// sign, E2 82 AC.
TEST_F(PostFormTest, DecodesTheReplyByItsCharset) {
  const CharsetCase cases[] = {
      {"https", "", "caf\xC3\xA9", "caf\xC3\xA9"},
      {"https", "text/plain", "caf\xC3\xA9", "caf\xC3\xA9"},
      {"https", "text/plain; charset=UTF-8", "caf\xC3\xA9", "caf\xC3\xA9"},
      {"https", "text/plain; charset=iso-8859-1", "caf\xE9", "caf\xC3\xA9"},
      {"https", "text/plain; charset=\"windows-1252\"", "\x80", "\xE2\x82\xAC"},
      {"https", "text/plain", "bad\xFF", "bad\xEF\xBF\xBD"},
      {"http", "text/plain", "caf\xE9", "caf\xC3\xA9"},
      {"http", "text/plain; charset=utf-8", "caf\xC3\xA9", "caf\xC3\xA9"},
      {"http", "text/xml", "caf\xE9", "caf\xEF\xBF\xBD"},
      {"http", "application/octet-stream", "caf\xE9", "caf\xC3\xA9"},
      {"http", "", "caf\xE9", "caf\xC3\xA9"},
      // Parameter names are caseless.
      {"https", "text/plain; Charset=iso-8859-1", "caf\xE9", "caf\xC3\xA9"},
      {"http", "text/plain; CHARSET=windows-1252", "\x80", "\xE2\x82\xAC"},
  };
  for (const CharsetCase& c : cases) {
    SCOPED_TRACE(std::string(c.scheme) + " " + c.contentType);
    ServerReply reply{.body = c.body};
    // An empty type must add no header at all; a header with an empty value would be a different
    // case.
    if (*c.contentType) reply.headers.push_back(std::string("Content-Type: ") + c.contentType);
    server_->SetReplies({reply});
    EXPECT_EQ(Post(c.scheme, {"a=1"}), c.text);
  }
}

TEST_F(PostFormTest, UnknownCharsetFails) {
  server_->SetReplies(
      {{.headers = {"Content-Type: text/plain; charset=no-such-set"}, .body = "x"}});
  // The body is plain ASCII, so only the charset's name can cause the error. There is no falling
  // back to the path's default.
  EXPECT_THROW(Post("https", {"a=1"}), PostError);
}

TEST_F(PostFormTest, OversizedReplyFails) {
  // 65537 times 16 bytes is 1048592, just 16 bytes over the bound of 1 MiB.
  server_->SetReplies({{.body = "0123456789abcdef", .repeat = (1 << 20) / 16 + 1}});
  EXPECT_THROW(Post("https", {"a=1"}), PostError);
  EXPECT_THROW(Post("http", {"a=1"}), PostError);
  // A small gzip body that inflates past the bound fails too.
  server_->SetReplies({{.body = std::string(1024, 'x'), .gzip = true, .repeat = 1100}});
  // 1100 times 1024 bytes is 1126400 once inflated, so the bound must hold for the decoded size
  // and not only for the bytes received.
  EXPECT_THROW(Post("https", {"a=1"}), PostError);
  // Exactly the bound is accepted.
  server_->SetReplies({{.body = "0123456789abcdef", .repeat = (1 << 20) / 16}});
  // 65536 times 16 bytes is 1048576, so the bound itself still passes.
  EXPECT_EQ(Post("https", {"a=1"}).size(), kMaxReplyBytes);
}

TEST_F(PostFormTest, UntrustedCertificateFails) {
  server_->SetReplies({{.body = "ok"}});
  SetTrustedCaFile("");  // the system's store does not know the test CA
  EXPECT_THROW(Post("https", {"a=1"}), PostError);
  // The setting is shared by the suite, so it must be put back for the tests that follow. The
  // second post also shows that the certificate alone made the first one fail.
  SetTrustedCaFile(server_->CaFile());
  EXPECT_EQ(Post("https", {"a=1"}), "ok");
}

TEST_F(PostFormTest, RefusedConnectionFails) {
  // Port 1 on the loopback is closed on any test machine.
  EXPECT_THROW(PostForm("http://127.0.0.1:1/x", {"a=1"}), PostError);
  EXPECT_THROW(PostForm("https://127.0.0.1:1/x", {"a=1"}), PostError);
}

// A listening socket on 127.0.0.1 that never completes a connection: its
// queue holds one connection, which it takes at once and never accepts, so
// the system drops every later attempt unanswered, as a host that is down
// would.
class HostThatDoesNotAnswer {
 public:
  HostThatDoesNotAnswer() {
    // Port 0 in the zeroed address lets the system choose a free port.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
    filler_ = ::socket(AF_INET, SOCK_STREAM, 0);
    // The order matters: getsockname writes the chosen port back into the address, which connect
    // then uses to fill the queue. The chain stops at the first step that fails.
    if (listener_ < 0 || filler_ < 0 ||
        ::bind(listener_, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
        ::listen(listener_, 0) != 0 ||
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size) != 0 ||
        ::connect(filler_, reinterpret_cast<sockaddr*>(&address), size) != 0)
      throw std::runtime_error("cannot set up the silent host");
    // The port is in network byte order.
    port_ = ntohs(address.sin_port);
  }
  ~HostThatDoesNotAnswer() {
    ::close(filler_);
    ::close(listener_);
  }
  // A copy would close the same two descriptors a second time.
  HostThatDoesNotAnswer(const HostThatDoesNotAnswer&) = delete;
  HostThatDoesNotAnswer& operator=(const HostThatDoesNotAnswer&) = delete;

  std::string Address(const std::string& scheme) const {
    return scheme + "://127.0.0.1:" + std::to_string(port_) + "/x";
  }

 private:
  int listener_ = -1;
  int filler_ = -1;
  int port_ = 0;
};

// The slow cases: each waits out a 3000 ms bound once.
TEST_F(PostFormTest, HostThatDoesNotAnswerTimesOutConnecting) {
  // One host serves both schemes, because a dropped attempt leaves its full queue as it was.
  HostThatDoesNotAnswer host;
  for (const char* scheme : {"http", "https"}) {
    SCOPED_TRACE(scheme);
    // A steady clock is not moved when the system's time is set.
    const auto start = std::chrono::steady_clock::now();
    EXPECT_THROW(PostForm(host.Address(scheme), {"a=1"}), PostError);
    const auto took = std::chrono::steady_clock::now() - start;
    // The lower limit shows that the call really waited and was not refused at once; it leaves 100
    // ms for timer rounding. The upper one leaves room for a slow machine but is less than two
    // waits of 3000 ms in a row.
    EXPECT_GE(took, std::chrono::milliseconds(2900));
    EXPECT_LT(took, std::chrono::milliseconds(4500));
  }
}

TEST_F(PostFormTest, ServerThatNeverAnswersTimesOut) {
  // Here the connection is made, so the wait that runs out is the one for the reply.
  server_->SetReplies({{.mode = "silent"}});
  const auto start = std::chrono::steady_clock::now();
  EXPECT_THROW(Post("https", {"a=1"}), PostError);
  const auto took = std::chrono::steady_clock::now() - start;
  EXPECT_GE(took, std::chrono::milliseconds(2900));
  EXPECT_LT(took, std::chrono::milliseconds(4500));
}

TEST_F(PostFormTest, ServerThatTricklesTheReplyTimesOut) {
  // One byte every 500 ms never lets a read wait long, but the whole reply
  // would take 20 s: the bound is on the reply, not on each read.
  server_->SetReplies({{.body = std::string(40, 'x'), .mode = "trickle"}});
  const auto start = std::chrono::steady_clock::now();
  EXPECT_THROW(Post("http", {"a=1"}), PostError);
  // Far below the 20 s of the whole reply, so the call must have given up midway.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(4500));
}

TEST_F(PostFormTest, ServerThatClosesWithoutAnswerFails) {
  // A connection closed without a reply must raise, and not come back as the empty text that a
  // plain redirect gives.
  server_->SetReplies({{.mode = "close"}});
  EXPECT_THROW(Post("https", {"a=1"}), PostError);
  EXPECT_THROW(Post("http", {"a=1"}), PostError);
}

}  // namespace
}  // namespace marvetta::net
