// The weather and ground stage of the tick, before the map features' updates.
// Every particle here draws from the effects generator; nothing from the world's.
#include "sim/weather/weather_stage.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "sim/core/world.h"

namespace kor::world {
namespace {

constexpr std::uint8_t kCacheSound = 20;

float flat_distance(Vec3 a, float x, float z) { return std::hypot(a.x - x, a.z - z); }

// Dust lifts off ridges where the wind blows hard across them.
void wind_dust(World& w) {
  const float vx = w.camera_target.x, vz = w.camera_target.z;
  for (int n = 0; n < 16; ++n) {
    const float px = vx + (110.0f * fx::r(w.fx) - 55.0f);
    const float pz = vz + (110.0f * fx::r(w.fx) - 55.0f);
    const glm::vec2 wind = air::wind_at(w.air, px, pz);
    const float speed = std::sqrt(wind.x * wind.x + wind.y * wind.y);
    // Skipping weak wind here also keeps the divisions by speed below away from zero.
    if (speed < 4.2f) continue;
    const float h = w.terrain.height(px, pz);
    const float dx = 6.0f * wind.x / speed, dz = 6.0f * wind.y / speed;
    // Height above the mean of two points 6 m upwind and downwind, so an even slope gives 0.
    // Ground at 10 with 9 and 10 beside it gives 0.5 and passes.
    const float ridge = h - (w.terrain.height(px - dx, pz - dz) + w.terrain.height(px + dx, pz + dz)) / 2.0f;
    if (!(ridge > 0.4f)) continue;
    // The chance climbs from 0 at 4.2 m/s to certain at 6.7 m/s.
    if (fx::r(w.fx) < std::min((speed - 4.2f) / 2.5f, 1.0f))
      fx::emit_dust(w.fx, {px, h + 0.3f, pz}, {0.8f * wind.x, 0.32f, 0.8f * wind.y});
  }
}

// Dirt driven along the sandstorm's band around the view point.
void storm_dirt(World& w) {
  const float vx = w.camera_target.x, vz = w.camera_target.z;
  const float density = w.desert->storm.density_at(vx, vz, static_cast<float>(w.time));
  const float k = density * storm_puff_rate(w.detail);
  const float whole = std::floor(k);
  // The fraction of k becomes the chance of one more puff: density 1 at detail 3 gives k = 1.4, so
  // one puff and, with chance 0.4, a second. The draw is made even when k is 0.
  const int count = static_cast<int>(whole) + (fx::r(w.fx) < k - whole ? 1 : 0);
  constexpr float ax = StormFront::kAxisX, cx = 0.57077104f;
  for (int n = 0; n < count; ++n) {
    // Each draw has its own statement because C++ leaves the evaluation order of operands within
    // one sum open; folding them into the expressions could change which number goes where.
    const float r1 = fx::r(w.fx);
    const float r2 = fx::r(w.fx);
    const float r3 = fx::r(w.fx);
    const float r4 = fx::r(w.fx);
    const float x = vx + ax * (110.0f * r1 - 60.0f) + cx * (70.0f * r2 - 35.0f);
    const float z = vz - cx * (110.0f * r3 - 60.0f) + ax * (70.0f * r4 - 35.0f);
    const float y = w.terrain.height(x, z) + 0.3f + 2.2f * fx::r(w.fx);
    const float s = 9.0f + 6.0f * fx::r(w.fx);
    fx::emit_dirt(w.fx, {x, y, z}, {ax * s, 0.3f, -cx * s});
  }
}

// The window follows the view; sand that slid this tick kicks up a little.
void sand_window(World& w) {
  Sand& sand = *w.sand;
  // Recentring comes first so that the update runs on the window around the current view.
  sand.recentre(w.camera_target.x, w.camera_target.z);
  sand.update(kDt);
  for (const Sand::Slide& s : sand.slides) {
    // A slide of 0.005 has a chance of 0.3; from about 0.0083 up the chance stays at one half.
    if (!(fx::r(w.fx) < std::min(60.0f * s.amount, 0.5f))) continue;
    const float y = w.terrain.height(s.x, s.z) + sand.depth_at(s.x, s.z) + 0.05f;
    fx::emit_kickup(w.fx, {s.x, y, s.z}, Vec3{0.0f}, 0.2f, 0.25f);
  }
}

// Footfalls on steep ground set the terrain around them sliding.
void footfall_slides(World& w) {
  // The exchange empties the list, so a footfall is handled once, even if the tests below reject
  // it.
  const std::vector<Sand::Footfall> steps = std::exchange(w.sand->footfalls, {});
  const Terrain& t = w.terrain;
  // Cells are 1.25 m wide and counted from -260, so coordinate 0 falls in cell 208.
  auto cell = [](float v) { return sat_floor<std::int64_t>((v + 260.0f) / 1.25f); };
  for (const Sand::Footfall& f : steps) {
    const float dx = t.height(f.x - 0.8f, f.z) - t.height(f.x + 0.8f, f.z);
    const float dz = t.height(f.x, f.z - 0.8f) - t.height(f.x, f.z + 0.8f);
    // The upward part of the unit ground normal, from height differences taken over 1.6 m (1.6
    // squared is 2.56). Flat ground gives 1; a drop of 0.8 along one axis gives about 0.89, steep
    // enough to go on.
    const float up = 1.6f / std::sqrt(dx * dx + 2.56f + dz * dz);
    if (!(up < 0.93f) || !std::isfinite(f.x) || !std::isfinite(f.z)) continue;
    const float r = f.weight + 2.0f;
    // Clamps the square around the step to cells 1 to 415. At x = 0 with weight 1 the reach is 3
    // m, giving cells 205 to 210. A square wholly off either side ends with i0 >= i1 and is
    // dropped below; the lower limit of 1 also keeps the unsigned casts from wrapping.
    const std::int64_t i0 = std::max<std::int64_t>(cell(f.x - r), 1);
    const std::int64_t i1 = std::min<std::int64_t>(std::max<std::int64_t>(cell(f.x + r), 1), 415);
    const std::int64_t j0 = std::max<std::int64_t>(cell(f.z - r), 1);
    const std::int64_t j1 = std::min<std::int64_t>(std::max<std::int64_t>(cell(f.z + r), 1), 415);
    if (!(i0 < i1) || !(j0 < j1)) continue;
    w.desert->settle.push_back({static_cast<std::uint64_t>(i0), static_cast<std::uint64_t>(j0),
                                static_cast<std::uint64_t>(i1), static_cast<std::uint64_t>(j1), 0.6f});
  }
}

// Buried caches: announced when the player comes near, blinking once dug free,
// collected by walking up to them.
void caches(World& w) {
  Mech& player = w.player();
  std::vector<DesertProp>& list = w.desert->props;
  if (!player.alive || w.player_control == 0 || list.empty()) return;
  const double t = 2.5 * w.time;
  // 2.5 blinks a second, lit for the first 0.2 s of each 0.4 s.
  const bool lit = t - std::floor(t) < 0.5;
  std::optional<std::size_t> collected;
  for (std::size_t k = 0; k < list.size(); ++k) {
    DesertProp& c = list[k];
    const float d = flat_distance(player.pos, c.x, c.z);
    // A cache already dug free is not announced; the flag keeps a buried one from being announced
    // again.
    if (c.announced == 0 && c.progress < 1.0f && d < 32.0f) {
      c.announced = 1;
      w.events.push_back(WorldEvent::notice(notice::kCacheApproached).put_point(8, c.x, c.y, c.z));
    }
    if (c.progress >= 1.0f && c.collected == 0) {
      if (lit)
        fx::push_billow(w.fx, {.color = {1.5f, 6.0f, 4.5f}, .alpha = 0.9f, .position = {c.x, c.y + 3.0f, c.z},
                               .size = 0.9f, .life = 1.0f});
      if (d < 6.0f) {
        c.collected = 1;
        collected = k;
      }
    }
  }
  if (!collected) return;
  const DesertProp& c = list[*collected];
  // Adds a quarter of the full hull, capped: 90 of 100 becomes 100, not 115.
  player.hull = std::min(player.hull + 0.25f * player.hull_max, player.hull_max);
  player.heat = 0.0f;
  player.overheat_timer = 0.0f;
  const Vec3 marker = c.marker_point();
  w.events.push_back(WorldEvent::notice(notice::kCacheCollected));
  w.events.push_back(WorldEvent::sound(kCacheSound, marker.x, marker.y, marker.z));
  for (int n = 0; n < 10; ++n) {
    const float a = fx::r(w.fx);
    const float b = fx::r(w.fx);
    const float e = fx::r(w.fx);
    fx::push_billow(w.fx, {.color = {1.0f, 5.0f, 3.6f},
                           .alpha = 1.0f,
                           .position = marker + Vec3{0.0f, 0.6f, 0.0f},
                           .velocity = {2.0f * a - 1.0f, 2.0f * b + 1.0f, 2.0f * e - 1.0f},
                           .size = 0.25f,
                           .life = 0.6f});
  }
}

void desert_ground(World& w) {
  Desert& desert = *w.desert;
  const Mech& player = w.player();
  desert.storm.advance(w.run_phase, w.wave, player.pos.x, player.pos.z, static_cast<float>(w.time), kDt,
                       front_farthest(w), StormFront::kSandstormSeed, w.events);
  // The flag is raised on a change and never lowered here, so a quiet tick cannot wipe out an
  // earlier change.
  if (desert::update(desert, w.terrain, kDt)) w.terrain.heightfield_dirty = true;
  // Comes after desert::update, so the areas queued here wait for a later tick's update.
  if (w.sand) footfall_slides(w);
  caches(w);
}

}  // namespace

float storm_puff_rate(std::uint8_t detail) { return kStormPuffRate[std::min<std::size_t>(detail, 4)]; }

float front_farthest(const World& w) {
  // An empty mech list returns minus infinity; the stage avoids that by leaving early.
  float best = -std::numeric_limits<float>::infinity();
  for (const Mech& m : w.mechs) best = std::max(best, StormFront::axis_position(m.pos.x, m.pos.z));
  return best;
}

void weather_stage(World& w) {
  // desert_ground takes the player without checking that there is one, so an empty list must end
  // the stage here.
  if (w.mechs.empty()) return;
  if (w.sand && w.desert) wind_dust(w);
  // Runs before desert_ground advances the storm, so the dirt follows the front as the previous
  // tick left it, at the current time.
  if (w.desert) storm_dirt(w);
  if (w.sand) sand_window(w);
  if (w.desert) desert_ground(w);
}

}  // namespace kor::world
