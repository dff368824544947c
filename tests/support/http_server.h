#pragma once
// A one-thread HTTP server on 127.0.0.1 (or another loopback address, standing in for a host
// that is not this machine's) at a port of its own, for tests: it records each request
// and answers from a script, one step a connection (status, headers, body, a delay, or a close
// without answer). Past the script's end it answers 500. Bounded: it stops after `max_requests`.
#include <atomic>
#include <chrono>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <thread>
#include <vector>

namespace kor::test {

struct Step {
  int status = 200;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  std::chrono::milliseconds delay{0};
  bool close_without_reply = false;
  std::optional<std::size_t> length;      // the Content-Length claimed; the body's own by default
  std::optional<std::size_t> reset_after;  // the connection reset after this many body bytes

  Step(int status_in = 200) : status(status_in) {}
  static Step header(int status, std::string name, std::string value) {
    Step s(status);
    s.headers.emplace_back(std::move(name), std::move(value));
    return s;
  }
  static Step hang_up() {
    Step s;
    s.close_without_reply = true;
    return s;
  }
  // A whole status line and head, then a body that breaks off: reset after `sent` of its bytes.
  static Step reset_mid_body(int status, std::string body, std::size_t sent) {
    Step s(status);
    s.body = std::move(body);
    s.reset_after = sent;
    return s;
  }
  // A body shorter than the length its head claims, then the connection closed.
  static Step short_body(int status, std::string body, std::size_t claimed) {
    Step s(status);
    s.body = std::move(body);
    s.length = claimed;
    return s;
  }
};

// Answers that break off after their status line, each with `body` first: a reset mid-body, a
// body short of the length its head claims, and a body past a reader's cap of `cap` bytes.
struct BrokenAnswer {
  std::string what;
  Step step;
};
std::vector<BrokenAnswer> broken_answers(int status, const std::string& body, std::size_t cap);

struct SeenRequest {
  std::string method, target;
  std::vector<std::pair<std::string, std::string>> headers;  // in the order sent
  std::string body;
};

class HttpServer {
 public:
  explicit HttpServer(std::vector<Step> script, int max_requests = 16, std::string address = "127.0.0.1");
  ~HttpServer();
  int port() const { return port_; }
  std::string url(std::string_view path) const;
  std::vector<SeenRequest> requests() const;
  // Waits up to `limit` for `count` requests to have come; false when they did not.
  bool seen(std::size_t count, std::chrono::milliseconds limit) const;

 private:
  void serve();
  int listen_fd_ = -1, port_ = 0, max_requests_;
  std::string address_;
  std::vector<Step> script_;
  mutable std::mutex mutex_;
  std::vector<SeenRequest> seen_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

// An address on the loopback where nothing listens any more: a server's, closed at once.
std::string closed_url(std::string_view path);

}  // namespace kor::test
