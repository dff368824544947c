/*
 * A scripted HTTP server for tests, run on one thread that handles one connection at a time. The
 * constructor binds the socket and starts serve, which accepts a connection, reads a request,
 * records it and answers with the next step of the script. Tests on other threads follow along
 * through requests and seen, and the mutex guards the recorded list they share with serve. The
 * destructor stops and joins the thread.
 */
#include "support/http_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <linux/sockios.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <string_view>

namespace kor::test {
namespace {

std::string lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// Reads one request: the head up to the blank line, then Content-Length bytes. False on a
// connection that ends early or stays silent for two seconds.
bool read_request(int fd, SeenRequest& out) {
  std::string data;
  char buf[4096];
  std::size_t head_end = std::string::npos, need = 0;
  for (;;) {
    // The 4 is the blank line's own "\r\n\r\n": a head of 100 bytes with a length of 20 is
    // complete at 124 bytes.
    if (head_end != std::string::npos && data.size() >= head_end + 4 + need) break;
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 2000) <= 0) return false;
    const ssize_t n = recv(fd, buf, sizeof buf, 0);
    if (n <= 0) return false;
    data.append(buf, static_cast<std::size_t>(n));
    // Searches all the data again after each read, as the blank line may arrive split over two.
    // Once found, head_end is set and the head is not parsed again.
    if (head_end == std::string::npos && (head_end = data.find("\r\n\r\n")) != std::string::npos) {
      std::string_view head(data.data(), head_end);
      const std::size_t first = head.find("\r\n");
      const std::string_view line = head.substr(0, first);
      // In "GET /a HTTP/1.1" the spaces are at 3 and 6, so the target is the 6 - 3 - 1 = 2
      // characters from 4, "/a".
      const std::size_t sp = line.find(' '), sp2 = line.rfind(' ');
      out.method = line.substr(0, sp);
      out.target = line.substr(sp + 1, sp2 - sp - 1);
      // at stands on the line break before a header, hence the steps of 2. The last header has no
      // break after it, since head ends before the blank line.
      for (std::size_t at = first; at != std::string_view::npos && at < head.size();) {
        const std::size_t next = head.find("\r\n", at + 2);
        const std::string_view h = head.substr(at + 2, next == std::string_view::npos ? head.npos : next - at - 2);
        if (const std::size_t colon = h.find(':'); colon != std::string_view::npos) {
          std::string_view v = h.substr(colon + 1);
          while (!v.empty() && v.front() == ' ') v.remove_prefix(1);
          out.headers.emplace_back(std::string(h.substr(0, colon)), std::string(v));
          if (lower(std::string(h.substr(0, colon))) == "content-length") need = std::strtoul(std::string(v).c_str(), nullptr, 10);
        }
        at = next;
      }
    }
  }
  out.body = data.substr(head_end + 4, need);
  return true;
}

// send may take only part of the text, so the rest is tried again. MSG_NOSIGNAL turns a client
// that has left into an error return instead of a SIGPIPE that would end the test.
void send_all(int fd, std::string_view s) {
  while (!s.empty()) {
    const ssize_t n = send(fd, s.data(), s.size(), MSG_NOSIGNAL);
    if (n <= 0) return;
    s.remove_prefix(static_cast<std::size_t>(n));
  }
}

}  // namespace

std::vector<BrokenAnswer> broken_answers(int status, const std::string& body, std::size_t cap) {
  std::vector<BrokenAnswer> out;
  out.push_back({"a reset mid-body", Step::reset_mid_body(status, body + std::string(64 * 1024, ' '), body.size() / 2)});
  out.push_back({"a body short of its length", Step::short_body(status, body, body.size() + 100)});
  Step long_one(status);
  long_one.body = body + std::string(cap + 1000, ' ');
  out.push_back({"a body past the cap", std::move(long_one)});
  return out;
}

HttpServer::HttpServer(std::vector<Step> script, int max_requests, std::string address)
    : max_requests_(max_requests), address_(std::move(address)), script_(std::move(script)) {
  listen_fd_ = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  if (inet_pton(AF_INET, address_.c_str(), &a.sin_addr) != 1) std::abort();
  // Port 0 lets the system pick a free one, which getsockname reads back for url.
  a.sin_port = 0;
  if (bind(listen_fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(listen_fd_, 8) != 0) std::abort();
  socklen_t len = sizeof a;
  getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&a), &len);
  port_ = ntohs(a.sin_port);
  thread_ = std::thread([this] { serve(); });
}

HttpServer::~HttpServer() {
  stop_ = true;
  // Joined before the socket is closed, because serve still polls it. This can take as long as the
  // request in hand, its delay included.
  thread_.join();
  close(listen_fd_);
}

std::string HttpServer::url(std::string_view path) const {
  return "http://" + address_ + ":" + std::to_string(port_) + std::string(path);
}

std::vector<SeenRequest> HttpServer::requests() const {
  std::lock_guard lock(mutex_);
  return seen_;
}

bool HttpServer::seen(std::size_t count, std::chrono::milliseconds limit) const {
  for (auto end = std::chrono::steady_clock::now() + limit; std::chrono::steady_clock::now() < end;) {
    if (requests().size() >= count) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return requests().size() >= count;
}

void HttpServer::serve() {
  std::size_t step = 0;
  for (int served = 0; served < max_requests_ && !stop_;) {
    pollfd p{listen_fd_, POLLIN, 0};
    if (poll(&p, 1, 50) <= 0) continue;
    const int fd = accept(listen_fd_, nullptr, nullptr);
    if (fd < 0) continue;
    // One request a connection: the answer says so.
    SeenRequest r;
    if (read_request(fd, r)) {
      ++served;
      {
        std::lock_guard lock(mutex_);
        // Recorded before the delay and the answer, so a client that has its answer will find its
        // request in requests().
        seen_.push_back(r);
      }
      // Requests beyond the end of the script get a 500.
      const Step s = step < script_.size() ? script_[step++] : Step(500);
      std::this_thread::sleep_for(s.delay);
      if (!s.close_without_reply) {
        std::string out = "HTTP/1.1 " + std::to_string(s.status) + " X\r\nConnection: close\r\nContent-Length: " +
                          std::to_string(s.length.value_or(s.body.size())) + "\r\n";
        for (const auto& [k, v] : s.headers) out += k + ": " + v + "\r\n";
        send_all(fd, out + "\r\n" + s.body.substr(0, s.reset_after.value_or(s.body.size())));
        if (s.reset_after) {
          // Closed with a reset, not the orderly end of the stream, once the client's side has
          // taken what was sent: a reset drops what is still on its way.
          for (int i = 0; i < 200; ++i) {
            int unsent = 0;
            if (ioctl(fd, SIOCOUTQ, &unsent) != 0 || unsent == 0) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
          }
          // Lingering switched on with a time of zero makes close send a reset.
          const linger hard{1, 0};
          setsockopt(fd, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
        }
      }
    }
    close(fd);
  }
}

// The temporary server accepts nothing and is destroyed before the caller gets the text, so the
// URL names a port that was free a moment ago and has no listener.
std::string closed_url(std::string_view path) { return HttpServer(std::vector<Step>{}, 0).url(path); }

}  // namespace kor::test
