// Frame points from the match's marks, the framed cluster, and the tree crowns
// near the subject that the low styles steer around.
#include <algorithm>
#include <cmath>

#include "sim/camera/drone.h"
#include "sim/common/num.h"
#include "sim/features/trees.h"

namespace kor {

namespace {
float horiz_sq(Vec3 a, Vec3 b) {
  const float dx = a.x - b.x, dz = a.z - b.z;
  return dx * dx + dz * dz;
}
bool listed(const std::vector<std::uint32_t>& ids, std::uint32_t id) {
  return std::find(ids.begin(), ids.end(), id) != ids.end();
}
}  // namespace

namespace drone {

// Finds the mark by exact coordinates, so pos must be an unaltered copy of the mark's position.
// Any shifted point, like a mark without a height entry, gets the default 7.5.
float mark_height_at(const Drone& d, Vec3 pos) {
  for (const Mark& m : d.marks) {
    if (m.pos.x == pos.x && m.pos.y == pos.y && m.pos.z == pos.z) {
      for (const MarkHeight& h : d.mark_heights)
        if (h.id == m.id) return h.height;
      return 7.5f;
    }
  }
  return 7.5f;
}

std::vector<FramePoint> unclaimed_marks(const Drone& d) {
  std::vector<FramePoint> out;
  for (const Mark& m : d.marks)
    if (!listed(d.claimed, m.id)) out.push_back(FramePoint{m.pos, m.weight});
  return out;
}

// Picks a starting point, then gathers everything linked to it by gaps of less than 30. The result
// begins with the starting point and is empty only when no point is near and heavy enough.
std::vector<FramePoint> pick_cluster(const Drone& d, Vec3 s, const std::vector<FramePoint>& points) {
  const float lim = 1.5f * d.tune.reach;
  std::vector<FramePoint> cand;
  for (const FramePoint& p : points)
    if (std::sqrt(horiz_sq(p.pos, s)) < lim && p.weight > 0.02f) cand.push_back(p);
  if (cand.empty()) return {};
  std::size_t start = cand.size();
  // A pin selects the first candidate within 0.5 of it horizontally; without a match the choice
  // falls to the nearest point.
  if (d.pin) {
    for (std::size_t i = 0; i < cand.size(); ++i)
      if (horiz_sq(cand[i].pos, *d.pin) < 0.25f) {
        start = i;
        break;
      }
  }
  if (start == cand.size()) {
    auto nearest = [&](bool strong) {
      std::size_t best = cand.size();
      for (std::size_t i = 0; i < cand.size(); ++i) {
        if (strong && !(cand[i].weight >= 0.5f)) continue;
        if (best == cand.size() || total_less(horiz_sq(cand[i].pos, s), horiz_sq(cand[best].pos, s))) best = i;
      }
      return best;
    };
    // These two styles first look for a point of weight 0.5 or more and settle for any weight if
    // there is none.
    if (d.style == CameraStyle::Action || d.style == CameraStyle::Cinema) start = nearest(true);
    if (start == cand.size()) start = nearest(false);
  }
  std::vector<FramePoint> out{cand[start]};
  const Vec3 sp = cand[start].pos;
  // Takes the starting point itself, and any others within 0.5 of it, out of the candidates so
  // that it cannot join twice.
  std::erase_if(cand, [&](const FramePoint& p) { return !(horiz_sq(p.pos, sp) > 0.25f); });
  // Points at 0, 25 and 50 all join, since each link is under 30. A joined candidate is replaced
  // by the last one, so the scan restarts after each addition, and it ends because each round
  // removes a candidate.
  for (bool grew = true; grew;) {
    grew = false;
    for (std::size_t i = 0; i < cand.size() && !grew; ++i) {
      for (const FramePoint& r : out) {
        if (horiz_sq(cand[i].pos, r.pos) < 900.0f) {
          out.push_back(cand[i]);
          cand[i] = cand.back();
          cand.pop_back();
          grew = true;
          break;
        }
      }
    }
  }
  return out;
}

void mark_points(const Drone& d, const std::vector<FramePoint>& points, float cx, float cz, float reach,
                 std::vector<FramePoint>& out) {
  for (const FramePoint& p : points) {
    const double dx = static_cast<double>(p.pos.x - cx), dz = static_cast<double>(p.pos.z - cz);
    const double dist = static_cast<double>(static_cast<float>(std::sqrt(dx * dx + dz * dz)));
    const double t = std::clamp((dist - static_cast<double>(reach)) / 25.0, 0.0, 1.0);
    const float h = static_cast<float>(1.0 - t * t * (3.0 - 2.0 * t)) * p.weight;
    if (!(h > 0.02f)) continue;
    // The height lookup needs the original position, so it comes before the points are raised.
    const float H = mark_height_at(d, p.pos);
    out.push_back(FramePoint{Vec3{p.pos.x, p.pos.y + std::min(H * 0.25f, 0.5f), p.pos.z}, h});
    out.push_back(FramePoint{Vec3{p.pos.x, p.pos.y + H, p.pos.z}, h});
  }
}

// The cell ranges include both ends and must lie inside the grid, because the index is used as
// computed. A grid that is not fully built gives an empty list.
std::vector<Spot> collect_spots(const Trees& trees, float cx, float cz, float radius, int ix0, int ix1, int iz0,
                                int iz1) {
  std::vector<Spot> out;
  if (trees.grid.size() < Trees::kGridCells) return out;
  for (int ix = ix0; ix <= ix1; ++ix) {
    for (int iz = iz0; iz <= iz1; ++iz) {
      const auto cell = static_cast<std::size_t>(ix) * Trees::kGridSide + static_cast<std::size_t>(iz);
      for (const std::uint32_t i : trees.grid[cell]) {
        const TreeRecord& t = trees.trees[i];
        if (t.fallen) continue;
        const float dx = t.x - cx, dz = t.z - cz;
        if (!(std::sqrt(dx * dx + dz * dz) < radius)) continue;
        // The crown is taken to start at 35% of the height: a tree of height 20 standing at 10
        // blocks from 17 to 30. Thin crowns count as 1.5 wide in radius.
        out.push_back(Spot{t.x, t.z, t.y + 0.35f * t.height, t.y + t.height, std::max(t.crown, 1.5f)});
      }
    }
  }
  return out;
}

}  // namespace drone

std::pair<std::vector<FramePoint>, std::vector<FramePoint>> Drone::frame_marks(Vec3 s) {
  std::vector<FramePoint> unclaimed = drone::unclaimed_marks(*this);
  std::vector<FramePoint> cluster = drone::pick_cluster(*this, s, unclaimed);
  fallback_focus = 0;
  // Distance is cut after clustering, so a point beyond 150 can still link nearer ones before it
  // is dropped.
  std::erase_if(cluster, [&](const FramePoint& p) { return !(std::sqrt(horiz_sq(p.pos, s)) < 150.0f); });
  if (!cluster.empty()) return {std::move(unclaimed), std::move(cluster)};
  // With no cluster left, the heaviest claimed mark within 150 stands in, and fallback_focus
  // records that. On equal weights the later mark wins.
  const Mark* best = nullptr;
  for (const Mark& m : marks) {
    if (!listed(claimed, m.id) || !(m.weight > 0.02f) || !(std::sqrt(horiz_sq(m.pos, s)) < 150.0f)) continue;
    if (!best || m.weight >= best->weight) best = &m;
  }
  if (!best) return {std::move(unclaimed), {}};
  fallback_focus = 1;
  return {std::move(unclaimed), {FramePoint{best->pos, best->weight}}};
}

}  // namespace kor
