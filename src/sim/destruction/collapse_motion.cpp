// The per-tick life of falling chunks. The engine moves them; here the tick's contacts
// turn into strikes on mechs, impact sounds and dust, bursts into rubble and shatters,
// and each chunk follows its body until it rests and is handed to the rubble.
#include <cmath>
#include <limits>

#include "sim/destruction/collapse.h"
#include "sim/core/world.h"

namespace kor::collapse {
namespace {

constexpr std::uint32_t kNoOwner = 0xffffffffu;
constexpr std::uint32_t kChunkKind = 7;
constexpr std::uint32_t kMechKind = 4;
// Both limits are compared with the live chunk count. Chunks thrown off by a burst stop at the
// lower one, which leaves some room for shatters in the same tick. The cap below counts every
// chunk in the list, settled ones included.
constexpr std::size_t kBurstRoom = 45;
constexpr std::size_t kShatterRoom = 58;
constexpr std::size_t kChunkCap = 360;

constexpr std::array<float, 5> kRingAlpha = {0.8f, 0.78f, 0.78f, 0.7f, 0.7f};

// The chunk is held by list index, which is valid only while nothing is erased from the list. Hits
// and crushes must therefore be handled before bursts and shatters, which are held by id.
struct ChunkHit {
  std::size_t chunk;
  Vec3 point;
  float impact;
};
struct ChunkCrush {
  std::size_t chunk;
  std::uint32_t mech_id;
  float damage;
  Vec3 point;
  Vec3 velocity;
};

struct Contacts {
  std::vector<ChunkHit> hits;
  std::vector<ChunkCrush> crushes;
  std::vector<std::uint32_t> bursts;    // chunk ids, no repeats
  std::vector<std::uint32_t> shatters;  // chunk ids, no repeats
};

void add_once(std::vector<std::uint32_t>& ids, std::uint32_t id) {
  if (std::find(ids.begin(), ids.end(), id) == ids.end()) ids.push_back(id);
}

bool contains(const std::vector<std::uint32_t>& ids, std::uint32_t id) {
  return std::find(ids.begin(), ids.end(), id) != ids.end();
}

// An empty result is a normal outcome, since an earlier step of the same tick may have removed the
// chunk.
std::optional<std::size_t> find_chunk(const Chunks& st, std::uint32_t id) {
  for (std::size_t i = 0; i < st.collapse_chunks.size(); ++i)
    if (st.collapse_chunks[i].id == id) return i;
  return std::nullopt;
}

float largest(Vec3 v) { return std::max({v.x, v.y, v.z}); }

// Reads the world without changing it, so each contact is judged against the same state. Chunk
// velocities are the ones follow_bodies copied on an earlier tick, not the speed left after the
// collision.
Contacts scan(const World& w) {
  Contacts out;
  const Chunks& st = w.chunks;
  for (const ContactRecord& c : w.physics.contacts) {
    if (c.kind1 == kNoOwner) continue;
    struct View {
      std::uint32_t kind, tag, other_kind, other_tag;
    };
    // Looks at the contact from both sides, so when two chunks collide each is judged by its own
    // mass and rules.
    for (const View v : {View{c.kind1, c.tag1, c.kind2, c.tag2}, View{c.kind2, c.tag2, c.kind1, c.tag1}}) {
      if (v.kind != kChunkKind) continue;
      const std::optional<std::size_t> i = find_chunk(st, v.tag);
      // Settled chunks have given up their body handle and no longer strike, sound or break.
      if (!i || !st.collapse_chunks[*i].body) continue;
      const CollapseChunk& ch = st.collapse_chunks[*i];
      if (v.other_kind == kMechKind) {
        // A slow chunk does no harm, and one already in the crushed list cannot hurt that mech
        // again. Damage grows with mass up to a cap: mass 20 gives 24 + 8 = 32, and from mass 50
        // up it stays at 68.
        if (!contains(ch.crushed, v.other_tag) && length(ch.velocity) > 3.0f)
          out.crushes.push_back({*i, v.other_tag, std::min(1.2f * ch.mass, 60.0f) + 8.0f, c.point, ch.velocity});
        continue;
      }
      // Impulse divided by mass is the change of speed, so the thresholds below mean the same for
      // light and heavy chunks.
      const float impact = c.impulse / ch.mass;
      if (impact > 1.5f) out.hits.push_back({*i, c.point, impact});
      // A chunk that still has its source cell can only burst into rubble. The continue keeps it
      // out of the shatter list, so no id lands in both.
      if (ch.source_cell) {
        if (impact > 2.0f) add_once(out.bursts, ch.id);
        continue;
      }
      // A single piece can be split further only if it is a whole one. Chunks of a later
      // generation need a harder hit, 5.5 instead of 3.5, and those with no half extent of at
      // least 0.5 are left alone, which stops the breaking from going on without end.
      const bool breakable = ch.pieces.size() >= 2 || (ch.pieces.size() == 1 && ch.pieces[0].piece == fracture::kWholePiece);
      const float needed = ch.generation != 0 ? 5.5f : 3.5f;
      if (breakable && !ch.hinge && impact > needed && largest(ch.half_extents) >= 0.5f) add_once(out.shatters, ch.id);
    }
  }
  return out;
}

// The crushed list is checked again because one tick can report several contact points between the
// same chunk and mech, and scan queued them all before any was recorded.
void strike(World& w, const ChunkCrush& k) {
  CollapseChunk& ch = w.chunks.collapse_chunks[k.chunk];
  if (contains(ch.crushed, k.mech_id)) return;
  ch.crushed.push_back(k.mech_id);
  const bool player = !w.mechs.empty() && static_cast<std::uint32_t>(w.mechs.front().id) == k.mech_id;
  // The tally uses the hull actually lost, read before and after the hit, rather than the damage
  // requested. The same reading keeps a player whose hull was already at zero from being counted
  // as another death.
  const float hull_before = player ? w.mechs.front().hull : 0.0f;
  w.debris_hit(k.mech_id, k.damage, k.point, k.velocity);
  if (!player) return;
  const Mech& p = w.mechs.front();
  w.chunks.player_collapse_damage += hull_before - p.hull;
  if (hull_before > 0.0f && !p.alive) ++w.chunks.player_collapse_deaths;
}

constexpr DustLook kRing{3.5f, 0.4f, 0.9f, 0.15f, 0.45f, 0.04f, 1.1f, 0.06f};
constexpr DustLook kTrail{2.2f, 0.7f, 1.5f, 0.5f, 0.35f, 0.05f, 1.5f, 0.1f};

void impact_dust(World& w, const CollapseChunk& ch, Vec3 at, float f, float q) {
  const std::size_t d = detail_index(w.detail);
  const Vec3 h = ch.half_extents;
  // Chunk size is the side of a square with the same footprint area, or the half height if that is
  // greater. Half extents of 2, 1 and 0.5 give max(sqrt(4 * 1), 1) = 2.
  const float e = std::max(std::sqrt(2.0f * h.x * 2.0f * h.z), h.y);
  const float g = w.terrain.height(at.x, at.z);
  const glm::vec2 flat{ch.velocity.x, ch.velocity.z};
  const float flat_len = std::sqrt(flat.x * flat.x + flat.y * flat.y);
  // A chunk falling straight down has no horizontal direction, and normalising a zero vector would
  // give NaN velocities.
  const glm::vec2 along = flat_len > 0.0f ? flat / flat_len : glm::vec2{0.0f};
  fx::Fx& fx = w.fx;
  // A size of 2 at full strength gives floor(3.8) = 3 puffs. At zero strength and small sizes the
  // count can be 0, and then the loop with its division by n does not run.
  const auto n = static_cast<std::uint32_t>(std::max(std::floor((0.9f * e + 2.0f) * f), 0.0f));
  for (std::uint32_t k = 0; k < n; ++k) {
    // Puffs are spaced evenly around the circle, each jittered by up to 0.3 radians so the ring
    // does not look regular.
    const float angle = 2.0f * kPi * static_cast<float>(k) / static_cast<float>(n) + 0.6f * fx.rng.next_f32() - 0.3f;
    const float out = 3.0f + 5.0f * fx.rng.next_f32();
    const float drift = 1.0f + 3.0f * fx.rng.next_f32();
    const float rise = 0.3f + 1.3f * fx.rng.next_f32();
    const float size = (1.8f + 1.4f * fx.rng.next_f32()) * std::clamp(e / 5.0f, 0.6f, 1.4f) * kDustSize[d];
    const float life = (6.0f + 4.0f * fx.rng.next_f32()) * kDustLife[d];
    const float tint = 0.9f + 0.18f * fx.rng.next_f32();
    const float ca = math::cos(angle), sa = math::sin(angle);
    fx::push_billow(fx, dust_particle(kRing, tint, kRingAlpha[d], size, life,
                                      {at.x + 0.4f * e * ca, g + 1.0f, at.z + 0.4f * e * sa},
                                      {out * ca + drift * along.x, rise, out * sa + drift * along.y}));
  }
  const auto bricks = static_cast<std::uint32_t>(std::max(std::floor((e + 3.0f) * q), 0.0f));
  const Vec3 v = ch.velocity;
  for (std::uint32_t k = 0; k < bricks; ++k) {
    // Bricks take over a fifth of the chunk's velocity, including its fall: at 10 downward the
    // vertical speed lies between -1 and 3.
    const float vx = 8.0f * fx.rng.next_f32() - 4.0f + 0.2f * v.x;
    const float vy = 4.0f * fx.rng.next_f32() + 1.0f + 0.2f * v.y;
    const float vz = 8.0f * fx.rng.next_f32() - 4.0f + 0.2f * v.z;
    const float size = 0.8f + 1.4f * fx.rng.next_f32();
    const float life = 10.0f + 20.0f * fx.rng.next_f32();
    bodies::spawn_debris(w.debris_pools[bodies::kBricks], fx.rng, {at.x, g + 0.6f, at.z}, {vx, vy, vz}, size, life, 1);
  }
}

// The cooldown silences further contact points of the same landing, both in this tick and over the
// next 0.35 seconds. Later hits can sound again, but the impact event and the dust belong to the
// first landing alone.
void sound_impact(World& w, const ChunkHit& k, float f, float q) {
  CollapseChunk& ch = w.chunks.collapse_chunks[k.chunk];
  if (ch.impact_cooldown > 0.0f) return;
  ch.impact_cooldown = 0.35f;
  // Must be read before the flag is set on the next line, or no landing would ever count as the
  // first.
  const bool first = !ch.landed;
  ch.landed = true;
  const Vec3 p = k.point;
  w.events.push_back(WorldEvent::sound(6, p.x, p.y, p.z, 1)
                         .put_f32(16, std::clamp(k.impact / 8.0f, 0.3f, 1.0f))
                         .put_f32(20, std::clamp(ch.mass / 20.0f, 0.3f, 1.0f)));
  if (!(ch.mass > 3.0f) || !first) return;
  w.events.push_back(WorldEvent::impact(p.x, p.y, p.z, std::min(0.0015f * ch.mass + 0.04f, 0.2f), 50.0f));
  impact_dust(w, w.chunks.collapse_chunks[k.chunk], p, f, q);
}

struct Bounds {
  float x0, z0, x1, z1, y0;
};
// Starting from infinities lets the first corner set each bound. The top is not tracked because
// burst needs only the footprint and the lowest point.
Bounds corner_bounds(const CollapseChunk& ch) {
  constexpr float inf = std::numeric_limits<float>::infinity();
  Bounds b{inf, inf, -inf, -inf, inf};
  for (const Vec3& p : chunk_corners(ch)) {
    b.x0 = std::min(b.x0, p.x);
    b.x1 = std::max(b.x1, p.x);
    b.z0 = std::min(b.z0, p.z);
    b.z1 = std::max(b.z1, p.z);
    b.y0 = std::min(b.y0, p.y);
  }
  return b;
}

// The cells of a chunk's pieces on the open side of the plane through its centre.
std::vector<fracture::Piece> pieces_in_front(const CollapseChunk& ch, glm::vec2 d) {
  std::vector<fracture::Piece> out;
  const Vec3 normal{d.x, 0.0f, d.y};
  for (const fracture::Piece& p : ch.pieces)
    for (const fracture::Piece& e : fracture::expand_piece(p))
      if (fracture::piece_in_front(ch.centre, normal, e)) out.push_back(e);
  return out;
}

// Up to two chunks thrown off toward open ground; a piece goes with one chunk only.
void throw_off(World& w, const CollapseChunk& old, glm::vec2 d) {
  std::vector<fracture::Piece> front = pieces_in_front(old, d);
  // The room is checked on each pass because the chunk spawned by the previous one may have used
  // it up.
  for (int n = 0; n < 2 && !front.empty() && w.chunks.live() < kBurstRoom; ++n) {
    // Scales a 32-bit draw to an index below the list size without a modulo: a draw of half the
    // range with 10 pieces picks index 5. Chunk motion draws from the world generator, not the
    // effects one.
    const auto k = static_cast<std::size_t>((std::uint64_t{w.rng.next_u32()} * front.size()) >> 32);
    // Taken by value because the erase below shifts the elements of front.
    const fracture::Piece ref = front[k];
    const Vec3 at = fracture::centroid(fracture::piece_solid(ref));
    std::vector<fracture::Piece> group;
    // The index advances only when nothing was erased, since an erase moves the next piece into
    // the current slot. A group stops at four pieces, and what is left stays available to the
    // second chunk.
    for (std::size_t i = 0; i < front.size() && group.size() < 4;) {
      if (fracture::piece_near(ref, at, front[i])) {
        group.push_back(front[i]);
        front.erase(front.begin() + static_cast<std::ptrdiff_t>(i));
      } else {
        ++i;
      }
    }
    const float a = 2.0f + 3.0f * w.rng.next_f32();
    const float lx = d.x * a + 2.0f * w.rng.next_f32() - 1.0f;
    const float ly = 2.0f * w.rng.next_f32() + 0.5f;
    const float lz = d.y * a + 2.0f * w.rng.next_f32() - 1.0f;
    const float ax = 4.0f * w.rng.next_f32() - 2.0f;
    const float ay = 2.0f * w.rng.next_f32() - 1.0f;
    const float az = 4.0f * w.rng.next_f32() - 2.0f;
    const ChunkTransform keep{old.rotation, old.position + Vec3{0.4f * d.x, 0.3f, 0.4f * d.y}, old.centre};
    spawn_chunk(w, old.building, std::move(group), keep, {lx, ly, lz}, {ax, ay, az}, 1, std::nullopt);
  }
}

// Turns a chunk into rubble, dust and up to two thrown-off chunks. The open direction is worked
// out once and shared by all three, so they spread the same way.
void burst(World& w, std::uint32_t id) {
  Chunks& st = w.chunks;
  const std::optional<std::size_t> i = find_chunk(st, id);
  if (!i) return;
  // The chunk is moved out and erased before anything else happens. It then no longer counts as
  // live when throw_off checks for room, and a chunk spawned into the list cannot invalidate the
  // data still being read.
  const CollapseChunk old = std::move(st.collapse_chunks[*i]);
  st.collapse_chunks.erase(st.collapse_chunks.begin() + static_cast<std::ptrdiff_t>(*i));
  if (old.body) w.physics.remove_body(*old.body);
  if (!old.source_cell) return;
  const Bounds b = corner_bounds(old);
  const glm::vec2 d = open_direction(w, b.x0, b.z0, b.x1, b.z1);
  add_rubble(w, old.building, static_cast<std::uint32_t>(old.source_cell->x),
             static_cast<std::uint32_t>(old.source_cell->z), b.x0, b.z0, b.x1, b.z1, d);
  const Vec3 at{(b.x0 + b.x1) / 2.0f, b.y0 + 0.5f, (b.z0 + b.z1) / 2.0f};
  dust_burst(w, at, b.x1 - b.x0, b.z1 - b.z0, d);
  // A zero direction means there is no city, or that the open sides cancel out or are all blocked.
  // Nothing is thrown then.
  if (d.x != 0.0f || d.y != 0.0f) throw_off(w, old, d);
  w.events.push_back(WorldEvent::sound(6, at.x, at.y, at.z, 1).put_f32(16, 1.0f).put_f32(20, 1.0f));
  w.events.push_back(WorldEvent::impact(at.x, at.y, at.z, std::min(0.0015f * old.mass + 0.05f, 0.2f), 50.0f));
}

fx::Particle trail_puff(fx::Fx& fx, Vec3 at, Vec3 velocity) {
  const float tint = 0.9f + 0.2f * fx.rng.next_f32();
  const float size = 1.0f + 0.8f * fx.rng.next_f32();
  const float life = 2.5f + 1.5f * fx.rng.next_f32();
  return dust_particle(kTrail, tint, 0.65f, size, life, at, velocity);
}

struct Follow {
  std::vector<std::size_t> settle;     // chunk indices
  std::vector<std::uint32_t> release;  // chunk ids
};

// Copies each body's state into its chunk and only records which chunks should settle or be
// released. The list thus keeps its size and order while it is being walked.
Follow follow_bodies(World& w, float f) {
  Follow out;
  std::vector<CollapseChunk>& chunks = w.chunks.collapse_chunks;
  for (std::size_t i = 0; i < chunks.size(); ++i) {
    CollapseChunk& ch = chunks[i];
    if (!ch.body) continue;
    const Body& b = w.physics.body(*ch.body);
    ch.rotation = b.pose.rotation;
    ch.position = b.pose.translation;
    ch.velocity = b.linvel;
    const float spin = length(b.angvel);
    const bool asleep = b.sleeping;
    ch.age += kDt;
    ch.impact_cooldown -= kDt;
    // The rotation angle is 2 acos(|w|): a w of 0.966 is about 0.52 radians. The absolute value is
    // needed because q and -q are the same rotation, and the min keeps rounding above 1 from
    // producing NaN. A hinge also lets go after 3 seconds, whatever the angle.
    if (ch.hinge && (ch.age > 3.0f || 2.0f * std::acos(std::min(std::fabs(ch.rotation.w), 1.0f)) > ch.hinge->release_angle))
      out.release.push_back(ch.id);
    const float speed = length(ch.velocity);
    bool settles;
    // Rest must be unbroken: one tick of motion starts the 0.6 seconds again. A sleeping body, or
    // one older than 12 seconds, settles even if it fails this test.
    if (spin >= 0.3f || speed >= 0.35f) {
      ch.rest_time = 0.0f;
      settles = asleep || ch.age > 12.0f;
    } else {
      ch.rest_time += kDt;
      settles = ch.rest_time > 0.6f || asleep || ch.age > 12.0f;
    }
    if (settles) out.settle.push_back(i);
    ch.trail_timer -= kDt;
    if (speed > 4.0f && f > 0.05f && ch.trail_timer <= 0.0f && ch.mass > 4.0f) {
      // Less headroom spaces the puffs further apart: 0.12 seconds at full strength, and 0.4 at
      // 0.3 or below.
      ch.trail_timer = 0.12f / std::max(f, 0.3f);
      // The top three bits of the draw give 0 to 7, one for each corner of the box.
      const std::uint32_t corner = w.fx.rng.next_u32() >> 29;
      fx::push_billow(w.fx, trail_puff(w.fx, chunk_corners(ch)[corner], 0.3f * ch.velocity));
    }
  }
  return out;
}

void release(World& w, std::uint32_t id) {
  const std::optional<std::size_t> i = find_chunk(w.chunks, id);
  if (!i) return;
  CollapseChunk& ch = w.chunks.collapse_chunks[*i];
  // Taking the hinge out first makes a second release do nothing. It also covers a chunk that was
  // due to settle in the same tick, because settle_chunk has by then cleared the hinge and removed
  // the joint.
  const std::optional<Hinge> hinge = std::exchange(ch.hinge, std::nullopt);
  if (!hinge) return;
  w.physics.remove_joint(hinge->joint);
  const Vec3 c = ch.position + rotate(ch.rotation, ch.box_centre);
  w.events.push_back(WorldEvent::sound(6, c.x, c.y, c.z, 1).put_f32(16, 0.7f).put_f32(20, 0.8f));
  if (w.chunks.live() < kShatterRoom && ch.body) shatter_chunk(w, *i);
}

void cap_chunks(World& w) {
  std::vector<CollapseChunk>& chunks = w.chunks.collapse_chunks;
  while (chunks.size() > kChunkCap) {
    // Only chunks without a moving body are dropped, starting from the front of the list. If all
    // of them are still moving, the list may stay over the cap.
    const auto rest = std::find_if(chunks.begin(), chunks.end(), [](const CollapseChunk& c) { return !c.body; });
    if (rest == chunks.end()) return;
    // The fixed body left by settle_chunk has to go with its chunk, or an invisible obstacle would
    // remain in the physics world.
    if (rest->rest_body) w.physics.remove_body(*rest->rest_body);
    chunks.erase(rest);
  }
}

}  // namespace

// The order matters here. Crushes and hits use list indices and come first, then bursts and
// shatters change the list, and only then are the bodies followed, which yields fresh indices for
// settling.
void step_chunks(World& w) {
  const Contacts c = scan(w);
  for (const ChunkCrush& k : c.crushes) strike(w, k);
  // Measured once, so all impact dust and trails of this tick share one strength. Bursts measure
  // again for themselves in dust_burst and so see the puffs already added.
  const Headroom room = effects_headroom(w);
  const float f = room.h * room.q;
  for (const ChunkHit& k : c.hits) sound_impact(w, k, f, room.q);
  for (const std::uint32_t id : c.bursts) burst(w, id);
  for (const std::uint32_t id : c.shatters) {
    // Shatters beyond the limit are dropped, not queued. Such a chunk needs another hard contact
    // in a later tick to break.
    if (w.chunks.live() >= kShatterRoom) break;
    if (const std::optional<std::size_t> i = find_chunk(w.chunks, id)) shatter_chunk(w, *i);
  }
  const Follow fl = follow_bodies(w, f);
  // Settling edits chunks in place, so the recorded indices hold throughout the loop. Releases
  // follow because they may shatter a chunk and change the list.
  for (auto i = fl.settle.rbegin(); i != fl.settle.rend(); ++i) settle_chunk(w, *i);
  for (const std::uint32_t id : fl.release) release(w, id);
  cap_chunks(w);
}

}  // namespace kor::collapse
