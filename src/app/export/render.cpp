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

// The overlay is laid out in points on a screen this wide, and the scale below turns points into
// export pixels, so its proportions hold whatever kWidth is.
constexpr float kScreenW = 390.0f;
constexpr float kPixelsPerPoint = static_cast<float>(kWidth) / kScreenW;

// Only records the copy; it happens when the encoder is submitted. Both textures must be at least
// kWidth by kHeight.
void copy_whole(abi::CommandEncoder encoder, abi::Texture from, abi::Texture to) {
  abi::TexelCopyTextureInfo src{};
  src.texture = from;
  abi::TexelCopyTextureInfo dst{};
  dst.texture = to;
  const abi::Extent3D extent{kWidth, kHeight, 1};
  gpu::api().command_encoder_copy_texture_to_texture(encoder, &src, &dst, &extent);
}

// The pass is ended without a draw, since beginning it already does the clearing.
void clear_to_black(abi::CommandEncoder encoder, abi::TextureView view) {
  gpu::RenderPass pass = gpu::begin_cleared_pass(encoder, view, "export overlay");
  gpu::api().render_pass_end(pass.get());
}

// The replay's world at its moment, seen by its camera at the 9:16 aspect; none without them.
std::optional<WorldDraw> world_at(const replay::Replay& r) {
  if (!r.world || !r.camera) return std::nullopt;
  const std::optional<game::CameraView> view = r.camera_view(kAspect);
  if (!view) return std::nullopt;
  WorldDraw d;
  d.world = const_cast<World*>(&r.world->world);
  d.view = *view;
  // The fraction of a 60 Hz step in seconds: 0.5 gives about 0.0083 s. The alpha below keeps the
  // bare fraction.
  d.since = r.fraction / 60.0f;
  d.alpha = r.fraction;
  return d;
}

// The world of the replay in charge, rendered into the export texture; false without one.
bool draw_world(Export& e, Frame& frame, abi::CommandEncoder encoder, const replay::Replay& r,
                const render::Look& look) {
  if (!frame.draw_world) return false;
  std::optional<WorldDraw> d = world_at(r);
  if (!d) return false;
  // The list is kept in the export and refilled for each draw; without the clear, the last frame's
  // instances would be drawn again.
  e.draws.clear();
  r.collect_draw(e.draws);
  // The grade goes on after the look is assigned, as the assignment would overwrite it.
  d->look = export_look(look);
  r.apply_grade(d->look);
  d->instances = e.draws;
  frame.draw_world(encoder, e.export_view.get(), *d);
  return true;
}

// Has to follow the queue submit, and both submitting paths of render_frame call it.
void after_submit(Frame& frame) {
  if (!frame.renderer) return;
  frame.renderer->profile().read_back();
  frame.renderer->after_submit();
}

}  // namespace

// Passes the same view and timing as draw_world, but with no look or instances filled in.
void prepare_world(Frame& frame, const replay::Replay& r) {
  if (!frame.prepare_world) return;
  if (const std::optional<WorldDraw> d = world_at(r)) frame.prepare_world(*d);
}

// The detail settings are capped, not set: 10 meadow steps become 6, while 4 stay 4. Multisampling
// and render scale are forced to 1.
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

// WebGPU lets a MapRead buffer be combined with CopyDst only, and wants the row pitch of such a
// copy to be a multiple of 256 bytes.
std::vector<ReadbackSlot> readback_ring(const gpu::Gpu& gpu, std::uint32_t bytes_per_row) {
  std::vector<ReadbackSlot> ring(kRing);
  for (ReadbackSlot& s : ring)
    s.buffer = gpu.buffer("export readback", abi::buffer_usage::kMapRead | abi::buffer_usage::kCopyDst,
                          std::uint64_t{bytes_per_row} * kHeight);
  return ring;
}

// Only records the outcome. A failed map ends the export later, when poll_readback reaches this
// slot.
void map_done(SlotStateCell& state, const Result<void>& result) {
  if (result) {
    state.store(SlotState::Mapped);
    return;
  }
  log::error(kTarget, "export: map: {}", result.error().message);
  state.store(SlotState::MapFailed);
}

// Call it after the submit that copies into the buffer, because a buffer with a map pending may
// not be used by a submit.
void request_map(ReadbackSlot& slot) {
  abi::BufferMapCallbackInfo cb{};
  cb.mode = abi::CallbackMode::AllowProcessEvents;
  // The completion holds its own share of the state: it may answer after the export is gone.
  cb.userdata1 = new std::shared_ptr<SlotStateCell>(slot.state);
  cb.callback = [](abi::MapAsyncStatus status, abi::StringView message, void* share, void*) {
    // Takes back the heap-allocated share, so it is freed on success and failure alike.
    const std::unique_ptr<std::shared_ptr<SlotStateCell>> state(static_cast<std::shared_ptr<SlotStateCell>*>(share));
    if (status == abi::MapAsyncStatus::Success) map_done(**state, {});
    else map_done(**state, kor::fail("{}", gpu::to_view(message)));
  };
  const auto& api = gpu::api();
  api.buffer_map_async(slot.buffer.get(), abi::map_mode::kRead, 0, api.buffer_get_size(slot.buffer.get()), cb);
}

