#include "net/postform.h"

#include <curl/curl.h>

#include <chrono>
#include <memory>
#include <mutex>
#include <optional>

#include "core/update/form.h"
#include "net/replytext.h"

namespace marvetta::net {
namespace {

using Clock = std::chrono::steady_clock;
constexpr long kConnectTimeoutMs = 3000;
constexpr auto kReplyTimeout = std::chrono::milliseconds(3000);
constexpr long kMaxRedirects = 5;

std::mutex caMutex;
std::string caFile;  // empty: the system's store

std::string TrustedCaFile() {
  std::lock_guard lock(caMutex);
  return caFile;
}

void GlobalInit() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct EasyDeleter {
  void operator()(CURL* curl) const { curl_easy_cleanup(curl); }
};
struct MultiDeleter {
  void operator()(CURLM* multi) const { curl_multi_cleanup(multi); }
};
struct ListDeleter {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

// What one exchange gathers while it runs.
struct Exchange {
  std::string body;
  bool tooLarge = false;
  std::string statusLine;  // of the last response
  std::optional<Clock::time_point> replyDeadline;
};

std::size_t OnBody(char* data, std::size_t size, std::size_t count, void* user) {
  auto* exchange = static_cast<Exchange*>(user);
  const std::size_t n = size * count;
  if (exchange->body.size() + n > kMaxReplyBytes) {
    exchange->tooLarge = true;
    return 0;  // aborts the transfer
  }
  exchange->body.append(data, n);
  return n;
}

std::size_t OnHeader(char* data, std::size_t size, std::size_t count, void* user) {
  auto* exchange = static_cast<Exchange*>(user);
  const std::size_t n = size * count;
  std::string_view line(data, n);
  if (line.starts_with("HTTP/")) {
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.remove_suffix(1);
    exchange->statusLine = line;
    exchange->body.clear();  // a redirect's or an interim reply's body is not the reply
  }
  return n;
}

// Called once a connection stands, right before each request (also after a
// redirect): the reply must be complete within kReplyTimeout from here.
int OnRequestStart(void* user, char*, char*, int, int) {
  static_cast<Exchange*>(user)->replyDeadline = Clock::now() + kReplyTimeout;
  return CURL_PREREQFUNC_OK;
}

}  // namespace

void SetTrustedCaFile(const std::string& path) {
  std::lock_guard lock(caMutex);
  caFile = path;
}

std::string PostForm(const std::string& address, const std::vector<std::string>& fields) {
  GlobalInit();
  const bool secure = address.starts_with("https://");
  const std::string body = FormBody(fields);

  std::unique_ptr<CURL, EasyDeleter> curl(curl_easy_init());
  std::unique_ptr<CURLM, MultiDeleter> multi(curl_multi_init());
  if (!curl || !multi) throw PostError("Cannot create the HTTP client");

  std::unique_ptr<curl_slist, ListDeleter> headers;
  auto addHeader = [&](const char* header) {
    curl_slist* list = curl_slist_append(headers.get(), header);
    if (!list) throw PostError("Out of memory");
    headers.release();
    headers.reset(list);
  };
  if (secure) {
    addHeader("Content-Type: application/x-www-form-urlencoded; charset=utf-8");
    addHeader("Connection: close");
  } else {
    addHeader("Content-Type: application/x-www-form-urlencoded");
  }
  addHeader("Expect:");  // no "100-continue" round trip for longer bodies

  Exchange exchange;
  char errorText[CURL_ERROR_SIZE] = "";
  CURL* c = curl.get();
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errorText);
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  // "HTTPS://..." takes the plain path and is refused there rather than
  // being sent over TLS by a client meant for plain HTTP.
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, secure ? "https" : "http");
  curl_easy_setopt(c, CURLOPT_URL, address.c_str());
  // HTTP/1.1 on both paths, also where a secure server offers HTTP/2:
  // "Connection: close" exists only in HTTP/1.1.
  curl_easy_setopt(c, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
  curl_easy_setopt(c, CURLOPT_POST, 1L);
  curl_easy_setopt(c, CURLOPT_POSTFIELDS, body.c_str());
  curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
  curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());
  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, kConnectTimeoutMs);
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, OnBody);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &exchange);
  curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, OnHeader);
  curl_easy_setopt(c, CURLOPT_HEADERDATA, &exchange);
  curl_easy_setopt(c, CURLOPT_PREREQFUNCTION, OnRequestStart);
  curl_easy_setopt(c, CURLOPT_PREREQDATA, &exchange);
  if (secure) {
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(c, CURLOPT_MAXREDIRS, kMaxRedirects);
    curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(c, CURLOPT_ACCEPT_ENCODING, "gzip");
    const std::string ca = TrustedCaFile();
    if (!ca.empty()) {
      curl_easy_setopt(c, CURLOPT_CAINFO, ca.c_str());
      curl_easy_setopt(c, CURLOPT_CAPATH, nullptr);
    }
  }

  // The multi loop lets the reply bound be kept to the millisecond, which
  // the easy interface's one-second progress ticks cannot.
  if (curl_multi_add_handle(multi.get(), c) != CURLM_OK) {
    throw PostError("Cannot start the request");
  }
  std::optional<CURLcode> result;
  bool timedOut = false;
  while (!result) {
    int running = 0;
    if (curl_multi_perform(multi.get(), &running) != CURLM_OK) {
      curl_multi_remove_handle(multi.get(), c);
      throw PostError("The HTTP client failed");
    }
    int queued = 0;
    while (CURLMsg* message = curl_multi_info_read(multi.get(), &queued)) {
      if (message->msg == CURLMSG_DONE) result = message->data.result;
    }
    if (result) break;
    if (exchange.replyDeadline && Clock::now() >= *exchange.replyDeadline) {
      timedOut = true;
      break;
    }
    curl_multi_poll(multi.get(), nullptr, 0, 50, nullptr);
  }
  curl_multi_remove_handle(multi.get(), c);

  if (timedOut) throw PostError("The server did not answer in time");
  if (exchange.tooLarge) throw PostError("The reply is too large");
  if (*result != CURLE_OK) {
    throw PostError(errorText[0] ? std::string(errorText) : curl_easy_strerror(*result));
  }

  long status = 0;
  curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
  const char* contentType = nullptr;
  curl_easy_getinfo(c, CURLINFO_CONTENT_TYPE, &contentType);
  const std::string_view type = contentType ? contentType : "";
  if (secure) return DecodeReplyBody(exchange.body, type, ReplyPath::kSecure);

  if (status >= 400) throw PostError(exchange.statusLine);
  if (status >= 300) return {};  // redirects are not followed
  return DecodeReplyBody(exchange.body, type, ReplyPath::kPlain);
}

}  // namespace marvetta::net
