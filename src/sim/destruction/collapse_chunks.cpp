// Collapse chunks (falling bodies made of fracture pieces) and the pieces that stay
// hanging from their slab when a panel breaks.
#include <limits>

#include "sim/destruction/collapse.h"
#include "sim/core/world.h"

namespace kor::collapse {
namespace {

// Turns fracture pieces into falling bodies and splits those bodies again. spawn_chunk builds one
// body with a collider per piece and appends its record to the world's chunk list. shatter_chunk
// takes a live record, regroups its pieces, removes the old body and calls spawn_chunk once per
// group, so the fragments carry on from the old pose and motion. shatter_panel works one step
// earlier: it moves some pieces of a broken panel into the hanging list and returns the rest for
// the caller to drop. Piece coordinates stay as they were before any fall; only the chunk's pose
// moves.
constexpr std::uint32_t kHashStep = 2246822519u;
constexpr std::uint32_t kChunkTag = 7;
constexpr std::size_t kSplitCap = 62;

float piece_density(const fracture::Piece& p) { return p.axis == 1 ? 2.4f : 1.7f; }

// A panel's hash: the same building, cell, axis and kind always crack alike.
struct PanelHash {
  std::uint32_t seed;
  // The result runs from 0 to 1 with both ends possible, because 16 bits are divided by 65535. It
  // draws from no random generator, so calling it leaves the simulation's random sequence
  // untouched.
  float operator()(std::uint32_t n) const {
    std::uint32_t h = seed ^ n;
    h ^= h >> 15;
    h *= 739982445u;
    return static_cast<float>((h ^ (h >> 12)) & 0xFFFFu) / 65535.0f;
  }
};

// The shortest turn of +z onto the unit vector g.
Quat turn_from_z(Vec3 g) {
  // The quaternion is (1 + dot, cross) of +z and g, normalised. For g = (1, 0, 0) that gives (1,
  // 0, 1, 0), a quarter turn about y. When g points along -z all four parts approach zero and
  // cannot be normalised, so a fixed half turn about x is returned.
  const float c = g.z;
  if (c < -0.99999976f) return Quat{0.0f, 1.0f, 0.0f, 0.0f};
  return qnormalize(Quat{1.0f + c, -g.y, g.x, 0.0f});
}

// The piece index is left out on purpose: two different fragments of one panel must compare equal.
// Exact float comparison works because fragments are copies of their panel with only that index
// changed.
bool same_panel(const fracture::Piece& a, const fracture::Piece& b) {
  return a.min == b.min && a.max == b.max && a.axis == b.axis && a.kind == b.kind;
}

}  // namespace

std::size_t Chunks::live() const {
  return static_cast<std::size_t>(
      std::count_if(collapse_chunks.begin(), collapse_chunks.end(), [](const CollapseChunk& c) { return c.body; }));
}

std::array<Vec3, 8> chunk_corners(const CollapseChunk& c) {
  std::array<Vec3, 8> out;
  for (int i = 0; i < 8; ++i)
    out[static_cast<std::size_t>(i)] =
        c.position + rotate(c.rotation, box_corner(c.box_centre - c.half_extents, c.box_centre + c.half_extents, i));
  return out;
}

std::optional<std::size_t> spawn_chunk(World& w, std::uint32_t building, std::vector<fracture::Piece> pieces,
                                       const std::optional<ChunkTransform>& transform, Vec3 linvel, Vec3 angvel,
                                       std::uint8_t generation, std::optional<CellXZ> source_cell) {
  // Leaving before the id is taken means an empty list uses up no id and creates no body.
  if (pieces.empty()) return std::nullopt;
  std::vector<std::pair<fracture::Solid, fracture::Piece>> solids;
  solids.reserve(pieces.size());
  for (const fracture::Piece& p : pieces) solids.emplace_back(fracture::piece_solid(p), p);
  const std::vector<float> masses = fracture::piece_masses(solids);
  std::vector<Vec3> centroids;
  centroids.reserve(solids.size());
  float total = 0.0f;
  Vec3 weighted{0.0f};
  for (std::size_t i = 0; i < solids.size(); ++i) {
    centroids.push_back(fracture::centroid(solids[i].first));
    total += masses[i];
    weighted += masses[i] * centroids[i];
  }
  const float mass = total > 0.05f ? total : 0.05f;
  const Vec3 centre = weighted / mass;

  Pose pose{centre, kIdentityQuat};
  // Pieces keep their spawn coordinates, so the new centre must be carried through the old chunk's
  // motion. With no rotation, an old centre at (0, 10, 0) now at (0, 4, 0) puts a new centre of
  // (1, 10, 0) at (1, 4, 0).
  if (transform) pose = {transform->position + rotate(transform->rotation, centre - transform->previous_centre),
                         transform->rotation};

  Chunks& st = w.chunks;
  const std::uint32_t id = st.chunk_ids++;
  BodyDesc desc;
  desc.pose = pose;
  desc.linvel = linvel;
  desc.angvel = angvel;
  desc.linear_damping = 0.05f;
  desc.angular_damping = 0.4f;
  desc.gravity_scale = 1.0f;
  const BodyHandle body = w.physics.insert_body(desc);

  Vec3 lo{std::numeric_limits<float>::infinity()}, hi{-std::numeric_limits<float>::infinity()};
  std::vector<Vec3> points;
  std::vector<Collider> colliders;
  colliders.reserve(solids.size());
  for (std::size_t i = 0; i < solids.size(); ++i) {
    const fracture::Piece& piece = solids[i].second;
    const Vec3 own = centroids[i] - centre;
    points.clear();
    for (const Vec3& v : solids[i].first.verts) {
      const Vec3 rel = v - centre;
      // Every vertex is pulled 0.04 toward its own piece's centroid, which leaves a gap between
      // neighbouring colliders. The pull is capped at 40% of the distance so small pieces do not
      // collapse: at distance 0.05 it is 0.02, not 0.04. The lower bound on the distance avoids a
      // division by zero.
      const float dist = std::max(length(own - rel), 0.0001f);
      const Vec3 p = rel + (own - rel) * std::min(0.04f / dist, 0.4f);
      points.push_back(p);
      // The bounds also take in points of a piece whose hull fails below, so the chunk's box
      // covers pieces that have no collider.
      lo = glm::min(lo, p);
      hi = glm::max(hi, p);
    }
    Collider c;
    c.parent = body;
    if (piece.piece == fracture::kWholePiece) {
      // A whole panel is a plain box, so it skips the hull and shrinks by the same 0.04 per side.
      // The floor keeps thin panels solid: a thickness of 0.1 would leave a half extent of 0.01
      // and gets 0.05.
      const Vec3 half = glm::max((piece.max - piece.min) * 0.5f - 0.04f, Vec3{0.05f});
      c.shape = physics::cuboid(half);
      c.local = Pose{(piece.min + piece.max) * 0.5f - centre, kIdentityQuat};
    } else if (auto hull = physics::convex_hull(points)) {
      c.shape = std::move(*hull);
    } else {
      continue;  // that piece goes without a collider
    }
    c.density = piece_density(piece);
    c.friction = 0.9f;
    c.memberships = physics::group::kMoving;
    c.filter = 15;
    c.force_events = true;
    // The threshold uses the mass of the whole chunk, not of this piece, so all its colliders
    // report at the same force: 120 for a mass of 2.
    c.force_threshold = 60.0f * mass;
    // The id is stored rather than the list index, because indices shift when a chunk is erased.
    c.user = UserData{id, kChunkTag, 0};
    colliders.push_back(std::move(c));
  }
  w.physics.insert_colliders(std::move(colliders));

  CollapseChunk ch;
  ch.rotation = pose.rotation;
  ch.source_cell = source_cell;
  // Moving the list is fine only because the loops above worked on the copies in solids.
  ch.pieces = std::move(pieces);
  ch.body = body;
  ch.id = id;
  ch.building = building;
  ch.centre = centre;
  ch.box_centre = (lo + hi) * 0.5f;
  ch.half_extents = glm::max((hi - lo) * 0.5f, Vec3{0.05f});
  ch.position = pose.translation;
  ch.velocity = linvel;
  ch.mass = mass;
  ch.generation = generation;
  st.collapse_chunks.push_back(std::move(ch));
  // The index holds only until an earlier chunk is erased, and the append may reallocate the list,
  // so references to other chunks must not be kept across this call.
  return st.collapse_chunks.size() - 1;
}

std::vector<fracture::Piece> shatter_panel(World& w, std::uint32_t building, const frame::Frame& f, frame::Cell cell,
                                           const fracture::Piece& panel) {
  std::vector<HangingPiece>& hanging = w.chunks.hanging_pieces;
  const std::vector<frame::Neighbour> holds = frame::panel_neighbours(f, cell, panel.axis);
  const std::size_t count = fracture::piece_count(panel);
  // With nothing to hold on to, no room left or no pieces to make, the panel comes back whole as a
  // single falling box.
  if (holds.empty() || hanging.size() >= kMaxHanging || count == 0) return {panel};

  const std::uint32_t flat = f.slab_index(cell.x, cell.z, cell.level);
  const PanelHash hash{((building * 131u) ^ (panel.kind + panel.axis * 7u) ^ (flat * 17u)) * 2654435761u};
  const float reach = panel.axis == 1 ? 1.3f : 0.85f;

  std::vector<fracture::Piece> falling;
  std::size_t hung = 0;
  for (std::size_t k = 0; k < count; ++k) {
    fracture::Piece piece = panel;
    piece.piece = static_cast<std::uint8_t>(k);
    const fracture::Solid solid = fracture::piece_solid(piece);
    const auto [lo, hi] = fracture::vertex_bounds(solid.verts);
    const Vec3 extent = hi - lo;
    const Vec3 centroid = fracture::centroid(solid);
    const auto kk = static_cast<std::uint32_t>(k);
    const float r = hash(kk * kHashStep);
    const float largest = std::max({extent.x, extent.y, extent.z});

    const frame::Neighbour* hold = nullptr;
    for (const frame::Neighbour& n : holds) {
      const std::size_t a = n.direction;
      const float face = n.side == 0 ? panel.min[a] : panel.max[a];
      // A piece hangs only if its centroid is near the held face, it does not stretch far from
      // that face, and it is not too long. The hash then drops about one in five of those. For
      // axis 1 the limits are 1.3 from the face and 2.21 of extent. The first neighbour that fits
      // wins.
      if (std::fabs(centroid[a] - face) < reach && extent[a] < 1.7f * reach && largest < 3.2f && r < 0.8f) {
        hold = &n;
        break;
      }
    }
    if (!hold || hung >= kHangPerPanel || hanging.size() >= kMaxHanging) {
      falling.push_back(piece);
      continue;
    }

    HangingPiece hp;
    if (panel.axis == 1) {
      // o points from the piece toward the face that holds it, and a is the horizontal direction
      // along that face. For o = (1, 0, 0), a is (0, 0, 1).
      Vec3 o{0.0f};
      o[hold->direction] = hold->side == 0 ? -1.0f : 1.0f;
      const Vec3 a = fracture::normalise(Vec3{-o.z, 0.0f, o.x});
      float reach_out = -std::numeric_limits<float>::infinity();
      float a_lo = std::numeric_limits<float>::infinity(), a_hi = -a_lo;
      for (const Vec3& v : solid.verts) {
        reach_out = std::max(reach_out, dot(v - centroid, o));
        a_lo = std::min(a_lo, dot(v, a));
        a_hi = std::max(a_hi, dot(v, a));
      }
      const float e = reach_out + 0.25f;
      const float span = a_hi - a_lo;
      // Gives 2 or 3 marks, and 4 only when the hash is exactly 1.
      const std::uint32_t marks = 2 + static_cast<std::uint32_t>(2.0f * hash(kk * kHashStep + 671976254u));
      std::uint32_t ha = 3041533487u - 1849467035u * kk;
      std::uint32_t hb = 0u - 1452111551u * kk;
      // Unlike ha and hb, this does not depend on k, so the mark with the same i has the same tilt
      // and height offset on each piece of the panel. The unsigned sums are meant to wrap.
      std::uint32_t hd = 2445500261u;
      for (std::uint32_t i = 0; i < marks; ++i, ha += kHashStep, hb += kHashStep, hd += kHashStep) {
        const float h1 = hash(ha), h2 = hash(hd + 1788099678u), h3 = hash(hb), h4 = hash(hd);
        // cross(a, o) points straight up, so a negative tilt makes g lean 0.15 to 0.65 rad
        // downward as it leaves the piece.
        const float tilt = -(0.15f + 0.5f * h2);
        const Vec3 g = o * math::cos(tilt) + cross(a, o) * math::sin(tilt);
        // The mark starts level with the centroid and ends past the holding edge. With reach_out
        // at 0.5, e is 0.75 and the length lies between 0.75 and 1.35; the position is therefore
        // set half a length along g.
        const float l = 0.6f * h1 + e;
        CrackMark m;
        m.rotation = turn_from_z(g);
        m.pos = centroid + a * ((h3 - 0.5f) * 0.8f * span) + g * (l / 2.0f) + Vec3{0.0f, 0.12f * h4 - 0.07f, 0.0f};
        m.size = l;
        hp.marks.push_back(m);
      }
    }
    hp.attached = hold->present != 0;
    hp.bay = static_cast<std::int32_t>(hold->slab);
    hp.piece = piece;
    hp.building = building;
    hanging.push_back(std::move(hp));
    ++hung;
  }
  // If nothing hung, the fragments are discarded and the panel falls in one piece.
  if (hung == 0) return {panel};
  return falling;
}

void shatter_chunk(World& w, std::size_t index) {
  Chunks& st = w.chunks;
  if (index >= st.collapse_chunks.size()) panic("index out of bounds: collapse chunk");
  // A copy is needed: the record is erased below and spawn_chunk appends to the same list, yet the
  // old pose and pieces are used to the end.
  const CollapseChunk old = st.collapse_chunks[index];
  if (!old.body) return;
  const Body& body = w.physics.body(*old.body);
  // The velocities are read now because the body is gone by the time the fragments need them.
  const Vec3 old_lin = body.linvel, old_ang = body.angvel;

  std::vector<std::vector<fracture::Piece>> groups;
  for (const fracture::Piece& p : old.pieces) {
    auto g = std::find_if(groups.begin(), groups.end(), [&](const auto& grp) { return same_panel(grp.front(), p); });
    if (g == groups.end()) groups.push_back({p});
    else g->push_back(p);
  }
  // A chunk of several panels splits along panel borders. One made from a single panel is expanded
  // into its fragments first, and if that gives fewer than two the chunk stays as it is.
  if (groups.size() < 2) {
    std::vector<fracture::Piece> all;
    for (const fracture::Piece& p : old.pieces) {
      for (const fracture::Piece& e : fracture::expand_piece(p)) all.push_back(e);
    }
    const std::size_t m = all.size();
    if (m < 2) return;
    groups.clear();
    if (m <= 3) {
      for (const fracture::Piece& p : all) groups.push_back({p});
    } else {
      // Four to six fragments make two groups; seven or more make two or three, decided by the top
      // bit of one random draw.
      const std::size_t k = m < 7 ? 2 : 2 + (w.rng.next_u32() >> 31);
      std::vector<std::size_t> seeds;
      while (seeds.size() < k) {
        // Scales a 32-bit draw to 0..m-1: with m = 8, a draw of 2^31 gives 4. Repeats are redrawn,
        // and the loop can end because k is at most 3 while m is at least 4.
        const auto s = static_cast<std::size_t>((std::uint64_t{w.rng.next_u32()} * m) >> 32);
        if (std::find(seeds.begin(), seeds.end(), s) == seeds.end()) seeds.push_back(s);
      }
      std::vector<Vec3> centroids;
      for (const fracture::Piece& p : all) centroids.push_back(fracture::centroid(fracture::piece_solid(p)));
      groups.assign(k, {});
      for (std::size_t i = 0; i < m; ++i) {
        std::size_t best = 0;
        float best_d = 0.0f;
        for (std::size_t s = 0; s < k; ++s) {
          const Vec3 d = centroids[i] - centroids[seeds[s]];
          const float dd = dot(d, d);
          // Each fragment joins its nearest seed, and ties go to the earlier one. Two seeds with
          // the same centroid can thus leave a group empty, which the spawn loop skips.
          if (s == 0 || dd < best_d) {
            best = s;
            best_d = dd;
          }
        }
        groups[best].push_back(all[i]);
      }
    }
  }
  // The old chunk is still counted here: 58 live chunks and 3 groups go ahead, 4 groups do not.
  // Nothing has been changed yet in the chunk list, so a refused chunk keeps falling whole.
  if (st.live() + groups.size() >= kSplitCap) return;

  w.physics.remove_body(*old.body);
  // Erasing moves later chunks down one index, and the fragments are added at the end; a caller
  // looping over indices must allow for both.
  st.collapse_chunks.erase(st.collapse_chunks.begin() + static_cast<std::ptrdiff_t>(index));
  const float speed = old.generation == 0 ? 1.0f : 1.4f;
  const ChunkTransform keep{old.rotation, old.position, old.centre};
  for (std::vector<fracture::Piece>& g : groups) {
    if (g.empty()) continue;
    Vec3 c{0.0f};
    for (const fracture::Piece& p : g) c += fracture::centroid(fracture::piece_solid(p));
    c /= static_cast<float>(g.size());
    const Vec3 r = rotate(old.rotation, c - old.centre);
    // One draw per statement fixes the order of the random numbers, which a replay of the same
    // seed depends on.
    const float a = 0.6f + 1.4f * w.rng.next_f32();
    const float b = 0.2f + w.rng.next_f32();
    const float jx = 2.4f * w.rng.next_f32() - 1.2f;
    const float jy = 2.4f * w.rng.next_f32() - 1.2f;
    const float jz = 2.4f * w.rng.next_f32() - 1.2f;
    // Each fragment starts with the velocity its point had on the turning body, then gets a push
    // outward and up. A spin of (0, 1, 0) with r = (2, 0, 0) adds (0, 0, -2). A group centred on
    // the old centre gets no outward push.
    const Vec3 lin = old_lin + cross(old_ang, r) + speed * (a * normalize_or(r, Vec3{0.0f}) + Vec3{0.0f, b, 0.0f});
    const Vec3 ang = old_ang + speed * Vec3{jx, jy, jz};
    spawn_chunk(w, old.building, std::move(g), keep, lin, ang, static_cast<std::uint8_t>(old.generation + 1),
                std::nullopt);
  }

  fx::Fx& f = w.fx;
  // The count follows the detail level: a factor of 0.25 gives 2.5, rounded to 3, and full detail
  // gives 10. The bricks draw from the effects generator, so this count does not shift the draws
  // taken from w.rng.
  const std::uint32_t bricks = nint(10.0f * kDetailFactor[detail_index(w.detail)]);
  for (std::uint32_t i = 0; i < bricks; ++i) {
    const float vx = 8.0f * f.rng.next_f32() - 4.0f;
    const float vy = 4.0f * f.rng.next_f32() + 1.0f;
    const float vz = 8.0f * f.rng.next_f32() - 4.0f;
    const float size = 1.6f * f.rng.next_f32() + 1.0f;
    const float life = 15.0f * f.rng.next_f32() + 10.0f;
    bodies::spawn_debris(w.debris_pools[bodies::kBricks], f.rng, old.position + Vec3{0.0f, 0.5f, 0.0f},
                         0.4f * old_lin + Vec3{vx, vy, vz}, size, life, 1);
  }
}

}  // namespace kor::collapse
