// The wind farm map's ground in three passes (shape, turbines, cover), the
// turbine sites along the three routes, and the lightning bolt's shape.
#include <algorithm>
#include <cmath>

#include "sim/maps/farm.h"
#include "sim/terrain/gen.h"
#include "sim/common/math.h"
#include "sim/common/num.h"

namespace kor::farm {
namespace {

using gen::clamp01;
using gen::node;
using gen::ss;

// Each route bends once: start, bend, end.
constexpr Post kRoutes[3][3] = {
    {{-212, -150}, {-40, -122}, {214, -156}},
    {{-214, -24}, {-60, 4}, {212, -30}},
    {{-206, 158}, {10, 136}, {212, 170}},
};

// len2 must equal dx * dx + dz * dz, because leg_distance divides by it to turn a projection into
// a fraction of the leg.
struct Leg {
  double ax, az, dx, dz, len2;
};
// The legs of kRoutes written out by hand, two a route: 172 * 172 + 28 * 28 = 30368 for the first.
// A point moved in kRoutes must be moved here too, or ridge and track no longer run under the
// turbines.
constexpr Leg kLegs[6] = {
    {-212, -150, 172, 28, 30368}, {-40, -122, 254, -34, 65672}, {-214, -24, 154, 28, 24500},
    {-60, 4, 272, -34, 75140},    {-206, 158, 216, -22, 47140}, {10, 136, 202, 34, 41960},
};
// A side track from the bend of the middle route to (-96, 68), inside the level disc around (-96,
// 74). It is not in kLegs, so route_distance ignores it and it raises no ridge.
constexpr Leg kSpur = {-60, 4, -36, 64, 5392};

double leg_distance(const Leg& l, double x, double z) {
  // The clamp holds the nearest point on the leg, so a place beyond an end is measured to that
  // end.
  const double t = clamp01(((x - l.ax) * l.dx + (z - l.az) * l.dz) / l.len2);
  return math::hypot((x - l.ax) - t * l.dx, (z - l.az) - t * l.dz);
}

double route_distance(double x, double z) {
  double r = leg_distance(kLegs[0], x, z);
  for (int k = 1; k < 6; ++k) r = std::min(r, leg_distance(kLegs[k], x, z));
  return r;
}

float length(Post a, Post b) {
  const float dx = b.x - a.x, dz = b.z - a.z;
  return std::sqrt(dx * dx + dz * dz);
}

// Heights, rock and the track mask.
void shape_ground(Terrain& t) {
  terrain::Layer& height = t.write_layer(terrain::kHeight);
  terrain::Layer& track = t.write_layer(terrain::kTrack);
  terrain::Layer& rock = t.write_layer(terrain::kRock);
  // One lattice cache per noise term; see gen::Noise.
  gen::Fbm<4> base_n;
  gen::Fbm<3> hills_n, rim_n, crag_n;
  gen::Fbm<2> ridge_n;
  gen::Noise rough_n, track_n;
  for (int row = 0; row < terrain::kGrid; ++row) {
    const double z = node(row);
    for (int col = 0; col < terrain::kGrid; ++col) {
      const double x = node(col);
      const double base = (base_n(x * 0.0048 + 2.7, z * 0.0048 + 9.3) - 0.5) * 8.0 + 6.0;
      const double hills = (hills_n(x * 0.019 + 7.1, z * 0.019 + 1.4) - 0.5) * 2.4;
      const double r = route_distance(x, z);
      // Before m scales it, the ridge is 7.5 m high on a route's line and about 2.8 m at 36 m from
      // it.
      const double ridge = 7.5 * math::exp(-math::pow(r / 36.0, 2.0));
      const double m = ridge_n(x * 0.01 + 4.0, z * 0.01) * 0.4 + 0.8;
      // The rim starts 150 m from the map centre and reaches its full 22 m at 245 m, before the
      // noise scales it.
      const double rim = 22.0 * ss((math::hypot(x, 1.05 * z) - 150.0) / 95.0);
      const double c = rim_n(x * 0.011 + 3.0, z * 0.011 + 5.0);
      const double o = math::hypot(x - 24.0, z - 58.0);
      // Crags need three things at once: more than 30 m from (24, 58), noise above 0.66 and more
      // than 14 m from a route. A zero in one factor removes them, which keeps the track clear of
      // rock.
      const double q =
          ss((o - 30.0) / 20.0) * ss((crag_n(x * 0.014 + 21.0, z * 0.014 + 7.0) - 0.66) / 0.14) * ss((r - 14.0) / 12.0);
      const double w = 1.0 - std::fabs(rough_n(x * 0.09 + 5.0, z * 0.09 + 2.0) * 2.0 - 1.0);
      double h = rim * (c + 0.5) + (ridge * m + (base + hills)) + (w * 3.5 + 2.0) * q;
      // Relief near (24, 58) is pressed towards 6.5 m, fully within 12 m and fading out at 34 m: a
      // height of 10.5 becomes 7.9.
      const double s = (h - 6.5) * 0.35 + 6.5;
      h = (s - h) * (1.0 - ss((o - 12.0) / 22.0)) + h;
      // p is 1 within 11 m of (-96, 74) and 0 from 18 m. It is applied after the other height
      // terms, so the inner disc ends at exactly 5 m.
      const double p = 1.0 - ss((math::hypot(x + 96.0, z - 74.0) - 11.0) / 7.0);
      h = (5.0 - h) * p + h;

      const std::size_t k = terrain::cell_index(col, row);
      height[k] = static_cast<float>(h);
      rock[k] = static_cast<float>((w * 0.5 + 0.5) * (q * (1.0 - p)));
      // Noise shifts the distance before the ramp, so the track's edge wanders. It is full up to a
      // shifted distance of 1.4 m and gone at 3 m.
      const double on_track = 1.0 - ss(((track_n(x * 0.05, z * 0.05) - 0.5) * 1.5 + r - 1.4) / 1.6);
      const double spur = (1.0 - ss((leg_distance(kSpur, x, z) - 0.8) / 1.2)) * 0.8;
      track[k] = static_cast<float>(std::max(std::max(on_track, spur), p));
    }
  }
}

// Level the ground around each post and stand a turbine on it.
void place_turbines(Terrain& t) {
  terrain::Layer& height = t.write_layer(terrain::kHeight);
  terrain::Layer& track = t.write_layer(terrain::kTrack);
  terrain::Layer& rock = t.write_layer(terrain::kRock);
  // Turns a coordinate into the node range 14 m either side, on a 1.25 m lattice starting at -260:
  // p = 0 gives 196 to 220. The clamp to 1..415 keeps the writes inside the grid.
  auto window = [](float p) {
    const int lo = std::max(sat_cast<int>((static_cast<double>(p - 14.0f) + 260.0) / 1.25), 1);
    const int hi = std::min(sat_cast<int>((static_cast<double>(p + 14.0f) + 260.0) / 1.25) + 1, 415);
    return std::array<int, 2>{lo, hi};
  };
  for (const Post post : route_posts()) {
    // Read before the loop changes this layer, so the whole pad is levelled to the shaped ground
    // at the post itself.
    const float g = terrain::height_at(height, post.x, post.z);
    const auto cols = window(post.x), rows = window(post.z);
    for (int row = rows[0]; row <= rows[1]; ++row) {
      const float dz = static_cast<float>(node(row)) - post.z;
      const float dz2 = dz * dz;
      for (int col = cols[0]; col <= cols[1]; ++col) {
        const float dx = static_cast<float>(node(col)) - post.x;
        const float d = std::sqrt(dz2 + dx * dx);
        const std::size_t k = terrain::cell_index(col, row);
        // a is 1 within 7 m and 0 from 13 m, inside the 14 m window, so the pad blends out before
        // the window ends and leaves no step.
        const float a = 1.0f - static_cast<float>(ss((static_cast<double>(d) - 7.0) / 6.0));
        height[k] = (g - height[k]) * a + height[k];
        track[k] = std::max(track[k], 1.0f - static_cast<float>(ss((static_cast<double>(d) - 5.0) / 3.0)));
        rock[k] = (1.0f - a) * rock[k];
      }
    }
    t.towers.push_back({post.x, post.z, 2.5f});
    // The last value is the ground height plus 72, so it has to use the same g the pad was
    // levelled to.
    t.rotors.push_back({post.x, post.z, 27.0f, ((g + 46.0f) + 21.0f) + 5.0f});
  }
  // The centre of the level disc from shape_ground, not a turbine. It gets no rotor entry, so it
  // is added after the loop, where the turbine entries of both lists stay in step.
  t.towers.push_back({-96.0f, 74.0f, 9.0f});
}

// Woods and grass from the final heights, track and rock.
void cover_ground(Terrain& t) {
  const terrain::Layer& height = t.layer(terrain::kHeight);
  const terrain::Layer& track = t.layer(terrain::kTrack);
  const terrain::Layer& rock = t.layer(terrain::kRock);
  terrain::Layer& forest = t.write_layer(terrain::kForest);
  terrain::Layer& grass = t.write_layer(terrain::kGrass);
  gen::Fbm<4> woods_n;
  gen::Fbm<3> grass_n;
  for (int row = 0; row < terrain::kGrid; ++row) {
    const double z = node(row);
    for (int col = 0; col < terrain::kGrid; ++col) {
      const double x = node(col);
      const std::size_t k = terrain::cell_index(col, row);
      const double n = static_cast<double>(gen::normal_y(height, col, row));
      const double r = route_distance(x, z);
      const double o = math::hypot(x - 24.0, z - 58.0);
      const double l4 = static_cast<double>(track[k]), l5 = static_cast<double>(rock[k]);
      // Woods are a product of masks, so one zero clears them: within 30 m of a route or of (24,
      // 58), on full track or rock, where n is 0.85 or less, or where the noise is 0.6 or less.
      const double v = (1.0 - l5) *
                       (ss((r - 30.0) / 20.0) *
                        (ss((n - 0.85) / 0.08000000000000007) * (ss((o - 30.0) / 18.0) * (1.0 - l4)))) *
                       ss((woods_n(x * 0.012 + 51.0, z * 0.012 + 33.0) - 0.6) / 0.09999999999999998);
      forest[k] = static_cast<float>(v * 0.8);
      // Full woods halve the grass, and its own noise varies it between 0.55 and 1. Rock thins it
      // from 0.1 and removes it from 0.5.
      grass[k] = static_cast<float>(
          (v * -0.5 + 1.0) *
          ((ss((grass_n(x * 0.028 + 1.0, z * 0.028 + 4.0) - 0.3) / 0.35000000000000003) * 0.45 + 0.55) *
           (ss((n - 0.7) / 0.18000000000000005) * ((1.0 - l4) * (1.0 - ss((l5 - 0.1) / 0.4))))));
    }
  }
}

}  // namespace

// Walks each route by arc length in 66 m steps. The order of the result matters, since
// Farm::turbines follows it and uses the index as identity.
std::vector<Post> route_posts() {
  std::vector<Post> posts;
  for (int route = 0; route < 3; ++route) {
    const Post p0 = kRoutes[route][0], p1 = kRoutes[route][1], p2 = kRoutes[route][2];
    const float a = length(p0, p1), d = length(p1, p2);
    const float total = a + d;
    const float n = std::floor(total / 66.0f);
    // The remainder is split between both ends: the first route is about 430.5 m long, holds six
    // steps and starts at 17.3 m. The middle route starts half a step later, which staggers its
    // turbines against its neighbours.
    for (float r = (route == 1 ? 33.0f : 0.0f) + (total - 66.0f * n) * 0.5f; r < total - 8.0f; r += 66.0f) {
      Post s;
      if (r <= a) {
        const float f = r / a;
        s = {(1.0f - f) * p0.x + f * p1.x, (1.0f - f) * p0.z + f * p1.z};
      } else {
        // Past the bend, the distance counts from p1. On the first route r = 215.3 leaves 41 of
        // 256.3 m, so f = 0.16 and the post stands near (0.6, -127.4).
        const float f = (r - a) / d;
        s = {(1.0f - f) * p1.x + f * p2.x, (1.0f - f) * p1.z + f * p2.z};
      }
      const float ox = s.x - 24.0f, oz = s.z - 58.0f;
      if (std::fabs(s.x) < 222.0f && std::fabs(s.z) < 222.0f && std::sqrt(ox * ox + oz * oz) > 48.0f)
        posts.push_back(s);
    }
  }
  return posts;
}

void generate(Terrain& t) {
  // The order is fixed: turbine pads take their level from the shaped ground, and the cover reads
  // height, track and rock as the pads left them.
  shape_ground(t);
  place_turbines(t);
  cover_ground(t);
}

// Draws 273 numbers whatever the target, so the generator moves on by the same amount for each
// bolt. Each draw has its own statement, which fixes the order in which values are used.
std::vector<BoltSegment> lightning_bolt(Pcg32& rng, glm::vec3 target) {
  constexpr std::size_t kPoints = 65;
  std::array<glm::vec3, kPoints> pts{}, next{};
  const float dx = rng.next_f32() * 80.0f - 40.0f;
  const float dz = rng.next_f32() * 80.0f - 40.0f;
  pts[0] = {target.x + dx, target.y + 150.0f, target.z + dz};
  pts[1] = target;
  std::size_t count = 2;
  // Each round puts a displaced midpoint into every segment, so 2 points become 3, 5, 9, 17, 33
  // and then 65, which fills kPoints exactly. Another round would overrun the arrays.
  for (int round = 0; round < 6; ++round) {
    const float scale = round < 2 ? 0.28f : 0.18f;
    std::size_t n = 0;
    next[n++] = pts[0];
    for (std::size_t k = 0; k + 1 < count; ++k) {
      const glm::vec3 a = pts[k], b = pts[k + 1];
      const float ex = a.x - b.x, ey = a.y - b.y, ez = a.z - b.z;
      const float len = std::sqrt((ey * ey + ex * ex) + ez * ez);
      const float u1 = rng.next_f32();
      const float u2 = rng.next_f32();
      const float u3 = rng.next_f32();
      next[n++] = {(a.x + b.x) * 0.5f + (u1 * 2.0f - 1.0f) * len * scale,
                   (a.y + b.y) * 0.5f + (u2 * 0.6f - 0.3f) * len * scale,
                   (a.z + b.z) * 0.5f + (u3 * 2.0f - 1.0f) * len * scale};
      next[n++] = b;
    }
    pts = next;
    count = n;
  }

  std::vector<BoltSegment> segments;
  segments.reserve(kBoltSegments);
  for (std::size_t k = 0; k + 1 < count; ++k) segments.push_back({pts[k], pts[k + 1]});
  for (int branch = 0; branch < 2; ++branch) {
    const std::uint32_t r = rng.next_u32();
    // Scales the 32-bit draw to 0..31 by its high bits: 2147483648 gives 16. Branches thus leave
    // from points 2 to 33, the upper part of the bolt.
    const auto i = static_cast<std::size_t>((static_cast<std::uint64_t>(r) * 32u) >> 32);
    glm::vec3 at = pts[i + 2];
    const glm::vec3 to = pts[std::min<std::size_t>(i + 3, kPoints - 1)] - at;
    const float inv = 1.0f / std::sqrt((to.x * to.x + to.y * to.y) + to.z * to.z);
    // Two coinciding points make inv infinite; the branch then starts straight down instead of
    // spreading NaN through its steps.
    glm::vec3 dir = std::isfinite(inv) && inv > 0.0f ? to * inv : glm::vec3{0.0f, -1.0f, 0.0f};
    for (int step = 0; step < 10; ++step) {
      const float ux = rng.next_f32();
      const float uy = rng.next_f32();
      const float uz = rng.next_f32();
      const float ul = rng.next_f32();
      // The sideways kick is even, up to 0.6 each way, but the vertical one runs from -0.2 to 0.1,
      // so branches tend downwards.
      const glm::vec3 bent{dir.x + ux * 1.2f - 0.6f, dir.y + uy * 0.3f - 0.2f, dir.z + uz * 1.2f - 0.6f};
      dir = bent / std::sqrt((bent.x * bent.x + bent.y * bent.y) + bent.z * bent.z);
      const glm::vec3 end = at + (ul * 3.0f + 2.0f) * dir;
      segments.push_back({at, end});
      at = end;
    }
  }
  return segments;
}

}  // namespace kor::farm
