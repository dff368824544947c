// Export frames: the world or a held picture under the overlay, copied into the read-back ring,
// handed to the sink in rendering order once mapped; and the sound due for the frames so far.
#include <algorithm>

#include "app/export/export.h"
#include "app/export/overlay.h"
#include "app/ui/context.h"
#include "app/ui/ui.h"
#include "audio/audio.h"
#include "base/log.h"
#include "gpu/cleared_pass.h"
#include "render/renderer.h"

namespace kor::video {
namespace {

using Clock = std::chrono::steady_clock;
namespace abi = gpu::abi;

constexpr float kScreenW = 390.0f;
constexpr float kPixelsPerPoint = static_cast<float>(kWidth) / kScreenW;

void copy_whole(abi::CommandEncoder encoder, abi::Texture from, abi::Texture to) {
  abi::TexelCopyTextureInfo src{};
  src.texture = from;
  abi::TexelCopyTextureInfo dst{};
  dst.texture = to;
  const abi::Extent3D extent{kWidth, kHeight, 1};
  gpu::api().command_encoder_copy_texture_to_texture(encoder, &src, &dst, &extent);
}

void clear_to_black(abi::CommandEncoder encoder, abi::TextureView view) {
  gpu::RenderPass pass = gpu::begin_cleared_pass(encoder, view, "export overlay");
  gpu::api().render_pass_end(pass.get());
}

// The world of the replay in charge, rendered into the export texture; false without one.
bool draw_world(Export& e, Frame& frame, abi::CommandEncoder encoder, const replay::Replay& r,
                const render::Look& look) {
  if (!frame.draw_world || !r.world || !r.camera) return false;
  const std::optional<game::CameraView> view = r.camera_view(kAspect);
  if (!view) return false;
  e.draws.clear();
  r.collect_draw(e.draws);
  WorldDraw d;
  d.world = const_cast<World*>(&r.world->world);
  d.view = *view;
  d.look = export_look(look);
  r.apply_grade(d.look);
  d.instances = e.draws;
  d.since = r.fraction / 60.0f;
  d.alpha = r.fraction;
  frame.draw_world(encoder, e.export_view.get(), d);
  return true;
}

void after_submit(Frame& frame) {
  if (frame.renderer) frame.renderer->profile().read_back();
}

}  // namespace

render::Look export_look(const render::Look& look) {
  render::Look l = look;
  l.msaa = 1;
  l.render_scale = 1.0f;
  l.meadow_steps = std::min(l.meadow_steps, 6u);
  l.tree_detail = std::min(l.tree_detail, 1u);
  l.shadow_taps = std::min(l.shadow_taps, 4u);
  l.shadow_taps_far = std::min(l.shadow_taps_far, 2u);
  return l;
}

std::vector<ReadbackSlot> readback_ring(const gpu::Gpu& gpu, std::uint32_t bytes_per_row) {
  std::vector<ReadbackSlot> ring(kRing);
  for (ReadbackSlot& s : ring) {
    s.buffer = gpu.buffer("export readback", abi::buffer_usage::kMapRead | abi::buffer_usage::kCopyDst,
                          std::uint64_t{bytes_per_row} * kHeight);
    s.map = std::make_shared<gpu::MapSlot>(gpu::MapState::Idle);
  }
  return ring;
}

Result<void> render_frame(Export& e, Frame& frame, const render::Look& look, Mode mode, float t) {
  const Clock::time_point t0 = Clock::now();
  const gpu::Gpu& gpu = frame.gpu;
  gpu::CommandEncoder encoder = gpu.encoder("export");

  float fade = 0.0f;
  if (mode == Mode::Highlights) {
    const float level = e.highlights->fade;
    if (e.fade_gate && level < 0.01f) e.fade_gate = false;
    fade = e.fade_gate ? 0.0f : level;
  }
  if (mode == Mode::EndCard) copy_whole(encoder.get(), e.still_texture.get(), e.export_texture.get());
  if (mode == Mode::Candidate || mode == Mode::Highlights) {
    const replay::Replay* r = mode == Mode::Candidate && e.cold_open ? e.cold_open->replay.get() : e.highlights.get();
    if (draw_world(e, frame, encoder.get(), *r, look))
      copy_whole(encoder.get(), e.export_texture.get(), e.still_texture.get());
  }
  if (mode == Mode::Candidate) {
    gpu.submit(std::move(encoder));
    after_submit(frame);
    return {};
  }
  const Clock::time_point t1 = Clock::now();
  e.stages.scene += t1 - t0;

  // The overlay, drawn by the export's own UI at 390 points across.
  if (mode == Mode::ColdOpen || mode == Mode::ResultCard) clear_to_black(encoder.get(), e.export_view.get());
  if (e.overlay_ui) {
    ui::Ui& u = *e.overlay_ui;
    u.begin_frame(kScreenW, kScreenW * static_cast<float>(kHeight) / static_cast<float>(kWidth), kPixelsPerPoint,
                  1.0 / 60.0);
    OverlayInput in;
    in.fade = fade;
    in.mode = mode;
    in.t = t;
    in.summary = e.summary ? &*e.summary : nullptr;
    in.still = e.still_image;
    overlay(u.context(), in);
    u.end_frame();
    if (auto painted = u.paint(gpu, encoder.get(), e.export_view.get(), e.format, kWidth, kHeight); !painted)
      return std::unexpected(painted.error());
  }

  const auto slot = std::find_if(e.ring.begin(), e.ring.end(), [](const ReadbackSlot& s) { return s.state == SlotState::Free; });
  if (slot == e.ring.end()) return kor::fail("no readback buffer free");
  abi::TexelCopyTextureInfo src{};
  src.texture = e.export_texture.get();
  abi::TexelCopyBufferInfo dst{};
  dst.buffer = slot->buffer.get();
  dst.layout.bytes_per_row = e.bytes_per_row;
  dst.layout.rows_per_image = kHeight;
  const abi::Extent3D extent{kWidth, kHeight, 1};
  gpu::api().command_encoder_copy_texture_to_buffer(encoder.get(), &src, &dst, &extent);
  const Clock::time_point t2 = Clock::now();
  e.stages.overlay += t2 - t1;

  gpu.submit(std::move(encoder));
  after_submit(frame);
  e.stages.submit += Clock::now() - t2;

  slot->frame_index = e.frames_rendered;
  slot->state = SlotState::Mapping;
  // The completion writes the shared state; a request that fails at once has already answered.
  gpu.map_read_async(slot->buffer.get(), 0, std::uint64_t{e.bytes_per_row} * kHeight, *slot->map);
  e.pending.push_back(static_cast<std::size_t>(slot - e.ring.begin()));
  ++e.frames_rendered;
  return {};
}

Result<void> poll_readback(Export& e, const gpu::Gpu& gpu, bool wait) {
  const Clock::time_point t0 = Clock::now();
  if (wait && !e.pending.empty()) {
    const std::shared_ptr<gpu::MapSlot> oldest = e.ring[e.pending.front()].map;
    if (auto done = gpu.wait([&] { return oldest->load() != gpu::MapState::Pending; }, "export readback"); !done)
      return kor::fail("poll: {}", done.error().message);
  } else {
    gpu.poll();
  }
  e.stages.gpu_wait += Clock::now() - t0;
  while (!e.pending.empty()) {
    ReadbackSlot& s = e.ring[e.pending.front()];
    const gpu::MapState m = s.map->load();
    if (m == gpu::MapState::Failed) {
      log::error(kTarget, "export: map: the buffer could not be mapped");
      s.state = SlotState::MapFailed;
      return kor::fail("readback failed");
    }
    if (m != gpu::MapState::Ready) return {};
    s.state = SlotState::Mapped;
    const Clock::time_point t1 = Clock::now();
    const std::uint64_t size = std::uint64_t{e.bytes_per_row} * kHeight;
    const void* mapped = gpu::api().buffer_get_const_mapped_range(s.buffer.get(), 0, size);
    if (mapped == nullptr) return kor::fail("readback: the mapped range is unavailable");
    const VideoFrame f{std::span(static_cast<const std::uint8_t*>(mapped), size), e.bytes_per_row, kWidth, kHeight, e.bgra};
    Result<void> pushed = e.sink->push_frame(s.frame_index, f);
    gpu::api().buffer_unmap(s.buffer.get());
    s.map->store(gpu::MapState::Idle);
    s.state = SlotState::Free;
    e.pending.pop_front();
    e.stages.to_sink += Clock::now() - t1;
    if (!pushed) return pushed;
    ++e.frames_pushed;
    e.last_progress = Clock::now();
    if (e.frames_pushed % 150 == 0)
      log::info(kTarget, "export: {} frames, {:.0f} %", e.frames_pushed, progress(e) * 100.0f);
  }
  return {};
}

Result<void> audio_chunk(Export& e, float gain) {
  const Clock::time_point t0 = Clock::now();
  const std::uint64_t due = e.frames_rendered * kSampleRate / kFps;
  const std::uint64_t missing = due > e.samples_made ? due - e.samples_made : 0;
  std::vector<float> samples(static_cast<std::size_t>(missing * 2), 0.0f);
  if (!samples.empty() && e.audio) e.audio->render_offline(samples);
  if (gain < 1.0f)
    for (float& s : samples) s *= gain;
  const Clock::time_point t1 = Clock::now();
  e.stages.sound += t1 - t0;
  Result<void> pushed = e.sink->push_audio(e.samples_made, samples);
  e.stages.sound_to_sink += Clock::now() - t1;
  if (!pushed) return pushed;
  e.samples_made += missing;
  return {};
}

}  // namespace kor::video
