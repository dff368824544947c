/*
 * Builds https addresses on the build's host; a path must bring its own leading slash.
 */
#include "app/net/web_host.h"

#ifndef KOR_WEB_HOST
#error "the build names the web host in KOR_WEB_HOST"
#endif

namespace kor::net {

std::string_view web_host() { return KOR_WEB_HOST; }

std::string site_url(std::string_view path) { return "https://" + std::string(web_host()) + std::string(path); }

}  // namespace kor::net
