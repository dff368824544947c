#pragma once
// Inside the report module: encoding a bug report with some of its fields left out, without
// copying the record (a screenshot and a log can take megabytes).
#include <cstddef>

#include "report/messages.h"

namespace kor::report::detail {

struct BugCut {
  bool repro = false;       // leave out `repro`
  bool screenshot = false;  // leave out `screenshot` and `screenshot_type`
  std::size_t log_from = 0;  // byte index where the kept `log` begins
};

Bytes encode_bug(const BugReport& bug, const BugCut& cut);
Result<BugReport> decode_bug(std::span<const std::uint8_t> bytes);

// The byte where a log cut to its later half begins: from len / 2 on, the first byte that
// starts a UTF-8 character; the log's length when there is none.
std::size_t later_half(std::string_view log);

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool valid_utf8(std::span<const std::uint8_t> bytes);

}  // namespace kor::report::detail
