#pragma once
#include <string>

namespace kor {

// Appends the UTF-8 bytes of one code point.
void append_utf8(std::string& out, char32_t c);

}  // namespace kor
