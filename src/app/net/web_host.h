#pragma once
// The game's web host, a setting of the build (KOR_WEB_HOST): its online services, its
// downloads and the links it opens are all on it.
#include <string>
#include <string_view>

namespace kor::net {

std::string_view web_host();
// A page on it: "https://" + the web host + `path` ("", "/", "/legal").
std::string site_url(std::string_view path);

}  // namespace kor::net
