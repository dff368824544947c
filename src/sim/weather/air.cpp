/*
 * Advances the wind one tick at a time and answers what the wind is at a point. update wanders the
 * base wind, spawns and ages eddies, gusts and blasts, turns each into operations in ops, and ends
 * by packing those into a frame for the renderer. follow, copy_front, the push methods and
 * add_blast_source leave their input in the same Air, so calls made before update land in that
 * tick's frame. wind_at goes the other way, reading snapshots or the read-back grid and adding the
 * front on top. Random draws share one generator, so their order and number are part of the
 * result.
 */
#include "sim/weather/air.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "base/log.h"
#include "sim/common/math.h"
#include "sim/common/num.h"
#include "sim/common/transform.h"

namespace kor::air {
namespace {

// Closest whole number, halves away from zero.
float nearest(float v) { return std::round(v); }

float length(glm::vec2 v) { return std::sqrt(v.x * v.x + v.y * v.y); }

float clamp01(float v) { return std::clamp(v, 0.0f, 1.0f); }

// Bilinear sample of a square grid of `side` cells; none outside it or when not finite.
std::optional<glm::vec2> bilinear(const std::vector<glm::vec2>& cells, int side, float cell, glm::vec2 origin,
                                  float x, float z) {
  // Coordinates count from cell centres, so the grid spans -0.5 to side - 0.5. With 96 cells of
  // 2.5 m, a point 1.25 m past the origin gives cx = 0.
  const float top = static_cast<float>(side) - 0.5f;
  const float cx = (x - origin.x) / cell - 0.5f;
  const float cz = (z - origin.y) / cell - 0.5f;
  // Written as a negated test so that a NaN coordinate also ends up outside.
  if (!(cx > -0.5f && cx < top && cz > -0.5f && cz < top)) return std::nullopt;
  const float hi = static_cast<float>(side - 1);
  // The outer half cell has no neighbour beyond it, so it takes the value of the border centres.
  const float px = std::clamp(cx, 0.0f, hi), pz = std::clamp(cz, 0.0f, hi);
  // Stopping at side - 2 keeps i + 1 inside the grid; at the last centre fx is then 1 instead of
  // 0.
  const int i = std::min(sat_floor<int>(px), side - 2);
  const int j = std::min(sat_floor<int>(pz), side - 2);
  const float fx = px - static_cast<float>(i), fz = pz - static_cast<float>(j);
  const auto at = [&](int a, int b) { return cells[static_cast<std::size_t>(a + side * b)]; };
  const glm::vec2 low = at(i, j) * (1.0f - fx) + at(i + 1, j) * fx;
  const glm::vec2 high = at(i, j + 1) * (1.0f - fx) + at(i + 1, j + 1) * fx;
  const glm::vec2 w = low * (1.0f - fz) + high * fz;
  if (!std::isfinite(w.x) || !std::isfinite(w.y)) return std::nullopt;
  return w;
}

constexpr std::size_t kGridCells = static_cast<std::size_t>(kGridSide) * kGridSide;
constexpr std::size_t kSnapshotCells = static_cast<std::size_t>(kSnapshotSide) * kSnapshotSide;

// A read-back grid of the whole field is there to sample.
bool has_grid(const Air& air) { return air.grid && air.grid->size() == kGridCells; }

}  // namespace

Air Air::create(glm::vec2 centre) { return create(centre, kBaseSpeed); }

Air Air::create(glm::vec2 centre, float speed) {
  Air a;
  // The origin is the lower corner of a 240 m window, snapped to whole 1.25 m cells. A centre at
  // 101 gives -19 / 1.25 = -15.2, which rounds to -15 and puts the corner at -18.75.
  a.window_origin = {nearest((centre.x - 120.0f) / 1.25f) * 1.25f, nearest((centre.y - 120.0f) / 1.25f) * 1.25f};
  a.base_speed = speed;
  a.base_wind = kFrontAxis * speed;  // (4.5161009, -3.1392407) at 5.5 m/s
  return a;
}

// The blend is the weight of b and counts only where both snapshots cover the point. wind_at looks
// at b only when a is set.
void Air::set_snapshots(SharedSnapshot a, SharedSnapshot b, float blend) {
  snapshot_a = std::move(a);
  snapshot_b = std::move(b);
  snapshot_blend = blend;
}

// A grid of the wrong size leaves the previous one in place. A good one goes into a new
// allocation, so holders of the old pointer keep their data unchanged.
Result<void> Air::set_grid(glm::vec2 origin, std::vector<glm::vec2> cells) {
  if (cells.size() != kGridCells) {
    log::warn("kor_sim::air", "read-back grid of {} cells ignored", cells.size());
    return fail("air: grid of {} cells, expected {}", cells.size(), kGridCells);
  }
  grid_origin = origin;
  grid = std::make_shared<const std::vector<glm::vec2>>(std::move(cells));
  return {};
}

void Air::push_op(float x, float z, float r, float vx, float vz, float rate) {
  ops.push_back({x, z, std::max(r, 1.25f), 0.0f, vx, vz, rate, 0.0f});
}

// Spreads the amount over the disc's area, since s is a value per square metre. An amount of 10 at
// radius 2 gives 10 / 12.57, about 0.8. The radius is raised to 1.25 before the division, so a
// radius of 0 still has an area.
void Air::push_mass(float x, float z, float r, float amount) {
  const float rr = std::max(r, 1.25f);
  ops.push_back({x, z, rr, 0.0f, 0.0f, 0.0f, 0.0f, amount / (kPi * rr * rr)});
}

// Relies on blasts being kept in order of arrival. A blast merged into an earlier one keeps that
// one's place and time.
std::array<std::array<float, 4>, 4> Air::recent_blasts() const {
  std::array<std::array<float, 4>, 4> out{};
  for (std::size_t k = 0; k < 4 && k < blasts.size(); ++k) {
    const AirBlast& b = blasts[blasts.size() - 1 - k];
    out[k] = {b.position.x, b.position.y, static_cast<float>(b.time), b.strength};
  }
  return out;
}

std::optional<glm::vec2> sample_grid(const WindSnapshot& snapshot, float x, float z) {
  if (snapshot.cells.size() != kSnapshotCells) return std::nullopt;
  return bilinear(snapshot.cells, kSnapshotSide, kSnapshotCell, snapshot.origin, x, z);
}

// Snapshots win over the read-back grid, and the base wind fills in wherever neither gives a
// value. The front is added to whichever was chosen.
glm::vec2 wind_at(const Air& air, float x, float z) {
  glm::vec2 w = air.base_wind;
  if (air.snapshot_a) {
    const std::optional<glm::vec2> a = sample_grid(*air.snapshot_a, x, z);
    const std::optional<glm::vec2> b = air.snapshot_b ? sample_grid(*air.snapshot_b, x, z) : std::nullopt;
    // Blend only where both have a value; where one has none, the other counts in full, whatever
    // the blend.
    if (a && b) w = *a * (1.0f - air.snapshot_blend) + *b * air.snapshot_blend;
    else if (a) w = *a;
    else if (b) w = *b;
  } else if (has_grid(air)) {
    w = bilinear(*air.grid, kGridSide, kGridCell, air.grid_origin, x, z).value_or(air.base_wind);
  }
  if (air.front_on != 1) return w;
  const float m = x * air.front_dir.x + z * air.front_dir.y;
  // Ahead of the front the gust builds over 170 m to half strength, and holds it until the band's
  // own ramp passes one half 14 m behind the leading edge. At 85 m ahead, pre is 0.25, so a gust
  // of 8 adds 2 m/s.
  const float pre = m > air.front_lead - 28.0f ? 0.5f * clamp01(1.0f - (m - air.front_lead) / 170.0f) : 0.0f;
  const float band = clamp01((air.front_lead - m) / 28.0f) - clamp01((air.front_tail - m) / 28.0f);
  const float k = std::isnan(pre) ? band : std::max(band, pre);
  return w + air.front_dir * (air.front_gust * k);
}

// Mirrors the branches of wind_at, so a new wind source there needs a term here too.
bool uniform_wind(const Air& air) {
  return !air.snapshot_a && !has_grid(air) && air.front_on != 1;
}

// Each snapshot cell is the mean of a 2 x 2 block of grid cells. Both layouts span 240 m, so the
// origin carries over unchanged.
SharedSnapshot clone_field(const Air& air) {
  if (!has_grid(air)) return nullptr;
  const std::vector<glm::vec2>& g = *air.grid;
  auto snap = std::make_shared<WindSnapshot>();
  snap->origin = air.grid_origin;
  snap->cells.resize(kSnapshotCells);
  for (int j = 0; j < kSnapshotSide; ++j) {
    for (int i = 0; i < kSnapshotSide; ++i) {
      glm::vec2 sum{0.0f};
      int counted = 0;
      for (int q = 0; q < 4; ++q) {
        // The low bit of q steps in x and the high bit in z: i = 3, j = 1, q = 2 reads 6 + 96 * 3
        // = 294.
        const glm::vec2 c = g[static_cast<std::size_t>(2 * i + (q & 1) + kGridSide * (2 * j + (q >> 1)))];
        // Cells that are not finite are left out of both sum and count, so one bad cell doesn't
        // spoil the mean; four bad ones give the base wind.
        if (!std::isfinite(c.x) || !std::isfinite(c.y)) continue;
        sum += c;
        ++counted;
      }
      snap->cells[static_cast<std::size_t>(i + kSnapshotSide * j)] =
          counted ? sum / static_cast<float>(counted) : air.base_wind;
    }
  }
  return snap;
}

// Joins a blast to the first one within 4 m that is still waiting for its first tick, weighting
// the position by strength. Strength 4 at x = 0 and 12 at x = 2 become 16 at x = 1.5 with radius
// 5.5. Emitted blasts are passed over because their front operation has already gone out with the
// old strength.
void add_blast_source(Air& air, float x, float z, float strength) {
  const glm::vec2 p{x, z};
  for (AirBlast& b : air.blasts) {
    if (b.emitted) continue;
    if (!(length(b.position - p) < 4.0f)) continue;
    const float sum = b.strength + strength;
    b.position = (b.position * b.strength + p * strength) / sum;
    b.strength = sum;
    b.radius = std::max(std::sqrt(sum) + 1.5f, 2.5f);
    return;
  }
  air.blasts.push_back({p, air.time, std::max(std::sqrt(strength) + 1.5f, 2.5f), strength, 0.0f, 0});
}

namespace {

// Runs four independent noises that are pulled back to zero over kTime seconds and settle at a
// spread of about kSigma. The first two add up to a turn in radians, the last two to a change in
// speed, each pairing a slow noise with a fast one.
void wander(Air& air, float dt) {
  static constexpr std::array<float, 4> kTime = {90.0f, 14.0f, 70.0f, 10.0f};
  static constexpr std::array<float, 4> kSigma = {0.22f, 0.10f, 0.22f, 0.12f};
  std::array<float, 12> u{};
  for (float& v : u) v = air.rng.next_f32();
  for (std::size_t k = 0; k < 4; ++k) {
    // Three uniform draws, centred and doubled, approximate a normal value of variance 1 that
    // stays within -3..3.
    const float g = 2.0f * ((u[3 * k] + u[3 * k + 1]) + u[3 * k + 2] - 1.5f);
    air.noise[k] = air.noise[k] - air.noise[k] / kTime[k] * dt + kSigma[k] * std::sqrt(2.0f * dt / kTime[k]) * g;
  }
  const float a = air.noise[0] + air.noise[1];
  // The limits keep the wind between 35 % and 190 % of base_speed, so 1.925 to 10.45 m/s at 5.5.
  const float q = std::clamp(1.0f + air.noise[2] + air.noise[3], 0.35f, 1.9f);
  const float ca = math::cos(a), sa = math::sin(a);
  // Turned from the fixed axis each tick, not from the last wind, so rounding errors don't build
  // up.
  air.base_wind = q * air.base_speed *
                  glm::vec2{kFrontAxis.x * ca - kFrontAxis.y * sa, kFrontAxis.x * sa + kFrontAxis.y * ca};
}

// Six draws in order, for one new eddy or gust.
std::array<float, 6> six_draws(Pcg32& rng) {
  std::array<float, 6> u{};
  for (float& v : u) v = rng.next_f32();
  return u;
}

// Spawns 20 eddies per second at 5.5 m/s, growing with the wind up to 40, spread evenly over the
// window.
void spawn_eddies(Air& air, float dt, float R) {
  const float e = std::min(R / 5.5f, 2.0f) * 20.0f * dt;
  const float u = air.rng.next_f32();
  const float whole = std::floor(e);
  // The fraction becomes a chance of one more: at 5.5 m/s and 1/60 s, e is 0.33, so about every
  // third tick spawns an eddy.
  const int count = static_cast<int>(whole) + (u < e - whole ? 1 : 0);
  for (int n = 0; n < count; ++n) {
    const auto [u1, u2, u3, u4, u5, u6] = six_draws(air.rng);
    const float angle = kTau * u3;
    const float speed = (R / 5.5f) * (1.5f + 1.7f * u4);
    air.eddies.push_back({air.window_origin + 240.0f * glm::vec2{u1, u2},
                          speed * glm::vec2{math::cos(angle), math::sin(angle)}, 3.0f + 5.0f * u5, 0.0f, 0.6f + u6});
  }
}

void spawn_gust(Air& air, float dt, float R) {
  const float u = air.rng.next_f32();
  // The chance is 0.45 per second at 5.5 m/s. The test draw is taken even when the list is full;
  // the six others only when a gust starts.
  if (!(0.45f * (R / 5.5f) * dt > u) || air.gusts.size() >= kMaxGusts) return;
  const auto [u1, u2, u3, u4, u5, u6] = six_draws(air.rng);
  const glm::vec2 d = air.base_wind / R;
  const glm::vec2 centre = air.window_origin + glm::vec2{120.0f, 120.0f};
  const float a = 0.7f * u3 - 0.35f;
  const float ca = math::cos(a), sa = math::sin(a);
  Gust g;
  // Starts up to 108 m upwind of the window's centre and up to 96 m to either side.
  g.position = centre - 108.0f * u1 * d + (192.0f * u2 - 96.0f) * glm::vec2{d.y, -d.x};
  g.direction = {d.x * ca - d.y * sa, d.y * ca + d.x * sa};
  g.radius = 8.0f + 14.0f * u4;
  g.speed = (0.8f + 0.49999994f * u5) * R;
  g.life = 3.0f + 6.0f * u6;
  air.gusts.push_back(g);
}

// Keeps the order of what remains, which recent_blasts needs.
template <class T, class Dead>
void drop_if(std::vector<T>& v, Dead dead) {
  v.erase(std::remove_if(v.begin(), v.end(), dead), v.end());
}

// Moves the tick's operations into a frame. The shift and the reset flag are taken and cleared
// together, so each reaches one frame only.
void hand_over(Air& air, float dt) {
  AirFrame f;
  f.ops = std::move(air.ops);
  air.ops.clear();
  f.time = air.time;
  f.window_origin = air.window_origin;
  f.window_shift = std::exchange(air.window_shift, {});
  f.base_wind = air.base_wind;
  f.dt = dt;
  f.reset = std::exchange(air.reset, std::uint8_t{0});
  const bool full = air.frames.size() >= kMaxFrames;
  air.frames.push_back(std::move(f));
  if (!full) return;
  // Nothing drew: fold the oldest into the next so no shift, reset or op is lost.
  AirFrame old = std::move(air.frames.front());
  air.frames.pop_front();
  AirFrame& into = air.frames.front();
  // Shifts add up because the renderer will see a single frame for both moves. Time, base wind and
  // dt stay those of the newer frame.
  into.window_shift[0] = sat_add(into.window_shift[0], old.window_shift[0]);
  into.window_shift[1] = sat_add(into.window_shift[1], old.window_shift[1]);
  into.reset |= old.reset;
  // The folded ops come after the frame's own, so the oldest are last: drop those.
  const std::size_t keep = std::min(old.ops.size(), kMaxFoldedOps - std::min(into.ops.size(), kMaxFoldedOps));
  // With 30 operations already there, 994 places are left, so 1000 folded ones lose their last 6.
  // The inner minimum in keep stops the unsigned subtraction from wrapping when the frame alone
  // exceeds the limit.
  into.ops.insert(into.ops.end(), old.ops.begin(), old.ops.begin() + static_cast<std::ptrdiff_t>(keep));
}

}  // namespace

void follow(Air& air, float target_x, float target_z) {
  const glm::vec2 n{nearest((target_x - 120.0f) / 1.25f) * 1.25f, nearest((target_z - 120.0f) / 1.25f) * 1.25f};
  const std::int32_t kx = sat_cast<std::int32_t>(nearest((n.x - air.window_origin.x) / 1.25f));
  const std::int32_t kz = sat_cast<std::int32_t>(nearest((n.y - air.window_origin.y) / 1.25f));
  // Small moves are ignored until one axis is 4 cells off, then both axes snap. A target going
  // from 0 to 6 m shifts the window by 5 cells.
  if (std::abs(kx) < 4 && std::abs(kz) < 4) return;
  // Added rather than assigned, since several moves may come before the next hand_over.
  air.window_shift[0] = sat_add(air.window_shift[0], kx);
  air.window_shift[1] = sat_add(air.window_shift[1], kz);
  air.window_origin = n;
}

void copy_front(Air& air, const StormFront* front, float time) {
  if (front && front->active()) {
    air.front_on = 1;
    // The same course as StormFront::lead_at, so the gusts in wind_at travel with the visible
    // front.
    air.front_lead = (time - front->start_time) * 9.0f + front->offset;
    air.front_tail = air.front_lead - front->band_width;
    air.front_dir = kFrontAxis;
    air.front_gust = 8.0f;
    return;
  }
  air.front_on = 0;
  air.front_tail = 0.0f;
  air.front_dir = glm::vec2{0.0f};
  air.front_gust = 0.0f;
}

void update(Air& air, float dt) {
  air.time += static_cast<double>(dt);
  const float speed = length(air.base_wind);
  glm::vec2 unit = air.base_wind / speed;
  // A zero wind divides to NaN, which would stay in drift for good.
  if (!std::isfinite(unit.x) || !std::isfinite(unit.y)) unit = glm::vec2{0.0f};
  air.drift[0] += air.base_wind.x * dt;
  air.drift[1] += air.base_wind.y * dt;
  air.drift[2] += unit.x * dt;
  air.drift[3] += unit.y * dt;

  wander(air, dt);
  // The floor keeps the division by R in spawn_gust finite when the wind dies down.
  const float R = std::max(length(air.base_wind), 0.5f);

  spawn_eddies(air, dt, R);
  for (Eddy& e : air.eddies) {
    e.age += dt;
    e.position += air.base_wind * dt;
    const glm::vec2 v = e.velocity + air.base_wind;
    // The rate swells and fades as a half sine over the eddy's life. The last step can overshoot
    // life, where the sine turns negative and is held at 0.
    const float rate = 3.0f * std::max(math::sin(kPi * e.age / e.life), 0.0f);
    air.ops.push_back({e.position.x, e.position.y, e.radius, 0.0f, v.x, v.y, rate, 0.0f});
  }
  drop_if(air.eddies, [](const Eddy& e) { return e.age >= e.life; });

  spawn_gust(air, dt, R);
  for (Gust& g : air.gusts) {
    g.age += dt;
    g.position += 1.1f * air.base_wind * dt;
    const float t = g.age / g.life;
    const glm::vec2 v = g.direction * g.speed + 0.5f * air.base_wind;
    const float sn = math::sin(kPi * t);
    // A gust also pushes air outwards for the first 35 % of its life, fading linearly. Speed 6 and
    // radius 10 start at 0.21 and are down to 0.105 at t = 0.175.
    const float s = t < 0.35f ? 0.35f * g.speed * (1.0f - t / 0.35f) / g.radius : 0.0f;
    air.ops.push_back({g.position.x, g.position.y, g.radius, 0.0f, v.x, v.y, 1.4f * sn * sn, s});
  }
  drop_if(air.gusts, [](const Gust& g) { return g.age >= g.life; });

  for (AirBlast& b : air.blasts) {
    // The first tick sends only the blast front, with the whole strength in s, and leaves the age
    // at 0. Later ticks send local forcing instead.
    if (!b.emitted) {
      b.emitted = 1;
      air.ops.push_back({b.position.x, b.position.y, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, b.strength});
      continue;
    }
    b.age += dt;
    // The negative source draws air back in, strongest at half a second and 0 from one second on.
    const float s = -6.76f * b.strength * std::max(math::sin(kPi * b.age), 0.0f) / (kPi * b.radius * b.radius);
    air.ops.push_back({b.position.x, b.position.y, b.radius, 0.0f, 0.0f, 0.0f, 0.0f, s});
  }
  drop_if(air.blasts, [](const AirBlast& b) { return b.age >= 1.2f; });

  hand_over(air, dt);
}

}  // namespace kor::air
