// Hit spheres, the damage rule and the heavy's weak point.
#include <algorithm>
#include <cmath>

#include "sim/mech/mech.h"

namespace kor {

// Builds the spheres a shot can meet and applies the damage for the tag that was struck. Tags from
// kCannon to kRightLeg index part_health at tag - 1, while others mean the hull. A part at zero
// health loses its sphere here and passes damage on to the hull in damage_part, so both read the
// same array.
HitSphereList Mech::hit_spheres() const {
  HitSphereList out;
  if (kind == BotKind::Tether) {
    out.push(apply(bones[1], Vec3{0.0f, 0.3f, 0.05f}), 0.6f, part_tag::kHull);
    out.push(apply(bones[0], Vec3{0.0f, -0.38f, 0.0f}), 0.6f, part_tag::kHull);
    return out;
  }
  if (kind == BotKind::Spotter) {
    out.push(bones[1].pos, 1.5f, part_tag::kHull);
    return out;
  }
  const float s = size;
  const Vec3 below{0.0f, -1.2f * s, 0.0f};
  out.push(apply(bones[1], Vec3{0.0f, 1.4f * s, 0.0f}), 1.75f * s, part_tag::kHull);
  out.push(apply(bones[1], Vec3{0.0f, 1.6f * s, -1.5f * s}), 1.2f * s, part_tag::kHull);
  out.push(bones[0].pos, 1.15f * s, part_tag::kHull);
  // Thighs stay when a leg is lost; only the shin goes.
  out.push(apply(bones[8], below), 0.7f * s, part_tag::kLeftLeg);
  out.push(apply(bones[11], below), 0.7f * s, part_tag::kRightLeg);
  if (part_health[0] > 0.0f)
    out.push(apply(bones[3], Vec3{0.12f * s, -0.35f * s, 1.0f * s}), 0.62f * s, part_tag::kCannon);
  if (part_health[1] > 0.0f) out.push(bones[7].pos, 0.72f * s, part_tag::kPod);
  if (part_health[2] > 0.0f) out.push(apply(bones[9], below), 0.7f * s, part_tag::kLeftLeg);
  if (part_health[3] > 0.0f) out.push(apply(bones[12], below), 0.7f * s, part_tag::kRightLeg);
  return out;
}

DamageResult Mech::damage_part(std::uint8_t tag, Vec3 dir, float amount, bool strong, bool spill,
                               Pcg32& rng) {
  if (!alive) return {};
  DamageResult r;
  float h = amount;
  if (tag >= part_tag::kCannon && tag <= part_tag::kRightLeg) {
    float& p = part_health[tag - 1];
    if (!(p > 0.0f)) {
      // A part that is already gone lets 80% through: a hit of 10 takes 8 from the hull.
      h = 0.8f * amount;
    } else {
      const float left = p - amount;
      p = std::max(left, 0.0f);
      // Reported only by the hit that empties the part, as later ones take the branch above. With
      // 6 left, a hit of 10 ends it, and the hull takes 5 with spill or nothing without; the
      // excess of 4 isn't carried over.
      if (left <= 0.0f) r.lost = tag;
      h = spill ? 0.5f * amount : 0.0f;
    }
  }
  hull -= h;

  const float k = amount * (strong ? 0.006f : 0.004f);
  // Pitch and roll need the direction in the legs' frame, while the body offset below uses it as
  // given.
  const Vec3 l = unyaw(dir, legs_yaw);
  body_spin[0] += 6.0f * k * l.z;
  body_spin[1] -= 6.0f * k * l.x;
  body_offset_vel.x += 12.0f * k * dir.x;
  body_offset_vel.z += 12.0f * k * dir.z;
  const float u = rng.next_f32();
  turn_rate += 8.0f * k * (u - 0.5f);
  body_height_vel -= 4.0f * k;

  if (r.lost == part_tag::kLeftLeg || r.lost == part_tag::kRightLeg) {
    body_height_vel -= 3.0f;
    body_spin[1] += r.lost == part_tag::kLeftLeg ? -1.2f : 1.2f;
  }
  r.destroyed = hull <= 0.0f;
  return r;
}

float Mech::part_fraction(std::uint8_t tag) const {
  const float f = tag >= part_tag::kCannon && tag <= part_tag::kRightLeg
                      ? part_health[tag - 1] / part_health_max[tag - 1]
                      : hull / hull_max;
  // A zero full value gives 0, not NaN.
  return f > 0.0f ? std::min(f, 1.0f) : 0.0f;
}

std::uint8_t mech::heavy_hit_side(const Mech& m, Vec3 viewpoint) {
  if (m.kind != BotKind::Heavy) return part_tag::kHull;
  float dx = m.pos.x - viewpoint.x, dz = m.pos.z - viewpoint.z;
  const float inv = 1.0f / std::sqrt(dx * dx + dz * dz);
  // Straight above or below the mech the inverse is infinite; the zero direction then gives a leg.
  if (std::isfinite(inv) && inv > 0.0f) {
    dx *= inv;
    dz *= inv;
  } else {
    dx = dz = 0.0f;
  }
  // Near 1 when seen from behind. From about 0.325 up the hull is chosen; from the front or side
  // it is a leg, the left one while it lasts.
  const float c = dx * math::sin(m.heading) + dz * math::cos(m.heading);
  const float u = std::clamp((c + 0.1f) / 0.85f, 0.0f, 1.0f);
  const float w = u * u * (3.0f - 2.0f * u);
  if (w >= 0.5f) return part_tag::kHull;
  return m.part_health[2] > 0.0f ? part_tag::kLeftLeg : part_tag::kRightLeg;
}

}  // namespace kor
