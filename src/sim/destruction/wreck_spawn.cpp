// The two moments a mech's body turns into loose pieces: a lost limb cut off the living
// mech, and the wreck of a mech that died; with the torso groups that blow off it.
#include <algorithm>
#include <cmath>

#include "sim/destruction/wreck.h"

namespace kor::wreck {

namespace {

PiecePaint paint_of(const Mech& mech) { return PiecePaint{mech.colors[0], mech.colors[1]}; }

// Finds the row joining two pieces whichever of them is the parent, or null if they are not
// joined.
const JointRow* joint_row(std::size_t a, std::size_t b) {
  for (const JointRow& r : kJoints)
    if ((r.parent == a && r.child == b) || (r.parent == b && r.child == a)) return &r;
  return nullptr;
}

// next_id holds the last id given out, so a counter at 41 yields 42.
std::int32_t take_id(std::uint32_t& next_id) { return static_cast<std::int32_t>(++next_id); }

// The pointer refers into the vector and is invalid once a piece is added or erased.
WreckPiece* find_piece(std::vector<WreckPiece>& pieces, std::uint32_t id) {
  for (WreckPiece& p : pieces)
    if (p.id == static_cast<std::int32_t>(id)) return &p;
  return nullptr;
}

}  // namespace

// The arrays are static, so the returned span outlives the call. An unknown tag gives an empty
// span, which detach_part turns into a result without pieces.
std::span<const std::uint8_t> pieces_of_tag(std::uint8_t tag) {
  static constexpr std::uint8_t kCannon[] = {1};
  static constexpr std::uint8_t kPod[] = {2};
  static constexpr std::uint8_t kLegA[] = {5, 6};
  static constexpr std::uint8_t kLegB[] = {8, 9};
  switch (tag) {
    case 1: return kCannon;
    case 2: return kPod;
    case 3: return kLegA;
    case 4: return kLegB;
    default: return {};
  }
}

// Takes each piece of the tag out of the set, or builds a body if the set has none, throws it
// clear and links a two-piece limb together. The returned point is the first piece's bone, or the
// body point when the tag has no pieces.
Detached detach_part(MechPieceSet* set, const Mech& mech, const std::vector<MechPart>& parts, std::uint8_t tag,
                     Physics& physics, std::vector<WreckPiece>& pieces, std::uint32_t& next_id, Pcg32& rng,
                     Vec3 hit_dir) {
  const std::span<const std::uint8_t> list = pieces_of_tag(tag);
  Detached out;
  out.point = list.empty() ? mech.body_point() : mech.bones[kPieces[list[0]].bones[0]].pos;
  const Vec3 body_point = mech.body_point();
  for (const std::uint8_t n : list) {
    const PieceRow& row = kPieces[n];
    std::optional<PieceBody> body;
    // The slot is emptied as the body is taken, so follow_pose no longer drives it and
    // remove_queued will not remove it with the rest of the set.
    if (set && set->pieces[n]) body = std::exchange(set->pieces[n], std::nullopt);
    else body = build_piece_body(mech, parts, row.bone_list(), row.mass, physics);
    const std::int32_t id = take_id(next_id);
    WreckPiece piece = make_piece(std::move(*body), id, row.bone_list(), row.mass, mech, physics, paint_of(mech));
    piece.burn = 6.0f;
    piece.fire_point = Vec3{0.0f};

    // Pieces fly away from the body; one sitting exactly on the body point takes the hit direction
    // instead.
    const Vec3 d = normalize_or(piece.pos - body_point, hit_dir);
    const float a = 2.0f + 2.0f * rng.next_f32();
    const float b = 1.5f + 2.0f * rng.next_f32();
    // Multiplying by mass makes the change of speed the same for light and heavy pieces: 2 to 4
    // outward, 3 along the hit and 1.5 to 3.5 upward.
    const Vec3 push = piece.mass * (a * d + 3.0f * hit_dir + Vec3{0.0f, b, 0.0f});
    const Vec3 spin = piece.mass * Vec3{2.0f * rng.next_f32() - 1.0f, 2.0f * rng.next_f32() - 1.0f,
                                        2.0f * rng.next_f32() - 1.0f};
    {
      BodyMut m = physics.body_mut(piece.body);
      if (m->is_dynamic() && push != Vec3{0.0f}) m->apply_impulse(push);
      if (m->is_dynamic() && spin != Vec3{0.0f}) m->apply_torque_impulse(spin);
    }
    out.pieces.push_back(DetachedPiece{n, piece.body, static_cast<std::uint32_t>(id)});
    pieces.push_back(std::move(piece));
  }
  // Only the leg tags list two pieces. Their bodies must not collide with each other while joined,
  // and kJoints must hold a row for 5 with 6 and for 8 with 9, as the row is used directly. A last
  // argument of zero, where a whole wreck passes kWreckStiffness, leaves the limb loose.
  if (out.pieces.size() == 2) {
    const DetachedPiece &p = out.pieces[0], &q = out.pieces[1];
    physics.exclude_pair(p.body, q.body);
    make_joint(mech, p.piece, q.piece, joint_row(p.piece, q.piece)->type, p.body, q.body, physics, 0.0f);
  }
  return out;
}

// Bodies and records come first, because the exclusions, joints and impulses all refer to them
// through body_of and w.pieces. Random numbers are drawn in a fixed order, so moving a draw
// changes the outcome for a given seed.
Wreck spawn_from_mech(MechPieceSet set, const Mech& mech, Physics& physics, std::vector<WreckPiece>& pieces,
                      std::uint32_t& next_id, Pcg32& rng, Vec3 hit_dir, bool blast) {
  Wreck w;
  std::array<BodyHandle, kPieceCount> body_of{};
  for (std::size_t n = 0; n < kPieceCount; ++n) {
    if (!set.pieces[n]) continue;
    PieceBody& pb = *set.pieces[n];
    const std::int32_t id = take_id(next_id);
    // The torso's shapes are sorted into groups here, before make_piece takes pb over. A group is
    // stored even if it is empty; blow_off_group discards such a group.
    if (n == 0) {
      for (std::uint8_t g = 1; g <= 3; ++g) {
        TorsoGroup group;
        group.group = g;
        for (std::size_t s = 0; s < pb.groups.size(); ++s) {
          if (pb.groups[s] != g) continue;
          group.shapes.push_back(static_cast<std::uint32_t>(s));
          // Not every shape has a collider, so the two lists of a group can differ in length.
          if (s < pb.colliders.size() && pb.colliders[s]) group.colliders.push_back(*pb.colliders[s]);
        }
        w.torso_groups.push_back(std::move(group));
      }
    }
    const PieceRow& row = kPieces[n];
    WreckPiece piece = make_piece(std::move(pb), id, row.bone_list(), row.mass, mech, physics, paint_of(mech));
    piece.burn = row.burn;
    body_of[n] = piece.body;
    pieces.push_back(std::move(piece));
    w.pieces[n] = PieceSlot{1, static_cast<std::uint32_t>(id)};
    w.ids.push_back(static_cast<std::uint32_t>(id));
  }

  for (std::size_t a = 0; a < kPieceCount; ++a) {
    if (!w.pieces[a].present) continue;
    for (std::size_t b = a + 1; b < kPieceCount; ++b) {
      if (!w.pieces[b].present) continue;
      // Pieces that are joined or already touch at death would be pushed apart by the solver, so
      // their contacts are switched off.
      if (joint_row(a, b) || bodies_touch(physics, body_of[a], body_of[b])) physics.exclude_pair(body_of[a], body_of[b]);
    }
  }

  for (const JointRow& r : kJoints) {
    if (!w.pieces[r.parent].present || !w.pieces[r.child].present) continue;
    MadeJoint j = make_joint(mech, r.parent, r.child, r.type, body_of[r.parent], body_of[r.child], physics,
                             kWreckStiffness);
    const float u1 = rng.next_f32();
    const float u2 = rng.next_f32();
    const bool leg = r.type == JointType::Hip || r.type == JointType::Knee || r.type == JointType::Ankle;
    // Legs hold for 0.05 to 0.45 and fade over 0.25 to 0.6, other joints for 0.3 to 0.8 and 0.4 to
    // 0.9, so the legs tend to give way first. A blast shortens both: {0.8, 0.9} becomes {0.32,
    // 0.54}.
    std::array<float, 2> hold = leg ? std::array<float, 2>{0.05f + 0.4f * u1, 0.25f + 0.35f * u2}
                                    : std::array<float, 2>{0.3f + 0.5f * u1, 0.4f + 0.5f * u2};
    if (blast) hold = {hold[0] * 0.4f, hold[1] * 0.6f};
    w.joints.push_back(WreckJoint{std::move(j.free_axes), j.joint, r.child, hold, false, r.type});
  }

  const Vec3 body_point = mech.body_point();
  if (w.pieces[0].present) {
    BodyMut torso = physics.body_mut(body_of[0]);
    // Pushing 0.8 above the body point tips the torso over as well as moving it.
    torso->apply_impulse_at_point(hit_dir * (blast ? 45.0f : 18.0f), body_point + Vec3{0.0f, 0.8f, 0.0f});
  }

  const Vec3 fire = body_point - 1.5f * hit_dir + Vec3{0.0f, 0.4f, 0.0f};
  for (const std::uint32_t id : w.ids) {
    WreckPiece& p = *find_piece(pieces, id);
    // One world point, on the side the hit came from, is stored in each piece's own frame, so the
    // fire stays attached when the pieces move apart.
    p.fire_point = apply(inverse(Transform{p.rot, p.pos}), fire);
  }

  w.mech_id = static_cast<std::uint32_t>(mech.id);
  // Between 1.1 and 2.4, measured against wreck.age in update_joints.
  w.fuse = 1.1f + 1.3f * rng.next_f32();
  w.hit_dir = hit_dir;

  if (blast) {
    start_break_up(w, true);
    // A blast throws off group 1 or 2 at once in 70% of cases; group 3 can only go in cook_off.
    if (rng.next_f32() < 0.7f) {
      const std::uint8_t g = rng.next_f32() < 0.5f ? 1 : 2;
      blow_off_group(w, g, physics, pieces, next_id, rng);
    }
  }
  return w;
}

// Each torso group gets its own 75% chance. One that has already gone is no longer in
// torso_groups, so a second attempt does nothing.
void cook_off(Wreck& wreck, Physics& physics, std::vector<WreckPiece>& pieces, std::uint32_t& next_id, Pcg32& rng) {
  if (!wreck.break_up_started) start_break_up(wreck, false);
  for (std::uint8_t g = 1; g <= 3; ++g)
    if (rng.next_f32() < 0.75f) blow_off_group(wreck, g, physics, pieces, next_id, rng);

  // One arm or the pod, sometimes the other too, sometimes a shin: thrown clear.
  std::vector<std::size_t> thrown;
  Vec3 centre{0.0f};
  const WreckPiece* torso = wreck.pieces[0].present ? find_piece(pieces, wreck.pieces[0].id) : nullptr;
  if (torso) {
    centre = physics.body(torso->body).world_com();
    if (rng.next_f32() < 0.75f) thrown.push_back(rng.next_f32() < 0.5f ? 1 : 2);
    // 3 - thrown[0] swaps 1 and 2, so the second throw never repeats the first; with nothing
    // thrown yet it takes 2.
    if (rng.next_f32() < 0.2f) thrown.push_back(thrown.empty() ? 2 : 3 - thrown[0]);
    if (rng.next_f32() < 0.25f) thrown.push_back((rng.next_u32() >> 31) == 0 ? 5 : 8);
  }
  for (const std::size_t c : thrown) {
    for (WreckJoint& j : wreck.joints) {
      // Only the joint that holds the piece to its parent is cut, so whatever hangs from the piece
      // flies with it. A piece already torn loose finds no joint here and is still thrown.
      if (j.child != c || j.broken) continue;
      j.broken = true;
      physics.remove_joint(j.joint);
      break;
    }
    WreckPiece* p = wreck.pieces[c].present ? find_piece(pieces, wreck.pieces[c].id) : nullptr;
    if (!p) continue;
    BodyMut b = physics.body_mut(p->body);
    b->wake_up();
    const Vec3 off = b->world_com() - centre;
    // The throw is level, away from the torso's centre of mass; a piece straight above or below it
    // goes along x.
    const Vec3 d = normalize_or(Vec3{off.x, 0.0f, off.z}, Vec3{1.0f, 0.0f, 0.0f});
    const float m = b->mass();
    const float out = 5.0f + 4.0f * rng.next_f32();
    const float up = 4.0f + 4.0f * rng.next_f32();
    const Vec3 spin{2.0f * rng.next_f32() - 1.0f, 2.0f * rng.next_f32() - 1.0f, 2.0f * rng.next_f32() - 1.0f};
    if (b->is_dynamic()) {
      b->apply_impulse(m * (out * d + Vec3{0.0f, up, 0.0f}));
      b->apply_torque_impulse(m * 3.0f * spin);
    }
    // Burning is only ever prolonged, so a piece with more than 10 left keeps its value.
    p->burn = std::max(p->burn, 10.0f);
  }
  for (WreckJoint& j : wreck.joints) {
    j.hold[0] = std::min(j.hold[0], wreck.age);
    j.hold[1] = std::min(j.hold[1], 0.1f);
  }
}

void start_break_up(Wreck& wreck, bool blast) {
  // The first call decides: a cook-off after a blast leaves the blast flag and the progress of the
  // break-up as they are.
  if (wreck.break_up_started) return;
  wreck.break_up_started = true;
  wreck.break_up = BreakStart{blast};
}

// Returns copies of the chosen shapes moved into another frame, and marks the originals absent.
// They are not erased, because the other torso groups address the same vector by index.
std::vector<WreckShape> rebase_shapes(std::span<const std::uint32_t> indices, std::vector<WreckShape>& shapes,
                                      const Transform& to) {
  std::vector<WreckShape> out;
  out.reserve(indices.size());
  for (const std::uint32_t i : indices) {
    if (i >= shapes.size()) panic("index out of bounds: torso shape");
    shapes[i].present = false;
    WreckShape s = shapes[i];
    s.rot = qmul(to.rot, s.rot);
    s.pos = apply(to, s.pos);
    // The copy was taken after its source was marked absent, so it has to be switched on again.
    s.present = true;
    out.push_back(s);
  }
  return out;
}

void blow_off_group(Wreck& wreck, std::uint8_t g, Physics& physics, std::vector<WreckPiece>& pieces,
                    std::uint32_t& next_id, Pcg32& rng) {
  auto it = std::find_if(wreck.torso_groups.begin(), wreck.torso_groups.end(),
                         [g](const TorsoGroup& t) { return t.group == g; });
  if (it == wreck.torso_groups.end()) return;
  TorsoGroup group = std::move(*it);
  // The last group fills the gap, so the order of torso_groups is not kept; the check avoids
  // moving an element onto itself. Removal comes before the early returns below, so a group is
  // used up even if there is no torso to blow it off.
  if (&*it != &wreck.torso_groups.back()) *it = std::move(wreck.torso_groups.back());
  wreck.torso_groups.pop_back();

  if (!wreck.pieces[0].present || pieces.empty() || group.shapes.empty()) return;
  // This points into pieces, so it must not be used after the push_back at the end.
  WreckPiece* torso = find_piece(pieces, wreck.pieces[0].id);
  if (!torso) return;

  for (const ColliderHandle c : group.colliders) physics.remove_collider(c);

  if (group.shapes[0] >= torso->shapes.size()) panic("index out of bounds: torso shape");
  const WreckShape first = torso->shapes[group.shapes[0]];
  const Quat R = torso->rot;
  const Vec3 P = torso->pos;
  // The new body takes the place and turn of the group's first shape. Rebasing puts that shape at
  // the origin without rotation, and the others keep their places relative to it, so nothing jumps
  // at the moment of separation.
  const Vec3 A = P + rotate(R, first.pos);
  const Quat q0c = conjugate(first.rot);
  std::vector<WreckShape> shapes = rebase_shapes(group.shapes, torso->shapes, Transform{q0c, -rotate(q0c, first.pos)});

  const Body& tb = physics.body(torso->body);
  // The velocity of the torso at that point, including the part due to its spin, so the fragment
  // starts with the motion it already had.
  const Vec3 v = tb.linvel + cross(tb.angvel, A - tb.world_com());
  // Outward is judged in the torso's frame and then turned into the world; a shape on the torso's
  // axis goes straight up.
  const Vec3 d = normalize_or(rotate(R, Vec3{first.pos.x, 0.0f, first.pos.z}), Vec3{0.0f, 1.0f, 0.0f});
  const float s = 6.0f + 5.0f * rng.next_f32();
  const float up = 5.0f + 4.0f * rng.next_f32();
  const Vec3 spin{16.0f * rng.next_f32() - 8.0f, 16.0f * rng.next_f32() - 8.0f, 16.0f * rng.next_f32() - 8.0f};

  BodyDesc desc;
  desc.pose = Pose{A, qmul(R, first.rot)};
  desc.linvel = v + s * d + Vec3{0.0f, up, 0.0f};
  desc.angvel = spin;
  desc.gravity_scale = 1.0f;
  desc.linear_damping = 0.05f;
  desc.angular_damping = 0.4f;
  const BodyHandle body = physics.insert_body(desc);

  const std::int32_t id = take_id(next_id);
  for (const WreckShape& sh : shapes) {
    const std::optional<EngineShape> e = part_shape(sh.shape, sh.scale);
    // A shape without an engine counterpart gets no collider but stays in the piece's shape list.
    if (!e) continue;
    Collider c;
    c.shape = e->shape;
    c.parent = body;
    c.local = Pose{sh.pos, sh.rot};
    c.mass = 0.25f;
    c.friction = 0.7f;
    c.memberships = physics::group::kMoving;
    c.filter = kLooseFilter;
    c.force_events = true;
    c.force_threshold = 30.0f;
    c.user = UserData{static_cast<std::uint32_t>(id), kWreckPieceKind, 0};
    physics.insert_collider(std::move(c));
  }

  const PiecePaint paint = torso->paint;
  // Comes after the colliders, because create reads the mass of the body they belong to.
  WreckPiece piece = WreckPiece::create(id, std::move(shapes), body, physics, paint);
  piece.burn = 3.0f;
  piece.fire_point = Vec3{0.0f};
  piece.fire_age = 0.3f;
  pieces.push_back(std::move(piece));
  wreck.blown_ids.push_back(static_cast<std::uint32_t>(id));
  // Listing the fragment in ids lets settle_fragments reach it; it has no slot in wreck.pieces.
  wreck.ids.push_back(static_cast<std::uint32_t>(id));
}

}  // namespace kor::wreck
