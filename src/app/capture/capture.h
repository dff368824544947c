#pragma once
// Frame and sound capture for scripted runs: which frames are kept (KOR_CAPTURE_AT), the fixed
// frame step (KOR_DT, KOR_DT_PRE), the GPU read-back into PNG or raw RGBA files (KOR_CAPTURE) and
// the offline mix written as raw samples (KOR_CAPTURE_AUDIO). Event-loop thread only; the
// state is process-wide, one capture per process.
#include <atomic>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "gpu/gpu.h"

namespace kor::audio {
class Audio;
}
namespace kor::autopilot {
class Dangers;
}
namespace kor::game {
struct Game;
}

namespace kor::capture {

inline constexpr std::string_view kTarget = "kor_app::capture";

// How far the capture has come. One per process (`shots()`); tests make their own.
struct Shots {
  std::atomic<std::uint64_t> index{0};  // frames written; the next time is the entry at it
  std::atomic<bool> done{false};        // no further frame is taken
  std::atomic<std::uint32_t> paused{0};  // paused frames counted
};
Shots& shots();

// Whether this frame is kept, at clock time `t` against the list of times. A paused run keeps
// every frame from its 21st paused frame of the process on, until the list is used up.
bool due(Shots& p, std::span<const double> times, double t, bool paused);

// KOR_CAPTURE_AT names a time on the replay's clock (an item beginning with "r"): seconds since
// the process's first replay began.
bool uses_replay_clock(std::string_view text);
bool uses_replay_clock();
// The clock the capture times are on.
double capture_clock(const game::Game& g);
// KOR_CAPTURE_AT is exactly "mark": the first frame with a bright light source is kept.
bool mark_mode();
// Whether the candidates hold a light source above half its strength.
bool next_subject(autopilot::Dangers candidates);

// The frame step for this frame: KOR_DT_PRE while a run waits for a capture more than a second
// away, else KOR_DT; none to use the measured time.
std::optional<double> fixed_step(const game::Game& g);
// The decision that closes the scripted driver: keep this frame.
bool decide(const game::Game& g);

// A frame copied into a buffer for reading, rows padded to the copy alignment.
struct Readback {
  gpu::Buffer buffer;
  std::uint32_t bytes_per_row = 0, width = 0, height = 0;
};
// Records the copy of the finished frame into `encoder`, into a buffer of that label.
Readback copy_frame(const gpu::Gpu& gpu, gpu::abi::CommandEncoder encoder, gpu::abi::Texture frame,
                    std::uint32_t width, std::uint32_t height, std::string_view label = "capture");
// Tightly packed RGBA with alpha 255 from padded rows, swapping blue and red for BGRA formats.
std::vector<std::uint8_t> pack_rgba(std::span<const std::byte> rows, std::uint32_t bytes_per_row,
                                    std::uint32_t width, std::uint32_t height, gpu::abi::TextureFormat format);
// The picture file of capture n: with several times "<stem>_<n>.png" beside the path.
std::string picture_path(const std::string& path, std::uint64_t n, std::size_t count);

// What the process does after a written frame.
enum class Next : std::uint8_t { Go, Exit };
// After the frame's commands are submitted: waits for the copy and writes the picture. Exit
// once the list is used up; an error names what failed ("map", "capture file", ...).
Result<Next> write_frame(const Readback& readback, const gpu::Gpu& gpu, gpu::abi::TextureFormat format);

// Sample frames of a frame step at 48 kHz, the fraction carried to the next frame.
std::uint64_t sample_frames(double step, double& carry);
// Renders the frame's sound from the offline engine; appended to KOR_CAPTURE_AUDIO once a
// picture has been taken.
Result<void> write_audio(audio::Audio& audio, double step);

}  // namespace kor::capture
