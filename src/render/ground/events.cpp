/*
 * Writes the frame's events into a raw byte block and trims the burns in it to those in view.
 * Renderer::set_events gathers the tick state and hands it to fill, which blends moving entries by
 * alpha and moves live feet and fronts to the front of their arrays. cut_burns reads the burns
 * back from the same block, so it works on what the last fill wrote, and the next fill restores
 * the full set.
 */
#include "render/ground/events.h"

#include <cstring>

#include "render/renderer.h"
#include "sim/fx/fx.h"
#include "sim/weather/air.h"

namespace kor::render::events {
namespace {

// A foot or body that moved under 2 m glides; one lifted and set down elsewhere jumps.
Vec4 glide(const Vec4& prev, const Vec4& cur, float alpha) {
  const float dx = cur[0] - prev[0], dz = cur[1] - prev[1];
  // The negated test also sends a NaN distance to the current value.
  if (!(dx * dx + dz * dz < 4.0f)) return cur;
  Vec4 out;
  for (int k = 0; k < 4; ++k) out[k] = prev[k] + (cur[k] - prev[k]) * alpha;
  return out;
}

}  // namespace

void put(Block& block, std::size_t offset, const Vec4& v) { std::memcpy(block.data() + offset, v.data(), 16); }

Vec4 at(const Block& block, std::size_t offset) {
  Vec4 v;
  std::memcpy(v.data(), block.data() + offset, 16);
  return v;
}

void fill(Block& block, const Ticks& t, float alpha) {
  std::size_t live = 0;
  Vec4s8 feet{};
  for (std::size_t k = 0; k < 8; ++k) {
    // The test below sees the blended strength, so a foot fading from 1 to 0 stays until alpha
    // reaches 1. Slots past the live ones remain zero.
    const Vec4 f = glide(t.feet_prev[k], t.feet[k], alpha);
    if (f[3] > 0.0f) feet[live++] = f;
  }
  for (std::size_t k = 0; k < 8; ++k) put(block, kPush + 16 * k, feet[k]);
  std::array<Vec4, 4> fronts{};
  live = 0;
  for (const Vec4& f : t.fronts)
    if (f[3] > 0.0f) fronts[live++] = f;
  for (std::size_t k = 0; k < 4; ++k) put(block, kFronts + 16 * k, fronts[k]);
  for (std::size_t k = 0; k < kBurns; ++k) put(block, kScorch + 16 * k, t.scorch[k]);
  for (std::size_t k = 0; k < kRings; ++k) put(block, kRipples + 16 * k, t.ripples[k]);
  for (std::size_t b = 0; b < 4; ++b) {
    put(block, kBodies + 32 * b, glide(t.bodies_prev[2 * b], t.bodies[2 * b], alpha));
    // Only the position half glides; this half carries a 1 or 0 flag that blending would turn into
    // a fraction.
    put(block, kBodies + 32 * b + 16, t.bodies[2 * b + 1]);
  }
}

void cut_burns(Block& block, std::span<const frame::Plane> planes, float low, float high, bool lake) {
  const float reach = lake ? 3.4f : 1.4f;
  std::array<Vec4, kBurns> kept;
  kept.fill({0.0f, 0.0f, 1.0f, 0.0f});
  std::size_t n = 0;
  for (std::size_t k = 0; k < kBurns; ++k) {
    const Vec4 s = at(block, kScorch + 16 * k);
    if (!(s[3] > 0.0f)) continue;
    bool seen = true;
    for (const frame::Plane& p : planes) {
      // A burn is tested as a vertical line from low to high. Plane distance changes linearly
      // along it, so when both ends lie beyond the margin the whole line does. With s[2] at 2 and
      // no lake the margin is 2.8 m.
      const float d_low = p[0] * s[0] + p[1] * low + p[2] * s[1] + p[3];
      const float d_high = p[0] * s[0] + p[1] * high + p[2] * s[1] + p[3];
      if (!(d_low > -reach * s[2]) && !(d_high > -reach * s[2])) {
        seen = false;
        break;
      }
    }
    if (seen) kept[n++] = s;
  }
  for (std::size_t k = 0; k < kBurns; ++k) put(block, kScorch + 16 * k, kept[k]);
  // Read first, because the other three components belong to someone else and must survive.
  Vec4 warm = at(block, kWarm);
  warm[3] = static_cast<float>(n);
  put(block, kWarm, warm);
}

}  // namespace kor::render::events

namespace kor::render {

void Renderer::set_events(const fx::Fx& fx, const air::Air& air, float alpha) {
  events::Ticks t;
  t.feet = fx.feet;
  t.feet_prev = fx.feet_prev;
  t.bodies = fx.bodies;
  t.bodies_prev = fx.bodies_prev;
  t.fronts = air.recent_blasts();
  t.scorch = fx.scorch.entries;
  t.ripples = fx.ripples.entries;
  events::fill(events_cpu_, t, alpha);
  // The marks the frame bins around its focus.
  marks_->warm = fx.warm;
  marks_->gouges = fx.gouges;
  marks_->stamp = marks::gouge_stamp(fx.gouge_revision, fx.gouges);
}

}  // namespace kor::render
