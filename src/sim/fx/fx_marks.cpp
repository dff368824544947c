// Warm marks, gouges, light slots, blast fronts and delayed particles: the short
// lists of the effects state besides the two pools. All are capped; a full list
// replaces an old or weak entry and never fails.
#include <algorithm>
#include <cmath>

#include <glm/geometric.hpp>

#include "sim/fx/fx.h"
#include "sim/common/math.h"
#include "sim/common/num.h"

namespace kor::fx {

// A source joins the first mark, in list order, that is at least 0.8 times its size and has its
// centre within 0.35 of the mark's radius. On a join the mark keeps its own position and spread,
// so `p` and `e` are dropped.
void add_smoke_source(Fx& fx, glm::vec3 p, float a, float s, float d, float e) {
  // The same floor at which step_warm drops a mark: anything weaker would be gone after the next
  // step.
  if (s <= 0.03f || !fx.warm_on) return;
  const float rate = 1.0f / std::max(d, 0.1f);
  for (WarmMark& m : fx.warm) {
    const float big = m.radius;
    const glm::vec3 off = m.position - p;
    const float reach = 0.35f * big;
    if (big >= 0.8f * a && glm::dot(off, off) < reach * reach) {
      const float ratio = a / big;
      // Strength is added in proportion to area: a source of radius 1 and strength 0.4 joining a
      // mark of radius 2 adds 0.4 * 0.25 = 0.1.
      m.strength = std::min(m.strength + s * (ratio * ratio), 1.0f);
      // Growth stops at 2.5 times the source's radius, and the mark never shrinks: 2 into 2 gives
      // sqrt(1 + 4) = 2.24, while 2 into 6 stays 6, as the cap is 5.
      m.radius = std::max(big, std::min(2.5f * a, std::sqrt(0.25f * a * a + big * big)));
      if (rate < m.decay_rate) m.decay_rate = rate;  // a NaN rate keeps the old one
      return;
    }
  }
  if (fx.warm.size() >= kMaxWarmMarks) {
    auto weakest = std::min_element(fx.warm.begin(), fx.warm.end(),
                                    [](const WarmMark& x, const WarmMark& y) {
                                      return total_less(x.strength, y.strength);
                                    });
    *weakest = fx.warm.back();
    // The last mark has taken the weakest one's place, so nothing shifts, but the list's order is
    // not kept.
    fx.warm.pop_back();
  }
  fx.warm.push_back(WarmMark{p, a, std::min(s, 1.0f), rate, e});
}

// The strongest mark at the point counts, not the sum. Halfway out a mark gives (1 - 0.25)^2 =
// 0.56 of its strength, and from its radius on nothing.
float warmth_at(const Fx& fx, glm::vec3 point) {
  float best = 0.0f;
  for (const WarmMark& m : fx.warm) {
    const glm::vec3 off = point - m.position;
    const float fall = std::max(0.0f, 1.0f - glm::dot(off, off) / (m.radius * m.radius));
    best = std::max(best, m.strength * (fall * fall));
  }
  return best;
}

void step_warm(Fx& fx, float dt) {
  for (WarmMark& m : fx.warm) {
    const float r0 = m.radius * m.radius;
    const float r2 = r0 + m.spread * dt;
    // Strength falls as the area grows, so without decay strength times radius squared stays the
    // same: radius 2 with spread 5 over 1 s becomes radius 3 at 4/9 of the strength.
    m.strength = m.strength * math::exp(-m.decay_rate * dt) * r0 / r2;
    m.radius = std::sqrt(r2);
  }
  std::erase_if(fx.warm, [](const WarmMark& m) { return m.strength <= 0.03f; });
}

namespace {

void append_gouge(Fx& fx, GougePiece piece) {
  if (fx.gouges.size() >= kMaxGouges) fx.gouges.erase(fx.gouges.begin());
  fx.gouge_serial += 1;
  // Numbered here, whatever the caller put in. Pieces are only ever appended, so the list stays in
  // order of serial with the oldest in front.
  piece.serial = fx.gouge_serial;
  fx.gouges.push_back(piece);
}

}  // namespace

// Returns the serial to pass as `h` on the next call; 0 begins a new trail. The revision rises
// even when a piece is only stretched in place.
std::uint32_t extend_trail(Fx& fx, std::uint32_t h, float sx, float sz, float ex, float ez,
                           float w, float depth, float t, std::uint8_t kind) {
  fx.gouge_revision += 1;
  float ax = sx, az = sz, wa = w;
  if (h != 0) {
    const std::size_t n = fx.gouges.size();
    // Only the eight newest pieces are searched. A trail whose piece lies further back, or is
    // gone, starts afresh at (sx, sz).
    for (std::size_t i = 0; i < std::min<std::size_t>(n, 8); ++i) {
      GougePiece& g = fx.gouges[n - 1 - i];
      if (g.serial != h) continue;
      const float dx = ex - g.ax, dz = ez - g.az;
      // Measured from the piece's start, not its present end: a piece begun at 0 stretches to 0.5
      // and then 1.0, but 1.5 opens a new one running from 1.0 to 1.5.
      if (std::sqrt(dx * dx + dz * dz) <= 1.3f) {
        g.bx = ex;
        g.bz = ez;
        g.width_b = w;
        g.depth = std::max(g.depth, depth);
        g.time_torn = t;
        return h;
      }
      ax = g.bx;
      az = g.bz;
      wa = g.width_b;
      break;
    }
  }
  append_gouge(fx, GougePiece{ax, az, ex, ez, 0, wa, w, depth, t, kind});
  return fx.gouge_serial;
}

void add_gouge_point(Fx& fx, float x, float z, float w, float depth, float t) {
  fx.gouge_revision += 1;
  append_gouge(fx, GougePiece{x, z, x, z, 0, w, w, depth, t, 3});
}

void expire_gouges(Fx& fx, float time) {
  // Past this line at least the front piece goes, so the revision rises only when something was
  // removed.
  if (fx.gouges.empty() || !(time - fx.gouges.front().time_torn > kGougeLife)) return;
  std::erase_if(fx.gouges, [time](const GougePiece& g) { return time - g.time_torn > kGougeLife; });
  fx.gouge_revision += 1;
}

void start_slot_effect(Fx& fx, glm::vec3 p, glm::vec3 c1, float i, float f, float b,
                       glm::vec3 c2) {
  std::size_t pick = 0;
  float most = 0.0f;
  for (std::size_t k = 0; k < kLightSlots; ++k) {
    const LightSlot& s = fx.lights[k];
    // Above 1 the slot has gone dark, so it is taken before one still burning. The 0.001 keeps a
    // slot with zero times from dividing by zero.
    const float spent = s.age / (s.flash_time + s.burn_time + 0.001f);
    if (k == 0 || spent >= most) {
      pick = k;
      most = spent;
    }
  }
  fx.lights[pick] = LightSlot{p, 0.0f, f, b, i, c1, c2, 1.0f};
}

void step_lights(Fx& fx, float dt) {
  for (LightSlot& s : fx.lights) {
    s.age += dt;
    // Stored once a step, so repeated calls of lights between steps see the same flicker.
    s.flicker = range(fx, 0.8f, 1.2f);
  }
}

std::array<Light, kLightSlots> lights(const Fx& fx, float t) {
  std::array<Light, kLightSlots> out{};
  for (std::size_t k = 0; k < kLightSlots; ++k) {
    const LightSlot& s = fx.lights[k];
    const float age = s.age + t;
    Light& l = out[k];
    l.position = s.position;
    if (age < s.flash_time) {
      const float left = 1.0f - age / s.flash_time;
      l.intensity = s.intensity * (left * left);
      l.color = s.flash_color;
    } else if (age < s.flash_time + s.burn_time) {
      // The burn starts at 12 % and fades in a straight line: intensity 10 falls to 0 over the
      // flash, then resumes at 1.2 times the flicker.
      l.intensity = s.intensity * 0.12f * (1.0f - (age - s.flash_time) / s.burn_time) * s.flicker;
      l.color = s.burn_color;
    }
  }
  return out;
}

void push_blast(Fx& fx, float x, float z, float strength) {
  fx.blast_fronts.push_back(BlastFront{x, z, 0.0f, strength});
  if (fx.blast_fronts.size() > kMaxBlastFronts)
    fx.blast_fronts.erase(fx.blast_fronts.begin(),
                          fx.blast_fronts.end() - static_cast<std::ptrdiff_t>(kMaxBlastFronts));
}

void step_blast_fronts(Fx& fx, float dt) {
  for (BlastFront& b : fx.blast_fronts) b.age += dt;
  std::erase_if(fx.blast_fronts, [](const BlastFront& b) { return b.age >= 3.0f; });
}

void delay_particle(Fx& fx, float delay, const Particle& particle) {
  fx.delayed.push_back(DelayedParticle{delay, particle});
}

void delay_ember(Fx& fx, float delay, glm::vec3 position) {
  DelayedParticle d{delay, Particle{}};
  d.particle.position = position;
  // Marks the entry for release_delayed, which then reads nothing of the particle but its
  // position.
  d.particle.frozen = 2;
  fx.delayed.push_back(d);
}

void release_delayed(Fx& fx, float dt) {
  // Due entries wait here until the list has been compacted, so the emitters never run while it is
  // being walked.
  std::vector<DelayedParticle> due;
  std::size_t kept = 0;
  for (DelayedParticle& d : fx.delayed) {
    d.delay -= dt;
    if (d.delay <= 0.0f)
      due.push_back(d);
    else
      fx.delayed[kept++] = d;
  }
  fx.delayed.resize(kept);
  for (const DelayedParticle& d : due) {
    if (d.particle.frozen == 2)
      emit_ember(fx, d.particle.position);
    else
      push_billow(fx, d.particle);
  }
}

}  // namespace kor::fx
