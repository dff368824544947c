#include "report/pack.h"

#include <algorithm>
#include <array>
#include <memory>

#include <zstd.h>
#include <zstd_errors.h>

#include "report/codec.h"

namespace kor::report {
namespace {

constexpr std::array<std::uint8_t, 4> kMagic = {0x28, 0xB5, 0x2F, 0xFD};
constexpr int kLevel = 1;
// A window larger than the content cap can never be needed; refusing one keeps a frame
// header from making the decoder reserve more.
constexpr int kWindowLogMax = 26;
constexpr std::size_t kFirstChunk = std::size_t{1} << 17;

bool packed(std::span<const std::uint8_t> bytes) {
  return bytes.size() >= kMagic.size() && std::equal(kMagic.begin(), kMagic.end(), bytes.begin());
}

struct FreeDctx {
  void operator()(ZSTD_DCtx* d) const { ZSTD_freeDCtx(d); }
};
struct FreeCctx {
  void operator()(ZSTD_CCtx* c) const { ZSTD_freeCCtx(c); }
};

// Streams the frames out under the cap; the output grows with what really arrives, never
// with what a header claims.
Result<Bytes> inflate(std::span<const std::uint8_t> in) {
  const unsigned long long declared = ZSTD_getFrameContentSize(in.data(), in.size());
  if (declared != ZSTD_CONTENTSIZE_UNKNOWN && declared != ZSTD_CONTENTSIZE_ERROR && declared > kUnpackCap)
    return std::unexpected(Error{std::string(kOverUnpackCap)});
  std::unique_ptr<ZSTD_DCtx, FreeDctx> d(ZSTD_createDCtx());
  if (!d) return fail("zstd: {}", ZSTD_getErrorString(ZSTD_error_memory_allocation));
  ZSTD_DCtx_setParameter(d.get(), ZSTD_d_windowLogMax, kWindowLogMax);

  Bytes out;
  std::size_t produced = 0;
  ZSTD_inBuffer src{in.data(), in.size(), 0};
  for (;;) {
    if (produced == out.size()) out.resize(std::min(kUnpackCap + 1, std::max(out.size() * 2, kFirstChunk)));
    ZSTD_outBuffer dst{out.data(), out.size(), produced};
    const std::size_t hint = ZSTD_decompressStream(d.get(), &dst, &src);
    if (ZSTD_isError(hint)) return fail("zstd: {}", ZSTD_getErrorName(hint));
    produced = dst.pos;
    if (produced > kUnpackCap) return std::unexpected(Error{std::string(kOverUnpackCap)});
    if (src.pos == src.size) {
      if (hint == 0) break;  // the last frame ended with the input
      // Input used up inside a frame, with room left for output: it was cut short.
      if (dst.pos < dst.size) return fail("zstd: {}", ZSTD_getErrorString(ZSTD_error_srcSize_wrong));
    }
  }
  out.resize(produced);
  return out;
}

Bytes compress_report(const Report& r) { return zstd_compress(r.encode_to_vec()); }

}  // namespace

Bytes zstd_compress(std::span<const std::uint8_t> bytes) {
  // The frame carries its content's checksum: a stored report with one flipped bit reads as
  // damaged instead of unpacking to some other run.
  std::unique_ptr<ZSTD_CCtx, FreeCctx> c(ZSTD_createCCtx());
  if (!c) panic(fmt::format("zstd: {}", ZSTD_getErrorString(ZSTD_error_memory_allocation)));
  ZSTD_CCtx_setParameter(c.get(), ZSTD_c_compressionLevel, kLevel);
  ZSTD_CCtx_setParameter(c.get(), ZSTD_c_checksumFlag, 1);
  Bytes out(ZSTD_compressBound(bytes.size()));
  const std::size_t n = ZSTD_compress2(c.get(), out.data(), out.size(), bytes.data(), bytes.size());
  if (ZSTD_isError(n)) panic(fmt::format("zstd: {}", ZSTD_getErrorName(n)));
  out.resize(n);
  return out;
}

Result<Bytes> unzstd(std::span<const std::uint8_t> bytes) {
  if (!packed(bytes)) return Bytes(bytes.begin(), bytes.end());
  return inflate(bytes);
}

std::optional<Bytes> pack_report(const Report& report) {
  if (report.kind != "run") return pack_report_trimmed(report);
  Bytes out = compress_report(report);
  if (out.size() > kReportCap) return std::nullopt;
  return out;
}

Bytes pack_report_trimmed(const Report& report) {
  Bytes out = compress_report(report);
  if (out.size() <= kReportCap) return out;
  Report copy = report;
  if (copy.inputs) {
    copy.inputs->columns.clear();
    copy.inputs->stages.clear();
    copy.inputs->steps = 0;
    copy.inputs->broken = "dropped";
  }
  out = compress_report(copy);
  if (out.size() <= kReportCap) return out;
  copy.frames.reset();
  return compress_report(copy);
}

Result<Report> read_report(std::span<const std::uint8_t> bytes) {
  Result<Bytes> plain = unzstd(bytes);
  if (!plain) return std::unexpected(plain.error());
  Result<Report> report = Report::decode(*plain);
  if (report) return report;
  Result<BugReport> bug = BugReport::from_bytes(*plain);
  if (!bug) return fail("protobuf: {}", report.error().message);
  if (bug->repro.empty()) return fail("a bug report without a run (sent from the title?)");
  // Only the run is read on: the rest goes before it is decoded, so that at most one decoded
  // message is held at a time.
  const Bytes run = std::move(bug->repro);
  bug = std::unexpected(Error{});
  plain = std::unexpected(Error{});
  Result<Report> inner = Report::decode(run);
  if (!inner) return fail("the bug report's run: {}", inner.error().message);
  return inner;
}

Bytes BugReport::to_bytes() const {
  Bytes out = zstd_compress(encode_raw());
  if (out.size() <= kBugCap) return out;
  detail::BugCut cut{.repro = true};
  out = zstd_compress(detail::encode_bug(*this, cut));
  if (out.size() <= kBugCap) return out;
  cut.screenshot = true;
  cut.log_from = detail::later_half(log);
  return zstd_compress(detail::encode_bug(*this, cut));
}

Result<BugReport> BugReport::from_bytes(std::span<const std::uint8_t> bytes) {
  // Plain bytes are read where they are, not copied.
  Result<Bytes> plain;
  if (packed(bytes)) {
    plain = unzstd(bytes);
    if (!plain) return std::unexpected(plain.error());
    bytes = *plain;
  }
  Result<BugReport> bug = detail::decode_bug(bytes);
  if (!bug) return fail("protobuf: {}", bug.error().message);
  if (bug->app != "korvale" || bug->text.empty()) return fail("not a bug report");
  return bug;
}

}  // namespace kor::report
