#pragma once
// A blocking HTTP client over libcurl, the one way the game talks to the network. Only http and
// https URLs are taken; redirects are never followed (a 3xx comes back as an answer); server
// certificates are always checked against the system's roots; every call has a time limit and
// a cap on what it reads. A client keeps its connections between calls and belongs to one
// thread. Errors never carry the URL: logs name a URL by `origin` only.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace kor::platform::http {

struct Header {
  std::string name, value;
  bool operator==(const Header&) const = default;
};

struct Request {
  std::string method = "GET";      // GET, POST, PUT or HEAD
  std::string url;
  std::vector<Header> headers;     // sent in this order, after the client's own
  std::string body;                // bytes; sent with POST and PUT
  std::chrono::milliseconds timeout{10000};  // the whole call: connect, send, answer
  std::size_t max_body = 1 << 20;  // the answer's body is kept up to this; the rest is not read
  bool keep_body = true;           // false: the answer's body is read and dropped, uncapped
};

struct Response {
  long status = 0;
  std::vector<Header> headers;  // of the final answer, in order
  std::string body;             // as much as arrived, at most the request's max_body
  // Empty when the body came whole; else why it ends where it does: the cap reached, or the
  // connection broken, cut short or timed out after the status line.
  std::string cut;
  bool whole() const { return cut.empty(); }
  // The first header of that name, in any case.
  std::optional<std::string_view> header(std::string_view name) const;
};

// Whether a request can be sent as it is: an http or https URL, and what `check_message` takes.
// `Client::send` refuses what this refuses.
Result<void> check(const Request& request);
// The request itself, whatever its address: a known method, and headers with a name and no line
// break or NUL. A sender drops what this refuses, which no later try could send either.
Result<void> check_message(const Request& request);

class Client {
 public:
  Client();
  ~Client();
  Client(Client&&) noexcept;
  Client& operator=(Client&&) noexcept;

  // One call. Once the final status line has come, the call is answered: whatever happens to the
  // rest (a reset, a body short of its length, the cap, a time-out) only cuts the body, so that
  // the status decides. No answer (refused, reset, time-out or TLS failure before the status
  // line, a stop asked for) is an error "http: ...". A stop request ends a call within about a
  // second.
  Result<Response> send(const Request& request, std::stop_token stop = {});

 private:
  struct Handle;
  std::unique_ptr<Handle> handle_;
};

// "https://example.com" of "https://user@example.com:8443/api/t?x=1": the scheme and the host,
// nothing that may name the player. Only a scheme that is one (a letter, then letters, digits,
// "+", "-" or ".") and a host that is one (a name or address of ASCII letters, digits, "-", "_"
// and ".", or an IPv6 literal), with nothing but a port after it, are named; else neither, and
// `origin` gives "(bad url)".
std::optional<std::string> known_origin(std::string_view url);
std::string origin(std::string_view url);
// http and https only, in any case.
bool allowed_scheme(std::string_view url);

// The scheme and the host of a URL as the client itself reads it for a call, both in lower case
// (an IPv6 literal in its brackets); none when it does not read as a URL.
struct UrlParts {
  std::string scheme, host;
};
std::optional<UrlParts> url_parts(std::string_view url);

}  // namespace kor::platform::http