// A Candidate frame only refreshes the held picture and returns early: it takes no slot and is not
// counted as rendered. The other modes draw the overlay, copy the result into a free slot and
// queue that slot for poll_readback.
Result<void> render_frame(Export& e, Frame& frame, const render::Look& look, Mode mode, float t) {
  const Clock::time_point t0 = Clock::now();
  const gpu::Gpu& gpu = frame.gpu;
  gpu::CommandEncoder encoder = gpu.encoder("export");

  float fade = 0.0f;
  if (mode == Mode::Highlights) {
    const float level = e.highlights->fade;
    // The gate holds the fade at zero until the level has once dropped below 0.01, then opens for
    // good. With the gate closed, levels 0.8, 0.4, 0.005, 0.3 give fades 0, 0, 0.005, 0.3.
    if (e.fade_gate && level < 0.01f) e.fade_gate = false;
    fade = e.fade_gate ? 0.0f : level;
  }
  // The end card renders no world, so the held picture becomes its background.
  if (mode == Mode::EndCard) copy_whole(encoder.get(), e.still_texture.get(), e.export_texture.get());
  if (mode == Mode::Candidate || mode == Mode::Highlights) {
    // Without a cold open, a Candidate frame falls back to the highlights, so those must exist in
    // both modes. The copy to the held picture is recorded before the overlay, which therefore
    // never shows in it.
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
    // The UI advances a fixed 1/60 s per frame, so its animations do not depend on how long a
    // frame takes to render.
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

  // A full ring is an error here, not a wait: the caller has to free slots through poll_readback
  // first. Nothing has been submitted or counted yet at this point.
  const auto slot =
      std::find_if(e.ring.begin(), e.ring.end(), [](const ReadbackSlot& s) { return s.state->load() == SlotState::Free; });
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
  // Set before the request, so that the completion's own store is the later one and is not
  // overwritten.
  slot->state->store(SlotState::Mapping);
  request_map(*slot);
  // Ring indexes are queued in rendering order, which is the order poll_readback delivers them in.
  e.pending.push_back(static_cast<std::size_t>(slot - e.ring.begin()));
  ++e.frames_rendered;
  return {};
}

// Frames leave strictly from the front of the queue: if the second is mapped but the first is not,
// neither is delivered yet. Waiting blocks only for the oldest, then whatever else is ready goes
// out too.
Result<void> poll_readback(Export& e, const gpu::Gpu& gpu, bool wait) {
  const Clock::time_point t0 = Clock::now();
  if (wait && !e.pending.empty()) {
    const std::shared_ptr<SlotStateCell> oldest = e.ring[e.pending.front()].state;
    if (auto done = gpu.wait([&] { return oldest->load() != SlotState::Mapping; }, "export readback"); !done)
      return kor::fail("poll: {}", done.error().message);
  } else {
    gpu.poll();
  }
  e.stages.gpu_wait += Clock::now() - t0;
  while (!e.pending.empty()) {
    ReadbackSlot& s = e.ring[e.pending.front()];
    const SlotState m = s.state->load();
    if (m == SlotState::MapFailed) return kor::fail("readback failed");
    if (m != SlotState::Mapped) return {};
    const Clock::time_point t1 = Clock::now();
    const std::uint64_t size = std::uint64_t{e.bytes_per_row} * kHeight;
    const void* mapped = gpu::api().buffer_get_const_mapped_range(s.buffer.get(), 0, size);
    if (mapped == nullptr) return kor::fail("readback: the mapped range is unavailable");
    // The frame borrows the mapped memory, so its data is valid only until the unmap below.
    const VideoFrame f{std::span(static_cast<const std::uint8_t*>(mapped), size), e.bytes_per_row, kWidth, kHeight, e.bgra};
    Result<void> pushed = e.sink->push_frame(s.frame_index, f);
    // The slot is unmapped and freed before the push result is looked at, so a sink error does not
    // keep it occupied. Unmapping comes first because a free slot may be copied into again.
    gpu::api().buffer_unmap(s.buffer.get());
    s.state->store(SlotState::Free);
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
  // Computed from the running total, not per frame, so rounding never adds up. At 1000 samples and
  // 60 frames a second, the totals would be 16, 33 and 50, making chunks of 16, 17 and 17.
  const std::uint64_t due = e.frames_rendered * kSampleRate / kFps;
  const std::uint64_t missing = due > e.samples_made ? due - e.samples_made : 0;
  // Two floats per sample position, one for each channel. They start at zero, so without an audio
  // source the chunk is silence of the right length.
  std::vector<float> samples(static_cast<std::size_t>(missing * 2), 0.0f);
  if (!samples.empty() && e.audio) e.audio->render_offline(samples);
  if (gain < 1.0f)
    for (float& s : samples) s *= gain;
  const Clock::time_point t1 = Clock::now();
  e.stages.sound += t1 - t0;
  Result<void> pushed = e.sink->push_audio(e.samples_made, samples);
  e.stages.sound_to_sink += Clock::now() - t1;
  if (!pushed) return pushed;
  // Moves on only once the sink has accepted the chunk, so it stays the position where the next
  // one starts.
  e.samples_made += missing;
  return {};
}

}  // namespace kor::video
