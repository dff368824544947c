// The collapse stage of the tick: the frames of damaged buildings settle, a building
// that still stands but is failing creaks, sheds dust and bricks and grows cracks over
// its walls; then the chunks move and the rubble lands.
#include <cmath>

#include "sim/destruction/collapse.h"
#include "sim/core/world.h"

namespace kor::collapse {
namespace {

constexpr float kCrackStep = 0.08f;  // m of growth per broken panel

// A member to seed cracks for in this tick. The pending flag separates members from the frame's
// own pending list, whose cracks run longer and are timed by the delay, from members that are
// merely overloaded.
struct NewFailure {
  std::uint8_t kind = 0;
  std::uint32_t member = 0;
  float delay = 0.0f;
  float util = 0.0f;
  bool pending = false;
};

// A member found here has had its cracks seeded already. Without this test a building would gain
// the same cracks again on every tick it is watched.
bool has_failed(const Chunks& st, std::uint32_t b, std::uint64_t kind, std::uint64_t member) {
  return std::any_of(st.failed_members.begin(), st.failed_members.end(), [&](const FailedMember& m) {
    return m.building == b && m.kind == kind && m.member == member;
  });
}

// Keeps a member that is both pending and overloaded from entering the list twice; the pending
// entry is collected first and so wins.
bool collected(const std::vector<NewFailure>& list, std::uint8_t kind, std::uint32_t member) {
  return std::any_of(list.begin(), list.end(),
                     [&](const NewFailure& f) { return f.kind == kind && f.member == member; });
}

bool is_active(const frame::Frame& f) { return f.dirty || !f.pending.empty() || f.unrest > 0.0f; }

// The point on side `side` of the building's box at `u` along it, and its outward normal.
std::pair<Vec3, Vec3> wall_point(const BuildingShape& s, std::uint32_t side, float u, float y) {
  // u is measured from the low corner of the box, along z for sides 0 and 1 and along x for the
  // others. Height y passes through unchanged, so the caller adds whatever offset its spans need.
  switch (side) {
    case 0: return {{s.min.x, y, s.min.z + u}, {-1.0f, 0.0f, 0.0f}};
    case 1: return {{s.max.x, y, s.min.z + u}, {1.0f, 0.0f, 0.0f}};
    case 2: return {{s.min.x + u, y, s.min.z}, {0.0f, 0.0f, -1.0f}};
    default: return {{s.min.x + u, y, s.max.z}, {0.0f, 0.0f, 1.0f}};
  }
}

// A zero vector comes back as zero instead of dividing by a zero length, which would put NaN into
// a crack's direction.
glm::vec2 unit2(glm::vec2 v) {
  const float l = std::sqrt(v.x * v.x + v.y * v.y);
  return l > 0.0f ? v / l : glm::vec2{0.0f};
}

// Holds what the cracks of one failed member share. The seeding functions must set side for every
// span before they call add, since a crack copies it.
struct CrackSeeder {
  Chunks& st;
  std::uint32_t building;
  std::uint32_t hash;
  float reach, width, delay;
  bool pending;
  std::uint8_t side = 0;  // of the span being seeded

