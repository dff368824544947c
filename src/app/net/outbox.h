#pragma once
// The line rule of the three outbox files (telemetry, bug reports, run uploads): one record a
// line, its fields in a fixed order separated by one TAB, a line feed after the last. Bytes go
// in as base64url; text fields never hold a TAB or a line break. Each file is written whole
// through the store and read back line by line.
#include <string>
#include <string_view>
#include <vector>

namespace kor::outbox {

// Appends one line; false (nothing appended) when a field holds a TAB, CR or LF.
bool append_line(std::string& out, std::initializer_list<std::string_view> fields);
// The lines of a file's text: a line feed ends a line, a carriage return before it is dropped,
// a last line without a line feed still counts, and nothing after a final line feed is a line.
std::vector<std::string_view> lines(std::string_view text);
// A line's fields, cut at every TAB.
std::vector<std::string_view> fields(std::string_view line);
// A text field that is sent as a header value as well (an install id, a meta text): printable
// ASCII only, which no reader takes for a line break and no client refuses.
bool header_field(std::string_view field);

}  // namespace kor::outbox
