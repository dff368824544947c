// The desert's derelicts: a standard mech toppled and sunk in the sand, legs laid out
// on the ground, and once dug free the salvage box with its beacon.
#include <cmath>

#include "sim/core/collect_instances.h"
#include "sim/core/world.h"

namespace kor::world {

// Poses five bones by hand for every derelict near the view, emits the mech parts fixed to them,
// then adds the box and beacon when they are due.
void storm_instances(const Desert& d, const std::vector<MechPart>& parts, Vec3 view, std::vector<DrawInstance>& out) {
  for (std::size_t t = 0; t < d.props.size(); ++t) {
    const DesertProp& p = d.props[t];
    const Vec3 at{p.x, p.y, p.z};
    const Vec3 off = at - view;
    if (dot(off, off) > 150.0f * 150.0f) continue;
    const float lean = p.scale;
    const float s = math::sin(p.yaw), k = math::cos(p.yaw);
    const Vec3 f{s, 0.0f, k};
    // Flips with the sign of the lean, so the legs are laid out on the side given by the roll.
    // signbit also treats -0.0 as negative.
    const Vec3 side = (std::signbit(lean) ? -1.0f : 1.0f) * Vec3{k, 0.0f, -s};
    const Quat q = qmul(qmul(yaw_quat(p.yaw), roll_quat(lean)), pitch_quat(p.tilt));
    const float u = std::clamp(p.progress, 0.0f, 1.0f);
    // The body rises as it is dug out: 0.75 below p.y at progress 0, 0.075 above it at 0.5 and
    // 0.35 above it at 1.
    const Vec3 b{p.x, p.y + 0.35f - 1.1f * (1.0f - u) * (1.0f - u), p.z};

    std::array<Transform, 11> bones{};
    // Sets the bone's origin 1.4 down its own axis from b, so the tilted body turns about b.
    bones[1] = {q, b - rotate(q, {0.0f, 1.4f, 0.0f})};
    bones[7] = {qmul(q, pitch_quat(0.7f)), b - 2.5f * side + 0.6f * f + Vec3{0.0f, -0.45f, 0.0f}};
    const Vec3 d1 = normalize_or(0.5f * side + 0.25f * f + Vec3{0.0f, 0.85f, 0.0f}, {0.0f, 1.0f, 0.0f});
    const Vec3 p8 = b + 1.7f * side + 0.4f * f + Vec3{0.0f, -0.5f, 0.0f};
    bones[8] = {arc({0.0f, 1.0f, 0.0f}, d1), p8};
    const Vec3 d2 = normalize_or(0.85f * side + 0.35f * f + Vec3{0.0f, -0.3f, 0.0f}, {0.0f, 1.0f, 0.0f});
    // Bones 8, 9 and 10 form a chain: each next one starts 2.6 along the direction of the one
    // before, so moving p8 moves the whole leg.
    const Vec3 p9 = p8 + 2.6f * d1;
    bones[9] = {arc({0.0f, 1.0f, 0.0f}, d2), p9};
    bones[10] = {qmul(arc({0.0f, 1.0f, 0.0f}, side), yaw_quat(p.yaw)), p9 + 2.6f * d2};

    // A block of 256 ids per derelict. Parts count up from 0 and the box and beacon take 250 and
    // 251, so a parts list longer than 250 would clash with them.
    const std::uint32_t ids = static_cast<std::uint32_t>(draw_id::kTurbineBase) + 256u * static_cast<std::uint32_t>(t);
    for (std::size_t i = 0; i < parts.size(); ++i) {
      const MechPart& m = parts[i];
      const auto material = static_cast<std::uint8_t>(m.material);
      // Also keeps the index into bones within its 11 entries.
      const bool placed = m.bone == 1 || (m.bone >= 7 && m.bone <= 10);
      if (!placed || material == 5 || material == 7 || material == 8 || (material == 2 && m.bone == 1)) continue;
      const Transform& bone = bones[m.bone];
      DrawInstance r;
      put_rot(r, qmul(bone.rot, m.rot));
      r.extra[0] = 0.5f;
      r.extra[1] = p.y;
      r.id = draw_id::wrap(ids + static_cast<std::uint32_t>(i));
      put3(r.pos, apply(bone, m.pos));
      put3(r.scale, m.scale);
      put3(r.color, material == 3 ? Vec3{0.28f, 0.1f, 0.05f} : material == 6 ? Vec3{0.0f} : Vec3{0.3f, 0.24f, 0.17f});
      r.mesh = m.shape;
      r.material = material;
      out.push_back(r);
    }

    // The salvage shows once digging is complete and until it is collected.
    if (!(p.progress >= 1.0f) || p.collected == 1) continue;
    const float h = p.y + 0.35f + 1.8f;
    const auto salvage = [&](std::uint32_t n, float y, Vec3 colour, std::uint32_t w, std::uint32_t hh, std::uint32_t dd,
                             std::uint32_t round, std::uint8_t material) {
      DrawInstance r;
      put_rot(r, yaw_quat(p.yaw));
      r.extra[1] = p.y;
      r.extra[2] = 1.0f;
      r.id = draw_id::wrap(ids + n);
      put3(r.pos, {p.x, y, p.z});
      put3(r.color, colour);
      r.mesh = MeshKey::of(MeshTag::RoundedBox);
      r.mesh.d0 = w;
      r.mesh.d1 = hh;
      r.mesh.d2 = dd;
      r.mesh.d3 = round;
      r.material = material;
      out.push_back(r);
    };
    salvage(250, h + 0.35f, {0.85f, 0.42f, 0.06f}, 1100, 700, 800, 80, 3);
    salvage(251, h + 0.78f, {0.3f, 1.0f, 0.8f}, 180, 180, 120, 30, 6);
  }
}

}  // namespace kor::world