  void add(glm::vec2 from, glm::vec2 toward, float length) {
    const glm::vec2 d = unit2(toward);
    WallCrack c;
    c.pos = from;
    c.dir = d;
    c.bias = d;
    c.building = building;
    c.remaining = length;
    // A pending member's crack covers its length in 85 % of the delay: 1.7 m with a delay of 2 s
    // grows at 1 m/s. The floor of 0.15 s keeps a zero delay from dividing by zero. Other cracks
    // grow at 2.5 m/s.
    c.speed = pending ? length / std::max(0.85f * delay, 0.15f) : 2.5f;
    c.width = width;
    // The list size differs from one add to the next, so cracks of the same member get different
    // seeds and wander apart.
    c.seed = hash + 101u * static_cast<std::uint32_t>(st.wall_cracks.size());
    c.side = side;
    st.wall_cracks.push_back(c);
  }
};

void seed_column(CrackSeeder& s, const std::vector<WallSpan>& spans) {
  static constexpr std::array<glm::vec2, 4> kFan = {
      glm::vec2{0.75f, 0.65f}, glm::vec2{-0.75f, -0.65f}, glm::vec2{-0.75f, 0.65f}, glm::vec2{0.75f, -0.65f}};
  for (const WallSpan& sp : spans) {
    s.side = static_cast<std::uint8_t>(sp.side);
    // Four diagonals from mid-height at the span's start form an X. Their length is 1.1 m for a
    // pending member and 0.385 m at the reach of 0.35 used for an overloaded one.
    for (const glm::vec2 d : kFan) s.add({sp.u0, (sp.bottom + sp.top) / 2.0f}, d, 1.1f * s.reach);
    s.add({sp.u0 + 0.15f, sp.top - 0.2f}, {0.08f, -1.0f}, sp.bottom);
  }
}

// Where the failed slab's missing corner columns meet the span's wall, along it.
std::vector<float> corner_points(const frame::Frame& f, const frame::FrameLoads& loads, const BuildingShape& shape,
                                 frame::Cell bay, const WallSpan& sp) {
  // Yields no point when none of the bay's four corner nodes is both missing and on this wall;
  // seed_slab then picks an end itself. A node beyond the load states counts as not missing.
  std::vector<float> out;
  for (std::uint32_t dz = 0; dz < 2; ++dz) {
    for (std::uint32_t dx = 0; dx < 2; ++dx) {
      const std::uint32_t x = bay.x + dx, z = bay.z + dz;
      const std::uint32_t node = f.node_index(x, z, bay.level);
      if (node >= loads.state.size() || loads.state[node] != frame::NodeState::Missing) continue;
      const bool on_wall = (sp.side == 0 && x == 0) || (sp.side == 1 && x == f.nx) || (sp.side == 2 && z == 0) ||
                           (sp.side == 3 && z == f.nz);
      // Grid lines are in world coordinates while spans count from the box's low corner, hence the
      // subtraction.
      if (on_wall) out.push_back(sp.side < 2 ? f.zs[z] - shape.min.z : f.xs[x] - shape.min.x);
    }
  }
  return out;
}

void seed_slab(CrackSeeder& s, const std::vector<WallSpan>& spans, const frame::Frame& f,
               const frame::FrameLoads& loads, const BuildingShape& shape, std::uint32_t member) {
  const frame::Cell bay = f.slab_cell(member);
  for (const WallSpan& sp : spans) {
    s.side = static_cast<std::uint8_t>(sp.side);
    std::vector<float> points = corner_points(f, loads, shape, bay, sp);
    // The choice comes from the member's hash, not from a random generator, so it repeats exactly
    // and falls on the same end for each span of this slab.
    if (points.empty()) points.push_back(member_hash(s.hash, kSeedSalt) < 0.5f ? sp.u0 : sp.u1);
    for (const float p : points) {
      // e is the end of the span farther from the corner p, and sg points from e towards p. With a
      // span from 4 to 10 and p = 10, e is 4, d is 6 and sg is 1. The first crack starts at 4.72
      // and runs down towards p; the second starts at 9.8 and runs almost level back towards e,
      // 3.3 m long at full reach.
      const float e = std::fabs(p - sp.u0) < std::fabs(p - sp.u1) ? sp.u1 : sp.u0;
      const float d = p - e;
      const float sg = d < 0.0f ? -1.0f : 1.0f;
      s.add({e + 0.12f * d, sp.top - 0.3f}, {0.8f * sg, -1.0f}, 1.25f * (sp.top - sp.bottom) * s.reach);
      s.add({p - 0.2f * sg, sp.top - 0.1f}, {-sg, 0.08f}, 0.55f * std::fabs(sp.u1 - sp.u0) * s.reach);
    }
  }
}

constexpr DustLook kCreakDust{0.9f, 0.8f, 1.6f, 0.9f, 0.4f, 0.06f, 1.5f, 0.1f};

fx::Particle creak_dust(fx::Fx& f, Vec3 at, Vec3 n) {
  // The draws stand in separate statements to fix their order; as call arguments they could be
  // evaluated in a different one and change the result.
  const float k = 0.2f + 0.6f * f.rng.next_f32();
  const float g = 0.9f + 0.2f * f.rng.next_f32();
  const float size = 0.4f + 0.5f * f.rng.next_f32();
  const float life = 1.6f + 1.2f * f.rng.next_f32();
  return dust_particle(kCreakDust, g, 0.55f, size, life, at + 0.25f * n, {k * n.x, -0.6f, k * n.z});
}

// Rolls once for a dust puff and, if that comes, once more for a brick with it. The number of
// draws depends on the outcome, so a change here shifts later values of the effects' generator.
void shed_dust(World& w, const BuildingShape& shape, const WallSpan& sp, float p_dust) {
  fx::Fx& f = w.fx;
  if (!(f.rng.next_f32() <= p_dust)) return;
  // Dust may start up to 0.3 m beyond either end: a span from 2 to 6 gives 1.7 to 6.3.
  const float u = (sp.u0 - 0.3f) + f.rng.next_f32() * (sp.u1 - sp.u0 + 0.6f);
  const float height = sp.bottom + f.rng.next_f32() * (sp.top - sp.bottom) + 2.0f;
  const auto [at, n] = wall_point(shape, sp.side, u, height);
  fx::push_billow(f, creak_dust(f, at, n));
  if (!(f.rng.next_f32() < 0.5f)) return;
  const float a = 0.3f + 1.2f * f.rng.next_f32();
  const float vx = a * n.x + 0.6f * f.rng.next_f32() - 0.3f;
  const float vy = f.rng.next_f32() - 0.5f;
  const float vz = a * n.z + 0.6f * f.rng.next_f32() - 0.3f;
  const float size = 0.3f + 0.4f * f.rng.next_f32();
  // Kind 2 makes the brick land without a sound.
  bodies::spawn_debris(w.debris_pools[bodies::kBricks], f.rng, at + 0.15f * n, {vx, vy, vz}, size, 12.0f, 2);
}

// Steps 1 to 8 of one watched building; false when it left the list.
bool watch(World& w, std::size_t i, float p_dust) {
  Chunks& st = w.chunks;
  const City& c = *w.terrain.city;
  const std::uint32_t b = st.stressed_buildings[i].building;
  const frame::Frame& f = c.frames[b];
  // The last entry takes the place of the one removed, so index i now names another building and
  // the caller must not advance. Forgetting the failed members lets the building crack afresh if
  // it becomes active again.
  if (!is_active(f)) {
    st.stressed_buildings[i] = st.stressed_buildings.back();
    st.stressed_buildings.pop_back();
    std::erase_if(st.failed_members, [b](const FailedMember& m) { return m.building == b; });
    return false;
  }

  std::vector<NewFailure> fresh;
  for (const frame::PendingFailure& p : f.pending)
    if (!has_failed(st, b, p.kind, p.index)) fresh.push_back({p.kind, p.index, p.delay, p.util, true});
  // Overloaded members crack early, from 0.7 of their capacity. Once recorded they are not seeded
  // a second time if they become pending later, because has_failed then finds them.
  for (std::uint32_t j = 0; j < f.column_util.size(); ++j)
    if (f.column_util[j] > 0.7f && f.column_present[j] && !has_failed(st, b, kMemberColumn, j) &&
        !collected(fresh, kMemberColumn, j))
      fresh.push_back({kMemberColumn, j, 0.4f, f.column_util[j], false});
  for (std::uint32_t j = 0; j < f.slab_util.size(); ++j)
    if (f.slab_util[j] > 0.7f && f.slab_present[j] == 1 && !has_failed(st, b, kMemberSlab, j) &&
        !collected(fresh, kMemberSlab, j))
      fresh.push_back({kMemberSlab, j, 0.4f, f.slab_util[j], false});

  float worst = -1.0e30f;
  for (const frame::PendingFailure& p : f.pending) worst = std::max(worst, p.util);
  // A worst util of 1.6 gives 0.3, and 3 or more gives full strength after the clamp at the sound
  // event.
  const float severity = f.pending.empty() ? -0.5f : (worst - 1.0f) * 0.5f;

  // Only seed_slab reads the loads, so the frame is evaluated just for ticks with a new slab
  // failure.
  frame::FrameLoads loads;
  if (std::any_of(fresh.begin(), fresh.end(), [](const NewFailure& n) { return n.kind == kMemberSlab; }))
    loads = frame::build(f);

  const BuildingShape& shape = c.shapes[b];
  for (const NewFailure& n : fresh) {
    // Recorded even if the member touches no outer wall and yields no spans, so it is not looked
    // up again next tick.
    st.failed_members.push_back({b, n.kind, n.member});
    const std::vector<WallSpan> spans = wall_spans(w, b, n.kind, n.member);
    CrackSeeder seeder{st, b, 0, n.pending ? 1.0f : 0.35f,
                       n.pending ? 0.6f + 0.08f * std::clamp(n.util - 1.0f, 0.0f, 1.0f) : 0.4f, n.delay, n.pending};
    if (n.kind == kMemberColumn) {
      // Columns and slabs are numbered separately, so each kind mixes its index differently:
      // member 2 gives 62 as a column and 79 as a slab.
      seeder.hash = (b * 7919u) ^ (n.member * 31u);
      seed_column(seeder, spans);
    } else {
      seeder.hash = (b * 7919u) ^ (n.member * 37u + 5u);
      seed_slab(seeder, spans, f, loads, shape, n.member);
    }
  }

  // A building that is only overloaded or unsettled gets cracks but no creaks, dust or bricks. It
  // stays on the list.
  if (f.pending.empty()) return true;
  StressedBuilding& sb = st.stressed_buildings[i];
  sb.creak_timer -= kDt;
  std::vector<WallSpan> spans;
  for (const frame::PendingFailure& p : f.pending)
    for (const WallSpan& sp : wall_spans(w, b, p.kind, p.index)) spans.push_back(sp);
  // The box centre serves as the sound's place when no pending member touches a wall; otherwise it
  // is the middle of the first span.
  Vec3 creak = (shape.min + shape.max) * 0.5f;
  if (!spans.empty()) {
    const WallSpan& sp = spans.front();
    creak = wall_point(shape, sp.side, (sp.u0 + sp.u1) / 2.0f, (sp.bottom + sp.top) / 2.0f + 2.0f).first;
  }
  if (sb.creak_timer <= 0.0f) {
    sb.creak_timer = 0.5f + 0.6f * w.fx.rng.next_f32();
    w.events.push_back(WorldEvent::sound_amount(22, creak.x, creak.y, creak.z, std::clamp(severity, 0.0f, 1.0f)));
  }
  // Each span rolls for itself, so a building sheds more as more of its wall is failing.
  for (const WallSpan& sp : spans) shed_dust(w, shape, sp, p_dust);
  return true;
}

// Cracks live apart from the watched list: they run on to their full length even after their
// building has left it.
void grow_cracks(World& w) {
  City& c = *w.terrain.city;
  for (WallCrack& k : w.chunks.wall_cracks) {
    float step = std::min(k.remaining, k.speed / 60.0f);
    k.remaining -= step;
    // The tick's growth is walked in pieces of at most kCrackStep, so a fast crack breaks panels
    // along its path and not just at its tip. The distance since the last mark carries over: at
    // 2.5 m/s a tick adds about 0.042 m, so a panel breaks every second tick.
    while (step > 0.0f) {
      const float s = std::min(step, kCrackStep);
      k.pos += s * k.dir;
      k.since_mark += s;
      if (k.since_mark >= kCrackStep) {
        k.since_mark = 0.0f;
        walls::break_panel(c.walls, k.building, c.shapes[k.building], k.side, k.pos.x, k.pos.y, k.width);
        k.seed = k.seed * 1103515245u + 12345u;
        // The turn is at most 0.45 rad either way and follows from the crack's own seed, without
        // drawing on a shared generator.
        const float angle = (member_hash(k.seed, kWobbleSalt) - 0.5f) * 0.9f;
        const float ca = math::cos(angle), sa = math::sin(angle);
        const glm::vec2 turned{k.dir.x * ca - k.dir.y * sa, k.dir.x * sa + k.dir.y * ca};
        // The pull towards the starting direction lets the crack wobble without losing its
        // heading. It must be a unit vector again, or later steps would cover the wrong distance.
        k.dir = unit2(turned + 0.35f * k.bias);
      }
      step -= s;
    }
  }
  std::erase_if(w.chunks.wall_cracks, [](const WallCrack& k) { return k.remaining <= 0.0f; });
}

}  // namespace

// A pure function of its inputs, with a result from 0 to 1, both ends included.
float member_hash(std::uint32_t x, std::uint32_t salt) {
  std::uint32_t y = (x * 0x9E3779B1u) ^ salt;
  y = (y ^ (y >> 15)) * 0x2C1B3C6Du;
  return static_cast<float>((y ^ (y >> 12)) & 0xFFFFu) / 65535.0f;
}

// Returns a separate list, so update can change the frames while it walks the result.
std::vector<std::uint32_t> active_buildings(const City& c) {
  std::vector<std::uint32_t> out;
  for (std::uint32_t b = 0; b < c.frames.size(); ++b)
    if (is_active(c.frames[b])) out.push_back(b);
  return out;
}

void update(World& w) {
  Chunks& st = w.chunks;
  if (w.terrain.city) {
    for (const std::uint32_t b : active_buildings(*w.terrain.city)) {
      if (std::none_of(st.stressed_buildings.begin(), st.stressed_buildings.end(),
                       [b](const StressedBuilding& s) { return s.building == b; }))
        st.stressed_buildings.push_back({b, 0.2f});
      // Runs before watch, so a failure that becomes pending here gets its cracks in the same
      // tick.
      if (const std::optional<frame::FrameBreak> brk = city::demolish(*w.terrain.city, b, kDt))
        break_building(w, b, *brk);
    }
    // The headroom walks every smoke particle: only asked for when a building is watched.
    if (!st.stressed_buildings.empty()) {
      const Headroom room = effects_headroom(w);
      // The chance per span and tick. With room.h and room.q both 1 it comes to about seven puffs
      // a second for each span.
      const float p_dust = room.h * room.q * (kDt * 7.0f);
      // i moves on only if the building stays, because watch fills a freed slot with the last
      // entry.
      for (std::size_t i = 0; i < st.stressed_buildings.size();)
        if (watch(w, i, p_dust)) ++i;
    }
    if (!st.wall_cracks.empty()) grow_cracks(w);
  }
  // With neither chunks nor rubble left the two steps below are skipped, so the occluders have to
  // be cleared here.
  if (st.collapse_chunks.empty() && st.rubble_footprints.empty()) {
    if (w.terrain.city) w.terrain.city->occluders.clear();
    return;
  }
  step_chunks(w);
  step_rubble(w);
}

}  // namespace kor::collapse
