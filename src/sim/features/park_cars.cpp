// Parking the city's cars: slots along both kerbs of every street stretch, a few
// cars on the plazas, then one fixed body per car. Its own generator and fixed
// orders make the same cars on every build.
#include <algorithm>
#include <cmath>
#include <limits>

#include "sim/features/cars.h"
#include "sim/city/city.h"
#include "sim/common/num.h"
#include "sim/common/rng.h"

namespace kor::city {
namespace {

constexpr std::array<Vec3, 12> kPaints = {{
    {0.8f, 0.8f, 0.78f},
    {0.75f, 0.74f, 0.7f},
    {0.42f, 0.43f, 0.45f},
    {0.2f, 0.21f, 0.22f},
    {0.03f, 0.03f, 0.035f},
    {0.32f, 0.03f, 0.03f},
    {0.04f, 0.08f, 0.22f},
    {0.5f, 0.42f, 0.28f},
    {0.07f, 0.16f, 0.09f},
    {0.25f, 0.4f, 0.55f},
    {0.6f, 0.45f, 0.06f},
    {0.55f, 0.2f, 0.06f},
}};
// Kinds 0 and 1 twice as often as 2 and 3.
constexpr std::array<std::uint8_t, 6> kKindDraw = {0, 0, 1, 1, 3, 2};

// Street length given to one parked car; street_pass fits as many whole slots as the stretch has
// room for.
constexpr float kSlot = 5.8f;
constexpr float kCornerGap = 16.0f;   // no parking this close to a crossing line
constexpr float kKerb = 5.35f;        // from the street's centre line
constexpr std::uint32_t kCarTag = 8;  // collider kind

// Takes one draw and scales it to 0..n-1 by keeping the high 32 bits of the product: a draw of
// 0x80000000 with n = 6 gives 3. The 64-bit multiply keeps the product from wrapping.
std::uint32_t index_draw(Pcg32& rng, std::uint32_t n) {
  return static_cast<std::uint32_t>((std::uint64_t{rng.next_u32()} * n) >> 32);
}

struct Edge {
  glm::vec2 a, b;
};

// Segments between graph nodes joined directly: the road network the graph walks.
std::vector<Edge> road_edges(const NavGraph& g) {
  std::vector<Edge> out;
  const std::size_t n = g.size();
  // Taking i > k lists each pair once. In the flattened n by n tables, a next hop equal to the
  // target itself means no node lies in between.
  for (std::size_t k = 0; k < n; ++k)
    for (std::size_t i = k + 1; i < n; ++i)
      if (std::isfinite(g.dist[k * n + i]) && g.next[k * n + i] == i) out.push_back({g.nodes[k], g.nodes[i]});
  return out;
}

bool near_road(const std::vector<Edge>& edges, float x, float z, float reach) {
  for (const Edge& e : edges) {
    const glm::vec2 ab = e.b - e.a;
    // Projects the point onto the segment and clamps to its ends. For an edge from (0,0) to (10,0)
    // and the point (12,2), t is 1.2, clamped to 1, and the distance is 2.83. The floor on the
    // divisor keeps two coincident nodes from dividing by zero. The y of a node holds world z.
    const float t = std::clamp(((x - e.a.x) * ab.x + (z - e.a.y) * ab.y) / std::max(ab.x * ab.x + ab.y * ab.y, 1e-6f),
                               0.0f, 1.0f);
    if (std::hypot(x - (e.a.x + ab.x * t), z - (e.a.y + ab.y * t)) <= reach) return true;
  }
  return false;
}

bool near_standing_box(const City& c, float x, float z) {
  // The square query only gathers boxes; the round distance test below decides. A box corner 1 m
  // off on both axes is 1.41 m away and does not block the spot.
  for (std::uint16_t i : boxes_in_rect(c, x - 1.2f, z - 1.2f, x + 1.2f, z + 1.2f)) {
    const CityBox& b = c.boxes[i];
    const float dx = x - std::clamp(x, b.min.x, b.max.x), dz = z - std::clamp(z, b.min.z, b.max.z);
    if (b.standing() && std::sqrt(dx * dx + dz * dz) < 1.2f) return true;
  }
  return false;
}

// Zero for a point inside the plot.
float rect_distance(const Plot& p, float x, float z) {
  const float dx = x - std::clamp(x, p.x0, p.x1), dz = z - std::clamp(z, p.z0, p.z1);
  return std::sqrt(dx * dx + dz * dz);
}

// Kerbside slots of one pass: `lines` are the streets the cars run along,
// `crossings` the streets that cut them into stretches.
void street_pass(const City& c, const std::vector<Edge>& edges, bool along_z, Pcg32& rng,
                 std::vector<CarSpot>& spots) {
  const std::vector<float>& lines = along_z ? c.streets_x : c.streets_z;
  const std::vector<float>& crossings = along_z ? c.streets_z : c.streets_x;
  for (const float line : lines)
    for (std::size_t j = 0; j + 1 < crossings.size(); ++j)
      for (const float s : {-1.0f, 1.0f}) {
        // One draw leaves a whole side of a stretch empty about half the time, before any slot
        // draws are taken.
        if (rng.next_f32() > 0.5f) continue;
        const float start = crossings[j] + kCornerGap;
        // Crossings 80 m apart leave 48 m between the corner gaps, which is 8.27 slots, so 8 cars
        // at most. Short stretches give a negative room and no slots.
        const float room = ((crossings[j + 1] - kCornerGap) - start) / kSlot;
        const int slots = room > 0.0f ? sat_floor<int>(room) : 0;
        for (int l = 0; l < slots; ++l) {
          // All four draws are taken before any test, so rejecting a slot never shifts the numbers
          // that later slots get.
          const float r0 = rng.next_f32();
          const float r1 = rng.next_f32();
          const float r2 = rng.next_f32();
          const float r3 = rng.next_f32();
          // The slot's middle, moved by up to 0.4 m either way, so neighbours stay about 5 m or
          // more apart, centre to centre.
          const float along = start + 2.9f + kSlot * static_cast<float>(l) + (r0 * 0.8f - 0.4f);
          // Multiplying the jitter by the side mirrors it: on both kerbs the car stands between
          // 5.2 and 5.45 m from the centre line.
          const float across = line + s * kKerb + (r1 * 0.25f - 0.15f) * s;
          if (!(r2 < 0.62f)) continue;
          // Cars on opposite kerbs face opposite ways; the next line turns each by up to 0.04 rad
          // more.
          const float base = along_z ? (s > 0.0f ? 0.0f : kPi) : -s * (kPi / 2.0f);
          const float yaw = base + r3 * 0.08f - 0.04f;
          const float x = along_z ? across : along;
          const float z = along_z ? along : across;
          // Plots reach 14 m out across the street and 3.5 m along it; alleys stay open.
          const float gx = along_z ? 14.0f : 3.5f, gz = along_z ? 3.5f : 14.0f;
          // Plots of kind 1 do not block a slot; those of any other kind do, over their widened
          // rectangle.
          const bool by_plot = std::any_of(c.plots.begin(), c.plots.end(), [&](const Plot& p) {
            return p.kind != 1 && x > p.x0 - gx && x < p.x1 + gx && z > p.z0 - gz && z < p.z1 + gz;
          });
          if (by_plot || near_road(edges, x, z, 3.4f) || near_standing_box(c, x, z)) continue;
          spots.push_back({x, z, yaw});
        }
      }
}

void plaza_pass(const City& c, const std::vector<Edge>& edges, Pcg32& rng, std::vector<CarSpot>& spots) {
  for (const Plot& plaza : c.plots) {
    if (plaza.kind != 2) continue;
    // Zero, one or two tries per plaza; a rejected try is not repeated.
    const std::uint32_t count = index_draw(rng, 3);
    for (std::uint32_t n = 0; n < count; ++n) {
      const float r0 = rng.next_f32();
      const float r1 = rng.next_f32();
      const float r2 = rng.next_f32();
      const float r3 = rng.next_f32();
      const bool low = r1 < 0.5f;
      // Stays within 0.2 to 0.8 of the side's length, which keeps cars away from the plaza's
      // corners.
      const float f = r2 * 0.6f + 0.2f;
      float x, z, heading;
      // Picks the pair of sides: the car stands 1.5 m inside an x edge and points along z, or
      // inside a z edge and points along x.
      if (r0 >= 0.5f) {
        x = low ? plaza.x0 + 1.5f : plaza.x1 - 1.5f;
        z = plaza.z0 + f * (plaza.z1 - plaza.z0);
        heading = 0.0f;
      } else {
        z = low ? plaza.z0 + 1.5f : plaza.z1 - 1.5f;
        x = plaza.x0 + f * (plaza.x1 - plaza.x0);
        heading = kPi / 2.0f;
      }
      const float yaw = r3 < 0.5f ? heading + kPi : heading;
      const bool by_passage = std::any_of(c.plots.begin(), c.plots.end(), [&](const Plot& p) {
        return p.kind == 3 && rect_distance(p, x, z) < 6.5f;
      });
      if (by_passage || near_road(edges, x, z, 3.0f) ||
          building_within(c, x, z, 1.15f, -std::numeric_limits<float>::infinity()))
        continue;
      // The list already holds the street cars and the earlier plaza cars, so this keeps clear of
      // both. It works only because the plaza pass runs last.
      const bool crowded = std::any_of(spots.begin(), spots.end(), [&](const CarSpot& s) {
        return std::hypot(s.x - x, s.z - z) <= 5.5f;
      });
      if (!crowded) spots.push_back({x, z, yaw});
    }
  }
}

}  // namespace

std::vector<CarSpot> car_spots(const City& c, Pcg32& rng) {
  // Without a navigation graph the edge list is empty and near_road rejects nothing.
  const std::vector<Edge> edges = c.nav ? road_edges(*c.nav) : std::vector<Edge>{};
  std::vector<CarSpot> spots;
  // The passes share one generator, so changing their order or their number of draws moves the
  // later cars.
  street_pass(c, edges, true, rng, spots);
  street_pass(c, edges, false, rng, spots);
  plaza_pass(c, edges, rng, spots);
  return spots;
}

Cars park_cars(const City& c, Physics& physics) {
  // The same generator goes on to draw kinds and paints after all the spots are found.
  Pcg32 rng = Pcg32::from_seed(kParkingSeed);
  const std::vector<CarSpot> spots = car_spots(c, rng);
  Cars out;
  out.list.reserve(spots.size());
  for (std::size_t i = 0; i < spots.size(); ++i) {
    const CarSpot& s = spots[i];
    Car car;
    // Each car takes three draws in this order: kind, paint, shade. The literal 6 and 12 must
    // match the lengths of the two tables.
    car.kind = kKindDraw[index_draw(rng, 6)];
    const Vec3 paint = kPaints[index_draw(rng, 12)];
    // A factor from 0.9 to 1.08; the brightest paint channel, 0.8, reaches at most 0.864.
    const float shade = rng.next_f32() * 0.18000007f + 0.9f;
    car.colour = paint * shade;
    car.rot = yaw_quat(s.yaw);
    car.pos = Vec3{s.x, kGround, s.z};

    // Parked cars rest as fixed bodies; waking one makes it dynamic with these settings.
    BodyDesc body;
    body.type = BodyType::Fixed;
    body.pose = Pose{car.pos, car.rot};
    body.gravity_scale = 1.0f;
    body.linear_damping = 0.05f;
    body.angular_damping = 0.4f;
    car.body = physics.insert_body(body);

    const CarKind& k = car.dims();
    const float half_height = 0.5f * k.height;
    Collider col;
    col.shape = physics::cuboid({k.half_width, half_height, k.half_length});
    col.parent = car.body;
    // The box is centred on its own origin, so it is raised by half its height to stand on the
    // body's origin at ground level.
    col.local.translation = Vec3{0.0f, half_height, 0.0f};
    col.mass = 1.3f;
    col.friction = 0.8f;
    col.restitution = 0.05f;
    col.memberships = physics::group::kMoving;
    col.filter = physics::group::kTerrain | physics::group::kFixed | physics::group::kMechParts |
                 physics::group::kMoving;
    col.force_events = true;
    col.force_threshold = 52.0f;
    // The index equals the car's place in the list because each pass of the loop appends exactly
    // one car. Reordering or erasing entries would break this link.
    col.user = UserData{static_cast<std::uint32_t>(i), kCarTag, 0};
    car.collider = physics.insert_collider(std::move(col));
    out.list.push_back(car);
  }
  return out;
}

}  // namespace kor::city
