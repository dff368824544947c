// The show a tear leaves on a wreck: flickering arcs between torn points or down to the
// ground, spurts of dark fluid that stain where they land, and bursts of sparks, smoke and
// light. The plan draws from its own generator; playing it draws the arcs' flicker from the
// show's generator and everything drawn from the effects generator.
#include <algorithm>
#include <cmath>

#include "sim/fx/fx.h"
#include "sim/destruction/tear.h"
#include "sim/terrain/terrain.h"

namespace kor::tear {
namespace {

// Turns the cut faces of a torn wreck into a timed plan, then plays that plan tick by tick until
// its length has passed. plan_show fixes the anchors and the times of arcs, jets and bursts, while
// play_show advances the clock and hands each active entry to its player. Players call
// anchor_world again each time, because pieces keep moving and may leave the list; an anchor whose
// piece is gone is skipped. The generator stored in the Tear serves the plan first and the arc
// flicker afterwards, so the order of its draws decides the whole show.
constexpr std::uint32_t kSeedMix = 0xFA110E57u;
// Bolts drawn per tick across all arcs of one tear, by detail. A zero also silences the arcs'
// sound and flash, though their lit and dark spells still run.
constexpr std::array<std::uint32_t, 5> kArcBudget = {0, 0, 1, 3, 3};
constexpr std::array<std::uint32_t, 5> kBoltPasses = {2, 3, 4, 4, 4};
constexpr float kArcReach = 6.5f;
constexpr float kArcDrop = 4.5f;

// Scales a 32-bit draw to 0..n-1 by multiply and shift: with n = 3, a draw of 0x80000000 gives 1.
// With n = 0 it returns 0, which is no valid index, so users of the result must still compare it
// with the anchor count.
std::uint32_t pick(Pcg32& g, std::size_t n) {
  return static_cast<std::uint32_t>((std::uint64_t{g.next_u32()} * n) >> 32);
}

// A point of the unit ball, drawn in the cube and kept inside the ball.
Vec3 in_ball(Pcg32& g) {
  // Each try takes three draws and the number of tries varies, so a call advances the generator by
  // no fixed amount. Points very near the centre are rejected too, so the result never has zero
  // length.
  for (;;) {
    const Vec3 b{2.0f * g.next_f32() - 1.0f, 2.0f * g.next_f32() - 1.0f, 2.0f * g.next_f32() - 1.0f};
    const float d = dot(b, b);
    if (d > 0.0001f && d <= 1.0f) return b;
  }
}

// Clamps to the last index of the five-entry detail tables.
std::size_t detail_of(std::uint8_t detail) { return std::min<std::size_t>(detail, 4); }

fx::Particle glow(Vec3 colour, float alpha, float size, Vec3 at) {
  fx::Particle p;
  p.color = colour;
  p.alpha = alpha;
  p.position = at;
  p.size = size;
  p.emissive = -1.0f;
  p.seed = -1.0f;
  p.ground_mode = 2;
  return p;
}

// A glow drawn for one tick along a segment that ends at `to`.
void streak(fx::Fx& fx, Vec3 colour, float alpha, float size, Vec3 from, Vec3 to) {
  // The particle sits at the segment's end and its velocity holds the whole offset from `from`, so
  // here it describes a length and not a motion.
  fx::Particle p = glow(colour, alpha, size, to);
  p.velocity = to - from;
  p.streak = 1.0f;
  p.life = 1.0f;
  p.frozen = 1;
  fx::push_glow(fx, p);
}

struct Bolt {
  Vec3 core, halo;
  float core_size, halo_size;
};
constexpr Bolt kBolt{{7.0f, 9.0f, 16.0f}, {0.5f, 0.75f, 1.8f}, 0.045f, 0.5f};
// kBolt's colours and sizes times 0.6.
constexpr Bolt kBranch{{4.2f, 5.4f, 9.6f}, {0.3f, 0.45f, 1.08f}, 0.027f, 0.3f};

void segment(fx::Fx& fx, const Bolt& b, Vec3 from, Vec3 to) {
  streak(fx, b.core, 1.0f, b.core_size, from, to);
  streak(fx, b.halo, 0.5f, b.halo_size, from, to);
}

void draw_bolt(fx::Fx& fx, Vec3 from, Vec3 to, std::size_t detail) {
  std::vector<Vec3> pts = {from, to};
  // Each pass splits every segment at its midpoint and shifts that point by up to 0.32 of the
  // segment's length, so the kinks shrink as the segments do. The two ends stay fixed; four passes
  // turn 2 points into 17.
  for (std::uint32_t pass = 0; pass < kBoltPasses[detail]; ++pass) {
    std::vector<Vec3> next;
    next.reserve(2 * pts.size());
    for (std::size_t i = 0; i + 1 < pts.size(); ++i) {
      next.push_back(pts[i]);
      const float d = length(pts[i + 1] - pts[i]);
      next.push_back((pts[i] + pts[i + 1]) * 0.5f + in_ball(fx.rng) * (0.32f * d));
    }
    next.push_back(pts.back());
    pts = std::move(next);
  }
  for (std::size_t i = 0; i + 1 < pts.size(); ++i) segment(fx, kBolt, pts[i], pts[i + 1]);
  if (detail >= 2 && pts.size() > 4) {
    // Picks an inner point that still has a successor, since pts[start + 1] is read below: 17
    // points give a start of 1 to 14.
    const auto start = 1 + static_cast<std::size_t>(fx.rng.next_f32() * static_cast<float>(pts.size() - 3));
    Vec3 at = pts[start];
    Vec3 dir = normalize_or(pts[start + 1] - at, Vec3{0.0f, 1.0f, 0.0f});
    for (int k = 0; k < 3; ++k) {
      dir = normalize_or(dir + 0.9f * in_ball(fx.rng), dir);
      const Vec3 to = at + dir * (0.2f + 0.3f * fx.rng.next_f32());
      segment(fx, kBranch, at, to);
      at = to;
    }
  }
  // Rolled on each tick the bolt is drawn, not once per strike, so a long lit spell can spit
  // sparks several times.
  if (fx.rng.next_f32() < 0.35f) {
    const Vec3 end = fx.rng.next_f32() < 0.5f ? from : to;
    for (std::size_t k = 0; k < detail + 3; ++k) {
      const Vec3 v = 3.0f * in_ball(fx.rng) + Vec3{0.0f, 1.5f, 0.0f};
      fx::Particle p = glow({5.0f, 6.5f, 10.0f}, 1.0f, 0.035f, end);
      p.velocity = v;
      p.life = 0.15f + 0.25f * fx.rng.next_f32();
      p.gravity = 9.8f;
      p.streak = 0.035f;
      p.ground_mode = 1;
      fx::push_glow(fx, p);
    }
  }
}

void play_arc(Tear& tear, TearArc& arc, float t, float dt, std::uint32_t& drawn, std::size_t detail,
              const std::vector<wreck::WreckPiece>& pieces, const Physics& physics, const Terrain& terrain,
              fx::Fx& fx, std::vector<WorldEvent>& events) {
  arc.timer -= dt;
  bool fresh = false;
  // A lit spell lasts 0.05 to 0.22 s and is always followed by a dark one. As f goes from 0 to 1,
  // the chance to relight falls from 0.85 to 0.35 and the longest dark spell grows from 0.3 to 0.9
  // s, so the arc dies out gradually. This runs before any return below, so the flicker goes on
  // even when nothing can be drawn.
  if (!(arc.timer > 0.0f)) {
    const float f = (t - arc.start) / (arc.end - arc.start);
    if (!arc.lit && tear.rng.next_f32() < 0.85f - 0.5f * f) {
      arc.timer = 0.05f + 0.17f * tear.rng.next_f32();
      arc.lit = true;
      fresh = true;
    } else {
      arc.timer = 0.04f + tear.rng.next_f32() * (0.3f + 0.6f * f - 0.04f);
      arc.lit = false;
    }
  }
  if (!arc.lit || arc.anchor >= tear.anchors.size()) return;
  const std::optional<AnchorPoint> from = anchor_world(tear.anchors[arc.anchor], pieces, physics);
  if (!from) return;
  const Vec3 p = from->point;
  std::optional<Vec3> end;
  if (arc.paired && arc.partner < tear.anchors.size())
    if (const std::optional<AnchorPoint> to = anchor_world(tear.anchors[arc.partner], pieces, physics))
      if (length(to->point - p) <= kArcReach) end = to->point;
  // Also reached by a paired arc whose partner is gone or has drifted beyond kArcReach; it then
  // strikes the ground a little outward of the torn face. Ground below height zero counts as zero.
  if (!end) {
    const Vec3 g = p + 0.6f * from->dir;
    const float ground = std::max(terrain.height(g.x, g.z), 0.0f);
    if (p.y - ground > kArcDrop) return;
    end = Vec3{g.x, ground, g.z};
  }
  const std::uint32_t budget = kArcBudget[detail];
  if (budget > 0 && fresh) {
    events.push_back(WorldEvent::sound(31, p.x, p.y, p.z));
    // The cooldown belongs to the tear, so arcs lighting close together share one flash.
    if (tear.flash_cooldown <= 0.0f) {
      tear.flash_cooldown = 0.25f;
      fx::start_slot_effect(fx, (p + *end) * 0.5f, {0.55f, 0.7f, 1.0f}, 260.0f, 0.07f, 0.12f, {0.3f, 0.45f, 1.0f});
    }
  }
  // `drawn` is shared by all arcs of the tick, so earlier arcs in the list take the budget first.
  if (drawn >= budget) return;
  ++drawn;
  draw_bolt(fx, p, *end, detail);
}

void play_jet(TearJet& jet, const TearAnchor* anchor, float t, std::uint32_t ticks, std::size_t detail,
              const std::vector<wreck::WreckPiece>& pieces, const Physics& physics, const Terrain& terrain,
              fx::Fx& fx) {
  if (!anchor) return;
  const std::optional<AnchorPoint> at = anchor_world(*anchor, pieces, physics);
  if (!at) return;
  const float since = t - jet.start;
  // Decays with a time constant of 1.4 s while pulsing between 0.56 and 1.0 of that curve. A jet
  // of strength 7 is below the 1.2 cutoff for good after about 2.5 s, which may come before its
  // planned end.
  const float a = jet.strength * math::exp(-since / 1.4f) * (0.78f + 0.22f * math::sin(11.0f * since));
  if (a < 1.2f) return;
  // The direction is kept in the body frame, so the jet turns with a tumbling piece.
  const Vec3 w = rotate(at->rotation, jet.dir);
  std::uint32_t count = 0;
  if (detail <= 1) count = ticks % 3 == 0 ? 1 : 0;
  else if (detail == 2) count = ticks % 2 == 0 ? 1 : 0;
  else count = 2;
  for (std::uint32_t k = 0; k < count; ++k) {
    const Vec3 pos = at->point + 0.06f * in_ball(fx.rng);
    const float push = 0.82f + 0.33f * fx.rng.next_f32();
    // Adding the torn point's own velocity makes the fluid leave a moving piece correctly.
    const Vec3 vel = w * (a * push) + (0.07f * a) * in_ball(fx.rng) + at->velocity;
    const float c = 0.006f + 0.01f * fx.rng.next_f32();
    const float size = 0.09f + 0.11f * fx.rng.next_f32();
    const float life = 0.8f + 0.5f * fx.rng.next_f32();
    fx::Particle p = fx::particle(c * Vec3{1.3f, 1.0f, 0.7f}, 0.95f, pos, vel, size, 0.6f * size, 0.0f, life,
                                  {.gravity = 9.8f}, {0.05f, 1.2f, 0.0f, 0.0f});
    fx::push_billow(fx, fx::bouncing(p, 0.2f));
  }
  if (!(since > 0.4f) || jet.stained) return;
  // Set before the trace, so a path that meets no ground is not tried again.
  jet.stained = true;
  Vec3 pos = at->point;
  Vec3 vel = at->velocity + a * w;
  // Follows the jet's mean path, without the droplets' random spread, for up to 2.4 s in steps of
  // 0.04 s; 0.392 is gravity of 9.8 over one step.
  for (int step = 0; step < 60; ++step) {
    pos += vel * 0.04f;
    vel.y -= 0.392f;
    if (pos.y < std::max(terrain.height(pos.x, pos.z), 0.0f)) {
      fx.scorch.put(pos.x, pos.z, 0.7f + 0.08f * a, 0.6f);
      return;
    }
  }
}

void play_burst(const TearAnchor* anchor, std::size_t detail, const std::vector<wreck::WreckPiece>& pieces,
                const Physics& physics, fx::Fx& fx, std::vector<WorldEvent>& events) {
  if (!anchor) return;
  const std::optional<AnchorPoint> at = anchor_world(*anchor, pieces, physics);
  if (!at) return;
  const Vec3 q = at->point + 0.15f * at->dir;
  fx::Particle p = glow({11.0f, 6.5f, 2.6f}, 1.0f, 1.6f + fx.rng.next_f32(), q);
  p.life = 0.09f;
  fx::push_glow(fx, p);
  if (detail >= 2) fx::start_slot_effect(fx, q, {1.0f, 0.75f, 0.45f}, 380.0f, 0.08f, 0.25f, {1.0f, 0.4f, 0.12f});
  fx::emit_sparks(fx, q, detail >= 2 ? 16 : 6, 0.8f);
  fx::emit_smoke(fx, q, 1.0f, 0.35f);
  events.push_back(WorldEvent::sound_amount(4, q.x, q.y, q.z, 0.12f));
}

}  // namespace

std::optional<AnchorPoint> anchor_world(const TearAnchor& anchor, const std::vector<wreck::WreckPiece>& pieces,
                                        const Physics& physics) {
  // Looked up by id on each call, since an index would go stale when the list changes.
  const auto piece = std::find_if(pieces.begin(), pieces.end(), [&](const wreck::WreckPiece& p) { return p.id == anchor.piece; });
  if (piece == pieces.end()) return std::nullopt;
  const Body& b = physics.body(piece->body);
  const Vec3 point = rotate(piece->rot, anchor.point) + piece->pos;
  // The velocity is that of the point itself: the body's linear velocity plus the share from its
  // spin about the centre of mass.
  return AnchorPoint{point, rotate(piece->rot, anchor.dir), b.linvel + cross(b.angvel, point - b.world_com()),
                     piece->body, piece->rot};
}

Tear plan_show(std::uint32_t seed, const std::vector<wreck::SplitRecord>& splits, bool big) {
  Tear t;
  // The same seed and splits give the same plan. Adding, removing or reordering a draw below
  // changes everything planned after it and the flicker too.
  t.rng = Pcg32::from_seed(seed ^ kSeedMix);
  Pcg32& g = t.rng;
  for (const wreck::SplitRecord& s : splits) t.anchors.push_back({s.piece_id, s.face.centre, s.face.normal});
  const std::size_t n = t.anchors.size();

  // One or two arcs by the draw's top bit, and one more for a big tear.
  const std::uint32_t arcs = 1 + (g.next_u32() >> 31) + (big ? 1 : 0);
  for (std::uint32_t k = 0; k < arcs; ++k) {
    TearArc a;
    a.anchor = pick(g, n);
    std::optional<std::uint32_t> partner;
    float best = 0.0f;
    // The partner is the anchor on another piece whose distance is nearest to 1.0; on a tie the
    // earlier one stays. Distances of 0.4 and 1.3 are off by 0.6 and 0.3, so the second wins.
    for (std::uint32_t i = 0; i < n && a.anchor < n; ++i) {
      if (t.anchors[i].piece == t.anchors[a.anchor].piece) continue;
      const float off = std::fabs(length(t.anchors[i].point - t.anchors[a.anchor].point) - 1.0f);
      if (!partner || off < best) {
        partner = i;
        best = off;
      }
    }
    // With two or more arcs the last always goes to the ground, even if it found a partner.
    a.paired = partner.has_value() && !(arcs >= 2 && k + 1 == arcs);
    a.partner = partner.value_or(0);
    a.start = 0.3f * static_cast<float>(k) + 0.5f * g.next_f32();
    // The end is at least 2.5 s after the start, which keeps play_arc's division by their
    // difference valid.
    a.end = a.start + 2.5f + 3.0f * g.next_f32();
    t.arcs.push_back(a);
  }

  const std::uint32_t jets = static_cast<std::uint32_t>((std::uint64_t{g.next_u32()} * 3) >> 32) + (big ? 1 : 0);
  for (std::uint32_t k = 0; k < jets; ++k) {
    TearJet j;
    j.anchor = pick(g, n);
    const Vec3 out = j.anchor < n ? t.anchors[j.anchor].dir : Vec3{0.0f};
    // The face's normal is scattered and lifted slightly; straight up is the fallback if the sum
    // has no usable length.
    j.dir = normalize_or(out + 0.7f * in_ball(g) + Vec3{0.0f, 0.25f, 0.0f}, Vec3{0.0f, 1.0f, 0.0f});
    j.start = 0.4f * static_cast<float>(k) + 0.05f + 0.65f * g.next_f32();
    j.end = j.start + 1.6f + 2.0f * g.next_f32();
    j.strength = 7.0f + 5.0f * g.next_f32();
    // Only the first two jets may leave a stain; later ones start as already done.
    j.stained = k > 1;
    t.jets.push_back(j);
  }

  // Two or three bursts, or two to four for a big tear.
  const std::uint32_t bursts = 2 + pick(g, big ? 3 : 2);
  for (std::uint32_t k = 0; k < bursts; ++k) {
    TearBurst b;
    b.anchor = pick(g, n);
    b.time = 0.35f + 3.45f * g.next_f32();
    t.bursts.push_back(b);
  }
  return t;
}

void play_show(Tear& tear, float dt, const std::vector<wreck::WreckPiece>& pieces, const Physics& physics,
               const Terrain& terrain, fx::Fx& fx, std::vector<WorldEvent>& events, std::uint8_t detail_level) {
  tear.age += dt;
  const float t = tear.age;
  tear.flash_cooldown -= dt;
  ++tear.ticks;
  const std::size_t detail = detail_of(detail_level);
  // Gives null for an index past the end, as happens when the plan has no anchors; the jet and
  // burst players return on null.
  auto anchor = [&](std::uint32_t i) { return i < tear.anchors.size() ? &tear.anchors[i] : nullptr; };

  std::uint32_t drawn = 0;
  for (TearArc& a : tear.arcs)
    if (a.start <= t && t <= a.end) play_arc(tear, a, t, dt, drawn, detail, pieces, physics, terrain, fx, events);
  for (TearJet& j : tear.jets)
    if (j.start <= t && t <= j.end) play_jet(j, anchor(j.anchor), t, tear.ticks, detail, pieces, physics, terrain, fx);
  // A burst has no fired flag: it plays on the tick whose span (t - dt, t] holds its time. With dt
  // = 0.1, a time of 0.37 plays as the clock reaches 0.4.
  for (const TearBurst& b : tear.bursts)
    if (b.time <= t && t - dt < b.time) play_burst(anchor(b.anchor), detail, pieces, physics, fx, events);
}

void step(wreck::Wreck& wreck, float dt, const std::vector<wreck::WreckPiece>& pieces, const Physics& physics,
          const Terrain& terrain, fx::Fx& fx, std::vector<WorldEvent>& events, std::uint8_t detail) {
  if (!wreck.tear) return;
  play_show(*wreck.tear, dt, pieces, physics, terrain, fx, events, detail);
  // Tested after playing, so the tick that passes the limit is still shown before the plan is
  // dropped.
  if (wreck.tear->age > kShowLength) wreck.tear.reset();
}

}  // namespace kor::tear
