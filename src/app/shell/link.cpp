#include "app/shell/link.h"

#include "app/net/web_host.h"
#include "app/screens/tv.h"
#include "app/settings/switches.h"
#include "base/log.h"
#include "platform/dialogs.h"
#include "platform/thread.h"

namespace kor::link {
namespace {

platform::ShortThreads& openers() {
  static platform::ShortThreads* t = new platform::ShortThreads();  // outlives any opener at exit
  return *t;
}

bool link_char(char c) {
  // Printable ASCII without blank, quotes, backslash or angle brackets: what an encoded link holds.
  return c > ' ' && c < 0x7f && c != '"' && c != '\'' && c != '\\' && c != '<' && c != '>' && c != '`';
}

}  // namespace

bool allowed(std::string_view url) {
  for (char c : url)
    if (!link_char(c)) return false;
  for (std::string_view scheme : {"https://", "http://"}) {
    if (!url.starts_with(scheme)) continue;
    std::string_view rest = url.substr(scheme.size());
    const std::size_t end = rest.find_first_of("/?#");
    return rest.substr(0, end) == net::web_host();
  }
  if (!url.starts_with("mailto:")) return false;
  std::string_view rest = url.substr(7);
  const std::size_t query = rest.find('?');
  return rest.substr(0, query) == kContactAddress;
}

Result<void> open_detached(std::string_view url) {
  // On a TV nobody browses on the machine: the link shows as a code for a phone.
  if (env::tv().on && tv::publish_if_link(url)) return {};
  if (!allowed(url)) return fail("link: not one of the game's links");
  Result<platform::Child> child = platform::start_link_handler(url);
  if (!child) return std::unexpected(child.error());
  openers().start([started = *child] { reap_child(started); });
  return {};
}

void reap_child(platform::Child child) { platform::wait_child(child); }

void join_openers() { openers().join(); }

void open(std::string_view url) {
  if (auto opened = open_detached(url); !opened) {
    log::warn("kor_app::link", "open {}: {}", url, opened.error().message);
  }
}

}  // namespace kor::link
