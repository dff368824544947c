#pragma once
// Reports leave the program as one Zstandard frame (level 1, with its content checksum) under a
// size cap, and come back from packed or plain bytes, or from inside a bug report; frames
// written before the checksum still read.
#include <cstddef>
#include <optional>
#include <span>

#include "base/error.h"
#include "report/messages.h"

namespace kor::report {

inline constexpr std::size_t kReportCap = 262'144;  // packed bytes, inclusive
inline constexpr std::size_t kBugCap = 8'388'608;
// Nothing we write unpacks to more; a frame from outside that would is refused, not inflated.
inline constexpr std::size_t kUnpackCap = std::size_t{64} << 20;
inline constexpr std::string_view kOverUnpackCap = "zstd: the content is larger than 64 MiB";

// One frame at level 1 that carries its content checksum.
Bytes zstd_compress(std::span<const std::uint8_t> bytes);
// Bytes starting with the frame magic are decompressed (errors begin "zstd: "); others come
// back as they are.
Result<Bytes> unzstd(std::span<const std::uint8_t> bytes);

// None when a report of kind exactly "run" packs over the cap; other kinds are trimmed.
std::optional<Bytes> pack_report(const Report& report);
// Trimmed on a copy (inputs, then frames) until it fits; the last attempt whatever its size.
Bytes pack_report_trimmed(const Report& report);
// A report, packed or plain, or the run report inside a bug report.
Result<Report> read_report(std::span<const std::uint8_t> bytes);

}  // namespace kor::report
