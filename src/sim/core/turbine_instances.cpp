// Wind turbines drawn from nine generated parts, placed, tipped and, once down, with
// their blades laid on the ground around the fallen tower's top.
#include <cmath>

#include "sim/core/collect_instances.h"
#include "sim/core/world.h"
#include "sim/draw/scenery.h"

namespace kor::world {
namespace {

// Each turbine takes a block of 16 ids from this base and adds the part's index, which runs from 0
// to 8. Blade 6 of turbine 2 gets base + 38, so blocks never overlap.
constexpr std::int32_t kTurbineIds = draw_id::kTurbineBase;
constexpr Vec3 kGrey{0.78f, 0.79f, 0.8f};

using scenery::mesh;

const MeshKey kBlade = mesh(MeshTag::Frustum, 6, 300, 1500, 21000);

}  // namespace

// Places the parts upright around the tower's foot as origin; emit_turbines then tips and moves
// them. Indexes are fixed, not positions in the list, so a blade keeps its id while part 5 blinks.
std::vector<TurbinePart> turbine_instances(const Turbine& t, bool with_blades, float time) {
  std::vector<TurbinePart> parts;
  parts.reserve(5);
  const Quat h = yaw_quat(t.yaw);
  const Vec3 f = rotate(h, {0.0f, 0.0f, 1.0f});
  const auto add = [&parts](std::uint32_t index, MeshKey mesh, Vec3 pos, Quat rot, Vec3 scale, std::uint8_t material,
                            Vec3 color) { parts.push_back({rot, mesh, index, pos, scale, material, color}); };
  add(0, mesh(MeshTag::Frustum, 20, 1300, 2100, 46000), {0.0f, 23.0f, 0.0f}, kIdentityQuat, Vec3{1.0f}, 0, kGrey);
  add(1, mesh(MeshTag::Frustum, 20, 2350, 2350, 500), {0.0f, 0.25f, 0.0f}, kIdentityQuat, Vec3{1.0f}, 0,
      {0.5f, 0.52f, 0.5f});
  add(2, mesh(MeshTag::RoundedBox, 0, 1100, 2200, 300, 50), rotate(h, {0.0f, 0.0f, -2.05f}) + Vec3{0.0f, 1.6f, 0.0f}, h,
      Vec3{1.0f}, 1, Vec3{1.0f});
  add(3, mesh(MeshTag::RoundedBox, 0, 3400, 3600, 10000, 500), Vec3{0.0f, 47.4f, 0.0f} - 1.5f * f, h, Vec3{1.0f}, 0,
      kGrey);
  const Vec3 hub = Vec3{0.0f, 47.2f, 0.0f} + 4.4f * f;
  add(4, mesh(MeshTag::Sphere, 14, 1350), hub, h, {1.0f, 1.0f, 1.5f}, 0, kGrey);
  // Shown for the first 0.45 s of each second: at time 12.3 it is there, at 12.6 it is not.
  if (time - std::floor(time) < 0.45f)
    add(5, mesh(MeshTag::Sphere, 8, 300), Vec3{0.0f, 49.35f, 0.0f} - 4.5f * f, kIdentityQuat, Vec3{1.0f}, 6,
        {1.0f, 0.08f, 0.04f});
  if (!with_blades) return parts;
  const std::vector<float> blades = farm::blade_angles(0.0f, 1.0f, t.rotor_angle, 0, 3);
  for (std::uint32_t j = 0; j < 3; ++j) {
    const float phi = blades[j];
    // Turning the heading frame about the rotor axis puts y along the blade, z along
    // the axis and x along their cross product; the pitch turns it about its own y.
    const Quat frame = qmul(axis_quat(f, phi), h);
    const Vec3 v = rotate(frame, {0.0f, 1.0f, 0.0f});
    // The yaw is applied first, in the blade's own frame, so it twists the blade about its length.
    // The z scale of 0.3 flattens it.
    add(6 + j, kBlade, hub + 11.4f * v, qmul(frame, yaw_quat(0.25f)), {1.0f, 1.0f, 0.3f}, 0, kGrey);
  }
  return parts;
}

void emit_turbines(const World& w, std::vector<DrawInstance>& out) {
  const auto time = static_cast<float>(w.time);
  for (std::size_t i = 0; i < w.farm->turbines.size(); ++i) {
    const Turbine& t = w.farm->turbines[i];
    // A turbine that is tipping but not yet Fallen still gets its blades here, turned along with
    // the tower; once down they are laid out separately below.
    const bool down = t.state.kind == TurbineState::Kind::Fallen;
    Quat tip = kIdentityQuat;
    if (!t.standing()) {
      // The axis is level and square to the fall direction: falling towards +z gives +x, which
      // carries the tower's top from up to +z.
      const Vec3 axis = normalize_or({t.state.dir_z, 0.0f, -t.state.dir_x}, {1.0f, 0.0f, 0.0f});
      tip = axis_quat(axis, t.state.angle);
    }
    const Vec3 base = t.base();
    const std::uint32_t ids = static_cast<std::uint32_t>(kTurbineIds) + 16u * static_cast<std::uint32_t>(i);
    for (const TurbinePart& p : turbine_instances(t, !down, time)) {
      if (down && p.index == 5) continue;
      DrawInstance d;
      put_rot(d, qmul(tip, p.rot));
      d.extra[0] = 0.15f;
      d.extra[1] = base.y;
      d.extra[2] = 1.0f;
      d.id = draw_id::wrap(ids + p.index);
      // The offset is turned before the base is added, so the whole turbine pivots about its foot.
      put3(d.pos, base + Vec3{0.0f, down ? 1.575f : 0.0f, 0.0f} + rotate(tip, p.pos));
      put3(d.scale, p.scale);
      // With part 5 skipped and no blades made, this darkens just parts 3 and 4.
      put3(d.color, p.color * (down && p.index > 2 ? 0.35f : 1.0f));
      d.mesh = p.mesh;
      d.material = p.material;
      out.push_back(d);
    }
    if (!down) continue;
    // Only x and z of this point are used; the height comes from the terrain under each blade.
    const Vec3 top = base + rotate(tip, {0.0f, 47.2f, 0.0f});
    const std::vector<glm::vec2> blades = farm::blade_directions(t.state.dir_x, t.state.dir_z, t.rotor_angle, 0, 3);
    for (std::uint32_t k = 0; k < 3; ++k) {
      const float sa = blades[k].x, ca = blades[k].y;
      const float x = top.x + 12.0f * sa, z = top.z + 12.0f * ca;
      const float g = w.terrain.height(x, z);
      DrawInstance d;
      // The yaw acts first, rolling the blades by 0, 0.2 and 0.4 rad about their length, then the
      // arc lays each flat along its direction.
      put_rot(d, qmul(arc({0.0f, 1.0f, 0.0f}, {sa, 0.0f, ca}), yaw_quat(0.2f * static_cast<float>(k))));
      d.extra[0] = 0.3f;
      d.extra[1] = g;
      d.extra[2] = 1.0f;
      // These are the ids the blades had while turning.
      d.id = draw_id::wrap(ids + 6u + k);
      put3(d.pos, {x, g + 0.45f, z});
      put3(d.scale, {1.0f, 1.0f, 0.3f});
      put3(d.color, {0.7f, 0.71f, 0.72f});
      d.mesh = kBlade;
      d.material = 0;
      out.push_back(d);
    }
  }
}

}  // namespace kor::world
