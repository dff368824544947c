#include "platform/http.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <mutex>

#include <fmt/format.h>

#include <curl/curl.h>

namespace kor::platform::http {
namespace {

constexpr std::size_t kMaxHeaderBytes = 64 * 1024;
constexpr const char* kUserAgent = "Velmora/1.0.0";

void global_init() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

bool iequals(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

bool istarts_with(std::string_view s, std::string_view prefix) {
  return s.size() >= prefix.size() && iequals(s.substr(0, prefix.size()), prefix);
}

bool has_line_break(std::string_view s) { return s.find_first_of("\r\n") != std::string_view::npos; }

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n')) s.remove_suffix(1);
  return s;
}

// What the callbacks fill during one call.
struct Call {
  const Request* request = nullptr;
  std::stop_token stop;
  Response response;
  std::size_t header_bytes = 0;
  std::size_t body_bytes = 0;
  long status = 0;  // of the last status line read; a final answer's is 200 or more
  bool over_cap = false;
  bool header_overflow = false;
};

// "HTTP/1.1 200 OK" and "HTTP/2 204": the code, 0 when the line has none.
long status_of(std::string_view line) {
  const std::size_t space = line.find(' ');
  if (space == std::string_view::npos) return 0;
  long code = 0;
  std::size_t digits = 0;
  for (std::size_t i = space + 1; i < line.size() && digits < 3 && std::isdigit(static_cast<unsigned char>(line[i])); ++i, ++digits)
    code = code * 10 + (line[i] - '0');
  return digits == 3 ? code : 0;
}

std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
  auto* call = static_cast<Call*>(user);
  const std::size_t n = size * count;
  call->body_bytes += n;
  if (!call->request->keep_body) return n;
  std::string& body = call->response.body;
  if (body.size() + n > call->request->max_body) {
    body.append(data, call->request->max_body - body.size());
    call->over_cap = true;
    return 0;  // ends the transfer with a write error: the rest is not read
  }
  body.append(data, n);
  return n;
}

std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user) {
  auto* call = static_cast<Call*>(user);
  const std::size_t n = size * count;
  call->header_bytes += n;
  if (call->header_bytes > kMaxHeaderBytes) {
    call->header_overflow = true;
    return 0;
  }
  const std::string_view line(data, n);
  // Each status line begins a new answer (a 100 Continue comes before the final one).
  if (istarts_with(line, "HTTP/")) {
    call->response.headers.clear();
    call->status = status_of(line);
    return n;
  }
  const std::size_t colon = line.find(':');
  if (colon == std::string_view::npos || colon == 0) return n;
  const Header& h = call->response.headers.emplace_back(std::string(trim(line.substr(0, colon))),
                                                        std::string(trim(line.substr(colon + 1))));
  // The body that is announced is kept in one piece of memory, up to the cap: grown piece by piece,
  // a large one would leave the smaller ones it outgrew resident beside it.
  if (call->request->keep_body && iequals(h.name, "content-length")) {
    std::size_t length = 0;
    const auto [end, ec] = std::from_chars(h.value.data(), h.value.data() + h.value.size(), length);
    if (ec == std::errc() && end == h.value.data() + h.value.size())
      call->response.body.reserve(std::min(length, call->request->max_body));
  }
  return n;
}

int on_progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  auto* call = static_cast<Call*>(user);
  return call->stop.stop_requested() ? 1 : 0;
}

}  // namespace

struct Client::Handle {
  CURL* curl = nullptr;
  ~Handle() {
    if (curl) curl_easy_cleanup(curl);
  }
};

std::optional<std::string_view> Response::header(std::string_view name) const {
  for (const Header& h : headers)
    if (iequals(h.name, name)) return std::string_view(h.value);
  return std::nullopt;
}

Client::Client() : handle_(std::make_unique<Handle>()) {}
Client::~Client() = default;
Client::Client(Client&&) noexcept = default;
Client& Client::operator=(Client&&) noexcept = default;

bool allowed_scheme(std::string_view url) { return istarts_with(url, "http://") || istarts_with(url, "https://"); }

namespace {

bool ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool ascii_digit(char c) { return c >= '0' && c <= '9'; }

// A letter, then letters, digits, "+", "-" or ".".
bool is_scheme(std::string_view s) {
  return !s.empty() && ascii_letter(s.front()) && std::all_of(s.begin(), s.end(), [](char c) {
           return ascii_letter(c) || ascii_digit(c) || c == '+' || c == '-' || c == '.';
         });
}

// A host name or IPv4 address (letters, digits, "-", "_" and "."), or an IPv6 literal in its
// brackets: nothing else is taken for a host, so that no other text of a value is shown as one.
bool is_host(std::string_view h) {
  if (h.size() > 2 && h.front() == '[' && h.back() == ']')
    return std::all_of(h.begin() + 1, h.end() - 1, [](char c) {
      return ascii_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F') || c == ':' || c == '.';
    });
  return !h.empty() && std::all_of(h.begin(), h.end(), [](char c) {
           return ascii_letter(c) || ascii_digit(c) || c == '-' || c == '_' || c == '.';
         });
}

}  // namespace

