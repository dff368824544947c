// The three hits that reach a building's frame, and the break-up that turns what a
// frame lost into falling chunks, hinged slabs, rubble, dust and the collapse count.
#include <tuple>
#include <utility>

#include <fmt/core.h>

#include "sim/destruction/collapse.h"
#include "sim/common/num.h"
#include "sim/core/world.h"

namespace kor::collapse {
namespace {

constexpr std::size_t kLooseCap = 45;  // released pieces and ground walls fall only below this
constexpr std::size_t kFallRoom = 60;  // upper storeys fall into the room below this
// In the same unit as w.time. break_building measures it from a building's latest break-up, not
// from its first.
constexpr float kRecentWindow = 2.5f;

// Returns null both for a world without a city and for a static one, so each of the three hits
// gives up before it touches a frame. The pointer refers to the city held in w.terrain and is not
// a copy.
City* damageable_city(World& w) {
  if (!w.terrain.city || w.terrain.city->is_static) return nullptr;
  return &*w.terrain.city;
}

// frames and shapes are parallel arrays indexed by building, so an index has to fit both before
// either is read.
void check_building(const City& c, std::uint32_t b) {
  if (b >= c.frames.size() || b >= c.shapes.size())
    panic(fmt::format("index out of bounds: building {} of {}", b, c.frames.size()));
}

// The hit is credited to the mech whose damage is being applied, if any.
void attribute(World& w, City& c, std::uint32_t b) {
  // With another tag the frame keeps the cause of an earlier hit, so a later break-up is still
  // credited to that mech.
  if (w.damage_source.tag != 1) return;
  frame::Frame& f = c.frames[b];
  f.hit_recorded = 1;
  f.hit_cause = w.damage_source.id;
}

// Shared path of the three hits. The cause is recorded first because break_building copies the
// frame and reads the credit from that copy. When broke is given it is written on both outcomes,
// true only if city::hit_frame reported a break.
void hit(World& w, City& c, std::uint32_t b, Vec3 p, float radius, float damage, float cell_damage,
         std::int32_t edge, float edge_factor, bool* broke = nullptr) {
  attribute(w, c, b);
  const std::optional<frame::FrameBreak> brk = city::hit_frame(c, b, p, radius, damage, cell_damage, edge, edge_factor);
  if (broke) *broke = brk.has_value();
  if (brk) break_building(w, b, *brk);
}

// Outward normal of a wall: 0 is -x, 1 is +x, 2 is -z, and whatever remains is +z. Callers also
// cast a PanelRole to this index, so the wall roles must keep these values, and floors have to be
// filtered out with is_wall first.
Vec3 side_normal(std::uint32_t side) {
  switch (side) {
    case 0: return {-1.0f, 0.0f, 0.0f};
    case 1: return {1.0f, 0.0f, 0.0f};
    case 2: return {0.0f, 0.0f, -1.0f};
    default: return {0.0f, 0.0f, 1.0f};
  }
}

bool is_wall(const frame::Panel& p) { return p.role != frame::PanelRole::Floor; }

// The result holds world x in x and world z in y. Callers treat (0, 0) as no open side and must
// handle it before normalising.
glm::vec2 open_direction_of(const World& w, const frame::Box& b) {
  return open_direction(w, b.min.x, b.min.z, b.max.x, b.max.z);
}

std::vector<BuildingBox> collider_boxes(const City& c) {
  std::vector<BuildingBox> out;
  // Boxes with a negative building index are dropped before the cast, which would turn -1 into
  // 4294967295.
  for (const CityBox& b : c.boxes)
    if (b.building >= 0) out.push_back({b.min, b.max, static_cast<std::uint32_t>(b.building)});
  return out;
}

// Each call advances the world's random stream, so the number and order of calls are part of the
// result. Callers store draws in named locals because C++ does not fix the order in which function
// arguments are evaluated.
float u(World& w) { return w.rng.next_f32(); }

// Lets the oldest moving chunks settle until `need` more fit under the room cap.
void make_room(World& w, std::size_t need) {
  Chunks& st = w.chunks;
  for (;;) {
    // Counted afresh on each pass, since settling a chunk changes it. For a need of 30 the loop
    // runs until at most 30 chunks are live.
    const std::size_t live = st.live();
    // The test comes before the subtraction because both values are unsigned: 61 live chunks would
    // otherwise wrap to a huge room.
    const std::size_t room = live > kFallRoom ? 0 : kFallRoom - live;
    if (room >= need || live == 0) return;
    std::size_t oldest = 0;
    bool found = false;
    for (std::size_t i = 0; i < st.collapse_chunks.size(); ++i) {
      const CollapseChunk& c = st.collapse_chunks[i];
      // Only chunks that still have a body are candidates. On equal age the later index wins.
      if (c.body && (!found || c.age >= st.collapse_chunks[oldest].age)) {
        oldest = i;
        found = true;
      }
    }
    settle_chunk(w, oldest);
  }
}

std::size_t fall_room(const World& w) {
  const std::size_t live = w.chunks.live();
  return live > kFallRoom ? 0 : kFallRoom - live;
}

// A near-top slab swings down on a hinge along its edge with a standing neighbour.
void hang_on_hinge(World& w, std::size_t chunk, const frame::Panel& panel, const frame::Neighbour& hold) {
  // The chunk must have a body, which hinged_fall checks before calling. The reference stays good
  // because no chunk is added while it is in use.
  CollapseChunk& ch = w.chunks.collapse_chunks[chunk];
  const std::size_t a = hold.direction;
  // The anchor starts at the panel's centre and moves to the held edge along axis a. For a slab
  // spanning x 0..4 and z 0..3, held in direction 0 on side 0, it lies at x 0, z 1.5, and the
  // hinge line runs along z.
  Vec3 anchor = (panel.min + panel.max) * 0.5f;
  anchor[a] = hold.side == 0 ? panel.min[a] : panel.max[a];
  const bool along_z = hold.direction == 0;
  const Vec3 line = along_z ? Vec3{0.0f, 0.0f, 1.0f} : Vec3{1.0f, 0.0f, 0.0f};
  // The joint's free axis is its frame's x axis.
  const Quat turn = along_z ? Quat{0.70710677f, 0.0f, -0.70710677f, 0.0f} : kIdentityQuat;
  Joint j;
  j.body1 = w.physics.anchor_body;
  j.body2 = *ch.body;
  j.frame1 = Pose{anchor, turn};
  // The second frame is relative to the chunk's centre, so both frames name the same spot only
  // while the chunk is still where it was spawned. The joint therefore has to be made right after
  // the spawn.
  j.frame2 = Pose{anchor - ch.centre, turn};
  // Five of the six axes are locked. The clear bit, bit 3, is the rotation about the frame's x
  // axis.
  j.locked_axes = 0b110111;
  const JointHandle joint = w.physics.insert_joint(j);
  // A draw of 0.5 gives 0.525. The spread keeps slabs that were hung together from sharing one
  // release value.
  const float release = 0.3f + 0.45f * u(w);
  ch.hinge = Hinge{joint, release};
  Vec3 o{0.0f};
  o[a] = hold.side == 0 ? 1.0f : -1.0f;
  BodyMut b = w.physics.body_mut(*ch.body);
  b->set_angvel(0.3f * cross(o, line));
  b->wake_up();
}

// Gathers the pieces of all panels of a cell, floors and walls alike, into one list, so that a
// stacked group can fall as a single chunk. hinged_fall goes panel by panel instead, because there
// each panel moves by itself.
std::vector<fracture::Piece> shatter_cell(World& w, std::uint32_t b, const frame::Frame& f,
                                          const frame::FrameLoads& loads, frame::Cell cell) {
  std::vector<fracture::Piece> out;
  for (const frame::Panel& p : frame::cell_panels(f, cell, bay_pivot(f, loads, cell), b & 1)) {
    for (const fracture::Piece& piece : shatter_panel(w, b, f, cell, p.piece())) out.push_back(piece);
  }
  return out;
}

// Gives each panel of a near-top cell its own chunk. Walls tip outward, floor slabs with a
// horizontal neighbour hang on a hinge, and slabs without one are thrown towards the open side.
void hinged_fall(World& w, std::uint32_t b, const frame::Frame& f, const frame::FrameLoads& loads, frame::Cell cell) {
  const frame::Box box = frame::cell_box(f, cell);
  const glm::vec2 d = open_direction_of(w, box);
  // Horizontal axis at right angles to the open direction, signed so that a positive spin tips the
  // top that way: d = (1, 0) gives (0, 0, -1), which carries the top towards +x. Without an open
  // side it falls back to x, since a zero vector has no direction to normalise.
  const Vec3 axis = (d.x == 0.0f && d.y == 0.0f) ? Vec3{1.0f, 0.0f, 0.0f}
                                                   : fracture::normalise(Vec3{d.y, 0.0f, -d.x});
  // Higher storeys are thrown faster: the factor is 0.8 at level 1 and 1.0 at level 3.
  const float g = 0.7f + 0.1f * static_cast<float>(cell.level);
  for (const frame::Panel& panel : frame::cell_panels(f, cell, bay_pivot(f, loads, cell), b & 1)) {
    const std::vector<frame::Neighbour> holds = frame::panel_neighbours(f, cell, panel.axis);
    std::vector<fracture::Piece> pieces = shatter_panel(w, b, f, cell, panel.piece());
    if (pieces.empty()) continue;
    if (is_wall(panel)) {
      const Vec3 n = side_normal(static_cast<std::uint32_t>(panel.role));
      const float sw = 0.4f + 0.6f * u(w);
      const float jx = 0.3f * u(w) - 0.15f;
      const float jy = 0.4f * u(w) - 0.2f;
      const float jz = 0.3f * u(w) - 0.15f;
      // The last term is the speed the wall's centre has when it turns about its foot at spin sw.
      // With sw 0.7 and a height of 3 it adds 1.05, so push and spin together look like toppling
      // rather than sliding.
      const float e = 0.2f + 0.5f * u(w) + 0.5f * sw * (panel.max.y - panel.min.y);
      const float j = 0.5f * u(w) - 0.5f;
      spawn_chunk(w, b, std::move(pieces), std::nullopt, {e * n.x, j, e * n.z},
                  sw * Vec3{n.z, 0.0f, -n.x} + Vec3{jx, jy, jz}, 0, std::nullopt);
      continue;
    }
    std::vector<const frame::Neighbour*> side_holds;
    // Only directions 0 and 2, the x and z axes, qualify, because hang_on_hinge uses the direction
    // as the index of a horizontal axis. The stored pointers refer into holds, which lives until
    // the end of this iteration.
    for (const frame::Neighbour& n : holds)
      if (n.direction == 0 || n.direction == 2) side_holds.push_back(&n);
    if (!side_holds.empty()) {
      // Scales a 32-bit draw to 0..size-1 by multiplying and keeping the high word. A draw of
      // 0x80000000 with three holds gives 1. It is taken before the spawn, so the stream advances
      // the same whether or not a chunk results.
      const auto pick = static_cast<std::size_t>((std::uint64_t{w.rng.next_u32()} * side_holds.size()) >> 32);
      const std::optional<std::size_t> chunk =
          spawn_chunk(w, b, std::move(pieces), std::nullopt, Vec3{0.0f}, Vec3{0.0f}, 0, std::nullopt);
      // spawn_chunk may return no chunk, or one without a body, and a joint needs a body to attach
      // to.
      if (chunk && w.chunks.collapse_chunks[*chunk].body) hang_on_hinge(w, *chunk, panel, *side_holds[pick]);
      continue;
    }
    // The throw along the open direction is s times g: at level 3 with a draw of 0.5 it is 1.6.
    // The vertical part ly is centred below zero, so most slabs start slightly downward.
    const float s = 1.0f + 1.2f * u(w);
    const float lx = 0.8f * u(w) - 0.4f;
    const float ly = 0.6f * u(w) - 0.4f;
    const float lz = 0.8f * u(w) - 0.4f;
    const float m = 0.35f + 0.55f * u(w);
    const float ax = 0.7f * u(w) - 0.35f;
    const float ay = 0.8f * u(w) - 0.4f;
    const float az = 0.7f * u(w) - 0.35f;
    spawn_chunk(w, b, std::move(pieces), std::nullopt, {s * g * d.x + lx, ly, s * g * d.y + lz},
                m * axis + Vec3{ax, ay, az}, 0, std::nullopt);
  }
}

}  // namespace

// ---- Hits ---------------------------------------------------------------------------------

void blast_building(World& w, Vec3 point, float strength) {
  City* c = damageable_city(w);
  if (!c) return;
  // Radius 0 tests the blast point itself, while impact_building allows 0.25 around its point.
  const std::optional<std::uint32_t> b = city::sphere_hits_building(*c, point, 0.0f);
  if (!b) return;
  hit(w, *c, *b, point, 4.0f, 1.4f * strength, 1.2f * strength, 0, 0.0f);
}

void impact_building(World& w, Vec3 p, float speed, float edge_factor) {
  City* c = damageable_city(w);
  if (!c) return;
  const std::optional<std::uint32_t> b = city::sphere_hits_building(*c, p, 0.25f);
  if (!b) return;
  check_building(*c, *b);
  const BuildingShape& s = c->shapes[*b];
  // edge becomes 1 for a hit on a facade, above the base and not within 0.02 of the roof. With a
  // wall at x = 10, a point at x = 10.04 halfway up qualifies.
  std::int32_t edge = 0;
  if (!(p.y > s.max.y - 0.02f)) {
    const float d = std::min({std::fabs(p.x - s.min.x), std::fabs(p.x - s.max.x), std::fabs(p.z - s.min.z),
                              std::fabs(p.z - s.max.z)});
    if (d < 0.06f) {
      // d measures to the endless planes of the four walls, so a point in line with a wall but far
      // past its end passes the first test. The distance to the footprint itself rules it out.
      const float dx = p.x - std::clamp(p.x, s.min.x, s.max.x);
      const float dz = p.z - std::clamp(p.z, s.min.z, s.max.z);
      if (std::sqrt(dx * dx + dz * dz) < 0.06f && p.y > s.min.y) edge = 1;
    }
  }
  // Speed widens the radius only up to 4, but damage keeps growing: speed 10 gives radius 2.8 and
  // damage 4.
  hit(w, *c, *b, p, 2.0f + 0.2f * std::min(speed, 4.0f), 0.4f * speed, 0.0f, edge, edge_factor);
}

// Returns whether the frame broke and the building's index. With no damageable city the result is
// {false, 0}, and with no candidate the index is the number of shapes, one past the last building.
std::pair<bool, std::size_t> topple_nearest(World& w, float x, float z) {
  City* c = damageable_city(w);
  if (!c) return {false, 0};
  std::optional<std::size_t> best;
  float best_d = 0.0f;
  for (std::size_t i = 0; i < c->shapes.size() && i < c->frames.size(); ++i) {
    const BuildingShape& s = c->shapes[i];
    // Only intact buildings of two or more floors are candidates, so repeated calls move on from a
    // frame that is no longer intact.
    if (s.floors <= 1 || !c->frames[i].intact) continue;
    // Distance to the footprint, which is zero for a point inside it.
    const float dx = x - std::clamp(x, s.min.x, s.max.x);
    const float dz = z - std::clamp(z, s.min.z, s.max.z);
    const float d = std::sqrt(dx * dx + dz * dz);
    if (!best || total_less(d, best_d)) {
      best = i;
      best_d = d;
    }
  }
  if (!best) return {false, c->shapes.size()};
  const auto b = static_cast<std::uint32_t>(*best);
  const frame::Frame& f = c->frames[b];
  std::uint32_t ci = 0, cj = 0;
  float near = 0.0f;
  // The bounds are inclusive because n bays have n + 1 grid lines. Squared distances are enough
  // for finding the nearest corner.
  for (std::uint32_t i = 0; i <= f.nx; ++i) {
    for (std::uint32_t j = 0; j <= f.nz; ++j) {
      const float dx = f.xs[i] - x, dz = f.zs[j] - z;
      const float d = dx * dx + dz * dz;
      if ((i == 0 && j == 0) || d < near) {
        ci = i;
        cj = j;
        near = d;
      }
    }
  }
  bool broke = false;
  // A narrow radius with very high damage puts the hit on the one grid corner found above. Zero
  // cell damage leaves the work to the main damage value.
  hit(w, *c, b, {f.xs[ci], 3.5f, f.zs[cj]}, 0.6f, 99.0f, 0.0f, 0, 0.0f, &broke);
  return {broke, *best};
}

// ---- Break-up -----------------------------------------------------------------------------

std::vector<Vec3> failed_corners(const frame::Frame& f, const frame::FrameLoads& loads, frame::Cell c) {
  // Lists the bottom corners of a bay that no longer carry it. A standing column counts as failed
  // too when its node is not Grounded. The result is empty when all four corners hold.
  std::vector<Vec3> out;
  const float bottom = f.storey_bottom(c.level);
  const std::uint32_t corners[4][2] = {{c.x, c.z}, {c.x + 1, c.z}, {c.x, c.z + 1}, {c.x + 1, c.z + 1}};
  for (const auto& [x, z] : corners) {
    const std::uint32_t n = f.node_index(x, z, c.level);
    if (!f.column_present[n] || loads.state[n] != frame::NodeState::Grounded) out.push_back({f.xs[x], bottom, f.zs[z]});
  }
  return out;
}

// Mirrors the mean of the failed corners through the middle of the bay's footprint, which puts the
// pivot on the side that still holds. In a bay spanning 0..4 in x and z, a failed corner at (0, 0)
// gives (4, 4), and two failed corners along x = 0 give (4, 2). If all four failed, the pivot is
// the middle of the footprint, and if none did, the centre of the box.
Vec3 bay_pivot(const frame::Frame& f, const frame::FrameLoads& loads, frame::Cell c) {
  const frame::Box box = frame::cell_box(f, c);
  const std::vector<Vec3> failed = failed_corners(f, loads, c);
  if (failed.empty()) return (box.min + box.max) * 0.5f;
  Vec3 m{0.0f};
  for (const Vec3& p : failed) m += p;
  m /= static_cast<float>(failed.size());
  return {box.min.x + box.max.x - m.x, 2.0f * box.min.y - m.y, box.min.z + box.max.z - m.z};
}

void break_building(World& w, std::uint32_t b, const frame::FrameBreak& brk) {
  if (!w.terrain.city) return;
  City& city = *w.terrain.city;
  check_building(city, b);
  Chunks& st = w.chunks;

  // 1. Colliders of the buildings whose boxes changed.
  const std::vector<std::int32_t> stale = std::exchange(city.demolished, {});
  if (!stale.empty()) {
    const std::vector<BuildingBox> boxes = collider_boxes(city);
    for (std::int32_t i : stale) w.physics.rebuild_building_colliders(boxes, static_cast<std::size_t>(i));
  }

  // 2. The break-up works on a copy of the frame.
  const frame::Frame f = city.frames[b];
  const BuildingShape shape = city.shapes[b];
  const auto t = static_cast<float>(w.time);

  // 3. Pieces hanging from the lost slabs fall.
  std::vector<std::int32_t> lost;
  for (const frame::Cell& c : brk.slabs) lost.push_back(static_cast<std::int32_t>(f.slab_index(c.x, c.z, c.level)));
  std::vector<fracture::Piece> released;
  // Removal moves the last element into the gap, so i stays put to examine the newcomer. The piece
  // is copied out first because the slot hp refers to is overwritten.
  for (std::size_t i = 0; i < st.hanging_pieces.size();) {
    const HangingPiece& hp = st.hanging_pieces[i];
    if (hp.building == b && hp.attached && std::find(lost.begin(), lost.end(), hp.bay) != lost.end()) {
      released.push_back(hp.piece);
      st.hanging_pieces[i] = std::move(st.hanging_pieces.back());
      st.hanging_pieces.pop_back();
      continue;
    }
    ++i;
  }
  for (const fracture::Piece& p : released) {
    // Checked before each spawn, as every new chunk can raise the live count. Stopping at 45
    // leaves part of the 60 for the upper storeys.
    if (st.live() >= kLooseCap) break;
    const float r1 = u(w), r2 = u(w), r3 = u(w), r4 = u(w), r5 = u(w), r6 = u(w);
    spawn_chunk(w, b, {p}, std::nullopt, {r1 - 0.5f, r2 - 1.0f, r3 - 0.5f}, {2.0f * r4 - 1.0f, r5 - 0.5f, 2.0f * r6 - 1.0f},
                1, std::nullopt);
  }

  // 4. Lost columns burst out of the walls they stand in.
  for (const frame::Cell& c : brk.columns) {
    const std::uint32_t node = f.node_index(c.x, c.z, c.level);
    for (const WallSpan& span : wall_spans(w, b, kMemberColumn, node)) {
      Vec3 p{0.0f};
      // u0 runs from the building's minimum corner, along z on sides 0 and 1 and along x on the
      // others. With shape.min.z = 10 and u0 = 3 the point lies at z = 13.
      switch (span.side) {
        case 0: p = {shape.min.x, 0.0f, shape.min.z + span.u0}; break;
        case 1: p = {shape.max.x, 0.0f, shape.min.z + span.u0}; break;
        case 2: p = {shape.min.x + span.u0, 0.0f, shape.min.z}; break;
        default: p = {shape.min.x + span.u0, 0.0f, shape.max.z}; break;
      }
      const Vec3 n = side_normal(span.side);
      const float y = 2.0f + (span.bottom + span.top) / 2.0f;
      // Asked again for every span, so effects already spawned for earlier spans can be taken into
      // account. With h 0.4 and q 1 there are 2 puffs. The brick count below depends on q alone.
      const Headroom room = effects_headroom(w);
      const std::uint32_t smoke = nint(std::min(room.h, 1.0f) * room.q * 5.0f);
      for (std::uint32_t i = 0; i < smoke; ++i) wall_smoke(w, p, n, y);
      const std::uint32_t bricks = nint(room.q * 8.0f);
      // Brick draws come from the effects stream, not from w.rng, so a brick count that varies
      // with headroom does not shift the draws that move the chunks.
      fx::Fx& fx = w.fx;
      for (std::uint32_t i = 0; i < bricks; ++i) {
        const float s = 2.0f + 4.0f * fx.rng.next_f32();
        const float vx = s * n.x + 4.0f * fx.rng.next_f32() - 2.0f;
        const float vy = 3.5f * fx.rng.next_f32() - 1.0f;
        const float vz = s * n.z + 4.0f * fx.rng.next_f32() - 2.0f;
        const float size = 0.6f + fx.rng.next_f32();
        bodies::spawn_debris(w.debris_pools[bodies::kBricks], fx.rng, {p.x + 0.3f * n.x, y, p.z + 0.3f * n.z},
                             {vx, vy, vz}, size, 20.0f, 1);
      }
      w.events.push_back(WorldEvent::sound(6, p.x, y, p.z, 1).put_f32(16, 0.8f).put_f32(20, 0.6f));
    }
  }

  // Losing columns alone ends here, with no collapse counted. It also guarantees that cells is not
  // empty when step 11 divides by its size.
  if (brk.slabs.empty()) return;

  // 5. Lost slabs, ground storey first.
  std::vector<frame::Cell> cells = brk.slabs;
  // Sorting by x, z and then level puts the storeys of one bay next to each other, which the
  // grouping in step 8 relies on.
  std::sort(cells.begin(), cells.end(), [](const frame::Cell& a, const frame::Cell& c) {
    return std::tie(a.x, a.z, a.level) < std::tie(c.x, c.z, c.level);
  });
  const frame::FrameLoads loads = frame::build(f);
  std::vector<frame::Cell> ground, upper;
  for (const frame::Cell& c : cells) (c.level == 0 ? ground : upper).push_back(c);

  // 6. Ground cells: rubble, dust, and walls that topple outward.
  const glm::vec2 block_centre{(shape.min.x + shape.max.x) / 2.0f, (shape.min.z + shape.max.z) / 2.0f};
  for (const frame::Cell& c : ground) {
    const frame::Box box = frame::cell_box(f, c);
    const Vec3 centre = (box.min + box.max) * 0.5f;
    glm::vec2 d = open_direction_of(w, box);
    if (d.x == 0.0f && d.y == 0.0f) {
      // With no open side the cell falls away from the middle of the building, and a cell exactly
      // in the middle falls towards +x, which avoids dividing by zero.
      const glm::vec2 off = glm::vec2{centre.x, centre.z} - block_centre;
      const float len = std::sqrt(off.x * off.x + off.y * off.y);
      d = len > 0.0f ? off / len : glm::vec2{1.0f, 0.0f};
    }
    add_rubble(w, b, c.x, c.z, box.min.x, box.min.z, box.max.x, box.max.z, d);
    dust_burst(w, centre, box.max.x - box.min.x, box.max.z - box.min.z, d);
    for (const frame::Panel& panel : frame::cell_panels(f, c, bay_pivot(f, loads, c), b & 1)) {
      std::vector<fracture::Piece> pieces = shatter_panel(w, b, f, c, panel.piece());
      // Only walls become chunks here, and none once the cap is reached.
      if (!is_wall(panel) || pieces.empty() || st.live() >= kLooseCap) continue;
      const float a = 0.5f + 0.9f * u(w);
      const float s = 1.5f + 2.0f * u(w);
      const float v = 0.3f + 0.9f * u(w);
      const Vec3 n = side_normal(static_cast<std::uint32_t>(panel.role));
      spawn_chunk(w, b, std::move(pieces), std::nullopt, {s * n.x, v, s * n.z}, a * Vec3{n.z, 0.0f, -n.x}, 0,
                  std::nullopt);
    }
  }

  // 7. Room for the upper storeys.
  make_room(w, std::min<std::size_t>(3 * upper.size(), 30));

  // 8. Near-top cells swing on hinges when there is room, else everything falls stacked.
  std::vector<frame::Cell> hinged, rest;
  for (const frame::Cell& c : upper) (frame::near_top(f, upper, c) ? hinged : rest).push_back(c);
  const std::size_t room = fall_room(w);
  // The estimate is one chunk per stacked cell and three per hinged cell. With 4 and 6 of them, 22
  // free places are needed.
  const bool hinges = room >= rest.size() + 3 * hinged.size();
  const std::vector<frame::Cell>& stacked = hinges ? rest : upper;
  // Rounds up, so that the groups fit the room: 25 cells with room for 10 give up to 3 storeys per
  // group. A room of 0 counts as 1, which avoids dividing by zero.
  const std::size_t per_group =
      hinges ? 1 : std::max<std::size_t>(1, (upper.size() + std::max<std::size_t>(room, 1) - 1) / std::max<std::size_t>(room, 1));
  struct Group {
    frame::Cell first;
    std::uint32_t count;
  };
  std::vector<Group> groups;
  for (const frame::Cell& c : stacked) {
    if (!groups.empty()) {
      Group& g = groups.back();
      // A group grows only by the storey directly above it in the same bay. With a limit of 2,
      // levels 1, 2, 3 and 5 become {1, 2}, {3} and {5}.
      if (g.first.x == c.x && g.first.z == c.z && c.level == g.first.level + g.count && g.count < per_group) {
        ++g.count;
        continue;
      }
    }
    groups.push_back({c, 1});
  }

  // 9. Stacked chunks, one per group of storeys.
  for (const Group& g : groups) {
    std::vector<fracture::Piece> pieces;
    bool holds_hinged = false;
    for (std::uint32_t k = 0; k < g.count; ++k) {
      const frame::Cell c{g.first.x, g.first.z, g.first.level + k};
      // Can be true only when hinges were refused, since stacked then includes the near-top cells.
      // Such a group is spawned without a source cell.
      holds_hinged |= std::find(hinged.begin(), hinged.end(), c) != hinged.end();
      for (const fracture::Piece& p : shatter_cell(w, b, f, loads, c)) pieces.push_back(p);
    }
    if (pieces.empty()) continue;
    const glm::vec2 d = open_direction_of(w, frame::cell_box(f, g.first));
    const float gs = 0.1f + 0.3f * u(w);
    const float v = 0.4f * u(w) - 0.6f;
    std::optional<CellXZ> source;
    if (!holds_hinged) source = CellXZ{g.first.x, g.first.z};
    spawn_chunk(w, b, std::move(pieces), std::nullopt, {gs * d.x, v, gs * d.y}, Vec3{0.0f}, 0, source);
  }

  // 10. Hinged falls.
  if (hinges) {
    // No cap is tested here, because the room for these chunks was already weighed when hinges was
    // decided.
    for (const frame::Cell& c : hinged) hinged_fall(w, b, f, loads, c);
  }

  // 11, 12. The collapse is counted once per building in any 2.5 s.
  Vec3 k{0.0f};
  for (const frame::Cell& c : cells) {
    const frame::Box box = frame::cell_box(f, c);
    k += (box.min + box.max) * 0.5f;
  }
  k /= static_cast<float>(cells.size());
  // Size of the collapse, with 1 as its ceiling: 3 lost cells give 0.5, and 12 or more give 1.
  const float s = std::min(std::sqrt(static_cast<float>(cells.size()) / 12.0f), 1.0f);
  std::erase_if(st.recent_collapses, [t](const RecentCollapse& r) { return t - r.time >= kRecentWindow; });
  auto recent = std::find_if(st.recent_collapses.begin(), st.recent_collapses.end(),
                             [b](const RecentCollapse& r) { return r.building == b; });
  if (recent != st.recent_collapses.end()) {
    // Refreshing the time extends the window: break-ups at 0, 2 and 4 s count as one collapse. An
    // entry exactly 2.5 s old has already been erased and counts anew.
    recent->time = t;
    w.events.push_back(WorldEvent::sound(6, k.x, k.y, k.z, 1).put_f32(16, 1.0f).put_f32(20, 1.0f));
    w.events.push_back(WorldEvent::impact(k.x, k.y, k.z, 0.06f + 0.1f * s, 60.0f));
  } else {
    st.recent_collapses.push_back({b, t});
    ++st.collapse_count;
    bool by_player = false;
    if (f.hit_recorded == 1) {
      if (w.mechs.empty()) panic("collapse: a recorded cause without mechs");
      // The first mech in the list is taken as the player. Each counted collapse also raises
      // exactly one of the three attribution counters, so these grow in step with collapse_count.
      by_player = f.hit_cause == w.mechs.front().id;
      ++(by_player ? st.collapses_by_player : st.collapses_by_other);
    } else {
      ++st.collapses_unattributed;
    }
    w.events.push_back(WorldEvent::highlight(highlight::kBuildingCollapse)
                           .put_u8(5, by_player ? 1 : 0)
                           .put_point(8, k.x, k.y, k.z)
                           .put_f32(20, s)
                           .put_u32(24, b));
    w.events.push_back(WorldEvent::sound_amount(21, k.x, k.y, k.z, std::min(s + 0.3f, 1.0f)));
    w.events.push_back(WorldEvent::impact(k.x, k.y, k.z, 0.12f + 0.18f * s, 70.0f));
    w.events.push_back(WorldEvent::noise(k.x, k.z, 180.0f));
  }

  // 13. Settling haze, upper cells first.
  const Headroom room_now = effects_headroom(w);
  const std::uint32_t haze = nint(std::min(room_now.h, 1.0f) * room_now.q * 3.0f);
  for (const std::vector<frame::Cell>* list : {&upper, &ground}) {
    for (const frame::Cell& c : *list) {
      const frame::Box box = frame::cell_box(f, c);
      for (std::uint32_t i = 0; i < haze; ++i) settling_haze(w, box);
    }
  }
}

}  // namespace kor::collapse
