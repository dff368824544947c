#pragma once
// The video export: a finished run's reel made into a portrait video of 720 x 1280 at 30 frames
// a second, a frame at a time inside the app frame. A silent cold open (the title over a held
// picture), the highlights with their sound, an end card with the run summary while the sound
// fades, and a closing card; every frame is rendered off screen, read back through a ring of
// three buffers and handed with the offline mix to a `VideoSink`. Event-loop thread only.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "app/export/sink.h"
#include "app/match/game.h"
#include "app/replay/player.h"
#include "gpu/gpu.h"
#include "render/look.h"
#include "sim/draw/draw_instance.h"

namespace kor::audio {
class Audio;
}
namespace kor::render {
class Renderer;
}
namespace kor::ui {
class Ui;
}

namespace kor::video {

inline constexpr std::string_view kTarget = "kor_app::export";
inline constexpr std::uint32_t kWidth = 720, kHeight = 1280, kFps = 30;
inline constexpr std::uint32_t kBytesPerRow = 3072;  // 2,880 padded to the copy alignment
inline constexpr std::uint32_t kSampleRate = 48000;
inline constexpr std::uint32_t kSamplesPerFrame = kSampleRate / kFps;  // per channel
inline constexpr float kAspect = 0.5625f;
inline constexpr std::uint64_t kFrameBytes = std::uint64_t{kWidth} * kHeight * 4;  // as written
inline constexpr std::size_t kRing = 3;

struct ColdOpen {
  std::uint32_t frame = 0;
};
struct Highlights {};
struct EndCard {
  std::uint32_t frame = 0;
};
struct ResultCard {
  std::uint32_t frame = 0;
};
struct Finishing {};
struct Done {
  std::filesystem::path path;
};
struct Failed {
  std::string message;
};
struct Cancelled {};
using Phase = std::variant<ColdOpen, Highlights, EndCard, ResultCard, Finishing, Done, Failed, Cancelled>;
bool active(const Phase& p);

enum class Mode : std::uint8_t { Candidate, ColdOpen, Highlights, EndCard, ResultCard };

enum class SlotState : std::uint8_t { Free = 0, Mapping = 1, Mapped = 2, MapFailed = 3 };
using SlotStateCell = std::atomic<SlotState>;
struct ReadbackSlot {
  gpu::Buffer buffer;
  // Shared with the mapping's completion, which may answer after the export is gone.
  std::shared_ptr<SlotStateCell> state = std::make_shared<SlotStateCell>(SlotState::Free);
  std::uint64_t frame_index = 0;
};

// The replay of the best-scored cut, replayed once more to find the cold open's picture.
struct ColdOpenReplay {
  std::unique_ptr<replay::Replay> replay;
  std::uint64_t search_tick = 0;
};

// The run summary as the export's end card shows it.
struct Summary {
  game::RunSummary run;
  std::uint32_t best = 0;
};

// Stage times summed over the export, and the driver's counters.
struct Stages {
  using D = std::chrono::duration<double>;
  D sim{}, scene{}, overlay{}, submit{}, gpu_wait{}, to_sink{}, appends{}, sound{}, sound_to_sink{}, in_step{};
  std::uint32_t steps = 0, sink_waits = 0, budget_stops = 0;
};

// What the export asks of the app to draw a replay world into a target: the camera, the
// export's look, the world's instances, the seconds since its last tick and the tick alpha.
struct WorldDraw {
  World* world = nullptr;
  game::CameraView view;
  render::Look look;
  std::span<const DrawInstance> instances;
  float since = 0.0f;
  float alpha = 0.0f;
};
using DrawWorld = std::function<void(gpu::abi::CommandEncoder, gpu::abi::TextureView, const WorldDraw&)>;
// Brings a world's render data (particles, air, uploads) up to its moment without drawing it.
using PrepareWorld = std::function<void(const WorldDraw&)>;

// The GPU handles of one update.
struct Frame {
  const gpu::Gpu& gpu;
  render::Renderer* renderer = nullptr;  // told of each submit: its pass timer and air read back
  DrawWorld draw_world;                  // none: no world is drawn
  PrepareWorld prepare_world;            // none: the render data waits for the next draw
};

struct Export {
  Export();
  ~Export();
  Export(const Export&) = delete;
  Export& operator=(const Export&) = delete;
  std::unique_ptr<audio::Audio> audio;
  std::unique_ptr<replay::Replay> highlights;
  std::optional<ColdOpenReplay> cold_open;
  Phase phase = Highlights{};
  std::deque<std::size_t> pending;  // ring slots whose copies were submitted, oldest first
  std::vector<ReadbackSlot> ring;
  gpu::Texture export_texture, still_texture;
  gpu::TextureView export_view, still_view;
  gpu::abi::TextureFormat format = gpu::abi::TextureFormat::Undefined;
  std::unique_ptr<ui::Ui> overlay_ui;
  std::uint32_t still_image = 0;  // the still texture's id in the overlay's UI
  std::unique_ptr<VideoSink> sink;
  std::optional<Summary> summary;
  std::uint64_t total_ticks = 1;
  std::uint32_t bytes_per_row = kBytesPerRow;
  bool bgra = false;
  std::optional<std::uint64_t> frame_limit;
  std::optional<float> hold;
  bool held = false;
  std::uint64_t frames_rendered = 0, frames_pushed = 0, samples_made = 0;
  bool fade_gate = true;
  bool all_rendered = false;
  std::chrono::steady_clock::time_point started, last_progress;
  Stages stages;
  std::uint64_t revision = 0;  // the highest world revision its replays used
  std::vector<DrawInstance> draws;  // kept between frames
};

// KOR_EXPORT as a path; none when unset or empty.
std::optional<std::filesystem::path> target_from_env();
// KOR_EXPORT_FRAMES: decimal digits with an optional leading "+"; anything else is none.
std::optional<std::uint64_t> parse_frames(std::string_view text);
// KOR_EXPORT_HOLD: a float; none when it does not parse.
std::optional<float> parse_hold(std::string_view text);

// Starts an export of the game's reel: "no highlights", "no video encoder on this platform"
// without a target, or the sink's opening error.
Result<std::unique_ptr<Export>> start(const gpu::Gpu& gpu, gpu::abi::TextureFormat format, game::Game& game,
                                      const std::optional<std::filesystem::path>& target);
// The export around a sink and replays already made, without GPU objects (the driver's tests
// and `start`).
std::unique_ptr<Export> assemble(std::unique_ptr<VideoSink> sink, std::unique_ptr<replay::Replay> highlights,
                                 std::optional<ColdOpenReplay> cold_open, std::optional<Summary> summary);
// The render targets, the read-back ring and the overlay's UI, for the output format.
Result<void> create_targets(Export& e, const gpu::Gpu& gpu, gpu::abi::TextureFormat format);
// Advances the export by as much work as fits in `budget`.
void update(Export& e, Frame& frame, const render::Look& look, std::chrono::nanoseconds budget);
float progress(const Export& e);
void cancel(Export& e);
void fail(Export& e, std::string message);
// On this platform a finished video is handed over as its file: the text names it. A file that
// is gone cannot be handed over.
Result<std::string> hand_over_file(const std::filesystem::path& path);

// ---- Frames, read-back and sound.
Result<void> render_frame(Export& e, Frame& frame, const render::Look& look, Mode mode, float t);
Result<void> poll_readback(Export& e, const gpu::Gpu& gpu, bool wait);
Result<void> audio_chunk(Export& e, float gain);
std::vector<ReadbackSlot> readback_ring(const gpu::Gpu& gpu, std::uint32_t bytes_per_row);
// Asks for the whole buffer to be mapped for reading; `map_done` answers inside a later poll.
// A buffer already mapped or mapping fails the slot.
void request_map(ReadbackSlot& slot);
// The mapping's answer: Mapped, or MapFailed with the error logged.
void map_done(SlotStateCell& state, const Result<void>& result);
// The replay's world data brought to its moment for the renderer, without a picture.
void prepare_world(Frame& frame, const replay::Replay& r);
// The look of a world frame of the export: no multisampling, full scale, capped detail; the
// replay's camera grades it after.
render::Look export_look(const render::Look& look);

// ---- The cold open.
// The best-scored clip (the later on a tie) and the tick its picture is sought from: its key
// moment's (a multi-kill's last kill, else its heaviest moment), its start without one.
struct ColdOpenChoice {
  std::size_t clip = 0;
  std::uint64_t search_tick = 0;
};
std::optional<ColdOpenChoice> choose_cold_open_clip(std::span<const HighlightClip> clips);
std::optional<ColdOpenReplay> cold_open_replay(const replay::Replay& prepared);
// The room around an eye: 8 m, less whatever drawn instance comes closer.
float clearance(Vec3 eye, std::span<const DrawInstance> instances);
// A candidate's score at counted step `counter`.
inline float candidate_score(float clearance, std::uint64_t counter) {
  return clearance - 0.1f * std::abs(static_cast<float>(counter) - 20.0f);
}
// Steps the cold-open replay and leaves the best picture in the still texture; false without one.
Result<bool> choose_picture(Export& e, Frame& frame, const render::Look& look);

}  // namespace kor::video
