/*
 * Builds the wind farm's turbines and farmstead on given terrain and answers geometry questions
 * about the turbines. build_farm inserts a tower and a nacelle collider for each route post, then
 * takes the yard's draw instances from farmstead and adds one collider for the house. Turbines
 * keep the order of route_posts; that index is also their colliders' id and, for a list in the
 * same order, what turbines_in_blast reports. Heights are sampled once, so the terrain has to be
 * shaped beforehand.
 */
#include "sim/maps/farm_features.h"

#include <algorithm>
#include <cmath>

#include "sim/common/math.h"
#include "sim/draw/scenery.h"

namespace kor {

Vec3 Turbine::tower_point(float h) const {
  if (standing()) return {x, y + h, z};
  // angle is the lean from upright and h the length along the tower: at a quarter turn the point
  // lies h out along dir at base height.
  const float s = math::sin(state.angle);
  return {x + s * state.dir_x * h, y + math::cos(state.angle) * h, z + s * state.dir_z * h};
}

namespace farm {

std::vector<float> blade_angles(float r, float s, float offset, int a, int end) {
  const float hub = math::atan2(r, s) + offset;
  std::vector<float> out;
  for (int i = a; i < end; ++i) out.push_back(hub + static_cast<float>(i) * kTau / 3.0f);
  return out;
}

std::vector<glm::vec2> blade_directions(float r, float s, float offset, int a, int end) {
  std::vector<glm::vec2> out;
  for (const float t : blade_angles(r, s, offset, a, end)) out.push_back({math::sin(t), math::cos(t)});
  return out;
}

}  // namespace farm

namespace weapons {

std::vector<TurbineHit> turbines_in_blast(const std::vector<Turbine>& turbines, Vec3 p, float reach, float s) {
  std::vector<TurbineHit> out;
  for (std::size_t i = 0; i < turbines.size(); ++i) {
    const Turbine& tb = turbines[i];
    if (!tb.standing() || !(p.y - tb.y < 18.0f)) continue;
    const float dx = tb.x - p.x, dz = tb.z - p.z;
    const float e = std::sqrt(dx * dx + dz * dz);
    // The first 2.1 m from the axis cost nothing. With reach 10 and s 1, a blast 7.1 m off gives f
    // = 5 and half of 95, 47.5.
    const float f = std::max(e - 2.1f, 0.0f);
    if (!(f < reach)) continue;
    TurbineHit hit{i, 1.0f, 0.0f, (1.0f - f / reach) * s * 95.0f};
    // A blast on the tower's axis has no direction, and dividing by zero would spoil it; the hit
    // then keeps its default of +x.
    if (std::isfinite(1.0f / e)) {
      hit.dir_x = dx / e;
      hit.dir_z = dz / e;
    }
    out.push_back(hit);
  }
  return out;
}

}  // namespace weapons
namespace terrain {
namespace {

const MeshKey kBox = scenery::unit_box();
const MeshKey kPipe = scenery::mesh(MeshTag::Frustum, 8, 140, 180, 1300);

std::vector<DrawInstance> farmstead(float g) {
  const Vec3 one{1.0f, 1.0f, 1.0f};
  std::vector<DrawInstance> out;
  out.reserve(farm::kFarmsteadInstances);
  auto add = [&](Vec3 pos, Vec3 scale, Vec3 colour, MeshKey key, std::uint8_t material) {
    DrawInstance di = scenery::instance(kIdentityQuat, pos, scale, colour, key, material);
    di.extra[0] = 0.2f;
    di.extra[1] = g;
    di.extra[2] = 1.0f;
    out.push_back(di);
  };
  add({-96.0f, g + 0.1f, 74.0f}, {13.5f, 0.3f, 9.900001f}, {0.5f, 0.49f, 0.46f}, kBox, 19);
  for (int b = 0; b < 3; ++b) {
    const float o = 5.0f * static_cast<float>(b) - 5.0f;
    add({-96.0f + o, g + 1.5f, 72.0f}, {3.0f, 2.8f, 2.2f}, {0.42f, 0.43f, 0.42f}, kBox, 0);
    add({-96.0f + o, g + 1.3f, 73.4f}, {2.6f, 2.2f, 0.5f}, one, kBox, 10);
    add({(o - 0.8f) - 96.0f, g + 3.55f, 72.0f}, one, one, kPipe, 5);
    add({-96.0f + o, g + 3.55f, 72.0f}, one, one, kPipe, 5);
    add({(o + 0.8f) - 96.0f, g + 3.55f, 72.0f}, one, one, kPipe, 5);
  }
  add({-102.5f, g + 4.0f, 77.2f}, {0.35f, 8.0f, 0.35f}, one, kBox, 10);
  add({-89.5f, g + 4.0f, 77.2f}, {0.35f, 8.0f, 0.35f}, one, kBox, 10);
  add({-96.0f, g + 7.8f, 77.2f}, {13.4f, 0.35f, 0.35f}, one, kBox, 10);
  add({-86.5f, g + 1.5f, 77.5f}, one, {0.62f, 0.6f, 0.55f}, scenery::mesh(MeshTag::RoundedBox, 0, 4000, 3000, 3000, 80), 19);
  add({-86.5f, g + 3.08f, 77.5f}, {4.3f, 0.16f, 3.3f}, {0.2f, 0.22f, 0.24f}, kBox, 0);
  const Vec3 post{0.08f, 2.0f, 0.08f};
  for (int j = 0; j < 10; ++j) {
    // u stops at 0.9 and each side starts from a different corner, so the four corners get one
    // post each.
    const float u = static_cast<float>(j) / 10.0f;
    add({(13.5f * u - 6.75f) - 96.0f, g + 1.0f, 69.05f}, post, one, kBox, 10);
    add({(6.75f - 13.5f * u) - 96.0f, g + 1.0f, 78.95f}, post, one, kBox, 10);
    add({-102.75f, g + 1.0f, (4.9500003f - 9.900001f * u) + 74.0f}, post, one, kBox, 10);
    add({-89.25f, g + 1.0f, (9.900001f * u - 4.9500003f) + 74.0f}, post, one, kBox, 10);
  }
  add({-96.0f, g + 1.9f, 69.05f}, {13.5f, 0.05f, 0.05f}, one, kBox, 10);
  add({-96.0f, g + 1.9f, 78.95f}, {13.5f, 0.05f, 0.05f}, one, kBox, 10);
  add({-102.75f, g + 1.9f, 74.0f}, {0.05f, 0.05f, 9.900001f}, one, kBox, 10);
  add({-89.25f, g + 1.9f, 74.0f}, {0.05f, 0.05f, 9.900001f}, one, kBox, 10);
  // Ids follow the order of the add calls; an instance put in between renumbers those after it.
  for (std::size_t k = 0; k < out.size(); ++k) out[k].id = farm::kFarmsteadBase + static_cast<std::int32_t>(k);
  return out;
}

}  // namespace

Farm build_farm(const Terrain& t, InsertCollider insert) {
  Farm farm;
  const std::vector<farm::Site> sites = farm::route_posts();
  for (std::size_t i = 0; i < sites.size(); ++i) {
    const auto [x, z] = sites[i];
    const float h = t.height(x, z);

    FixedCollider tower;
    tower.shape = FixedCollider::Shape::Cylinder;
    tower.half_height = 23.0f;
    tower.radius = 1.7f;
    tower.pos = {x, h + 23.0f, z};
    tower.id = static_cast<std::uint32_t>(i);
    tower.tag = 10;

    // Copying the tower gives the nacelle its id and tag. The box reaches from 45.6 to 49.2 m,
    // overlapping the tower's top at 46 m.
    FixedCollider nacelle = tower;
    nacelle.shape = FixedCollider::Shape::Cuboid;
    nacelle.half_extents = {1.7f, 1.8f, 5.0f};
    // The offset is 1.5 m along the box's long axis as turned by the quaternion below, so the two
    // have to change together.
    nacelle.pos = {x + 1.231664f, h + 47.4f, z - 0.85615665f};
    nacelle.rot = Quat{0.8862198f, 0.0f, -0.463265f, 0.0f};

    Turbine tb;
    tb.colliders = {insert(tower), insert(nacelle)};
    tb.x = x;
    tb.y = h;
    tb.z = z;
    tb.rotor_angle = 0.77f * static_cast<float>(i);
    farm.turbines.push_back(std::move(tb));
  }

  // One sample sets the height for the whole yard and the house, so they stay level with each
  // other on sloping ground.
  const float g = t.height(-96.0f, 74.0f);
  farm.props = farmstead(g);
  FixedCollider house;
  house.half_extents = {5.4f, 1.8f, 4.0499997f};
  house.pos = {-96.0f, g + 1.8f, 74.0f};
  // Repeats the first tower's id; the tag is what differs.
  house.id = 0;
  house.tag = 1;
  insert(house);
  return farm;
}

}  // namespace terrain
}  // namespace kor
