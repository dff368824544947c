// The desert's loose ground: dishes dug by hits, steep rims sliding back, and
// holes filling in toward the built ground over the following half minute.
#include <algorithm>
#include <cmath>

#include "sim/maps/desert.h"
#include "sim/common/math.h"
#include "sim/common/num.h"

namespace kor::desert {
namespace {

using terrain::kGrid;

constexpr float kRock = 0.3f;

struct Cells {
  std::uint64_t min_i, min_j, max_i, max_j;
};

std::int64_t nearest_index(double v) { return sat_cast<std::int64_t>(std::round((v + 260.0) / 1.25)); }

// The inclusive cell rectangle of a disc, or none when it is empty on an axis.
std::optional<Cells> cells_of(float x, float z, float r) {
  if (!std::isfinite(x) || !std::isfinite(z)) return std::nullopt;
  const double xd = static_cast<double>(x), zd = static_cast<double>(z), rd = static_cast<double>(r);
  // The lower bound is clamped on one side only: a disc past the high edge gets min above max and
  // yields none, while one past the low edge collapses to 1 and 1.
  const std::int64_t min_i = std::max<std::int64_t>(nearest_index(xd - rd), 1);
  const std::int64_t max_i = std::min<std::int64_t>(std::max<std::int64_t>(nearest_index(xd + rd), 1), 415);
  const std::int64_t min_j = std::max<std::int64_t>(nearest_index(zd - rd), 1);
  const std::int64_t max_j = std::min<std::int64_t>(std::max<std::int64_t>(nearest_index(zd + rd), 1), 415);
  // A single column or row counts as empty too: radius 0.5 at x = 0 covers node 208 alone, while
  // radius 3 covers 206 to 210.
  if (!(min_i < max_i) || !(min_j < max_j)) return std::nullopt;
  return Cells{static_cast<std::uint64_t>(min_i), static_cast<std::uint64_t>(min_j),
               static_cast<std::uint64_t>(max_i), static_cast<std::uint64_t>(max_j)};
}

void grow(Terrain& t, std::uint64_t a, std::uint64_t b, std::uint64_t c, std::uint64_t d) {
  terrain::grow_dirty_rect(t.dirty_rect, static_cast<std::uint32_t>(a), static_cast<std::uint32_t>(b),
                           static_cast<std::uint32_t>(c), static_cast<std::uint32_t>(d));
}

// The record's rectangle widened by one cell, kept on the grid.
void grow_widened(Terrain& t, const DesertWork& w) {
  grow(t, w.min_i == 0 ? 0 : w.min_i - 1, w.min_j == 0 ? 0 : w.min_j - 1, std::min<std::uint64_t>(w.max_i + 1, 416),
       std::min<std::uint64_t>(w.max_j + 1, 416));
}

void queue(std::vector<DesertWork>& list, float x, float z, float r, float life) {
  if (const auto c = cells_of(x, z, r)) list.push_back({c->min_i, c->min_j, c->max_i, c->max_j, life});
}

// The height layer, copied for writing only once something is about to move.
class Heights {
 public:
  explicit Heights(Terrain& t) : t_(t), read_(&t.layer(terrain::kHeight)) {}
  float operator[](std::size_t c) const { return (*read_)[c]; }
  float& write(std::size_t c) {
    if (!write_) {
      write_ = &t_.write_layer(terrain::kHeight);
      // Reads must follow the written layer from here on, or later steps would work from heights
      // before the move.
      read_ = write_;
    }
    return (*write_)[c];
  }

