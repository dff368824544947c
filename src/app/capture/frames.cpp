/*
 * Decides which frames of a scripted run are kept, copies a kept frame off the GPU and writes it
 * to disk. decide() picks a frame, by a bright subject in mark mode or else by the time list
 * through due(); copy_frame() then records the copy, and write_frame() reads it back once the
 * commands are submitted. decide(), fixed_step() and write_frame() share the one Shots: due()
 * reads its index and write_frame() advances it, so a kept frame has to be written before the next
 * decision, or the same time comes due twice.
 */
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <limits>
#include <memory>
#include <mutex>

#include "app/capture/capture.h"
#include "app/capture/scene.h"
#include "app/match/game.h"
#include "app/settings/switches.h"
#include "base/log.h"
#include "platform/png.h"
#include "sim/control/autopilot.h"

namespace kor::capture {
namespace {

namespace abi = gpu::abi;

using File = std::unique_ptr<FILE, int (*)(FILE*)>;

// The raw file every frame of a ".rgba" capture goes to, open for the rest of the process.
struct RawFile {
  std::mutex mutex;
  // Null until the first raw frame is written; the deleter closes it when the process exits
  // normally.
  File file{nullptr, &std::fclose};
};
RawFile& raw_file() {
  static RawFile raw;
  return raw;
}

bool is_raw(const std::string& path) { return std::filesystem::path(path).extension() == ".rgba"; }

}  // namespace

Shots& shots() {
  static Shots p;
  return p;
}

bool due(Shots& p, std::span<const double> times, double t, bool paused) {
  if (p.done) return false;
  const std::uint64_t index = p.index;
  // With an empty list no clock time ever comes due, yet a paused frame still can.
  const double next = index < times.size() ? times[index] : std::numeric_limits<double>::max();
  // The count before this frame decides, so the 21st paused frame is the first one kept.
  const bool paused_due = paused && p.paused.fetch_add(1) >= 20;
  if (!(t >= next) && !paused_due) return false;
  // Set when the last time is taken, before its picture is written. With two times, index 0 tests
  // 2 <= 1 and goes on; index 1 tests 2 <= 2 and ends the capture.
  if (times.size() <= index + 1) p.done = true;
  return true;
}

// One marked item puts the whole list on the replay clock: "5, r12" gives true, because the second
// item starts with r once trimmed.
bool uses_replay_clock(std::string_view text) {
  for (;;) {
    const std::size_t comma = text.find(',');
    const std::string_view item = trim(text.substr(0, comma));
    if (!item.empty() && item.front() == 'r') return true;
    if (comma == std::string_view::npos) return false;
    text.remove_prefix(comma + 1);
  }
}

bool mark_mode() {
  // Read once and kept, so a later change of the variable has no effect.
  static const bool mark = env::text("KOR_CAPTURE_AT") == "mark";
  return mark;
}

bool uses_replay_clock() {
  static const bool replay = uses_replay_clock(env::text("KOR_CAPTURE_AT").value_or(""));
  return replay;
}

double capture_clock(const game::Game& g) {
  if (!uses_replay_clock()) return g.world.real_time;
  // Before the first replay no time of its clock has come.
  return g.first_replay_time ? g.world.real_time - *g.first_replay_time : -std::numeric_limits<double>::max();
}

bool next_subject(autopilot::Dangers candidates) {
  while (const auto d = candidates.next())
    if (d->weight > 0.5f) return true;
  return false;
}

std::optional<double> fixed_step(const game::Game& g) {
  const std::optional<double> pre = env::dt_pre();
  const std::vector<double>& times = env::capture_at();
  // For a capture at 10 s the KOR_DT_PRE step applies while real_time is below 9, so the last
  // second before the picture runs at KOR_DT. It is not used on the replay clock, whose times
  // cannot be compared with real_time.
  const std::uint64_t index = shots().index;
  // A step of 0 or less would stop the clock the run waits on.
  if (pre && *pre > 0.0 && std::isfinite(*pre) && g.run_active && !uses_replay_clock() && index < times.size() &&
      g.world.real_time < times[index] - 1.0)
    return pre;
  return env::dt();
}

bool decide(const game::Game& g) {
  static const bool wanted = env::is_set("KOR_CAPTURE");
  if (!wanted) return false;
  Shots& p = shots();
  if (p.done) return false;
  if (mark_mode()) {
    if (!next_subject(autopilot::Dangers(g.world))) return false;
    // Mark mode keeps a single frame and looks at neither the clock nor the list.
    p.done = true;
    return true;
  }
  return due(p, env::capture_at(), capture_clock(g), g.paused);
}

Readback copy_frame(const gpu::Gpu& gpu, abi::CommandEncoder encoder, abi::Texture frame, std::uint32_t width,
                    std::uint32_t height, std::string_view label) {
  Readback r;
  r.width = width;
  r.height = height;
  // Four bytes a pixel, rounded up to WebGPU's 256-byte row alignment: a width of 100 gives 400
  // bytes, padded to 512.
  r.bytes_per_row = gpu::padded_row(width * 4);
  r.buffer = gpu.buffer(label, abi::buffer_usage::kCopyDst | abi::buffer_usage::kMapRead,
                        std::uint64_t{r.bytes_per_row} * height);
  abi::TexelCopyTextureInfo src{};
  src.texture = frame;
  abi::TexelCopyBufferInfo dst{};
  dst.buffer = r.buffer.get();
  dst.layout.bytes_per_row = r.bytes_per_row;
  dst.layout.rows_per_image = height;
  const abi::Extent3D extent{width, height, 1};
  gpu::api().command_encoder_copy_texture_to_buffer(encoder, &src, &dst, &extent);
  return r;
}

std::vector<std::uint8_t> pack_rgba(std::span<const std::byte> rows, std::uint32_t bytes_per_row,
                                    std::uint32_t width, std::uint32_t height, abi::TextureFormat format) {
  const bool bgra = format == abi::TextureFormat::BGRA8Unorm || format == abi::TextureFormat::BGRA8UnormSrgb;
  std::vector<std::uint8_t> out(std::size_t{width} * height * 4);
  for (std::uint32_t y = 0; y < height; ++y) {
    // The source advances by the padded row and the output by width * 4, which drops the padding.
    const auto* in = reinterpret_cast<const std::uint8_t*>(rows.data()) + std::size_t{y} * bytes_per_row;
    std::uint8_t* o = out.data() + std::size_t{y} * width * 4;
    for (std::uint32_t x = 0; x < width; ++x, in += 4, o += 4) {
      o[0] = bgra ? in[2] : in[0];
      o[1] = in[1];
      o[2] = bgra ? in[0] : in[2];
      o[3] = 255;
    }
  }
  return out;
}

// With several times, "out/shot.png" and n = 2 give "out/shot_2.png"; whatever extension the path
// had becomes .png.
std::string picture_path(const std::string& path, std::uint64_t n, std::size_t count) {
  if (count <= 1) return path;
  const std::filesystem::path p(path);
  return p.parent_path().empty() ? fmt::format("{}_{}.png", p.stem().string(), n)
                                 : (p.parent_path() / fmt::format("{}_{}.png", p.stem().string(), n)).string();
}

Result<Next> write_frame(const Readback& r, const gpu::Gpu& gpu, abi::TextureFormat format) {
  const std::uint64_t size = std::uint64_t{r.bytes_per_row} * r.height;
  auto bytes = gpu.read_buffer(r.buffer.get(), 0, size);
  if (!bytes) return fail("capture: map: {}", bytes.error().message);
  const std::vector<std::uint8_t> rgba = pack_rgba(*bytes, r.bytes_per_row, r.width, r.height, format);

  const std::string path = env::text("KOR_CAPTURE").value_or("");
  const std::size_t count = env::capture_at().size();
  // Advanced after the read-back has succeeded: a failed map leaves the index where it was, while
  // a failed file write has already used up its time.
  const std::uint64_t n = shots().index.fetch_add(1);
  const bool last = count <= n + 1;

  if (is_raw(path)) {
    RawFile& raw = raw_file();
    std::lock_guard lock(raw.mutex);
    // Appended to: an earlier capture's frames stay in front of this one's.
    if (!raw.file) raw.file = File(std::fopen(path.c_str(), "ab"), &std::fclose);
    if (!raw.file) return fail("capture: capture file: {}: {}", path, std::strerror(errno));
    // The flush brings out a full disk at the frame it hits and leaves nothing buffered when the
    // caller is told to exit.
    if (std::fwrite(rgba.data(), 1, rgba.size(), raw.file.get()) != rgba.size() || std::fflush(raw.file.get()) != 0)
      return fail("capture: capture write: {}: {}", path, std::strerror(errno));
    if (n % 60 == 0) log::info(kTarget, "capture: frame {} of {}", n, count);
    if (!last) return Next::Go;
    log::info(kTarget, "captured {} frames to {}", count, path);
    return Next::Exit;
  }

  const std::string file = picture_path(path, n, count);
  log::info(kTarget, "capture: {}", file);
  std::error_code ignored;
  // An error here is dropped because write_png then fails on the missing folder and reports that.
  if (const auto folder = std::filesystem::path(file).parent_path(); !folder.empty())
    std::filesystem::create_directories(folder, ignored);
  if (auto written = platform::write_png(file, r.width, r.height, rgba); !written)
    return fail("capture: capture file: {}", written.error().message);
  log::info(kTarget, "captured {}", file);
  return last ? Next::Exit : Next::Go;
}

}  // namespace kor::capture
