// A wreck's break-up, one step a tick: the torso cut into two or three fragments by random
// planes, perhaps one limb cut in two, and the tear show planned from every cut. Each tick
// does at most one costly thing for a wreck: one fragment's cut or one body's tear.
#include <algorithm>
#include <cmath>

#include "sim/destruction/tear.h"

namespace kor::wreck {
namespace {

// Runs a wreck's break-up as a state machine kept in wreck.break_up: start, torso cut, limb cut,
// tear show, then idle. A cut state first lets debris_from_parts fill one cell per tick, then
// spends a separate tick in tear_body, whose result adopt_torn books into the wreck and pushes
// apart. Cut faces collect in wreck.pending until the last state turns them into the show. Random
// numbers come from one shared generator, so the order of draws is part of the result.
float u(Pcg32& g) { return g.next_f32(); }

// Three draws a try, x first (z first for the push of torn pieces), until the point lies
// in the ball but not at its centre.
Vec3 unit_vector(Pcg32& g, bool z_first = false) {
  // Rejecting points outside the ball keeps the directions even; the cube's corners would
  // otherwise be favoured. The lower bound avoids dividing by a length near zero.
  for (;;) {
    const float a = 2.0f * u(g) - 1.0f;
    const float b = 2.0f * u(g) - 1.0f;
    const float c = 2.0f * u(g) - 1.0f;
    const Vec3 v = z_first ? Vec3{c, b, a} : Vec3{a, b, c};
    const float d = dot(v, v);
    if (d > 1e-4f && d <= 1.0f) return v / std::sqrt(d);
  }
}

// The pointer goes into the vector and dies if the vector grows, so look the piece up again after
// a tear.
WreckPiece* find(std::vector<WreckPiece>& pieces, std::int32_t id) {
  const auto p = std::find_if(pieces.begin(), pieces.end(), [id](const WreckPiece& w) { return w.id == id; });
  return p == pieces.end() ? nullptr : &*p;
}

const WreckPiece* slot_piece(const Wreck& wreck, std::size_t n, std::vector<WreckPiece>& pieces) {
  if (!wreck.pieces[n].present) return nullptr;
  return find(pieces, static_cast<std::int32_t>(wreck.pieces[n].id));
}

HalfSpace below(std::uint64_t plane, Vec3 n, float d) { return {plane, n, d}; }
// Negating both normal and offset keeps the same plane but selects its other side. For a plane at
// y = 1, a point at y = 3 is 2 outside the lower half and 2 inside the upper one.
HalfSpace above(std::uint64_t plane, Vec3 n, float d) { return {plane, -n, -d}; }

CutPlan two_cells(Vec3 n, float d, std::int32_t id, float spread) {
  CutPlan p;
  p.cells = {{below(0, n, d)}, {above(0, n, d)}};
  p.piece_id = id;
  p.spread = spread;
  return p;
}

BreakUp start(Wreck& wreck, bool blast, std::vector<WreckPiece>& pieces, Pcg32& rng) {
  const WreckPiece* torso = slot_piece(wreck, 0, pieces);
  // Without a torso the break-up goes straight to the limb; the empty plan tells cut_limb to
  // choose one.
  if (!torso) return CutLimb{std::nullopt, 0, false, blast};
  const Extent e = piece_extent(torso->shapes);
  const Vec3 size = e.max - e.min;
  // Each draw has its own statement because C++ doesn't fix the order of calls within one
  // expression, and another order would give another cut.
  const float u1 = u(rng);
  const float u2 = u(rng);
  const float u3 = u(rng);
  // The cut point strays from the centroid by up to 10% of the size in x and z and 8% in y, so a
  // torso 2 wide is cut within 0.2 of its centroid in x.
  const Vec3 p = e.centroid + Vec3{(0.2f * u1 - 0.1f) * size.x, (0.16f * u2 - 0.08f) * size.y,
                                   (0.2f * u3 - 0.1f) * size.z};
  const Vec3 r = unit_vector(rng);
  const Vec3 h = normalize_or(Vec3{r.x, 0.0f, r.z}, Vec3{1.0f, 0.0f, 0.0f});
  float k;
  // Three times in ten the normal gets a strong vertical part of 0.9 to 2.2 either way, which lays
  // the cut flatter. Otherwise it stays within 0.55 and the cut is nearer upright.
  if (u(rng) >= 0.7f) {
    const float u4 = u(rng);
    const float u5 = u(rng);
    k = (0.9f + 1.3f * u5) * (u4 < 0.5f ? -1.0f : 1.0f);
  } else {
    k = 1.1f * u(rng) - 0.55f;
  }
  // The hit direction is in world space while the planes live in the torso's frame, so it is
  // turned back first.
  const Vec3 hit = rotate(conjugate(torso->rot), wreck.hit_dir);
  Vec3 n0 = normalize_or(h + Vec3{0.0f, k, 0.0f} + 0.35f * hit, h);
  float d0 = dot(n0, p);
  // Flipping the plane to a non-negative offset leaves the cut unchanged but puts the body's
  // origin in the first cell.
  if (d0 < 0.0f) {
    n0 = -n0;
    d0 = -d0;
  }
  // The second plane's numbers are drawn even when two cells win, so the choice doesn't shift the
  // later draws.
  const float choice = u(rng);
  const Vec3 a = unit_vector(rng);
  const float c1 = u(rng);
  const float c2 = u(rng);
  const Vec3 b = unit_vector(rng);
  // A rough half size along n0: for a normal along x and a width of 2 it is 1, which places the
  // second plane's point 0.3 to 0.55 beyond the first plane.
  const float reach = 0.5f * length(n0 * size);
  const Vec3 t = normalize_or(a - dot(a, n0) * n0, Vec3{1.0f, 0.0f, 0.0f});
  const Vec3 p1 = p + n0 * (reach * (0.3f + 0.25f * c1)) + t * (0.6f * c2 - 0.3f);
  // Taking away 70% of b's part along n0 tends to turn the second plane across the first, rather
  // than parallel to it.
  const Vec3 n1 = normalize_or(b - 0.7f * dot(b, n0) * n0, t);
  const float d1 = dot(n1, p1);

  CutPlan two = two_cells(n0, d0, torso->id, 0.12f);
  // The half below the first plane stays whole and just the half above is split again. The
  // two-cell plan goes along as a fallback in case the three-cell tear fails.
  if (choice < (blast ? 0.75f : 0.35f)) {
    CutPlan three;
    three.cells = {{below(0, n0, d0)}, {above(0, n0, d0), below(1, n1, d1)}, {above(0, n0, d0), above(1, n1, d1)}};
    three.piece_id = torso->id;
    three.spread = 0.07f;
    return CutTorso{std::move(three), std::move(two), torso->id, blast, false};
  }
  return CutTorso{std::move(two), std::nullopt, torso->id, blast, false};
}

// The torn torso's groups: those it still holds whole, with the colliders their shapes got.
void regroup_torso(Wreck& wreck, const TornResult& torn, const std::vector<WreckShape>& shapes) {
  // A group goes as soon as one of its shapes is absent or cut. Shape indices must still mean what
  // they did before the tear, since groups refer to shapes by index.
  std::erase_if(wreck.torso_groups, [&](const TorsoGroup& g) {
    return std::any_of(g.shapes.begin(), g.shapes.end(), [&](std::uint32_t i) {
      return i >= shapes.size() || !shapes[i].present || shapes[i].is_cut();
    });
  });
  const std::vector<std::optional<ColliderHandle>>& entries = torn.colliders.front();
  for (TorsoGroup& g : wreck.torso_groups) {
    g.colliders.clear();
    for (const std::uint32_t i : g.shapes)
      if (i < entries.size() && entries[i]) g.colliders.push_back(*entries[i]);
  }
}

BreakUp cut_torso(Wreck& wreck, CutTorso s, Physics& physics, std::vector<WreckPiece>& pieces,
                  std::uint32_t& next_id, Pcg32& rng) {
  // A three-cell plan passes here on three ticks, one cell each, and is torn on the fourth.
  if (!s.ready) {
    s.ready = debris_from_parts(s.plan, pieces);
    return s;
  }
  std::optional<TornResult> torn = tear::tear_body(std::move(s.plan), pieces, physics, next_id);
  if (!torn) {
    // The fallback starts over with its own cells and carries no further fallback, so a second
    // failure leaves the torso uncut and moves on.
    if (s.fallback) return CutTorso{std::move(*s.fallback), std::nullopt, s.torso_id, s.blast, false};
    return CutLimb{std::nullopt, 0, false, s.blast};
  }
  if (const WreckPiece* torso = find(pieces, s.torso_id)) regroup_torso(wreck, *torn, torso->shapes);
  adopt_torn(wreck, *torn, s.torso_id, physics, pieces, rng, s.blast);
  return CutLimb{std::nullopt, 0, false, s.blast};
}

BreakUp choose_limb(const Wreck& wreck, bool blast, std::vector<WreckPiece>& pieces, Pcg32& rng) {
  const float pick = u(rng);
  std::size_t n;
  // A blast tries slot 1 or 2 with chance 0.45 and slot 4 or 7 with chance 0.25. Without a blast
  // only slots 1 and 2 are tried, with chance 0.3. If the slot is empty, no other one is tried.
  if (pick < (blast ? 0.45f : 0.3f)) n = u(rng) < 0.5f ? 1 : 2;
  else if (blast && pick < 0.7f) n = (rng.next_u32() >> 31) == 0 ? 4 : 7;
  else return BreakSplit{blast};
  const WreckPiece* piece = slot_piece(wreck, n, pieces);
  if (!piece) return BreakSplit{blast};
  const Extent e = piece_extent(piece->shapes);
  const Vec3 size = e.max - e.min;
  Vec3 axis{0.0f, 0.0f, 1.0f};
  float along = size.z;
  // The cut goes across the longest side of the box. Ties favour x, then y, with z as the default.
  if (size.x >= size.y && size.x >= size.z) {
    axis = {1.0f, 0.0f, 0.0f};
    along = size.x;
  } else if (size.y >= size.z) {
    axis = {0.0f, 1.0f, 0.0f};
    along = size.y;
  }
  const float v = u(rng);
  const Vec3 r = unit_vector(rng);
  // The cut passes within 15% of the length from the box's middle, so neither part becomes a
  // sliver at the end.
  const Vec3 at = (e.min + e.max) * 0.5f + axis * (along * (0.3f * v - 0.15f));
  // Adding 0.6 of a unit vector can tilt the normal by at most about 37 degrees from the long
  // axis.
  Vec3 normal = normalize_or(axis + 0.6f * r, axis);
  float offset = dot(normal, at);
  if (offset < 0.0f) {
    normal = -normal;
    offset = -offset;
  }
  return CutLimb{two_cells(normal, offset, piece->id, 0.15f), piece->id, false, blast};
}

BreakUp cut_limb(Wreck& wreck, CutLimb s, Physics& physics, std::vector<WreckPiece>& pieces, std::uint32_t& next_id,
                 Pcg32& rng) {
  if (!s.plan) return choose_limb(wreck, s.blast, pieces, rng);
  if (!s.ready) {
    s.ready = debris_from_parts(*s.plan, pieces);
    return s;
  }
  // A failed tear leaves the limb whole; the show still follows with the faces gathered so far.
  if (std::optional<TornResult> torn = tear::tear_body(std::move(*s.plan), pieces, physics, next_id))
    adopt_torn(wreck, *torn, s.piece_id, physics, pieces, rng, s.blast);
  return BreakSplit{s.blast};
}

}  // namespace

void update(Wreck& wreck, Physics& physics, std::vector<WreckPiece>& pieces, std::uint32_t& next_id, Pcg32& rng) {
  // Taking the state out leaves the idle state behind, so a branch that sets nothing, such as the
  // last one, ends the break-up.
  BreakUp state = std::exchange(wreck.break_up, std::monostate{});
  if (BreakStart* s = std::get_if<BreakStart>(&state)) {
    wreck.break_up = start(wreck, s->blast, pieces, rng);
  } else if (CutTorso* t = std::get_if<CutTorso>(&state)) {
    wreck.break_up = cut_torso(wreck, std::move(*t), physics, pieces, next_id, rng);
  } else if (CutLimb* l = std::get_if<CutLimb>(&state)) {
    wreck.break_up = cut_limb(wreck, std::move(*l), physics, pieces, next_id, rng);
  } else if (const BreakSplit* sp = std::get_if<BreakSplit>(&state)) {
    const std::uint32_t seed = rng.next_u32();
    wreck.tear = tear::plan_show(seed, wreck.pending, sp->blast);
    wreck.pending.clear();
  }
}

void adopt_torn(Wreck& wreck, const TornResult& torn, std::int32_t torn_id, Physics& physics,
                std::vector<WreckPiece>& pieces, Pcg32& rng, bool blast) {
  for (const CutFace& f : torn.faces)
    if (f.cell < torn.pieces.size()) wreck.pending.push_back(SplitRecord{torn.pieces[f.cell].id, f});
  // Entry 0 is taken as the part that stays with the torn body, so the new ids and the pushes
  // below start at 1.
  for (std::size_t i = 1; i < torn.pieces.size(); ++i) wreck.ids.push_back(static_cast<std::uint32_t>(torn.pieces[i].id));

  const WreckPiece* parent = find(pieces, torn_id);
  // The ids and faces are already recorded at this point, so a missing parent costs only the
  // pushes.
  if (!parent) return;
  const BodyHandle parent_body = parent->body;
  const float t = blast ? 1.3f : 0.9f;
  for (std::size_t i = 1; i < torn.pieces.size(); ++i) {
    const WreckPiece* piece = find(pieces, torn.pieces[i].id);
    if (!piece) continue;
    const BodyHandle body = piece->body;
    // The fragments start in the torn body's frame: their centres of mass tell them apart.
    const Vec3 dir = normalize_or(physics.body(body).world_com() - physics.body(parent_body).world_com(),
                                  Vec3{0.0f, 1.0f, 0.0f});
    const float b = 3.0f + 3.0f * u(rng);
    const float a = 2.0f + 2.0f * u(rng);
    const float p = 1.0f + 2.5f * u(rng);
    const Vec3 q = unit_vector(rng, true);
    const float s = 1.5f + 2.5f * u(rng);
    const float x = physics.body(body).mass();
    // Multiplying by mass makes the push a change of velocity that is the same for light and heavy
    // fragments. In a blast its outward part is 3.9 to 7.8, otherwise 2.7 to 5.4.
    const Vec3 push = x * t * (p * wreck.hit_dir + b * dir + Vec3{0.0f, a, 0.0f});
    const Vec3 spin = 2.0f * s * t * x * q;
    {
      BodyMut m = physics.body_mut(body);
      if (m->is_dynamic() && push != Vec3{0.0f}) m->apply_impulse(push);
      if (m->is_dynamic() && spin != Vec3{0.0f}) m->apply_torque_impulse(spin);
    }
    const float e = 0.6f + 0.8f * u(rng);
    // The recoil uses the smaller of the two masses, so a light remainder isn't flung away by a
    // heavy fragment: with masses 2 and 10 it uses 2, and the remainder's speed changes by e * t.
    const Vec3 back = -dir * (e * t * std::min(physics.body(parent_body).mass(), x));
    BodyMut m = physics.body_mut(parent_body);
    if (m->is_dynamic() && back != Vec3{0.0f}) m->apply_impulse(back);
  }
}

}  // namespace kor::wreck
