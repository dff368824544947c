#pragma once
// Small text rules shared by the senders: header values we accept from a server, and cuts of
// UTF-8 text that keep whole characters.
#include <cstddef>
#include <string>
#include <string_view>

namespace kor::net {

// Printable ASCII (0x20 to 0x7E), with TAB too when `tab`: never a line break.
bool printable_ascii(std::string_view v, bool tab = false);
// Without leading and trailing spaces, TABs, CRs and LFs.
std::string_view trim(std::string_view s);
// The first n Unicode scalar values of UTF-8 text.
std::string first_chars(std::string_view text, std::size_t n);
// The first n Unicode scalar values of UTF-8 text, and "…" after them when that cut it: what a log
// line shows of a text from outside.
std::string excerpt(std::string_view text, std::size_t n);
// How many Unicode scalar values UTF-8 text holds (a byte that starts none counts as one).
std::size_t char_count(std::string_view text);

}  // namespace kor::net
