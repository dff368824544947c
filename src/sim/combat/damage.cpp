// The world's damage rule: how much of a hit lands by its direction, what the
// training run protects, and what a lost limb or a death leaves in the world
// (loose pieces, wrecks, counters, events). Every source of harm ends here.
#include <algorithm>
#include <array>
#include <cmath>
#include <span>
#include <string_view>
#include <utility>

#include "sim/common/math.h"
#include "sim/combat/weapons.h"
#include "sim/common/take.h"
#include "sim/core/world.h"

namespace kor {
namespace {

// Sound kinds of the rule's events.
constexpr std::uint8_t kThud = 6;
constexpr std::uint8_t kBreakOff = 4;
constexpr std::uint8_t kDeflected = 27;
constexpr std::uint8_t kTetherBurst = 43;

// The calibration dummy's paint.
constexpr MechColors kDummyColors = {Rgb{0.10946172f, 0.119538434f, 0.08021983f},
                                     Rgb{0.27467737f, 0.023153365f, 0.011612245f},
                                     Rgb{1.0f, 0.06847818f, 0.023153365f}};

// A destroyed tether bot comes apart in four pieces, each the parts on its bones,
// weighing its share.
struct TetherPiece {
  std::array<std::uint8_t, 3> bones;  // the first is the anchor bone
  // How many entries of bones count; the trailing 0 in the two-bone rows is filler that bone_list
  // cuts off, not a claim on bone 0.
  std::uint8_t bone_count;
  // Mass of the whole piece, split over its colliders by volume; it also scales their contact
  // force threshold.
  float share;
  std::span<const std::uint8_t> bone_list() const { return {bones.data(), bone_count}; }
};
// The first row is special: tether_break_up passes it as first, which gives it extra lift and a
// burn time. A part on a bone that no row lists ends up in no piece.
constexpr std::array<TetherPiece, 4> kTetherPieces = {{
    {{1, 3, 6}, 3, 0.09f},
    {{0, 8, 11}, 3, 0.05f},
    {{9, 10, 0}, 2, 0.03f},
    {{12, 13, 0}, 2, 0.03f},
}};

// Kills go into the run's tallies in these two phases only; robots_destroyed rises in any phase.
bool counted(RunPhase p) { return p == RunPhase::Countdown || p == RunPhase::Wave; }

bool has_id(const std::vector<std::int32_t>& ids, std::int32_t id) {
  return std::find(ids.begin(), ids.end(), id) != ids.end();
}

// t^2 (3 - 2t) with t = v clamped to [0, 1]; NaN counts as 0.
float smooth(float v) {
  const float t = std::isnan(v) ? 0.0f : std::clamp(v, 0.0f, 1.0f);
  return t * t * (3.0f - 2.0f * t);
}

// How squarely a hit travelling along `dir` strikes the torso from behind and from
// the front; only the horizontal part of `dir` counts.
struct Facing {
  // Both values run from 0 to 1. A hit from straight behind gives rear 1 and front 0; one from the
  // exact side gives about 0.04 for both.
  float rear = 0.0f;
  float front = 0.0f;
  // Rear passes 0.5 once the cosine f exceeds 0.325, so hits up to about 71 degrees off straight
  // behind count.
  bool from_behind() const { return rear > 0.5f; }
};
Facing facing(const Mech& m, Vec3 dir) {
  float ux = 0.0f, uz = 0.0f;
  const float len = std::sqrt(dir.x * dir.x + dir.z * dir.z);
  const float inv = 1.0f / len;
  // A vertical or vanishingly short direction has no usable inverse; ux and uz then stay 0 and the
  // hit is treated as side-on.
  if (len > 0.0f && std::isfinite(inv)) {
    ux = dir.x * inv;
    uz = dir.z * inv;
  }
  // Cosine between the hit's travel and the heading: positive when the hit moves the way the mech
  // faces, and so lands on its back.
  const float f = ux * math::sin(m.heading) + uz * math::cos(m.heading);
  return Facing{smooth((f + 0.1f) / 0.85f), smooth((-f + 0.1f) / 0.85f)};
}

fx::Particle flash(glm::vec3 color, Vec3 pos, float size, float life) {
  return fx::flash(color, 1.0f, pos, Vec3{0.0f}, size, life, 2.0f);
}

// The flash where a limb comes off or a tether bursts: a glow, a timed light and sparks.
struct BreakFlash {
  glm::vec3 glow;
  float size, life;
  glm::vec3 light, fade;
  float reach, flash_time, burn_time;
  int sparks;
  float spark_scale;
};
constexpr BreakFlash kLimbFlash{{12.0f, 8.0f, 4.0f}, 5.0f, 0.12f, {1.0f, 0.8f, 0.55f}, {1.0f, 0.45f, 0.15f},
                                900.0f, 0.18f, 0.6f, 24, 1.6f};
constexpr BreakFlash kTetherFlash{{12.0f, 7.0f, 3.0f}, 2.2f, 0.1f, {1.0f, 0.7f, 0.45f}, {1.0f, 0.4f, 0.15f},
                                  260.0f, 0.12f, 0.3f, 28, 1.2f};
void break_flash(fx::Fx& fx, const BreakFlash& f, Vec3 at) {
  fx::push_glow(fx, flash(f.glow, at, f.size, f.life));
  fx::start_slot_effect(fx, at, f.light, f.reach, f.flash_time, f.burn_time, f.fade);
  fx::emit_sparks(fx, at, f.sparks, f.spark_scale);
}

// Armour plates thrown from a point: velocity (across d1 - half, up d2 + lift, across
// d3 - half) and size base + range d4, four world draws per plate.
struct Plates {
  int count;
  float across, half, up, lift, base, range, life;
};
constexpr Plates kLimbPlates{5, 12.0f, 6.0f, 6.0f, 3.0f, 0.4f, 0.49999997f, 20.0f};
constexpr Plates kWreckPlates{12, 18.0f, 9.0f, 10.0f, 6.0f, 0.6f, 0.79999995f, 30.0f};
void throw_plates(World& w, const Plates& p, Vec3 at) {
  for (int n = 0; n < p.count; ++n) {
    // The draws are named one by one to fix their order. Written straight into the call's
    // arguments they could be evaluated in another order, and the same seed would throw different
    // plates.
    const float d1 = w.rng.next_f32();
    const float d2 = w.rng.next_f32();
    const float d3 = w.rng.next_f32();
    const float d4 = w.rng.next_f32();
    const Vec3 vel{p.across * d1 - p.half, p.up * d2 + p.lift, p.across * d3 - p.half};
    bodies::spawn_debris(w.debris_pools[bodies::kPlates], w.rng, at, vel, p.base + p.range * d4, p.life, 1);
  }
}


// Works for any list whose entries carry mech_id, here the falls and the proxies. The index holds
// only until the list is changed.
template <class T>
std::optional<std::size_t> index_of_mech(const std::vector<T>& list, std::int32_t mech_id) {
  for (std::size_t k = 0; k < list.size(); ++k)
    if (list[k].mech_id == mech_id) return k;
  return std::nullopt;
}

// The player is mechs[0] throughout, so the list must not be empty.
bool source_is_player(const World& w) { return w.damage_source.tag == 1 && w.damage_source.id == w.mechs[0].id; }

// The kill cause byte of a destroyed bot.
std::uint8_t kill_cause(const World& w, bool splash) {
  // The order decides: a dash or crush beats a named cause, and a named cause beats the source.
  // Causes not tested here, such as "debris", fall through to the last lines, which give 0 or 1
  // for a mech source and 2 or 3 otherwise, the higher of each pair for splash.
  if (w.dash_hit) return 5;
  if (w.crush_hit) return 2;
  if (w.damage_cause == "ice") return 4;
  if (w.damage_cause == "eruption" || w.damage_cause == "lava") return 6;
  if (w.damage_cause == "fall") return 7;
  const std::uint8_t area = splash ? 1 : 0;
  return w.damage_source.tag == 1 ? area : static_cast<std::uint8_t>(area + 2);
}

// What destroyed the player, as the run's death cause.
std::string_view killer_name(const World& w) {
  // A named cause wins even when a mech is also set as source. A source id that matches no mech
  // ends as "other".
  if (w.damage_cause) return *w.damage_cause;
  if (w.damage_source.tag == 1) {
    if (w.damage_source.id == w.mechs[0].id) return "self";
    for (const Mech& m : w.mechs)
      if (m.id == w.damage_source.id) return kBotKindNames[static_cast<std::size_t>(m.kind)];
  }
  return "other";
}

// The rest of a lost limb: the fall lets go of it, its pieces come loose, with
// sparks, smoke and debris where it came off.
void lose_part(World& w, std::size_t i, std::uint8_t tag, Vec3 dir) {
  const Mech& m = w.mechs[i];
  const std::span<const std::uint8_t> cut = wreck::pieces_of_tag(tag);
  const auto in_cut = [cut](std::uint64_t piece) { return std::find(cut.begin(), cut.end(), piece) != cut.end(); };

  const std::optional<std::size_t> fall = index_of_mech(w.falls, m.id);
  if (fall) {
    std::vector<FallJoint>& joints = w.falls[*fall].joints;
    // One end in the cut is enough, since a joint cannot hold a piece that is leaving.
    const auto cut_off = [&](const FallJoint& j) { return in_cut(j.part_a) || in_cut(j.part_b); };
    // The joints leave the physics world before the list is trimmed, because the list holds the
    // handles needed to remove them.
    for (const FallJoint& j : joints)
      if (cut_off(j)) w.physics.remove_joint(j.joint);
    std::erase_if(joints, cut_off);
  }
  wreck::MechPieceSet* set = nullptr;
  // A proxy's piece set is preferred to the fall's. A mech with neither leaves set null, and
  // detach_part is called with that.
  if (const std::optional<std::size_t> proxy = index_of_mech(w.mech_proxies, m.id)) set = &w.mech_proxies[*proxy];
  else if (fall) set = &w.falls[*fall].parts;

  const wreck::Detached off = wreck::detach_part(set, m, w.part_templates[static_cast<std::size_t>(m.kind)], tag,
                                                 w.physics, w.mech_bodies, w.next_id, w.rng, dir);
  // Ties each loose piece to the mech it came from, by id.
  for (const wreck::DetachedPiece& p : off.pieces) w.mech_links.push_back(MechLink{m.id, p.id});

  const Vec3 k = off.point;
  break_flash(w.fx, kLimbFlash, k);
  for (int n = 0; n < 3; ++n) {
    // Smoke offsets draw from the effects state, not from w.rng, so they take nothing from the
    // world's sequence; the plates below do.
    const float e1 = fx::r(w.fx);
    const float e2 = fx::r(w.fx);
    fx::emit_smoke(w.fx, k + Vec3{e1 - 0.5f, 0.3f, e2 - 0.5f}, 1.4f, 0.4f);
  }
  throw_plates(w, kLimbPlates, k);

  w.events.push_back(WorldEvent::sound_amount(kBreakOff, k.x, k.y, k.z, 0.35f));
  w.events.push_back(WorldEvent::impact(k.x, k.y, k.z, 0.08f, 40.0f));
  // Losses on the player's own side, other than the player's, raise no notice.
  if (i == 0) w.events.push_back(WorldEvent::notice(notice::kPlayerLostPart).put_u8(5, tag));
  else if (m.side != w.mechs[0].side) w.events.push_back(WorldEvent::notice(notice::kEnemyLostPart).put_u8(5, tag));
}

void count_bot_kill(World& w) {
  w.robots_destroyed += 1;
  if (counted(w.run_phase)) w.run_kills += 1;
  w.events.push_back(WorldEvent::notice(notice::kBotDestroyed));
}

// A spotter drops out of the air, flung along the hit.
void spotter_fall(World& w, Mech& m, Vec3 dir) {
  // Unlike the other two deaths this one makes no pieces or wreck: the mech itself stays in the
  // list, dead but dying, and carries the added velocity.
  m.mark_dead();
  m.dying = true;
  m.vel += Vec3{5.0f * dir.x, 3.0f, 5.0f * dir.z};
  const Vec3 b = m.body_point();
  fx::push_glow(w.fx, flash({12.0f, 8.0f, 4.0f}, b, 6.0f, 0.12f));
  fx::emit_sparks(w.fx, b, 30, 1.6f);
  fx::emit_smoke(w.fx, b, 1.2f, 0.6f);
  w.events.push_back(WorldEvent::sound_amount(kBreakOff, b.x, b.y, b.z, 0.3f));
  w.events.push_back(WorldEvent::impact(b.x, b.y, b.z, 0.06f, 40.0f));
  count_bot_kill(w);
}

// One piece of a broken tether bot: a loose body of the parts on its bones.
std::int32_t tether_piece(World& w, const Mech& m, const TetherPiece& row, bool first, Vec3 centre, Vec3 dir) {
  // The new body sits at the anchor bone's pose, so every part is placed relative to that bone.
  const Transform& anchor = m.bones[row.bones[0]];
  const Transform to_anchor = inverse(anchor);
  const std::span<const std::uint8_t> bones = row.bone_list();
  std::vector<wreck::WreckShape> shapes;
  // Runs parallel to shapes: a part with no collision shape still pushes an empty entry, so index
  // s means the same part in both.
  std::vector<std::optional<wreck::EngineShape>> engine;
  float total = 0.0f;
  for (const MechPart& p : w.part_templates[static_cast<std::size_t>(BotKind::Tether)]) {
    if (std::find(bones.begin(), bones.end(), p.bone) == bones.end()) continue;
    shapes.push_back(wreck::placed_shape(m, p, to_anchor));
    engine.push_back(wreck::part_shape(p.shape, p.scale));
    if (engine.back()) total += engine.back()->volume;
  }
  // Keeps the mass split below from dividing by zero when the volumes add up to nothing.
  total = std::max(total, 0.0001f);

  // Pieces fly level and away from the bot's centre; one whose anchor is right above or below the
  // centre has no such direction and takes the hit's.
  const Vec3 out_dir = normalize_or(Vec3{anchor.pos.x - centre.x, 0.0f, anchor.pos.z - centre.z}, dir);
  const float d1 = w.rng.next_f32();
  const float d2 = w.rng.next_f32();
  const float d3 = w.rng.next_f32();
  const float d4 = w.rng.next_f32();
  const float d5 = w.rng.next_f32();
  // Lift runs from 2.0 to 4.5, or 3.5 to 6.0 for the first piece.
  const float up = 2.5f * d1 + 2.0f + (first ? 1.5f : 0.0f);
  const float out = 2.0f * d2 + 1.5f;

  BodyDesc desc;
  desc.pose = Pose{anchor.pos, anchor.rot};
  // Half the bot's own speed carries over, then come the outward throw, the lift and a push along
  // the hit.
  desc.linvel = 0.5f * m.vel + out * out_dir + Vec3{0.0f, up, 0.0f} + 2.5f * dir;
  desc.angvel = Vec3{16.0f * d3 - 8.0f, 16.0f * d4 - 8.0f, 16.0f * d5 - 8.0f};
  desc.gravity_scale = 1.0f;
  desc.linear_damping = 0.25f;
  desc.angular_damping = 1.0f;
  const BodyHandle body = w.physics.insert_body(desc);
  // The id is taken before the colliders are built, because each one carries it in its user data.
  w.next_id += 1;
  const auto id = static_cast<std::int32_t>(w.next_id);

  for (std::size_t s = 0; s < shapes.size(); ++s) {
    // Such a part stays in the piece's shapes but adds neither collision nor mass.
    if (!engine[s]) continue;
    Collider c;
    c.shape = engine[s]->shape;
    c.parent = body;
    c.local = Pose{shapes[s].pos, shapes[s].rot};
    // The colliders' masses add up to the share: at 0.09, volumes 2 and 1 get 0.06 and 0.03.
    c.mass = row.share * engine[s]->volume / total;
    c.friction = 0.8f;
    c.restitution = 0.05f;
    c.memberships = physics::group::kMoving;
    c.filter = wreck::kLooseFilter;
    c.filter_contacts = true;
    c.force_events = true;
    c.force_threshold = row.share * 60.0f;
    c.user = UserData{static_cast<std::uint32_t>(id), wreck::kWreckPieceKind, 0};
    w.physics.insert_collider(std::move(c));
  }
  // Moves shapes away, so it has to follow the collider loop, which still reads their positions.
  wreck::WreckPiece piece =
      wreck::WreckPiece::create(id, std::move(shapes), body, w.physics, wreck::PiecePaint{m.colors[0], m.colors[1]});
  if (first) piece.burn = 3.0f;
  w.mech_bodies.push_back(std::move(piece));
  return id;
}

// A tether bot bursts into four small pieces.
void tether_break_up(World& w, std::size_t i, Vec3 dir) {
  tether::cut_wire(w, w.mechs[i].id);
  Mech& m = w.mechs[i];
  const Vec3 b = m.body_point();
  m.mark_dead();
  // Each piece is linked back to the mech's id, as lose_part does for a lost limb.
  for (std::size_t k = 0; k < kTetherPieces.size(); ++k) {
    const std::int32_t id = tether_piece(w, m, kTetherPieces[k], k == 0, b, dir);
    w.mech_links.push_back(MechLink{m.id, static_cast<std::uint32_t>(id)});
  }

  break_flash(w.fx, kTetherFlash, b);
  for (int n = 0; n < 3; ++n) {
    const float e1 = fx::r(w.fx);
    const float e2 = fx::r(w.fx);
    const float e3 = fx::r(w.fx);
    fx::emit_smoke(w.fx, b + Vec3{0.6f * e1 - 0.3f, 0.4f * e2, 0.6f * e3 - 0.3f}, 0.7f, 0.3f);
  }
  w.events.push_back(WorldEvent::sound(kTetherBurst, b.x, b.y, b.z));
  w.events.push_back(WorldEvent::impact(b.x, b.y, b.z, 0.03f, 30.0f));
  w.events.push_back(WorldEvent::noise(b.x, b.z, 40.0f));
  count_bot_kill(w);
}

// Any other mech, the player's included, slumps into a wreck of jointed pieces.
void wreck_mech(World& w, std::size_t i, Vec3 dir, bool splash) {
  Mech& m = w.mechs[i];
  const Vec3 b = m.body_point();
  m.mark_dead();

  wreck::MechPieceSet set;
  // The pieces come from whichever set already exists: the proxy's, else the fall's once
  // dissolved, else new bodies made from the mech's pose. Taking over an existing set avoids a
  // second group of bodies for the same mech.
  if (const std::optional<std::size_t> proxy = index_of_mech(w.mech_proxies, m.id)) {
    set = take_swapped(w.mech_proxies, *proxy);
  } else if (const std::optional<std::size_t> fall = index_of_mech(w.falls, m.id)) {
    set = fall::dissolve(take_swapped(w.falls, *fall), w.physics);
  } else {
    set = wreck::piece_bodies_for_mech(m, w.part_templates[static_cast<std::size_t>(m.kind)], w.physics);
  }
  // The wreck must be in the list before the blast below, which looks up its pieces by owner to
  // spare them the impulse.
  w.wrecks.push_back(wreck::spawn_from_mech(std::move(set), m, w.physics, w.mech_bodies, w.next_id, w.rng, dir, splash));
  // This runs the whole blast again inside damage_mech, so one death can cause others. The skip
  // keeps it off this mech, and quiet_ice_a weakens the ice crack to 35% and asks for the deepest
  // time dip.
  weapons::explode(w, b, 1.7f, {.skip = i, .owner = m.id, .quiet_ice_a = 1, .style = 2});

  throw_plates(w, kWreckPlates, b);
  if (i == 0) w.events.push_back(WorldEvent::notice(notice::kPlayerDestroyed));
  else count_bot_kill(w);
}

}  // namespace

// Runs in a fixed order: training protection, direction factor, reactions to being hit, the damage
// itself, a lost limb, then death. Part, direction and splash shape the result, and a lethal call
// returns only after the wreck and any blast it sets off are done.
void World::damage_mech(std::size_t i, std::uint8_t part, Vec3 dir, float amount, bool splash, bool hull_share) {
  // This check also proves that mechs[0] exists, which source_is_player reads next.
  if (i >= mechs.size()) panic("index out of bounds: damaged mech");
  const bool player = i == 0;
  const bool by_player = source_is_player(*this);

  // The training's protected dummies shrug off direct hits; the player is told why.
  if (tutorial && !splash && !player && mechs[i].alive && tutorial->stage == TutorialStage::Salvo &&
      has_id(tutorial->dummies, mechs[i].id)) {
    // The hint comes at most once every 2 units of total_time, but the hit is dropped either way.
    if (by_player && tutorial->total_time - tutorial->dummy_hint_at >= 2.0f) {
      tutorial->dummy_hint_at = tutorial->total_time;
      events.push_back(WorldEvent::notice(notice::kTutorialHint).put_u8(5, 3));
    }
    return;
  }

  const Facing face = facing(mechs[i], dir);
  const bool heavy = mechs[i].kind == BotKind::Heavy;
  // A heavy can be hit from the rear on any part, other kinds only on the hull.
  const bool rear = (part == part_tag::kHull || heavy) && face.from_behind();
  float factor = 1.0f;
  float shield = 0.0f;
  if (heavy && part <= part_tag::kPod) {
    shield = face.front * face.front;
    // Straight from the front rear is 0 and shield 1, so the factor is 0.2; straight from behind
    // it is 2.2.
    factor = (1.0f + 1.2f * face.rear) * (1.0f - 0.8f * shield);
  } else if (heavy && (part == part_tag::kLeftLeg || part == part_tag::kRightLeg)) {
    // Legs are outside the shield and take half as much again from any direction.
    factor = 1.5f;
  } else if (!heavy && part == part_tag::kHull) {
    factor = 1.0f + 0.9f * face.rear;
  }
  // Divides the shield's cut back out, so a frontal 0.2 becomes 1.0. Clearing shield also stops
  // the deflection effects below.
  if (shield_pierce == 1 && shield > 0.0f) {
    factor = factor / std::max(1.0f - 0.8f * shield, 0.2f);
    shield = 0.0f;
  }
  const float a = amount * factor;

  // Any harmful hit by the player cuts the wire. A windup in progress is cancelled and the wire
  // goes on cooldown for 6, even when the bot survives.
  if (mechs[i].kind == BotKind::Tether && a > 0.0f && mechs[i].alive && by_player) {
    tether::cut_wire(*this, mechs[i].id);
    std::optional<BotRole>& role = mechs[i].role;
    if (role && role->windup > 0.0f) {
      role->wire_cooldown = 6.0f;
      role->windup = 0.0f;
    }
  }

  Mech& m = mechs[i];
  if (!player) {
    const auto id = static_cast<std::uint32_t>(m.id);
    // Each mech is listed once however often it is hit; hits that do no harm, or land on the dead,
    // are left out.
    if (a > 0.0f && m.alive && by_player && std::find(shot_hits.begin(), shot_hits.end(), id) == shot_hits.end())
      shot_hits.push_back(id);
    // Set whoever the attacker is, and even when the damage comes to 0.
    if (rear && m.alive) m.hit_timer = 0.5f;
  }

  // Shield is front squared, so this needs front above about 0.71; a glancing frontal hit loses
  // some damage but shows no deflection.
  if (shield > 0.5f && m.alive) {
    // Moves the point back along the hit, toward where it came from, so the sparks appear outside
    // the part.
    const Vec3 d = m.part_point(part) - 1.6f * m.size * dir;
    const Vec3 side = rotate(m.bones[1].rot, Vec3{1.0f, 0.0f, 0.0f});
    const float r = 1.6f * rng.next_f32() - 0.8f;
    // The spark goes back against the hit, with a lift of 0.6 and up to 0.8 to either side.
    const Vec3 v{r * side.x - dir.x, r * side.y + 0.6f - dir.y, r * side.z - dir.z};
    const Vec3 w = v / length(v);
    fx::emit_sparks(fx, d, 10, 1.1f);
    fx::push_glow(fx, fx::flash({9.0f, 6.0f, 2.5f}, 1.0f, d + 3.5f * w, 3.5f * w, 0.12f, 0.08f, 1.5f, 1.0f));
    // The timer is renewed by every deflected hit but the sound plays only once it is down to
    // 0.25, so rapid fire does not repeat it.
    if (m.hit_event_timer <= 0.25f) events.push_back(WorldEvent::sound(kDeflected, d.x, d.y, d.z));
    m.hit_event_timer = 0.5f;
  }

  const float h0 = m.hull;
  DamageResult out;
  if (tutorial && player) {
    // The training's player feels the push of a hit and loses nothing.
    const std::array<float, 4> parts = m.part_health;
    (void)m.damage_part(part, dir, a, splash, hull_share, rng);
    // damage_part has run in full, random draws included, and only hull and limb health are put
    // back. Its result is thrown away, so out stays at its default and leads to no lost limb or
    // death below.
    m.hull = h0;
    m.part_health = parts;
  } else {
    out = m.damage_part(part, dir, a, splash, hull_share, rng);
  }
  // Books harm to the player by the kind of bot that did it. Named causes are left out, and the
  // search starts at 1, so self-inflicted harm is too.
  if (player && !damage_cause && damage_source.tag == 1) {
    for (std::size_t j = 1; j < mechs.size(); ++j) {
      if (mechs[j].id != damage_source.id) continue;
      // The hull actually lost: a lethal hit books what was left, not its overkill.
      player_damage_by_kind[static_cast<std::size_t>(mechs[j].kind)] += h0 - std::fmax(m.hull, 0.0f);
      break;
    }
  }

  // Comes before the death check: a hit that takes a limb and kills does both, and the limb is
  // already loose when the wreck is made.
  if (out.lost >= part_tag::kCannon && out.lost <= part_tag::kRightLeg) lose_part(*this, i, out.lost, dir);
  if (!out.destroyed) return;

  if (player) {
    // The first cause stays; a later one does not replace it.
    if (!death_cause) death_cause = killer_name(*this);
  } else {
    const Vec3 b = m.body_point();
    // 0 only when a mech other than the player did it; the player and sources that are not mechs
    // both give 1.
    const std::uint8_t by = damage_source.tag != 1 || by_player ? 1 : 0;
    // Pushed before the death is carried out, so it precedes the events of any further kills the
    // wreck's blast causes.
    events.push_back(WorldEvent::highlight(highlight::kMechDestroyed)
                         .put_u8(5, kill_cause(*this, splash))
                         .put_u8(6, static_cast<std::uint8_t>(m.kind))
                         .put_u8(7, face.from_behind() ? 1 : 0)
                         .put_u8(8, by)
                         .put_i32(12, m.id)
                         .put_point(16, b.x, b.y, b.z));
    if (counted(run_phase)) kills_by_kind[static_cast<std::size_t>(m.kind)] += 1;
  }

  switch (m.kind) {
    case BotKind::Spotter: spotter_fall(*this, m, dir); break;
    case BotKind::Tether: tether_break_up(*this, i, dir); break;
    default: wreck_mech(*this, i, dir, splash); break;
  }
}

// Turns a falling body's contact into a hull hit on the living mech it names; with no such mech
// nothing happens. The hit is passed as direct, not splash, so the training's dummy protection
// applies to it.
void World::debris_strike(const FallingBody& body) {
  const auto it = std::find_if(mechs.begin(), mechs.end(), [&](const Mech& m) {
    return m.id == static_cast<std::int32_t>(body.mech_id) && m.alive;
  });
  if (it == mechs.end()) return;
  const auto i = static_cast<std::size_t>(it - mechs.begin());

  const Vec3 u = normalize_or(it->body_point() - body.pos, Vec3{0.0f, -1.0f, 0.0f});
  // A body rising faster than 1 does no harm.
  if (body.vel.y > 1.0f) return;
  // The larger of the speed toward the mech and the plain falling speed, so a body dropping past
  // the centre still counts.
  const float closing = std::max(dot(u, body.vel), -body.vel.y);
  // Written as a negation so that a NaN speed is turned away too.
  if (!(closing >= 3.5f)) return;
  // Speed counts in full from 8 up: mass 40 at speed 4 gives 40 * 0.8 * 0.5 = 16. The cap is 70.
  const float t = std::min(body.mass * 0.8f * std::min(closing / 8.0f, 1.0f), 70.0f);

  const Vec3 p = body.pos;
  events.push_back(WorldEvent::sound_amount(kThud, p.x, p.y, p.z, 1.0f, 1).put_f32(20, 0.8f));
  events.push_back(WorldEvent::impact(p.x, p.y, p.z, 0.002f * t + 0.05f, 40.0f));
  fx::emit_sparks(fx, p, 8, 1.0f);

  // Set just around the call and cleared after it, or later harm would be put down to debris.
  // While set, it also names the cause for any mechs killed by a blast this hit sets off.
  damage_cause = "debris";
  damage_mech(i, part_tag::kHull, normalize_or(body.vel, Vec3{0.0f, -1.0f, 0.0f}), t, false, true);
  damage_cause.reset();
}

void World::kill_first_bot(float x, float z) {
  // Starts at 1 to pass over the player; with no living bot the call does nothing.
  std::size_t i = 1;
  while (i < mechs.size() && !mechs[i].alive) ++i;
  if (i >= mechs.size()) return;

  Mech& bot = mechs[i];
  // Any kind but a tether is first replaced by a fresh dummy at (x, z) under the same id. A tether
  // dies where it stands, and x and z go unused.
  if (bot.kind != BotKind::Tether) {
    Mech fresh = Mech::create(bot.id, 1, false, kDummyColors, x, z, bot.legs_yaw, 210.0f, 3.9f,
                              world::WorldGround(terrain));
    // The role must be moved out before the assignment below overwrites the bot that holds it.
    fresh.role = std::move(bot.role);
    bot = std::move(fresh);
  }
  const Vec3 d = normalize_or(bot.pos - player().pos, Vec3{0.0f});
  // Sent as splash, which gets past the training's protection of its dummies.
  damage_mech(i, part_tag::kHull, d, 999.0f, true, true);
}

}  // namespace kor
