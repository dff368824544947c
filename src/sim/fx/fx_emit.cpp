// The particle recipes. Each draws its own values in a fixed order before it looks
// at the pool, so the effects generator advances the same whether or not there was
// room; replays depend on that.
#include <algorithm>
#include <cmath>

#include <glm/geometric.hpp>

#include "sim/fx/fx.h"
#include "sim/common/num.h"

namespace kor::fx {
namespace {

using glm::vec3;

// The comparison also fails for NaN, so a zero or NaN length gives a zero vector instead of
// spreading NaN into positions.
vec3 unit_or_zero(vec3 w) {
  const float len = std::sqrt(glm::dot(w, w));
  return len > 0.0f ? w / len : vec3(0.0f);
}

// A counted loop for a count worked out in floats: negative or NaN gives none.
int float_count(float v) { return sat_cast<int>(v); }

}  // namespace

// Angle and spin stay 0 and seed stays -1, so prepare draws all three on admission unless the
// recipe sets them first. Emissive stays 0, which prepare takes as given, and ground_mode stays 0
// until bouncing changes it.
Particle particle(vec3 color, float alpha, vec3 position, vec3 velocity, float size, float growth,
                  float decay, float life, Motion m, Fade f) {
  Particle p;
  p.color = color;
  p.alpha = alpha;
  p.position = position;
  p.velocity = velocity;
  p.size = size;
  p.growth = growth;
  p.growth_decay = decay;
  p.life = life;
  p.drag = m.drag;
  p.gravity = m.gravity;
  p.lift = m.lift;
  p.wind_coupling = m.wind;
  p.fade_in = f.in;
  p.fade_power = f.power;
  p.erosion_start = f.erosion_start;
  p.erosion_end = f.erosion_end;
  return p;
}

// The empty Motion means no drag, gravity, lift or wind. The common fade-in lasts 0.08 s, longer
// than some flashes live: one of 0.05 s gets no further than 0.05 / 0.08 = 0.625 of it, so
// changing the life also changes the peak brightness.
Particle flash(vec3 color, float alpha, vec3 position, vec3 velocity, float size, float life,
               float fade_power, float streak) {
  Particle p = particle(color, alpha, position, velocity, size, 0.0f, 0.0f, life, {},
                        glow_fade(fade_power));
  p.streak = streak;
  return p;
}

// The life of 1 and the fade power have no visible effect, because write_instances skips the fade
// for frozen particles. Velocity only shapes the streak here, while the anchor is the motion
// passed to the renderer. The glow stays in its pool until drop_frozen removes it.
Particle frozen_glow(vec3 color, float alpha, vec3 position, float size, vec3 anchor, vec3 velocity,
                     float streak) {
  Particle p = flash(color, alpha, position, velocity, size, 1.0f, 1.5f, streak);
  p.anchor_velocity = anchor;
  p.frozen = 1;
  return p;
}

// Heat over cooling gives the seconds of glow: heat 1 with cooling 4 lasts 0.25 s. For billows
// only, since a glow's heat and emissive describe its ring.
Particle& heated(Particle& p, float heat, float cooling, float emissive) {
  p.heat = heat;
  p.cooling = cooling;
  p.emissive = emissive;
  return p;
}

Particle& bouncing(Particle& p, float bounce) {
  p.bounce = bounce;
  p.ground_mode = 1;
  return p;
}

// Here and below, draws go into named locals first, because C++ leaves the evaluation order of
// function arguments open. Moving a draw into the call could change the order of values and break
// replays.
void emit_dust(Fx& fx, vec3 position, vec3 velocity) {
  const float size = range(fx, 1.0f, 2.4f);
  const float life = range(fx, 1.8f, 3.2f);
  push_billow(fx, particle({0.8f, 0.68f, 0.5f}, 0.3f, position, velocity, size, 1.0f, 0.5f, life,
                           {.drag = 1.5f, .wind = 1.6f}, {0.4f, 1.4f, 0.2f, 0.55f}));
}

void emit_dirt(Fx& fx, vec3 position, vec3 velocity) {
  const float size = range(fx, 1.6f, 3.2f);
  const float life = range(fx, 1.4f, 2.4f);
  push_billow(fx, particle({0.62f, 0.48f, 0.32f}, 0.32f, position, velocity, size, 1.5f, 0.4f,
                           life, {.drag = 0.2f}, {0.35f, 1.2f, 0.25f, 0.6f}));
}

void emit_snow_puff(Fx& fx, vec3 position, vec3 velocity, float d, float size, float life,
                    float q) {
  Particle p = particle({0.9f, 0.93f, 0.97f}, (0.42f + 0.18f * d) * (0.35f + 0.4f * (1.0f - d)),
                        position, velocity, size, 0.4f + 0.8f * d, 0.4f, life,
                        {.drag = 0.15f, .wind = 0.6f}, {0.3f, 1.2f, 0.2f, 0.6f});
  // The phase picks the look; prepare still draws what it leaves at 0 or negative.
  p.angle = 6.2f * q;
  // The 0.05 offset keeps the spin off 0 for q from 0 to 1, and the seed stays below 4. At q = 0
  // only the angle is left for prepare to draw, as a seed of 0 counts as set.
  p.spin = 0.05f + 0.4f * q;
  p.seed = 3.9f * q;
  push_billow(fx, p);
}

// The clods inherit the given velocity and add their own scatter, with an upward part of at least
// 1.5. A count of zero or less emits nothing and draws nothing.
void emit_footfall(Fx& fx, vec3 position, vec3 velocity, int count) {
  const vec3 color = look(fx, {0.74f, 0.78f, 0.84f}, {0.6f, 0.48f, 0.32f}, {0.2f, 0.19f, 0.18f},
                          {0.1f, 0.075f, 0.05f});
  for (int i = 0; i < count; ++i) {
    const float vx = range(fx, -1.5f, 1.5f);
    const float vy = range(fx, 1.5f, 4.0f);
    const float vz = range(fx, -1.5f, 1.5f);
    const float size = range(fx, 0.12f, 0.3f);
    Particle p = particle(color, 1.0f, position + vec3(0.0f, 0.25f, 0.0f),
                          velocity + vec3(vx, vy, vz), size, 0.0f, 0.0f, 1.3f, {.gravity = 9.8f},
                          {0.0f, 0.2f, 0.2f, 0.3f});
    push_billow(fx, bouncing(p, 0.1f));
  }
}

// The sparks come first and take a varying number of draws, so swapping them with the flash or the
// smoke would give each different random values. The smoke leaves against the horizontal part of
// `surface`: a surface of (1, 0, 0) gives a velocity of (-2, 1, 0).
void emit_impact(Fx& fx, vec3 position, vec3 surface) {
  emit_sparks(fx, position, 12, 1.0f);
  push_glow(fx, flash({9.0f, 6.0f, 3.0f}, 1.0f, position, vec3(0.0f), 1.1f, 0.07f, 2.0f));
  push_billow(fx, particle({0.15f, 0.14f, 0.13f}, 0.5f, position,
                           {-2.0f * surface.x, 1.0f, -2.0f * surface.z}, 0.6f, 1.5f, 0.0f, 1.6f,
                           {.drag = 1.5f, .wind = 0.4f}, {0.08f, 1.5f, 0.05f, 0.45f}));
}

// The count is truncated: s = 1 gives 14 drops, s = 0.5 gives 10. Sideways speed grows with s but
// upward speed with its root, so s = 4 throws drops four times as fast outwards and only twice as
// fast upwards. The root needs s to be zero or more. Drops start at height 0.2, with no terrain
// lookup.
void emit_splash(Fx& fx, float x, float z, float s) {
  const int count = float_count(8.0f * s + 6.0f);
  for (int i = 0; i < count; ++i) {
    const float px = range(fx, -0.4f, 0.4f);
    const float pz = range(fx, -0.4f, 0.4f);
    const float vx = range(fx, -1.8f, 1.8f);
    const float vy = range(fx, 3.0f, 7.0f);
    const float vz = range(fx, -1.8f, 1.8f);
    const float size = range(fx, 0.3f, 0.6f);
    const float life = range(fx, 0.9f, 1.5f);
    push_billow(fx, particle({0.75f, 0.78f, 0.8f}, 0.8f, {x + px * s, 0.2f, z + pz * s},
                             {vx * s, vy * std::sqrt(s), vz * s}, size * (0.6f + 0.5f * s),
                             0.8f * s, 0.0f, life, {.drag = 0.8f, .gravity = 9.8f},
                             {0.02f, 1.6f, 0.1f, 0.6f}));
  }
}

void emit_ground_dust(Fx& fx, float ground, float x, float z, float s, float a, float vx,
                      float vz) {
  // Where the terrain lies below level 0, the dust starts from level 0 instead.
  const float g = std::max(ground, 0.0f);
  const float jx = r(fx);
  const float vy = r(fx);
  const float jz = r(fx);
  const float lr = r(fx);
  // The grey flag plays no part here, so City gets the default brown, unlike in emit_footfall,
  // which goes through look.
  const vec3 color = fx.snowy   ? vec3(0.84f, 0.87f, 0.92f)
                     : fx.sandy ? vec3(0.72f, 0.6f, 0.43f)
                                : vec3(0.36f, 0.29f, 0.2f);
  push_billow(fx, particle(color, a, {x, g + 0.4f * s, z},
                           {vx + jx - 0.5f, 0.3f + 0.9f * vy, vz + jz - 0.5f}, s, 1.4f * s, 0.8f,
                           2.5f + 2.0f * lr, {.drag = 1.6f, .wind = 0.35f},
                           {0.12f, 1.2f, 0.08f, 0.5f}));
}

// Unlike the footfall clods, these inherit no velocity from the caller; they scatter evenly to all
// sides of the point and always start upwards.
void emit_clods(Fx& fx, vec3 position, int count) {
  const vec3 color = fx.snowy   ? vec3(0.74f, 0.78f, 0.84f)
                     : fx.sandy ? vec3(0.6f, 0.48f, 0.32f)
                                : vec3(0.1f, 0.075f, 0.05f);
  for (int i = 0; i < count; ++i) {
    const float vx = range(fx, -3.0f, 3.0f);
    const float vy = range(fx, 2.0f, 4.5f);
    const float vz = range(fx, -3.0f, 3.0f);
    const float size = range(fx, 0.18f, 0.32f);
    Particle p = particle(color, 1.0f, position + vec3(0.0f, 0.2f, 0.0f), {vx, vy, vz}, size,
                          0.0f, 0.0f, 1.4f, {.gravity = 9.8f}, {0.0f, 0.2f, 0.2f, 0.3f});
    push_billow(fx, bouncing(p, 0.1f));
  }
}

// Only 0.15 of the given velocity carries over, so 10 m/s becomes 1.5 m/s before the scatter. The
// map colour is picked after the draws and makes none, so every map uses up the same values.
void emit_gravel(Fx& fx, vec3 position, vec3 v, float s) {
  const float life = range(fx, 0.8f, 1.5f);
  const float vx = range(fx, -0.3f, 0.3f);
  const float vy = range(fx, -0.3f, 0.3f);
  const float vz = range(fx, -0.3f, 0.3f);
  vec3 color{0.3f, 0.24f, 0.17f};
  float alpha = 0.55f;
  if (fx.snowy) {
    color = {0.8f, 0.83f, 0.88f};
    alpha = 0.5f;
  } else if (fx.sandy) {
    color = {0.68f, 0.56f, 0.4f};
    alpha = 0.5f;
  }
  push_billow(fx, particle(color, alpha, position, 0.15f * v + vec3(vx, vy, vz), 0.25f + 0.5f * s,
                           1.3f, 0.8f, life, {.drag = 2.5f, .wind = 0.6f},
                           {0.05f, 1.3f, 0.12f, 0.55f}));
}

// Never passed through heated: this goes to the glow pool, where heat 0 means a plain point and
// other values would make it a ring or shell.
void emit_ember(Fx& fx, vec3 position) {
  const float vx = range(fx, -0.6f, 0.6f);
  const float vy = range(fx, 1.5f, 4.0f);
  const float vz = range(fx, -0.6f, 0.6f);
  const float size = range(fx, 0.05f, 0.1f);
  const float life = range(fx, 1.5f, 3.5f);
  push_glow(fx, particle({5.0f, 1.8f, 0.4f}, 1.0f, position, {vx, vy, vz}, size, 0.0f, 0.0f, life,
                         {.drag = 0.8f, .lift = 0.3f, .wind = 0.5f}, glow_fade(1.0f)));
}

void emit_smoke(Fx& fx, vec3 position, float s, float h) {
  const float vx = range(fx, -0.3f, 0.3f);
  const float vy = range(fx, 1.5f, 2.8f);
  const float vz = range(fx, -0.3f, 0.3f);
  const float size = range(fx, 0.8f, 1.2f) * s;
  const float life = range(fx, 5.0f, 9.0f);
  Particle p = particle({0.055f, 0.05f, 0.047f}, 0.85f, position, {vx, vy, vz}, size, 1.3f * s,
                        0.15f, life, {.drag = 0.4f, .lift = 0.4f, .wind = 1.0f},
                        {0.3f, 1.3f, 0.05f, 0.55f});
  push_billow(fx, heated(p, h, 0.9f, 1.0f));
}

void emit_steam(Fx& fx, vec3 position) {
  const float vx = range(fx, -0.6f, 0.6f);
  const float vy = range(fx, 4.0f, 6.0f);
  const float vz = range(fx, -0.6f, 0.6f);
  const float life = range(fx, 1.2f, 2.0f);
  push_billow(fx, particle(vec3(0.85f), 0.45f, position, {vx, vy, vz}, 0.4f, 1.8f, 0.5f, life,
                           {.drag = 1.4f, .lift = 0.5f, .wind = 1.0f}, {0.05f, 1.6f, 0.1f, 0.6f}));
}

// The dark puff keeps only 0.08 of the velocity and lingers, while the glow keeps all of it and is
// gone after 0.08 s.
void emit_fire(Fx& fx, vec3 position, vec3 v, float s) {
  const float vx = range(fx, -0.3f, 0.3f);
  const float vy = range(fx, -0.2f, 0.4f);
  const float vz = range(fx, -0.3f, 0.3f);
  const float life = range(fx, 2.0f, 3.4f);
  Particle p = particle({0.06f, 0.055f, 0.05f}, 0.55f + 0.3f * s, position,
                        {0.08f * v.x + vx, 0.08f * v.y + vy, 0.08f * v.z + vz}, 0.7f + 0.6f * s,
                        1.6f, 0.5f, life, {.drag = 1.2f, .lift = 0.2f, .wind = 0.5f},
                        {0.04f, 1.3f, 0.06f, 0.55f});
  // At s = 1 the heat of 0.55 cools at 2.5 per second and lasts 0.22 s. At s = 0 there is no heat,
  // and emissive is set to 0 as well.
  const float heat = 0.55f * s;
  push_billow(fx, heated(p, heat, 2.5f, heat > 0.0f ? 1.0f : 0.0f));
  push_glow(fx, flash({7.0f, 3.0f, 0.8f}, 0.9f * s, position, v, 0.6f + 0.6f * s, 0.08f, 0.5f));
}

// One draw drives red and green together, from (0.05, 0.09) to (0.1, 0.12), so the tints stay on
// one line. The wind coupling of 3 is the strongest of these recipes, and with bounce 0 the bit
// keeps the bouncing ground mode.
void emit_flutter(Fx& fx, vec3 position, vec3 velocity) {
  const float c = r(fx);
  const float size = range(fx, 0.12f, 0.22f);
  const float life = range(fx, 4.0f, 7.0f);
  const float spin = range(fx, -6.0f, 6.0f);
  Particle p = particle({0.05f + 0.05f * c, 0.09f + 0.03f * c, 0.03f}, 1.0f, position, velocity,
                        size, 0.0f, 0.0f, life, {.drag = 1.5f, .gravity = 1.4f, .wind = 3.0f},
                        {0.0f, 0.3f, 0.25f, 0.3f});
  // Set before the push, so prepare keeps it; only an exact 0 would be redrawn.
  p.spin = spin;
  push_billow(fx, bouncing(p, 0.0f));
}

// The velocity is drawn before emit_flutter makes its own four draws, and replays depend on that
// order.
void emit_flutter_random(Fx& fx, vec3 position) {
  const float vx = range(fx, -2.0f, 2.0f);
  const float vy = range(fx, -0.5f, 1.5f);
  const float vz = range(fx, -2.0f, 2.0f);
  emit_flutter(fx, position, {vx, vy, vz});
}

// The direction is used as given, without normalising, so its length scales the offsets, speeds
// and streaks; a unit vector gives the distances as written. Six glows come first, then two smoke
// puffs.
void emit_muzzle(Fx& fx, vec3 p, vec3 w, float s, std::uint8_t kind) {
  const vec3 f = kind == 0 ? vec3(9.0f, 5.5f, 2.2f) : vec3(6.0f, 3.2f, 1.2f);
  // Three flashes in a row along the barrel, smaller the further out they sit.
  static constexpr float kAlong[3] = {0.3f, 0.75f, 1.2f};
  static constexpr float kSize[3] = {0.55f, 0.43f, 0.31f};
  for (int i = 0; i < 3; ++i) {
    push_glow(fx, flash(f, 1.0f, p + kAlong[i] * w, w, kSize[i] * s, 0.055f, 2.0f, 0.7f * s));
  }
  push_glow(fx, flash(vec3(0.6f, 0.5f, 0.4f) * f, 1.0f, p, vec3(0.0f), 1.3f * s, 0.05f, 2.0f));
  // The horizontal direction turned a quarter either way, with a slight rise, makes a flash on
  // each side. For a vertical barrel both come out as (0, 0.15, 0).
  const vec3 side[2] = {{-w.z, 0.15f, w.x}, {w.z, 0.15f, -w.x}};
  for (const vec3& v : side) {
    push_glow(fx, flash({f.x, 0.8f * f.y, f.z}, 1.0f, p + 0.2f * w, v, 0.25f * s, 0.045f, 2.0f,
                        0.45f * s));
  }
  // The x and z speeds use separate draws, so the smoke also scatters in heading. With w = (1, 0,
  // 0) and a = b = 0.5 the x speed is 4.5. The heat of 0.4 is gone after about 0.13 s.
  for (int i = 0; i < 2; ++i) {
    const float a = r(fx);
    const float b = r(fx);
    const float c = r(fx);
    const float d = r(fx);
    const float e = r(fx);
    const float l = r(fx);
    Particle q = particle({0.3f, 0.29f, 0.28f}, 0.35f, p + 0.8f * w,
                          {(3.0f + 3.0f * a) * w.x + b - 0.5f, 4.0f * w.y + 0.3f + 0.7f * c,
                           (3.0f + 3.0f * d) * w.z + e - 0.5f},
                          0.6f * s, 2.2f, 1.0f, 1.2f + l, {.drag = 2.5f, .wind = 0.5f},
                          {0.02f, 1.5f, 0.05f, 0.45f});
    push_billow(fx, heated(q, 0.4f, 3.0f, 1.0f));
  }
}

void emit_sparks(Fx& fx, vec3 position, int count, float s) {
  for (int i = 0; i < count; ++i) {
    vec3 e;
    // Redraws until the point falls inside the unit ball and not almost at its centre. About half
    // the tries pass, so the number of draws varies, but it depends on the generator alone and not
    // on the pool.
    for (;;) {
      e.x = range(fx, -1.0f, 1.0f);
      e.y = range(fx, -1.0f, 1.0f);
      e.z = range(fx, -1.0f, 1.0f);
      const float d2 = e.x * e.x + e.y * e.y + e.z * e.z;
      if (d2 > 0.0001f && d2 <= 1.0f) break;
    }
    // The point is not normalised, so its length also varies the speed. Taking the absolute value
    // and adding 2 sends every spark upwards: e.y = -0.5, k = 10 and s = 1 give 7.
    const float k = range(fx, 6.0f, 16.0f);
    const float life = range(fx, 0.25f, 0.7f);
    Particle p = particle({7.0f, 3.2f, 0.9f}, 1.0f, position,
                          {e.x * k * s, std::abs(e.y * k * s) + 2.0f, e.z * k * s}, 0.05f, 0.0f,
                          0.0f, life, {.drag = 0.6f, .gravity = 9.8f}, glow_fade(1.4f));
    // At 10 m/s the spark is drawn 0.35 m long, and it shortens as it slows.
    p.streak = 0.035f;
    push_glow(fx, bouncing(p, 0.35f));
  }
}

void emit_mech_burn(Fx& fx, vec3 p, vec3 w, vec3 u) {
  // Normalised so that the offsets and speeds below do not depend on the caller's length. A zero
  // direction leaves the puffs at p with only jitter and part of the body's velocity.
  w = unit_or_zero(w);
  for (int i = 0; i < 2; ++i) {
    // The same draw sets distance and size, so the puffs further along the jet are also the larger
    // ones, from 0.4 at 0.3 m up to 0.7 at 0.9 m.
    const float f = r(fx);
    const float vx = range(fx, -1.0f, 1.0f);
    const float vy = range(fx, -1.0f, 1.0f);
    const float vz = range(fx, -1.0f, 1.0f);
    const float life = range(fx, 0.12f, 0.25f);
    Particle q = particle({0.4f, 0.38f, 0.36f}, 0.7f, p + (0.3f + 0.6f * f) * w,
                          9.0f * w + 0.5f * u + vec3(vx, vy, vz), 0.4f + 0.3f * f, 3.0f, 0.0f,
                          life, {.drag = 3.0f}, {0.0f, 0.8f, 0.1f, 0.4f});
    // Heat lasts 0.25 s, no less than the longest life drawn above, so these puffs glow until they
    // vanish.
    push_billow(fx, heated(q, 1.0f, 4.0f, 1.0f));
  }
  const float life = range(fx, 1.2f, 2.0f);
  Particle q = particle({0.2f, 0.19f, 0.18f}, 0.35f, p + 1.2f * w, 4.0f * w + 0.3f * u, 0.7f, 2.2f,
                        0.4f, life, {.drag = 1.5f, .lift = 0.3f, .wind = 0.6f},
                        {0.05f, 1.3f, 0.08f, 0.55f});
  push_billow(fx, heated(q, 0.4f, 3.0f, 1.0f));
  // Anchored to the body velocity, so the flame keeps up with the mech between ticks. It has to be
  // emitted again each tick while the burn lasts.
  push_glow(fx, frozen_glow({8.0f, 4.0f, 1.5f}, 0.8f, p, 0.9f, u));
}

// The scale changes opacity and starting size only: s = 1 gives alpha 0.38 and size 0.55, while
// rise, growth and life stay the same.
void emit_exhaust(Fx& fx, vec3 position, float s) {
  const float vx = range(fx, -0.2f, 0.2f);
  const float vy = range(fx, 2.5f, 3.5f);
  const float vz = range(fx, -0.2f, 0.2f);
  const float life = range(fx, 1.6f, 2.6f);
  push_billow(fx, particle({0.16f, 0.155f, 0.15f}, 0.18f + 0.2f * s, position, {vx, vy, vz},
                           0.35f + 0.2f * s, 1.4f, 0.4f, life,
                           {.drag = 1.2f, .lift = 0.3f, .wind = 0.6f}, {0.1f, 1.5f, 0.12f, 0.55f}));
}

// Speed grows with s but size with its root, so s = 4 gives shards four times as fast and twice as
// large. The root needs s to be zero or more.
void emit_ice_shards(Fx& fx, vec3 position, int count, float s) {
  for (int i = 0; i < count; ++i) {
    const float vx = range(fx, -3.0f, 3.0f) * s;
    const float vy = range(fx, 2.5f, 6.0f) * s;
    const float vz = range(fx, -3.0f, 3.0f) * s;
    const float size = range(fx, 0.1f, 0.26f) * std::sqrt(s);
    const float life = range(fx, 0.9f, 1.6f);
    Particle p = particle({0.8f, 0.88f, 0.94f}, 1.0f, position + vec3(0.0f, 0.15f, 0.0f),
                          {vx, vy, vz}, size, 0.0f, 0.0f, life, {.gravity = 9.8f},
                          {0.08f, 0.25f, 0.2f, 0.35f});
    push_billow(fx, bouncing(p, 0.25f));
  }
}

// The splash draws first and ignores position.y, while the mist below starts 0.2 above it. At s =
// 1 that makes 14 drops and 5 mist puffs, the latter spread up to 1 m from the centre along each
// axis.
void emit_snow_spray(Fx& fx, vec3 position, float s) {
  emit_splash(fx, position.x, position.z, s);
  const int count = float_count(3.0f * s + 2.0f);
  for (int i = 0; i < count; ++i) {
    const float px = r(fx);
    const float pz = r(fx);
    const float vx = range(fx, -0.4f, 0.4f);
    const float vy = range(fx, 0.8f, 1.8f);
    const float vz = range(fx, -0.4f, 0.4f);
    const float life = range(fx, 2.5f, 4.5f);
    push_billow(fx, particle({0.86f, 0.88f, 0.9f}, 0.28f,
                             {position.x + (px - 0.5f) * 2.0f * s, position.y + 0.2f,
                              position.z + (pz - 0.5f) * 2.0f * s},
                             {vx, vy, vz}, 0.8f * s, 2.2f, 0.4f, life,
                             {.drag = 1.2f, .lift = 0.4f, .wind = 0.9f},
                             {0.2f, 1.4f, 0.12f, 0.6f}));
  }
}

void emit_jet_blast(Fx& fx, vec3 p, vec3 w, vec3 u, float t, bool smoke) {
  w = unit_or_zero(w);
  const float speed = 16.0f + 8.0f * t;
  // One jitter is shared by both hot puffs and the smoke, so the whole plume of a tick sways
  // together instead of spreading apart.
  const float jx = range(fx, -0.6f, 0.6f);
  const float jy = range(fx, -0.6f, 0.6f);
  const float jz = range(fx, -0.6f, 0.6f);
  const vec3 jitter{jx, jy, jz};
  for (int i = 0; i < 2; ++i) {
    const float life = range(fx, 0.1f, 0.2f);
    // The two ranges do not overlap, so one puff starts near the nozzle and the other further out.
    // Either branch makes exactly one draw.
    const float along = i == 0 ? range(fx, 0.2f, 0.8f) : range(fx, 1.0f, 1.6f);
    const float size_factor = r(fx);
    Particle q = particle({0.5f, 0.45f, 0.4f}, 0.75f, p + along * w, speed * w + u + jitter,
                          (0.55f + 0.35f * t) * (0.8f + 0.4f * size_factor), 4.5f, 0.0f, life,
                          {.drag = 2.0f}, {0.0f, 0.7f, 0.1f, 0.4f});
    push_billow(fx, heated(q, 1.0f, 4.0f, 1.6f));
  }
  // The smoke costs one more draw, so the flag affects every later value of the generator and must
  // be the same in a replay.
  if (smoke) {
    const float life = range(fx, 1.0f, 1.7f);
    Particle q = particle({0.22f, 0.21f, 0.2f}, 0.4f, p + 2.0f * w, 6.0f * w + 0.2f * u + jitter,
                          0.8f, 2.4f, 0.5f, life, {.drag = 1.6f, .lift = 0.35f, .wind = 0.6f},
                          {0.05f, 1.3f, 0.08f, 0.55f});
    push_billow(fx, heated(q, 0.5f, 3.0f, 1.0f));
  }
  // At t = 0 the glow has alpha 0, yet it is still pushed and takes a place in the pool when there
  // is room.
  push_glow(fx, frozen_glow({10.0f, 5.0f, 1.8f}, 0.9f * t, p + 0.6f * w, 1.5f + 0.8f * t, u));
}

// The scatter is level or downwards, never up, so any rise comes from the given velocity. The last
// draw scales the whole colour by 0.55 to 0.8, which varies the brightness but keeps the hue.
void emit_chips(Fx& fx, vec3 position, vec3 v) {
  const float vx = range(fx, -0.25f, 0.25f);
  const float vy = range(fx, -0.6f, 0.0f);
  const float vz = range(fx, -0.25f, 0.25f);
  const float size = range(fx, 0.14f, 0.3f);
  const float life = range(fx, 0.5f, 0.8f);
  const float c = r(fx);
  const vec3 base = fx.snowy ? vec3(0.78f, 0.82f, 0.88f) : vec3(0.62f, 0.49f, 0.32f);
  Particle p = particle(base * (0.55f + 0.25f * c), 1.0f, position, v + vec3(vx, vy, vz), size,
                        0.0f, 0.0f, life, {.drag = 0.3f, .gravity = 9.8f, .wind = 0.1f},
                        {0.08f, 0.15f, 0.03f, 0.2f});
  push_billow(fx, bouncing(p, 0.3f));
}

// Growth is tied to the size, so a puff of any scale swells in the same proportion. Only the snowy
// flag changes the colour; the other maps share one sand tone.
void emit_kickup(Fx& fx, vec3 position, vec3 v, float s, float a) {
  const float vx = range(fx, -0.3f, 0.3f);
  const float vy = range(fx, 0.1f, 0.5f);
  const float vz = range(fx, -0.3f, 0.3f);
  const float life = range(fx, 1.0f, 1.8f);
  const vec3 color = fx.snowy ? vec3(0.86f, 0.89f, 0.94f) : vec3(0.74f, 0.62f, 0.45f);
  push_billow(fx, particle(color, a, position, v + vec3(vx, vy, vz), s, 1.2f * s, 1.0f, life,
                           {.drag = 1.8f, .wind = 0.5f}, {0.05f, 1.2f, 0.1f, 0.5f}));
}

}  // namespace kor::fx
