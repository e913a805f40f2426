// The benchmarks' log generator: a deterministic, realistic application
// server log, entry by entry. The same sequence of calls always gives the
// same bytes; make_log writes it to a file, and the tests read it too.
//
// Lines look like an application server's: a timestamp, a level, a thread,
// a logger and a message whose length varies from a few words to a few
// kilobytes (JSON payloads), with UTF-8 names here and there and the odd
// stack trace after an error. About 120 bytes per line on average.
#pragma once

#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <string>

namespace loggen {

// splitmix64: small, fast and the same everywhere.
class Random {
 public:
  std::uint64_t Next() {
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  unsigned Below(unsigned n) { return static_cast<unsigned>(Next() % n); }
  template <typename T, std::size_t N>
  const T& Pick(const T (&items)[N]) {
    return items[Below(N)];
  }

 private:
  std::uint64_t state_ = 20260101;
};

const char* const kLoggers[] = {"c.q.marvetta.http.RequestHandler", "c.q.marvetta.db.Pool",
                                "c.q.marvetta.auth.SessionStore",   "c.q.marvetta.jobs.Scheduler",
                                "c.q.marvetta.cache.RegionCache",   "o.a.kafka.Consumer",
                                "c.q.marvetta.api.ItemsController", "c.q.marvetta.mail.Sender"};
const char* const kUsers[] = {"alice",  "bob",    "müller", "zoë",   "josé",  "Øyvind", "田中",
                              "Привет", "łukasz", "Ἀθηνᾶ",  "renée", "admin", "guest",  "🚀ops"};
const char* const kPaths[] = {"/api/v1/items",    "/api/v1/orders", "/login",
                              "/static/app.js",   "/api/v2/search", "/healthz",
                              "/api/v1/users/me", "/upload"};
const char* const kWords[] = {"cache",     "miss",  "retry",  "timeout", "connection", "pool",
                              "exhausted", "slow",  "query",  "commit",  "rollback",   "snapshot",
                              "Größe",     "naïve", "façade", "東京",    "überprüft",  "ok"};

inline void AppendMessage(Random& random, std::string& line, const char* level) {
  char text[256];
  switch (random.Below(6)) {
    case 0:
      std::snprintf(text, sizeof text, "GET %s/%u status=%u bytes=%u took=%ums user=%s",
                    random.Pick(kPaths), random.Below(100000), random.Below(10) ? 200u : 404u,
                    random.Below(65536), random.Below(900), random.Pick(kUsers));
      line += text;
      break;
    case 1:
      std::snprintf(text, sizeof text, "Connection pool stats: active=%u idle=%u waiting=%u",
                    random.Below(64), random.Below(64), random.Below(8));
      line += text;
      break;
    case 2: {
      unsigned words = 2 + random.Below(24);
      for (unsigned i = 0; i < words; ++i) {
        if (i) line += ' ';
        line += random.Pick(kWords);
      }
      break;
    }
    case 3:
      std::snprintf(text, sizeof text, "Job %08" PRIx64 " finished: %u records, %u rejected",
                    random.Next(), random.Below(1000000), random.Below(50));
      line += text;
      break;
    case 4:
      std::snprintf(text, sizeof text, "Session %016" PRIx64 " for %s expires in %us",
                    random.Next(), random.Pick(kUsers), random.Below(3600));
      line += text;
      break;
    default:
      if (random.Below(40) == 0) {
        // A JSON payload, up to a few kilobytes.
        line += "payload={\"items\":[";
        unsigned items = 5 + random.Below(60);
        for (unsigned i = 0; i < items; ++i) {
          std::snprintf(text, sizeof text, "%s{\"id\":%u,\"owner\":\"%s\",\"tag\":\"%s\"}",
                        i ? "," : "", random.Below(1000000), random.Pick(kUsers),
                        random.Pick(kWords));
          line += text;
        }
        line += "]}";
      } else {
        std::snprintf(text, sizeof text, "%s in %s after %u attempts", level, random.Pick(kPaths),
                      1 + random.Below(5));
        line += text;
      }
  }
}

// One entry after another: a line, or an error line and its stack trace,
// each line ending in LF.
class LogGenerator {
 public:
  std::string NextEntry() {
    millis_ += random_.Below(40);
    if (millis_ >= 86400000ull) millis_ -= 86400000ull, ++day_;
    const unsigned roll = random_.Below(100);
    const char* level = roll < 70   ? "INFO "
                        : roll < 85 ? "DEBUG"
                        : roll < 93 ? "WARN "
                        : roll < 98 ? "ERROR"
                                    : "TRACE";
    char head[128];
    std::snprintf(head, sizeof head, "2026-01-%02u %02u:%02u:%02u.%03u [%s] [worker-%02u] %s - ",
                  day_ % 28 + 1, unsigned(millis_ / 3600000), unsigned(millis_ / 60000 % 60),
                  unsigned(millis_ / 1000 % 60), unsigned(millis_ % 1000), level, random_.Below(32),
                  random_.Pick(kLoggers));
    std::string entry = head;
    AppendMessage(random_, entry, level);
    entry += '\n';
    if (level[0] == 'E' && random_.Below(3) == 0) {
      entry += "java.lang.IllegalStateException: ";
      entry += random_.Pick(kWords);
      entry += '\n';
      for (unsigned i = 3 + random_.Below(12); i > 0; --i) {
        char frame[128];
        std::snprintf(frame, sizeof frame, "\tat c.q.marvetta.%s.Step%u(Step%u.java:%u)\n",
                      random_.Pick(kWords), i, i, 10 + random_.Below(500));
        entry += frame;
      }
    }
    return entry;
  }

 private:
  Random random_;
  std::uint64_t millis_ = 1767225600000ull % 86400000ull;  // time of day
  unsigned day_ = 0;
};

}  // namespace loggen
