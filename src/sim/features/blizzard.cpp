// The lake's blizzard: its front, the player's tracks and the last sighting that
// bots hunt by, the snow that fills in tracks and marks, and the drifting puffs.
#include <cmath>

#include "sim/features/ice.h"
#include "sim/common/math.h"
#include "sim/core/sight.h"
#include "sim/weather/weather_stage.h"
#include "sim/core/world.h"

namespace kor::ice {
namespace {

// Reach of a bot's sight in clear air. look_for_player shortens it with the density along the line
// of sight, down to 92 * 0.45 = 41.4 at density 1.
constexpr float kSightRange = 92.0f;

void lay_tracks(Ice& ice, const Mech& player, float t) {
  // Seconds a track lasts: 90 in clear air, 25 at density 1. The density where the player stands
  // now ages the whole trail, so walking into thick snow can drop many old points at once.
  const float limit = 90.0f - 65.0f * ice.front.density_at(player.pos.x, player.pos.z, t);
  if (player.alive) {
    // An empty trail counts as movement, so the first point is laid without reading back() of an
    // empty list.
    bool moved = ice.tracks.empty();
    if (!moved) {
      const TrackPoint& last = ice.tracks.back();
      moved = std::hypot(player.pos.x - last.x, player.pos.z - last.z) > 2.0f;
    }
    if (moved) ice.tracks.push_back({player.pos.x, player.pos.z, t});
  }
  // Points are appended in time order, so the front is the oldest and both limits trim from there.
  // This also runs while the player is dead, so the trail keeps fading.
  while (!ice.tracks.empty() && (ice.tracks.size() > Ice::kMaxTracks || t - ice.tracks.front().time > limit))
    ice.tracks.pop_front();
}

// The first bot that sees the player marks where it is.
void look_for_player(World& w, float t) {
  const Vec3 p = w.player().pos;
  const StormFront* front = w.weather_front();
  for (std::size_t i = 1; i < w.mechs.size(); ++i) {
    const Mech& m = w.mechs[i];
    if (!m.alive || m.kind == BotKind::Tether) continue;
    // A Spotter needs neither range nor a clear line. If no bot sees the player, last_seen keeps
    // its older place and time.
    bool sees = m.kind == BotKind::Spotter;
    if (!sees && !roles::cloud_blocks_sight(w, m.pos, p)) {
      const float d = front ? storm::front_density_on_line(m.pos, p, *front, t) : 0.0f;
      sees = length(m.pos - p) < kSightRange * (1.0f - 0.55f * d);
    }
    if (sees) {
      w.ice->last_seen = {p, t};
      return;
    }
  }
}

// Once a second a dense front fills in the sand window and fades the ground marks.
void fill_in(World& w, float t) {
  Ice& ice = *w.ice;
  ice.fill_timer += kDt;
  if (!(ice.fill_timer >= 1.0f)) return;
  // The real elapsed time goes into the decay, so overshooting the second loses nothing. The timer
  // restarts before the early returns, so calm spells don't build up a large step.
  const float elapsed = ice.fill_timer;
  ice.fill_timer = 0.0f;
  if (!ice.front.active() || !w.sand) return;
  const float d = ice.front.density_at(w.camera_target.x, w.camera_target.z, t);
  if (!(d > 0.05f)) return;
  // At density 1 and one second this is exp(-1/9), about 0.895, so roughly a tenth of the depth
  // goes each time.
  const float k = math::exp(-d * elapsed / 9.0f);
  w.sand->scale(k);
  w.sand->dirty = Sand::Rect{0, 0, Sand::kCells - 1, Sand::kCells - 1};
  for (auto& mark : w.fx.scorch.entries) {
    mark[3] *= k;
    // The decay alone never reaches zero, so faint marks are cut off here.
    if (mark[3] < 0.02f) mark[3] = 0.0f;
  }
}

void snow_puffs(World& w, float t) {
  Pcg32& g = w.ice->puff_rng;
  const float cx = w.camera_target.x, cz = w.camera_target.z;
  const StormFront* front = w.weather_front();
  const float d = front ? front->density_at(cx, cz, t) : 0.0f;
  const float k = (1.3f * d + 0.15f) * world::storm_puff_rate(w.detail);
  const float whole = std::floor(k);
  const float r0 = g.next_f32();
  // The fraction becomes a chance: k = 1.45 gives one puff plus a second in 45% of ticks, which
  // keeps the average at k.
  const int count = static_cast<int>(whole) + (r0 < k - whole ? 1 : 0);
  for (int n = 0; n < count; ++n) {
    const float u = 110.0f * g.next_f32() - 60.0f;  // along the storm axis
    const float v = 70.0f * g.next_f32() - 35.0f;   // across it
    const float x = cx + StormFront::kAxisX * u + 0.57077104f * v;
    const float z = cz - 0.57077104f * u + StormFront::kAxisX * v;
    // Dense snow hugs the ground: puffs start 0.4 to 9.5 above it at density 0, but only 0.4 to
    // 3.5 at density 1.
    const float y = w.terrain.height(x, z) + 0.4f + g.next_f32() * (6.0f * (1.0f - d) + 3.1f);
    const float calm = 2.0f + 2.0f * g.next_f32();
    const float s = calm + (9.0f + 6.0f * g.next_f32()) * d;
    const float base = 0.25f + 0.25f * g.next_f32();
    const float size = base + (0.6f + g.next_f32()) * d;
    const float life = 1.4f + 1.2f * g.next_f32();
    const float phase = 0.01f + 0.98f * g.next_f32();
    fx::emit_snow_puff(w.fx, {x, y, z}, {StormFront::kAxisX * s, -0.6f - (1.0f - d), StormFront::kAxisZ * s}, d,
                       size, life, phase);
  }
}

}  // namespace

void blizzard_update(World& w) {
  // The front must advance first, because the tracks and the filling in read its density at the
  // same t.
  if (!w.ice || w.mechs.empty()) return;
  Ice& ice = *w.ice;
  const auto t = static_cast<float>(w.time);
  const Mech& player = w.player();
  ice.front.advance(w.run_phase, w.wave, player.pos.x, player.pos.z, t, kDt, world::front_farthest(w),
                    StormFront::kBlizzardSeed, w.events);
  lay_tracks(ice, player, t);
  look_for_player(w, t);
  // Footfalls settle the ground only on the desert.
  if (w.sand) w.sand->footfalls.clear();
  fill_in(w, t);
  snow_puffs(w, t);
}

}  // namespace kor::ice
