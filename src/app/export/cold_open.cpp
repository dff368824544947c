// The cold open's picture: the best clip replayed once more from its key moment, keeping the
// frame whose camera has the most room around it, close to the twentieth counted step.
#include <algorithm>
#include <bit>
#include <cmath>

#include "app/export/export.h"
#include "base/log.h"

namespace kor::video {
namespace {

using Clock = std::chrono::steady_clock;
constexpr std::uint32_t kMaxSteps = 20000;

// Floats in IEEE total order, as integers.
std::int32_t total_order(float f) {
  const auto b = std::bit_cast<std::int32_t>(f);
  return b < 0 ? static_cast<std::int32_t>(b ^ 0x7fffffff) : b;
}

}  // namespace

std::optional<ColdOpenChoice> choose_cold_open_clip(std::span<const HighlightClip> clips) {
  if (clips.empty()) return std::nullopt;
  std::size_t best = 0;
  for (std::size_t i = 1; i < clips.size(); ++i)
    if (total_order(clips[i].score) >= total_order(clips[best].score)) best = i;
  const HighlightClip& c = clips[best];
  ColdOpenChoice out{best, c.start};
  if (const HighlightMoment* key = c.key_moment()) out.search_tick = key->tick;
  return out;
}

std::optional<ColdOpenReplay> cold_open_replay(const replay::Replay& prepared) {
  const std::optional<ColdOpenChoice> choice = choose_cold_open_clip(prepared.highlights);
  if (!choice) return std::nullopt;
  std::vector<HighlightClip> one{prepared.highlights[choice->clip]};
  ColdOpenReplay out;
  out.replay = std::make_unique<replay::Replay>(replay::reel_style_from_env(), std::move(one), prepared.revision);
  out.replay->aspect = kAspect;
  out.search_tick = choice->search_tick;
  return out;
}

float clearance(Vec3 eye, std::span<const DrawInstance> instances) {
  float room = 8.0f;
  for (const DrawInstance& d : instances) {
    const Vec3 at{d.pos[0], d.pos[1], d.pos[2]};
    const float size = std::max({d.scale[0], d.scale[1], d.scale[2]});
    room = std::min(room, glm::length(at - eye) - size);
  }
  return room;
}

Result<bool> choose_picture(Export& e, Frame& frame, const render::Look& look) {
  if (!e.cold_open) return false;
  const Clock::time_point t0 = Clock::now();
  // Used once; it stands in for the highlights replay while candidates are rendered.
  ColdOpenReplay& cold = *e.cold_open;
  replay::Replay& r = *cold.replay;
  bool begun = false, found = false;
  std::uint64_t counter = 0;
  float best = 0.0f;
  Result<bool> out = false;
  for (std::uint32_t step = 0; step < kMaxSteps; ++step) {
    r.step(1.0f / static_cast<float>(kFps));
    if (r.over()) break;
    const bool playing = r.phase != replay::Phase::Loading;
    const bool seen = playing && r.camera && r.world;
    if (r.world) e.revision = std::max(e.revision, r.world->world.revision);
    r.events.clear();
    if (seen && r.world->tick >= cold.search_tick) {
      if (begun) ++counter;
      else counter = 0;
      begun = true;
    }
    bool rendered = false;
    if (begun && r.camera && r.world && counter >= 12 && counter <= 30) {
      const Vec3 eye = r.camera->eye();
      e.draws.clear();
      r.collect_draw(e.draws);
      const float score = candidate_score(clearance(eye, e.draws), counter);
      if (!found || score > best + 0.01f) {
        if (auto made = render_frame(e, frame, look, Mode::Candidate, 0.0f); !made) {
          out = std::unexpected(made.error());
          break;
        }
        rendered = true;
        best = score;
      }
      found = true;
    }
    // A step not drawn still brings the world's smoke and particles to its moment, so that a
    // later candidate shows them as they are then.
    if (seen && !rendered) prepare_world(frame, r);
    if (begun && counter > 29) break;
  }
  out = out ? Result<bool>(found) : out;
  e.cold_open.reset();
  e.stages.sim += Clock::now() - t0;
  return out;
}

}  // namespace kor::video