 private:
  Terrain& t_;
  const terrain::Layer* read_;
  terrain::Layer* write_ = nullptr;
};

// Moves sand in place between each cell and its neighbours in the next column and row, so cells
// later in the pass see earlier moves. What one cell loses the other gains.
bool settle_record(DesertWork& w, Terrain& t, Heights& h, const terrain::Layer& rock) {
  float moved = 0.0f;
  // Stopping short of the maximum keeps the neighbour inside the rectangle and visits each pair
  // once.
  for (std::uint64_t j = w.min_j; j < w.max_j; ++j) {
    for (std::uint64_t i = w.min_i; i < w.max_i; ++i) {
      const std::size_t c = j * kGrid + i;
      if (rock[c] > kRock) continue;
      for (const std::size_t n : {c + 1, c + kGrid}) {
        if (rock[n] > kRock) continue;
        const float diff = h[c] - h[n];
        // A step of 0.5625 m over the 1.25 m spacing, a slope of 0.45, holds still.
        const float excess = std::fabs(diff) - 0.5625f;
        if (!(excess > 0.0f)) continue;
        // Half the excess would bring the pair to the limit; 7% of that moves per call. A
        // difference of 1.5625 m shifts 0.035 m and becomes 1.4925 m.
        const float m = std::copysign(1.0f, diff) * (excess * 0.5f) * 0.07f;
        h.write(c) -= m;
        h.write(n) += m;
        moved += std::fabs(m);
      }
    }
  }
  if (!(moved > 0.0f)) return false;
  grow_widened(t, w);
  return true;
}

void refill_record(const DesertWork& w, Terrain& t, Heights& h, const terrain::Layer& base, float k) {
  // The hollow test below reads two cells away on both axes, so the range stays two cells from the
  // grid's edge.
  const std::uint64_t i0 = std::max<std::uint64_t>(w.min_i, 2), i1 = std::min<std::uint64_t>(w.max_i, 414);
  const std::uint64_t j0 = std::max<std::uint64_t>(w.min_j, 2), j1 = std::min<std::uint64_t>(w.max_j, 414);
  for (std::uint64_t j = j0; j <= j1; ++j) {
    for (std::uint64_t i = i0; i <= i1; ++i) {
      const std::size_t c = j * kGrid + i;
      const float lack = base[c] - h[c];
      if (!(lack > 0.02f)) continue;
      // Only hollows fill: a cell must lie under the mean of its neighbours two cells off, so a
      // flat floor fills from its rim inward.
      const float g = (h[c - 2] + h[c + 2] + h[c - 2 * kGrid] + h[c + 2 * kGrid]) * 0.25f - h[c];
      if (!(g > 0.02f)) continue;
      h.write(c) += std::min(lack * k, g * 0.5f);
    }
  }
  grow_widened(t, w);
}

}  // namespace

void crater(Desert& desert, Terrain& t, float x, float z, float r, float d) {
  const auto c = cells_of(x, z, r);
  if (!c) return;
  const terrain::Layer& rock = t.layer(terrain::kRock);
  Heights h(t);
  for (std::uint64_t j = c->min_j; j <= c->max_j; ++j) {
    const float pz = static_cast<float>(j) * 1.25f - 260.0f;
    for (std::uint64_t i = c->min_i; i <= c->max_i; ++i) {
      const std::size_t k = j * kGrid + i;
      if (rock[k] > kRock) continue;
      const float px = static_cast<float>(i) * 1.25f - 260.0f;
      const float dx = px - x, dz = pz - z;
      const float q = std::sqrt(dx * dx + dz * dz) / r;
      // Full depth in the centre, three quarters of it at half the radius, nothing at the rim.
      if (q < 1.0f) h.write(k) -= (1.0f - q * q) * d;
    }
  }
  // cells_of returns 1 to 415, so the unsigned subtraction cannot wrap and the sum stays within
  // 416.
  grow(t, c->min_i - 1, c->min_j - 1, c->max_i + 1, c->max_j + 1);
  desert.changed = true;
}

void queue_settle(Desert& desert, float x, float z, float radius, float lifetime) {
  queue(desert.settle, x, z, radius, lifetime);
}

void queue_refill(Desert& desert, float x, float z, float radius) { queue(desert.refill, x, z, radius, 40.0f); }

bool update(Desert& desert, Terrain& t, float dt) {
  const terrain::Layer& rock = t.layer(terrain::kRock);
  Heights h(t);
  for (DesertWork& w : desert.settle) {
    w.timer -= dt;
    // A record that moved nothing has its timer cut to zero and goes in the sweep below, however
    // long it had left.
    if (settle_record(w, t, h, rock))
      desert.changed = true;
    else
      w.timer = std::min(w.timer, 0.0f);
  }
  std::erase_if(desert.settle, [](const DesertWork& w) { return !(w.timer > 0.0f); });

  desert.refill_clock += dt;
  if (!(desert.refill_clock < 0.5f) && desert.base_height) {
    const float elapsed = desert.refill_clock;
    desert.refill_clock = 0.0f;
    // Exponential approach with a 40 s time constant: half a second gives about 1.2%, and using
    // the real elapsed time keeps the rate independent of the tick length.
    const float k = 1.0f - math::exp(-elapsed / 40.0f);
    for (DesertWork& w : desert.refill) {
      w.timer -= elapsed;
      refill_record(w, t, h, *desert.base_height, k);
      desert.changed = true;
    }
    std::erase_if(desert.refill, [](const DesertWork& w) { return !(w.timer > 0.0f); });
  }

  // Reading clears the flag; it also reports craters dug since the last call.
  const bool changed = desert.changed;
  desert.changed = false;
  return changed;
}

float wobbled_radius(float radius, float phase, float theta) {
  // The edge stays within 0.81 to 1.19 radii. Whole multiples of theta make it close on itself
  // after a full turn.
  return radius * (1.0f + 0.12f * math::sin(3.0f * theta + phase) + 0.07f * math::sin(2.3f * phase + 5.0f * theta));
}

bool in_clear_circle(const Desert& desert, float x, float z) {
  for (const DesertBasin& c : desert.basins) {
    const float g = math::hypot(x - c.x, z - c.z);
    // Cheap rejection before the sines; 1.25 lies beyond the widest edge, so nothing inside is
    // lost.
    if (!(g <= 1.25f * c.radius)) continue;
    if (g < wobbled_radius(c.radius, c.phase, math::atan2(z - c.z, x - c.x))) return true;
  }
  return false;
}

}  // namespace kor::desert