std::optional<std::string> known_origin(std::string_view url) {
  const std::size_t sep = url.find("://");
  if (sep == std::string_view::npos || !is_scheme(url.substr(0, sep))) return std::nullopt;
  std::string_view authority = url.substr(sep + 3);
  authority = authority.substr(0, authority.find_first_of("/?#"));
  if (const std::size_t at = authority.rfind('@'); at != std::string_view::npos) authority.remove_prefix(at + 1);
  // What follows the host is a port or nothing: else the host is not where it seemed (a password
  // with a "/" in it ends the authority early, and its user would be taken for the host).
  // An IPv6 literal without its closing bracket gives 0: no host.
  const std::size_t end = authority.starts_with('[') ? authority.find(']') + 1 : authority.find(':');
  const std::string_view host = authority.substr(0, end);
  const std::string_view after = end == std::string_view::npos || end == 0 ? std::string_view() : authority.substr(end);
  if (end == 0 || !is_host(host)) return std::nullopt;
  if (!after.empty() && (after.front() != ':' || !std::all_of(after.begin() + 1, after.end(), ascii_digit)))
    return std::nullopt;
  std::string out(url.substr(0, sep));
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  out += "://";
  out += host;
  return out;
}

std::string origin(std::string_view url) { return known_origin(url).value_or("(bad url)"); }

std::optional<UrlParts> url_parts(std::string_view url) {
  if (url.find('\0') != std::string_view::npos) return std::nullopt;
  CURLU* handle = curl_url();
  if (!handle) return std::nullopt;
  const auto part = [&](CURLUPart which) -> std::optional<std::string> {
    char* text = nullptr;
    if (curl_url_get(handle, which, &text, 0) != CURLUE_OK || !text) return std::nullopt;
    std::string out(text);
    curl_free(text);
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
  };
  std::optional<UrlParts> out;
  if (curl_url_set(handle, CURLUPART_URL, std::string(url).c_str(), 0) == CURLUE_OK) {
    std::optional<std::string> scheme = part(CURLUPART_SCHEME), host = part(CURLUPART_HOST);
    if (scheme && host) out = UrlParts{std::move(*scheme), std::move(*host)};
  }
  curl_url_cleanup(handle);
  return out;
}

Result<void> check(const Request& request) {
  if (!allowed_scheme(request.url)) return fail("http: only http and https are used");
  return check_message(request);
}

Result<void> check_message(const Request& request) {
  const bool has_body = request.method == "POST" || request.method == "PUT";
  if (!has_body && request.method != "GET" && request.method != "HEAD")
    return fail("http: no method {}", request.method);
  // A NUL would end the header line where libcurl copies it.
  const auto bad = [](std::string_view s) { return has_line_break(s) || s.find('\0') != std::string_view::npos; };
  for (const Header& h : request.headers)
    if (h.name.empty() || bad(h.name) || bad(h.value) || h.name.find(':') != std::string::npos)
      return fail("http: a bad request header");
  return {};
}

Result<Response> Client::send(const Request& request, std::stop_token stop) {
  if (Result<void> ok = check(request); !ok) return std::unexpected(ok.error());
  const bool has_body = request.method == "POST" || request.method == "PUT";
  global_init();
  if (!handle_->curl) handle_->curl = curl_easy_init();
  CURL* c = handle_->curl;
  if (!c) return fail("http: no client");
  // A reset keeps the connections and the name cache of earlier calls.
  curl_easy_reset(c);

  Call call;
  call.request = &request;
  call.stop = stop;
  char error[CURL_ERROR_SIZE] = {};

  curl_slist* headers = nullptr;
  // No "Expect: 100-continue" round trip before a body.
  headers = curl_slist_append(headers, "Expect:");
  for (const Header& h : request.headers) {
    const std::string line = h.value.empty() ? h.name + ";" : h.name + ": " + h.value;
    headers = curl_slist_append(headers, line.c_str());
  }

  curl_easy_setopt(c, CURLOPT_URL, request.url.c_str());
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, static_cast<long>(std::max<std::int64_t>(request.timeout.count(), 1)));
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
#if defined(_WIN32)
  curl_easy_setopt(c, CURLOPT_SSL_OPTIONS, static_cast<long>(CURLSSLOPT_NATIVE_CA));
#endif
  curl_easy_setopt(c, CURLOPT_USERAGENT, kUserAgent);
  curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers);
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, error);
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, on_body);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &call);
  curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, on_header);
  curl_easy_setopt(c, CURLOPT_HEADERDATA, &call);
  curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, on_progress);
  curl_easy_setopt(c, CURLOPT_XFERINFODATA, &call);
  if (request.method == "HEAD") {
    curl_easy_setopt(c, CURLOPT_NOBODY, 1L);
  } else if (has_body) {
    if (request.method == "PUT") curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, "PUT");
    else curl_easy_setopt(c, CURLOPT_POST, 1L);
    curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
    curl_easy_setopt(c, CURLOPT_POSTFIELDS, request.body.data());
  } else {
    curl_easy_setopt(c, CURLOPT_HTTPGET, 1L);
  }

  const CURLcode code = curl_easy_perform(c);
  curl_easy_setopt(c, CURLOPT_HTTPHEADER, nullptr);
  curl_slist_free_all(headers);

  if (code == CURLE_OK && !call.over_cap && !call.header_overflow) {
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &call.response.status);
    return std::move(call.response);
  }
  std::string why;
  if (call.over_cap) why = fmt::format("the answer passes {} bytes", request.max_body);
  else if (call.header_overflow) why = fmt::format("the answer's headers pass {} bytes", kMaxHeaderBytes);
  else if (code == CURLE_ABORTED_BY_CALLBACK) why = "stopped";
  else why = error[0] != 0 ? std::string(trim(error)) : std::string(curl_easy_strerror(code));
  // A final status line read is the server's answer, whatever became of the rest.
  if (call.status < 200) return fail("http: {}", why);
  call.response.status = call.status;
  call.response.cut = std::move(why);
  return std::move(call.response);
}

}  // namespace kor::platform::http
