/*
 * Runs an indoor turntable scene that shows the player's mech and acts out each change of its
 * legs, gun or paint. Hangar::create builds the static room high above the live terrain, measures
 * the mech and seeds the motes. Hangar::update then advances one shared Hangar state per frame: it
 * notes focus and loadout changes, turns the table, fires timed swap cues, frames the camera, ages
 * the particles and rebuilds the draw, particle and light lists. Mech positions stay in turntable
 * space until world_of lifts and turns them into the scene. The append methods copy out the lists
 * of the latest update, and view_matrices turns the same state into a camera.
 */
#include "app/garage/hangar.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>

#include <glm/geometric.hpp>

#include "app/garage/preview.h"
#include "app/match/game.h"
#include "app/progress/loadout_names.h"
#include "app/progress/progress.h"
#include "app/settings/switches.h"
#include "base/log.h"
#include "sim/core/world.h"
#include "sim/mech/loadout.h"

namespace kor::hangar {
namespace {

constexpr float kPi = std::numbers::pi_v<float>;
constexpr float kTwoPi = 2.0f * kPi;
constexpr float kTop = 0.36f;  // the turntable's top above the floor

// The mech stands on flat ground at height 0 with nothing on it.
class FlatGround final : public Ground {
 public:
  float height_at(float, float) const override { return 0.0f; }
  float ground_height_at(float, float, float) const override { return 0.0f; }
};

// Colours are written as sRGB bytes and converted here, so the factors applied to them elsewhere
// scale linear light.
Vec3 lin(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  return {srgb_to_linear(r), srgb_to_linear(g), srgb_to_linear(b)};
}
Vec3 amber(float k) { return k * lin(255, 200, 87); }

// The clamp comes first, so callers can pass times from before a move starts or after it ends and
// get 0 or 1. In between, 0.25 gives 0.0625 * 2.5 = 0.156 and 0.5 gives 0.5.
float smooth(float x) {
  x = std::clamp(x, 0.0f, 1.0f);
  return x * x * (3.0f - 2.0f * x);
}

// Brings an angle into -pi to pi. fmod keeps the sign of its input, hence the extra turn for
// negatives: -4 becomes -0.858, then 5.425, and comes out as 2.283.
float wrap_angle(float a) {
  a = std::fmod(a + kPi, kTwoPi);
  if (a < 0) a += kTwoPi;
  return a - kPi;
}

// Positive yaw carries +z towards +x: (0, 0, 1) turned by a quarter lands on (1, 0, 0). A point's
// bearing atan2(x, z) therefore grows by exactly yaw, which turntable relies on when it aims the
// gun.
Vec3 turn(float yaw, Vec3 p) {
  const float c = std::cos(yaw), s = std::sin(yaw);
  return {p.x * c + p.z * s, p.y, -p.x * s + p.z * c};
}
// The same rotation as turn, with w first in the constructor. The two must agree, or pieces would
// be placed with one turn and oriented with another.
Quat turn_quat(float yaw) { return Quat(std::cos(yaw / 2), 0.0f, std::sin(yaw / 2), 0.0f); }
// Quarter turn about x: the rings lie flat.
const Quat kFlat(std::sqrt(0.5f), std::sqrt(0.5f), 0.0f, 0.0f);

MeshKey unit_box() {
  MeshKey k = MeshKey::of(MeshTag::Box);
  k.d0 = k.d1 = k.d2 = 1000;
  return k;
}
// Sizes are in thousandths: radius 500 and length 1000 give a cylinder one unit wide and one tall,
// so the scale passed to piece reads as its real diameter and height.
MeshKey cylinder(std::uint8_t sides, std::uint32_t r0, std::uint32_t r1, std::uint32_t length) {
  MeshKey k = MeshKey::of(MeshTag::Frustum);
  k.a = sides;
  k.d0 = r0;
  k.d1 = r1;
  k.d2 = length;
  return k;
}
MeshKey ring() {
  MeshKey k = MeshKey::of(MeshTag::Torus);
  k.d0 = 1000;
  k.d1 = 30;
  return k;
}

DrawInstance piece(Vec3 centre, Vec3 scale, Vec3 color, std::uint8_t material, float brightness = 1.0f,
                   Quat rot = kIdentityQuat, MeshKey mesh = unit_box()) {
  DrawInstance d;
  put_rot(d, rot);
  // Set pieces carry a height 50 below their own centre here, whereas put_mech overwrites the
  // field with the turntable's top for the mech's pieces.
  d.extra[1] = centre.y - 50.0f;
  d.extra[2] = brightness;
  put3(d.pos, centre);
  put3(d.scale, scale);
  put3(d.color, color);
  d.mesh = mesh;
  d.material = material;
  return d;
}

// B is the height of the floor's upper face, and the room is centred on x = z = 0, where create
// also puts the stand. The result is stored once and copied into the draw list each frame, so
// nothing in it may depend on yaw or time.
std::vector<DrawInstance> build_room(float B) {
  std::vector<DrawInstance> v;
  v.reserve(kSetPieces);
  const Vec3 white{1.0f}, wall = lin(28, 33, 40), strip = lin(207, 228, 255);
  v.push_back(piece({0, B - 0.5f, 0}, {90, 1, 90}, lin(26, 29, 33), 19));
  // The floor layers are stacked a few millimetres apart so that no two faces share a plane: the
  // slab ends at B, this pad at B + 0.009 and the amber lines at B + 0.017.
  v.push_back(piece({0, B + 0.004f, 0}, {17, 0.01f, 17}, lin(58, 63, 69), 19));
  v.push_back(piece({0, B + 0.012f, 8.5f}, {17, 0.01f, 0.12f}, amber(0.7f), 3));
  v.push_back(piece({0, B + 0.012f, -8.5f}, {17, 0.01f, 0.12f}, amber(0.7f), 3));
  v.push_back(piece({8.5f, B + 0.012f, 0}, {0.12f, 0.01f, 17}, amber(0.7f), 3));
  v.push_back(piece({-8.5f, B + 0.012f, 0}, {0.12f, 0.01f, 17}, amber(0.7f), 3));
  // Ten marks 1.5 apart run from x = -6.75 to 6.75, centred on the stand; a change of count or
  // spacing needs a new start value.
  for (int i = 0; i < 10; ++i)
    v.push_back(piece({-6.75f + 1.5f * static_cast<float>(i), B + 0.013f, 9.2f}, {0.7f, 0.01f, 0.9f}, amber(0.7f), 3));
  v.push_back(piece({0, B + 11, -16.5f}, {80, 22, 1}, wall, 19));
  v.push_back(piece({0, B + 6.5f, -15.85f}, {12, 13, 0.3f}, white, 1));
  // Fifteen ribs from B + 0.45 to B + 12.35, inside the 13 high panel they lie on.
  for (int i = 0; i < 15; ++i)
    v.push_back(piece({0, B + 0.45f + 0.85f * static_cast<float>(i), -15.66f}, {11.8f, 0.1f, 0.1f}, white, 2));
  for (int i = 0; i < 8; ++i)
    v.push_back(piece({-5.25f + 1.5f * static_cast<float>(i), B + 0.55f, -15.64f}, {0.75f, 1.1f, 0.06f}, amber(0.5f), 3));
  v.push_back(piece({0, B + 13.85f, -15.64f}, {12, 0.08f, 0.06f}, lin(46, 230, 214), 6, 0.5f));
  for (const float x : {-7.2f, 7.2f, -16.0f, 16.0f, -25.0f, 25.0f}) {
    v.push_back(piece({x, B + 11, -15.6f}, {1.4f, 22, 1.2f}, white, 10));
    v.push_back(piece({x, B + 6, -14.97f}, {0.14f, 10, 0.06f}, strip, 6, 0.55f));
  }
  v.push_back(piece({0, B + 17, -15.9f}, {80, 0.12f, 0.08f}, strip, 6, 0.4f));
  for (const float side : {-1.0f, 1.0f}) {
    v.push_back(piece({28 * side, B + 11, 6}, {1, 22, 46}, wall, 19));
    for (const float z : {-9.0f, 0.0f, 9.0f, 18.0f}) {
      v.push_back(piece({27.3f * side, B + 11, z}, {1, 22, 1.2f}, white, 10));
      v.push_back(piece({26.76f * side, B + 6, z}, {0.06f, 10, 0.14f}, strip, 6, 0.45f));
    }
  }
  v.push_back(piece({0, B + 14.1f, 0}, {56, 0.8f, 0.8f}, white, 10));
  v.push_back(piece({0, B + 14.1f, -2.2f}, {56, 0.5f, 0.5f}, white, 10));
  v.push_back(piece({-12, B + 0.75f, -11}, {2.4f, 1.5f, 1.6f}, white, 1));
  v.push_back(piece({-12.3f, B + 2.05f, -11.1f}, {1.6f, 1.1f, 1.3f}, white, 1));
  v.push_back(piece({-9.4f, B + 0.6f, -12.2f}, {1.6f, 1.2f, 1.6f}, white, 1));
  v.push_back(piece({12.5f, B + 0.55f, -10.5f}, {2.8f, 1.1f, 1.2f}, white, 1));
  v.push_back(piece({12.5f, B + 1.25f, -10.5f}, {2.6f, 0.08f, 1}, white, 1));
  v.push_back(piece({-12, B + 1, -10.18f}, {1.6f, 0.18f, 0.02f}, amber(0.8f), 3));
  for (const Vec3 at : {Vec3{10.2f, 0.65f, -12.6f}, Vec3{11, 0.65f, -13.5f}, Vec3{14.6f, 0.65f, -12.8f}})
    v.push_back(piece({at.x, B + at.y, at.z}, {0.9f, 1.3f, 0.9f}, amber(0.45f), 3, 1.0f, kIdentityQuat,
                      cylinder(48, 500, 500, 1000)));
  // The quarter turn about z lays the cylinder's upright axis along x.
  v.push_back(piece({12.6f, B + 1.42f, -10.4f}, {1.4f, 1.2f, 1.4f}, white, 4, 1.0f,
                    Quat(std::sqrt(0.5f), 0.0f, 0.0f, std::sqrt(0.5f)), cylinder(12, 100, 100, 1900)));
  return v;
}

// The bone each drawn mech piece hangs on: the part list's, and the textured model's pieces after
// it (slots 79 to 88, then the mast on the body).
std::size_t bone_of(const DrawInstance& d, const std::vector<MechPart>& parts) {
  // Indexed by the slot minus 79: slot 82 gives entry 3, bone 7. The part list is asked first, so
  // these slots apply only past its end, and whatever matches neither falls back to bone 0.
  constexpr std::array<std::uint8_t, 10> kModelBones = {0, 1, 3, 7, 8, 9, 10, 11, 12, 13};
  const std::int32_t index = d.id - draw_id::mech_part(1, 0);
  if (index >= 0 && static_cast<std::size_t>(index) < parts.size()) return parts[static_cast<std::size_t>(index)].bone;
  if (index >= 79 && index < 89) return kModelBones[static_cast<std::size_t>(index - 79)];
  return 0;
}
// Splits the mech for swaps and previews: put_mech moves or leaves out pieces by this test and the
// next. The feet used for sparks and dust, bones 10 and 13, fall in this range.
bool leg_part(std::size_t bone) { return bone > 7; }
bool gun_part(std::size_t bone) { return bone == 4 || bone == 5; }

float draw(Pcg32& rng) { return rng.next_f32(); }

std::optional<std::pair<std::uint8_t, std::uint8_t>> env_preview() {
  // The static is filled on the first call, so the variable is read and parsed once and a bad
  // value is logged once, although update may ask every frame. Unset and unreadable both give an
  // empty result.
  static const std::optional<std::pair<std::uint8_t, std::uint8_t>> v = [] {
    const auto text = env::text("KOR_GARAGE_PREVIEW");
    if (!text) return std::optional<std::pair<std::uint8_t, std::uint8_t>>();
    const auto part = replay::parse_loadout(*text);
    if (!part)
      log::bad_switch("kor_app::garage", "KOR_GARAGE_PREVIEW", *text,
                      "is not legs:<key>, gun:<key> or paint:<key>; no part previewed");
    return part;
  }();
  return v;
}

}  // namespace

// The order legs, gun, paint is also the swap kind 0, 1, 2 that indexes kSwapNames and kScripts
// and selects the branch in fire_cue and draw_mech. With progress disabled the result is all
// zeros. Update calls this on every frame without a running swap, which is how a newly fitted item
// is noticed.
std::array<std::uint8_t, 3> fitted_loadout() {
  if (!progress::enabled()) return {0, 0, 0};
  const Progress p = progress::load();
  return {static_cast<std::uint8_t>(progress::fitted_legs(p)), static_cast<std::uint8_t>(progress::fitted_gun(p)),
          static_cast<std::uint8_t>(progress::fitted_paint(p))};
}

HangarMote spawn_mote(Hangar& h, bool high) {
  // Each random draw has its own statement, which fixes their order. Joining several in one
  // expression could change the sequence, since C++ leaves the order of most operands open.
  Pcg32& g = h.rng;
  const float a = kTwoPi * draw(g);
  const float r = 1.5f + 7.5f * draw(g);
  const float y = high ? 0.2f + 10.8f * draw(g) : 0.6f * draw(g);
  HangarMote m;
  m.life = m.life0 = 6.0f + 8.0f * draw(g);
  m.vel.x = -0.08f + 0.16f * draw(g);
  m.vel.y = 0.03f + 0.09f * draw(g);
  m.vel.z = -0.08f + 0.16f * draw(g);
  m.size = 0.018f + 0.022f * draw(g);
  m.alpha = 0.25f + 0.45f * draw(g);
  m.angle = kTwoPi * draw(g);
  m.pos = h.stand + Vec3{r * std::cos(a), y, r * std::sin(a)};
  m.color = lin(255, 230, 196);
  m.glow = 1;
  return m;
}

// Adds to whatever out already holds. The source list is filled by output during update, so create
// alone gives nothing to append.
void Hangar::append_instances(std::vector<DrawInstance>& out) const { out.insert(out.end(), draw.begin(), draw.end()); }

void Hangar::append_particles(std::vector<ParticleInstance>& billows, std::vector<ParticleInstance>& glows) const {
  billows.insert(billows.end(), billow_particles.begin(), billow_particles.end());
  glows.insert(glows.end(), glow_particles.begin(), glow_particles.end());
}

Hangar Hangar::create(const World& live) {
  Hangar h;
  const FlatGround flat;
  const auto [legs, gun, paint] = fitted_loadout();
  h.legs = legs;
  h.gun = gun;
  h.paint = paint;
  // The mech stays at the origin with zero heading. Its bones and parts are therefore in turntable
  // space, and the yaw is applied only when they are drawn or used as effect positions.
  h.mech = Mech::create(world::kPlayerId, 0, true, paint::colors(paint), 0.0f, 0.0f, 0.0f, world::kPlayerHull,
                        world::kPlayerSpeed, BotKind::Standard, flat);
  h.mech.place(0.0f, 0.0f, 0.0f, flat);
  h.mech.legs = static_cast<Legs>(legs);
  h.mech.gun = static_cast<Gun>(gun);
  h.parts = mech::base_parts();
  std::vector<DrawInstance> scratch;
  h.mech.emit_parts(h.parts, scratch);
  // Measures height and radius from the piece centres, with 0.2 and 0.6 added for their extent.
  // This happens once, for the loadout fitted at creation; run_swap leaves both values alone, so
  // the framing does not jump after a swap.
  for (const DrawInstance& d : scratch) {
    h.mech_height = std::max(h.mech_height, d.pos[1] + 0.2f);
    h.mech_radius = std::max(h.mech_radius, std::sqrt(d.pos[0] * d.pos[0] + d.pos[2] * d.pos[2]) + 0.6f);
  }
  // The room floats 160 above the highest terrain point, clear of the landscape: a peak at 40 puts
  // the floor at 200. An empty height layer counts as 0, because max_element would have nothing to
  // point at.
  const terrain::Layer& ground = live.terrain.layer(terrain::kHeight);
  const float top = ground.empty() ? 0.0f : *std::max_element(ground.begin(), ground.end());
  const float B = top + 160.0f;
  h.yaw = -0.55f;
  // An unreadable, infinite or NaN angle is logged and leaves the start yaw of -0.55. A NaN let
  // through would spread into every turned position.
  if (const auto spin = env::text("KOR_GARAGE_SPIN")) {
    const std::optional<float> v = env::parse_f32(*spin);
    if (v && std::isfinite(*v)) h.yaw = *v;
    else log::bad_switch("kor_app::garage", "KOR_GARAGE_SPIN", *spin, "is not an angle in radians; the turntable at its start");
  }
  // The generator and the stand have to be ready before the motes are spawned below, since
  // spawn_mote draws from one and offsets by the other.
  h.rng = Pcg32::from_seed(kSeed);
  h.stand = {0.0f, B, 0.0f};
  h.look_at = {0.0f, B + 0.5f * h.mech_height + 0.36f, 0.0f};
  // A starting value: camera_framing computes the eye anew from look_at and distance in every
  // update.
  h.eye = {0.0f, B + 6.0f, 30.0f};
  h.set_pieces = build_room(B);
  h.motes.reserve(kMotes);
  for (std::size_t i = 0; i < kMotes; ++i) h.motes.push_back(spawn_mote(h, true));
  // Taking over the current focus keeps the first update from seeing a change and starting a
  // camera move, as long as the shared focus is still the same by then.
  h.focus = garage::preview_focus_for_build();
  return h;
}

std::array<float, 4> swap_pose(float t) {
  const float c = std::clamp((t - 2.0f) / 0.3f, 0.0f, 1.0f);
  const float lift = 0.9f * smooth(2.0f * (t - 0.5f)) * (1.0f - c * c);
  float drop = 0.0f;
  if (t < 1.5f) {
    const float u = std::clamp(2.0f * (t - 1.0f), 0.0f, 1.0f);
    drop = -7.6f * u * u;
  } else {
    drop = -7.6f * (1.0f - smooth(2.0f * (t - 1.5f)));
  }
  const float u = t - 2.3f;
  // The sine starts at zero, so the bounce joins the landing smoothly. It dips first, by about
  // 0.14 after 0.1 s, and then dies away.
  const float bounce = t > 2.3f ? -0.28f * std::exp(-6.0f * u) * std::sin(11.0f * u) : 0.0f;
  const float weight = t < 2.45f ? smooth(2.0f * t) : 1.0f - smooth(2.0f * (t - 2.45f));
  return {lift, drop, bounce, weight};
}

// The position is a scene point, so callers convert with world_of first, unlike sound and flash,
// which take a turntable point and convert it themselves. k scales the speed, not the count.
void spawn_sparks(Hangar& h, Vec3 at, std::uint32_t count, float k) {
  for (std::uint32_t n = 0; n < count; ++n) {
    Vec3 d;
    float len2 = 0;
    // Picks points in the unit cube until one lies in the unit ball, so no direction is favoured
    // towards the cube's corners. Near-zero vectors are refused too. About half the tries succeed,
    // so the number of random draws per spark varies.
    do {
      d.x = 2.0f * draw(h.rng) - 1.0f;
      d.y = 2.0f * draw(h.rng) - 1.0f;
      d.z = 2.0f * draw(h.rng) - 1.0f;
      len2 = glm::dot(d, d);
    } while (!(len2 > 0.0001f && len2 <= 1.0f));
    const float speed = 4.0f + 7.0f * draw(h.rng);
    HangarSpark s;
    s.life = s.life0 = 0.3f + 0.5f * draw(h.rng);
    s.pos = at;
    // The vertical part is made positive and raised by 1.5, so every spark leaves upwards whatever
    // direction was drawn.
    s.vel = {d.x * speed * k, std::abs(d.y * speed * k) + 1.5f, d.z * speed * k};
    s.size = 0.045f;
    s.color = {7.0f, 2.741008f, 0.5615388f};
    s.alpha = 1.0f;
    s.gravity = 9.8f;
    s.drag = 0.6f;
    s.stretch = 0.035f;
    s.glow = 1;
    h.sparks.push_back(s);
  }
}

namespace {

// The scene's own point for a point on the turntable.
Vec3 world_of(const Hangar& h, Vec3 local) { return h.stand + Vec3{0.0f, kTop, 0.0f} + turn(h.yaw, local); }
Vec3 bone(const Hangar& h, std::size_t i) { return h.mech.bones[i].pos; }

// Takes a turntable point and queues the event at its scene position. The floats at offsets 16 and
// 20 are overwritten only when a or b is given; otherwise the values from WorldEvent::sound stand.
void sound(Hangar& h, std::uint8_t kind, Vec3 local, std::uint8_t second = 0, std::optional<float> a = {},
           std::optional<float> b = {}) {
  const Vec3 p = world_of(h, local);
  WorldEvent e = WorldEvent::sound(kind, p.x, p.y, p.z, second);
  if (a) e.put_f32(16, *a);
  if (b) e.put_f32(20, *b);
  h.events.push_back(e);
}

// Starts a light at age 0. The effects step ages it and output dims it, so nothing else needs to
// switch it off.
void flash(Hangar& h, Vec3 local, float intensity, float lifetime) {
  h.flashes.push_back({world_of(h, local), lin(191, 224, 255), intensity, 0.0f, lifetime});
}

void floor_dust(Hangar& h) {
  for (const std::size_t foot : {std::size_t{10}, std::size_t{13}}) {
    const Vec3 b = bone(h, foot);
    const Vec3 F = h.stand + turn(h.yaw, {b.x, 0.0f, b.z});
    for (int i = 0; i < 14; ++i) {
      Pcg32& g = h.rng;
      // The puffs sit 0.449 rad apart and the jitter is at most 0.2 either way, so neighbours
      // never swap places and the ring has no large gaps.
      const float a = kTwoPi * static_cast<float>(i) / 14.0f + 0.4f * draw(g) - 0.2f;
      const float v = 1.6f + 1.8f * draw(g);
      const float vy = 0.7f * draw(g);
      HangarSpark s;
      s.life = s.life0 = 1.2f + draw(g);
      s.angle = 4.0f * draw(g);
      s.spin = kTwoPi * draw(g);
      s.size = 0.5f + 0.4f * draw(g);
      // F lies at room floor height, so 0.51 puts the puff 0.15 above the turntable's top at 0.36.
      s.pos = F + Vec3{0.6f * std::cos(a), 0.51f, 0.6f * std::sin(a)};
      s.vel = {v * std::cos(a), vy, v * std::sin(a)};
      s.growth = 1.1f;
      s.color = {0.42f, 0.3323452f, 0.2318448f};
      s.alpha = 0.8f;
      s.drag = 2.2f;
      h.sparks.push_back(s);
    }
  }
}

// One barrel burst of the gun swap.
void gun_burst(Hangar& h, std::uint8_t kind) {
  const Vec3 at = bone(h, 4) + Vec3{0.0f, 0.2f, 0.25f};
  sound(h, kind, at, 1);
  spawn_sparks(h, world_of(h, at), 16, 1.0f);
  flash(h, at, 420.0f, 0.09f);
  // Taking the maximum keeps the three bursts from adding up, and leaves a stronger shake in
  // place.
  h.shake = std::max(h.shake, 0.25f);
}

// The cue numbers are positions in the matching kScripts row, so inserting or moving a time there
// means renumbering the cases here. Positions come from the mech's current bones, in turntable
// space.
void fire_cue(Hangar& h, std::uint8_t kind, int cue) {
  const float T = h.mech_height;
  const Vec3 b1 = bone(h, 1);
  if (kind == 0) {
    switch (cue) {
      case 0: sound(h, 1, b1 + Vec3{0, 4, 0}); break;
      case 1:
        sound(h, 17, b1 + Vec3{0, 2, 0}, 1);
        spawn_sparks(h, world_of(h, b1 + Vec3{-2.25f, 2.05f, 0}), 8, 0.6f);
        spawn_sparks(h, world_of(h, b1 + Vec3{2.25f, 2.05f, 0}), 8, 0.6f);
        flash(h, b1 + Vec3{0, 2, 0}, 90.0f, 0.12f);
        break;
      case 2: sound(h, 1, b1); break;
      case 3: {
        sound(h, 9, {0, 0.5f, 0}, 0, 0.7f);
        sound(h, 6, {0, 0.5f, 0}, 1, 0.6f, 0.6f);
        for (const std::size_t foot : {std::size_t{10}, std::size_t{13}}) {
          const Vec3 f = bone(h, foot);
          spawn_sparks(h, world_of(h, {f.x, 0.05f, f.z}), 10, 0.7f);
        }
        break;
      }
      case 4: sound(h, 16, {0, 0.5f, 0}); break;
      // Fires at 2.29 s, just ahead of the body's landing at 2.3 in swap_pose, so the impact
      // sound, full shake and dust meet the start of the bounce.
      case 5:
        sound(h, 24, {0, 0.3f, 0});
        sound(h, 0, {0, 0.3f, 0}, 0, 1.0f);
        h.shake = 1.0f;
        floor_dust(h);
        break;
      case 6: sound(h, 1, b1 + Vec3{0, 3, 0}); break;
      default: break;
    }
  } else if (kind == 1) {
    switch (cue) {
      case 0: sound(h, 16, bone(h, 3)); break;
      case 1: sound(h, 1, bone(h, 4)); break;
      case 2: gun_burst(h, 31); break;
      case 3:
      case 4: gun_burst(h, 5); break;
      case 5: sound(h, 1, bone(h, 4)); break;
      case 6:
        sound(h, 17, bone(h, 4), 1);
        sound(h, 7, bone(h, 4));
        break;
      default: break;
    }
  } else {
    switch (cue) {
      case 0: sound(h, 13, {0, T, 0}); break;
      case 1: sound(h, 35, {0, 0.5f * T, 0}, 0, 0.35f); break;
      case 2: sound(h, 20, {0, 0.6f * T, 0}); break;
      default: break;
    }
  }
}

constexpr std::array<std::string_view, 3> kSwapNames = {"legs", "gun", "paint"};

// Times are in seconds since the swap began, and only the first `cues` entries count. The trailing
// zeros of the paint row are padding; raising its count without filling them in would fire those
// cues at once. The end must come after the motion has finished: the leg row ends at 3.0, once the
// arms have let go at 2.95.
struct SwapScript {
  std::array<float, 7> at;
  int cues;
  float end;
};
constexpr std::array<SwapScript, 3> kScripts = {{{{0, 0.5f, 0.55f, 1.0f, 1.5f, 2.29f, 2.45f}, 7, 3.0f},
                                                 {{0, 0.5f, 0.95f, 1.1f, 1.25f, 1.35f, 1.85f}, 7, 2.3f},
                                                 {{0.1f, 0.95f, 2.0f, 0, 0, 0, 0}, 3, 2.2f}}};

void run_swap(Hangar& h, float w) {
  h.swap_time += w;
  const SwapScript& s = kScripts[h.swap_active];
  for (int c = 0; c < s.cues; ++c) {
    const std::uint32_t bit = 1u << static_cast<unsigned>(c);
    if ((h.swap_fired & bit) == 0 && h.swap_time >= s.at[static_cast<std::size_t>(c)]) {
      h.swap_fired |= bit;
      fire_cue(h, h.swap_active, c);
    }
  }
  // Storing the new item makes the shown loadout match the fitted one, so update does not start
  // the same swap again. swap_active has to be cleared last because the assignment and the log
  // line still use it.
  if (h.swap_time >= s.end) {
    (h.swap_active == 0 ? h.legs : h.swap_active == 1 ? h.gun : h.paint) = h.swap_new;
    log::debug("kor_app::garage", "hangar: {} {} on the mech", kSwapNames[h.swap_active], h.swap_new);
    h.swap_active = kNone;
    // Moves the transition to its 2.3 s mark, where camera_framing begins to pull back. The view
    // thus leaves the close-up when the swap ends, however long the swap took.
    if (h.transition != kNone) h.transition_at = h.clock - 2.3f;
  }
}

// Three modes in order of priority: aim the gun at the viewer, follow the drag, or spin freely.
// yaw_rate is what carries over from one mode to the next.
void turntable(Hangar& h, float w, float input, float drag, bool pressed) {
  const bool gun_swap = h.swap_active == 1;
  const bool facing =
      gun_swap || (h.swap_active == kNone && h.transition == 1 && h.clock - h.transition_at < 2.6f);
  // Callers pass k as 1 - exp(-w * rate), so the easing covers the same share of the gap per
  // second at any frame rate.
  const auto ease = [&](float target, float k) { h.yaw_rate += k * (target - h.yaw_rate); };
  if (facing) {
    const Vec3 b = bone(h, 3);
    // The yaw that brings bone 3 to a bearing of 0.73 rad, on the camera's side of the stage. A
    // bone at bearing -1.571 needs 0.73 + 1.571 = 2.301.
    const float target = wrap_angle(0.73f - std::atan2(b.x, b.z));
    // Wrapping the difference takes the short way round: from 3.0 to -3.0 the step aims at +0.283
    // rather than -6.
    h.yaw += (1.0f - std::exp(-3.2f * w)) * wrap_angle(target - h.yaw);
    h.yaw_rate = 0.0f;
  } else if (h.swap_active == kNone && pressed) {
    const float width = h.stage_rect[2] - h.stage_rect[0];
    // A drag of 900 times the stage width makes 1.6 turns. With a width of 0.5, a drag of 45 gives
    // 0.1 * 10.05 = 1.005 rad. The floor of 0.2 prevents a division by zero for an empty stage.
    const float d = drag / (std::max(width, 0.2f) * 900.0f) * kTwoPi * 1.6f;
    h.yaw += d;
    // Tracks the hand's speed so the table keeps turning on release. A frame of zero length is
    // left out because the speed divides by w.
    if (w > 0) h.yaw_rate += (1.0f - std::exp(-18.0f * w)) * (d / w - h.yaw_rate);
  } else {
    // A leg or paint swap brakes the table to rest, held input drives it towards 3.2 rad/s, and
    // otherwise it settles at 0.24 rad/s, one turn in about 26 s.
    if (h.swap_active != kNone) ease(0.0f, 1.0f - std::exp(-w / 0.35f));
    else if (input != 0) ease(3.2f * input, 1.0f - std::exp(-4.0f * w));
    else ease(0.24f, 1.0f - std::exp(-w / 1.3f));
    h.yaw_rate = std::clamp(h.yaw_rate, -9.0f, 9.0f);
    h.yaw += h.yaw_rate * w;
  }
  h.yaw = wrap_angle(h.yaw);
}

// Finds the point to look at and the distance, eases both, then places the eye with a slow sway
// and the shake. It needs this frame's yaw, since the gun close-up follows a turned bone.
void camera_framing(Hangar& h, float w) {
  const float T = h.mech_height, R = h.mech_radius;
  const float W = h.stage_rect[2] - h.stage_rect[0], H = h.stage_rect[3] - h.stage_rect[1];
  const Vec3 P0 = h.stand + Vec3{0.0f, 0.43f * (T + 1.16f), 0.0f};
  // 0.53204304 is 2 / F with the F of view_matrices, the height seen at distance 1, so the two
  // must change together. Dw and Dh are the distances at which the mech with its margins fits the
  // stage's share of the screen, and the larger wins. For T = 8.84 and a full-height stage, Dh =
  // 13.2 / 0.532 = 24.8. The floors of 0.15 cover an empty stage.
  const float Dw = 2.0f * std::max(R, 4.68f) * 1.15f / (h.aspect * 0.53204304f * std::max(W, 0.15f));
  const float Dh = (T + 1.16f) * 1.32f / (0.53204304f * std::max(H, 0.15f));
  const float D0 = std::max(Dw, Dh);
  Vec3 P = P0;
  float D = D0;
  if (h.transition != kNone) {
    const float a_in = smooth((h.clock - h.transition_at) / 0.7f);
    // While a swap runs the pull-back is held at zero, so the close-up lasts through it. Otherwise
    // it starts 2.3 s into the transition and takes 0.9 s.
    const float a_out = h.swap_active == kNone ? smooth((h.clock - h.transition_at - 2.3f) / 0.9f) : 0.0f;
    const float g = (1.0f - a_out) * a_in;
    Vec3 Q = P0;
    // k is the share of the full distance kept in the close-up. The paint transition changes
    // neither Q nor k, so it only moves in slightly, to 92 percent.
    float k = 0.92f;
    if (h.transition == 0) {
      const bool swapping = h.swap_active != kNone;
      Q = h.stand + Vec3{0.0f, swapping ? 4.66f : 2.96f, 0.0f};
      k = swapping ? 0.9f : 0.62f;
    } else if (h.transition == 1) {
      const Vec3 b = bone(h, 3);
      Q = h.stand + Vec3{0.0f, kTop, 0.0f} + turn(h.yaw, {b.x, b.y - 0.6f, b.z + 1.6f});
      k = 0.66f;
    }
    P = P0 + g * (Q - P0);
    D = D0 * (1.0f - g * (1.0f - k));
  }
  // A distance of zero marks the first framing, which snaps into place; easing from zero would
  // start the view inside the mech.
  if (h.cam_distance != 0.0f) {
    const float c = 1.0f - std::exp(-4.5f * w);
    h.cam_distance += c * (D - h.cam_distance);
    h.look_at += c * (P - h.look_at);
  } else {
    h.cam_distance = D;
    h.look_at = P;
  }
  const float a = 0.18f + 0.05f * std::sin(0.21f * h.clock);
  const float p = 0.11f + 0.025f * std::sin(0.17f * h.clock);
  h.eye = h.look_at + h.cam_distance * Vec3{std::sin(a) * std::cos(p), std::sin(p), std::cos(a) * std::cos(p)};
  // Keeps the eye at least 1.6 above the room floor before the shake is added, even when the
  // look-at point is low.
  h.eye.y = std::max(h.eye.y, h.stand.y + 1.6f);
  if (h.shake > 0) {
    // The square makes the shake fade softly: 1.0 moves the eye by up to 0.12 per axis, a gun
    // burst's 0.25 by 0.0075.
    const float m = 0.12f * h.shake * h.shake;
    h.eye += Vec3{m * std::sin(61.0f * h.clock), m * std::cos(47.0f * h.clock), m * std::sin(53.0f * h.clock)};
  }
}

// Ages and moves everything that has a lifetime, and must run before output so that expired sparks
// and flashes are gone when the lists are built.
void effects(Hangar& h, float w) {
  const float floor_top = h.stand.y + kTop;
  for (HangarSpark& s : h.sparks) {
    // Exponential damping shrinks the velocity but cannot reverse it, whatever the drag or frame
    // length.
    const float k = std::exp(-s.drag * w);
    s.vel.y = (s.vel.y - w * s.gravity) * k;
    s.vel.x *= k;
    s.vel.z *= k;
    s.pos += w * s.vel;
    // Only particles with gravity land. The turntable's height serves as the floor everywhere, and
    // a landing keeps 30 percent of the vertical and 60 percent of the sideways speed.
    if (s.gravity > 0 && s.pos.y < floor_top) {
      s.pos.y = floor_top;
      s.vel.y *= -0.3f;
      s.vel.x *= 0.6f;
      s.vel.z *= 0.6f;
    }
    s.angle += s.spin * w;
    s.size += s.growth * w;
    s.life -= w;
  }
  std::erase_if(h.sparks, [](const HangarSpark& s) { return s.life <= 0; });
  for (HangarMote& m : h.motes) {
    // The angle gives each mote its own phase, so they do not all sway together.
    const float ph = 3.0f * m.angle + h.clock;
    m.vel.x += std::sin(0.7f * ph) * 0.02f * w;
    m.vel.z += std::cos(0.53f * ph) * 0.02f * w;
    m.pos += w * m.vel;
    m.life -= w;
    // The mote is replaced in place, which keeps the count constant and the loop's references
    // valid.
    if (m.life <= 0 || m.pos.y > h.stand.y + 12.0f) m = spawn_mote(h, false);
  }
  for (HangarFlash& f : h.flashes) f.age += w;
  std::erase_if(h.flashes, [](const HangarFlash& f) { return f.age >= f.lifetime; });
  // Mist that follows the paint sweep. The window of 0.15 to 1.85 s and the height formula repeat
  // those in draw_mech and must stay equal to them, or the mist would part from the colour edge.
  // Halfway, at 1.0 s, the height is 0.5 T - 0.05.
  if (h.swap_active == 2 && h.swap_time > 0.15f && h.swap_time < 1.85f) {
    const float T = h.mech_height, R = h.mech_radius;
    const float p = (h.swap_time - 0.15f) / 1.7f;
    const float y = (T + 0.3f) - smooth(p) * (T + 0.7f);
    const Vec3 color = 1.4f * paint::colors(h.swap_new)[0];
    for (int i = 0; i < 3; ++i) {
      Pcg32& g = h.rng;
      const float a = kTwoPi * draw(g);
      const float vf = -0.4f + 0.6f * draw(g);
      const float speed = 0.4f + 0.8f * draw(g);
      HangarSpark s;
      s.life = s.life0 = 0.6f + 0.5f * draw(g);
      s.angle = 4.0f * draw(g);
      s.spin = kTwoPi * draw(g);
      s.size = 0.55f + 0.35f * draw(g);
      s.pos = world_of(h, {0.75f * R * std::cos(a), y, 0.75f * R * std::sin(a)});
      s.vel = speed * Vec3{-std::cos(a), vf, -std::sin(a)};
      s.growth = 1.6f;
      s.color = color;
      s.alpha = 0.2f;
      s.drag = 1.5f;
      h.sparks.push_back(s);
    }
  }
  // Full shake is gone after 0.4 s and a gun burst's after 0.1 s.
  h.shake = std::max(0.0f, h.shake - 2.5f * w);
}

// A glowing ring around the mech: height above the turntable, radius scale, brightness and colour.
// Output uses it twice, for the ring itself and for a light beside it.
struct Halo {
  float y = 0, r = 0, b = 0;
  Vec3 c{0.0f};
};

// The mech's pieces on the turntable, moved by `offset` (legs by `leg_offset`).
void put_mech(Hangar& h, const std::vector<DrawInstance>& scratch, std::vector<DrawInstance>& out,
              Vec3 offset, Vec3 leg_offset, int keep /* 0 all, 1 no legs, 2 no gun, 3 only legs, 4 only gun */) {
  const Quat r = turn_quat(h.yaw);
  for (DrawInstance d : scratch) {
    const std::size_t b = bone_of(d, h.parts);
    const bool legs = leg_part(b), gun = gun_part(b);
    if ((keep == 1 && legs) || (keep == 2 && gun) || (keep == 3 && !legs) || (keep == 4 && !gun)) continue;
    // Offsets are added before the turn, so they are in the mech's own axes.
    const Vec3 local = Vec3{d.pos[0], d.pos[1], d.pos[2]} + (legs ? leg_offset : offset);
    put3(d.pos, world_of(h, local));
    // The stored rotation is x, y, z, w while the constructor wants w first. The yaw stands on the
    // left so that it applies after the piece's own rotation.
    put_rot(d, r * Quat(d.rot[3], d.rot[0], d.rot[1], d.rot[2]));
    d.extra[1] = h.stand.y + kTop;
    out.push_back(d);
  }
}

// Sets the mech record to the requested loadout and refills scratch. The record stays changed
// afterwards, which is why draw_mech restores the fitted items at its end. The masks keep the leg
// and gun values within 0 to 3.
void emit(Hangar& h, std::uint8_t legs, std::uint8_t gun, std::uint8_t paint, std::vector<DrawInstance>& scratch) {
  h.mech.legs = static_cast<Legs>(legs & 3);
  h.mech.gun = static_cast<Gun>(gun & 3);
  h.mech.colors = paint::colors(paint);
  scratch.clear();
  h.mech.emit_parts(h.parts, scratch);
}

// Restyles the pieces from index `from` to the end in place. The product of a fast and a slow sine
// makes a flicker that comes and goes, between 1.87 and 2.53.
void hologram(std::vector<DrawInstance>& out, std::size_t from, float clock) {
  const Vec3 c = lin(46, 230, 214);
  const float b = 2.2f * (1.0f + 0.15f * std::sin(23.0f * clock) * std::sin(3.1f * clock));
  for (std::size_t i = from; i < out.size(); ++i) {
    out[i].material = 25;
    put3(out[i].color, c);
    out[i].extra[2] = b;
  }
}

// A running swap takes precedence over a preview. The returned halo is empty when the current
// state has no ring, and output then draws neither ring nor light for it.
std::optional<Halo> draw_mech(Hangar& h, std::vector<DrawInstance>& out) {
  std::vector<DrawInstance> scratch;
  const float t = h.swap_time, T = h.mech_height, R = h.mech_radius;
  std::optional<Halo> halo;
  const Vec3 teal = lin(46, 230, 214);
  if (h.swap_active == 0) {
    const auto [lift, drop, bounce, weight] = swap_pose(t);
    (void)weight;
    // The legs change at 1.5 s, when swap_pose has them at their lowest, so the exchange happens
    // out of the mech's place.
    emit(h, t < 1.5f ? h.swap_old : h.swap_new, h.gun, h.paint, scratch);
    put_mech(h, scratch, out, {0, lift + bounce, 0}, {0, lift + drop, 0}, 0);
    const float b = 0.9f * (1.0f - smooth((t - 1.9f) / 0.25f)) * smooth((t - 0.9f) / 0.2f);
    if (b > 0) halo = Halo{0.05f, 2.6f, b, teal};
  } else if (h.swap_active == 1) {
    // g is the gun's size: it shrinks to 0 by 0.9 s, the item changes at 0.95 while nothing is
    // drawn, and the new gun grows from 1.35 to 1.75. The sine then swells it to 1.08 at 1.925 and
    // back to 1 at 2.1.
    const bool fresh = t >= 0.95f;
    const float g = fresh ? smooth((t - 1.35f) / 0.4f) + 0.08f * std::sin(kPi * std::clamp((t - 1.75f) / 0.35f, 0.0f, 1.0f))
                          : 1.0f - smooth((t - 0.45f) / 0.45f);
    emit(h, h.legs, fresh ? h.swap_new : h.swap_old, h.paint, scratch);
    put_mech(h, scratch, out, {}, {}, 2);
    if (g >= 0.02f) {
      std::vector<DrawInstance> gun;
      for (DrawInstance d : scratch) {
        const std::size_t b = bone_of(d, h.parts);
        if (!gun_part(b)) continue;
        const Vec3 at = bone(h, b);
        // Draws each piece towards its own bone as it shrinks, so the gun folds into its mount
        // instead of shrinking where it floats.
        const Vec3 p = at + (Vec3{d.pos[0], d.pos[1], d.pos[2]} - at) * g;
        put3(d.pos, p);
        d.scale[1] *= g;
        gun.push_back(d);
      }
      put_mech(h, gun, out, {}, {}, 0);
    }
  } else if (h.swap_active == 2) {
    const float p = (t - 0.15f) / 1.7f;
    const float y = (T + 0.3f) - smooth(p) * (T + 0.7f);
    std::vector<DrawInstance> fresh;
    emit(h, h.legs, h.gun, h.swap_old, scratch);
    emit(h, h.legs, h.gun, h.swap_new, fresh);
    // The two lists line up piece by piece: each piece above the sweep wears the new paint.
    std::vector<DrawInstance> mixed;
    mixed.reserve(scratch.size());
    for (std::size_t i = 0; i < scratch.size() && i < fresh.size(); ++i)
      mixed.push_back(fresh[i].pos[1] > y ? fresh[i] : scratch[i]);
    put_mech(h, mixed, out, {}, {}, 0);
    if (t > 0.1f && t < 1.95f) {
      const MechColors pc = paint::colors(h.swap_new);
      // The second paint colour is raised to at least 0.05 per channel, so a black one still adds
      // a little light.
      halo = Halo{y, 0.8f * R, 1.4f, 0.6f * (pc[0] + glm::max(pc[1], Vec3{0.05f}))};
    }
  } else if (h.preview_kind == 0 || h.preview_kind == 1) {
    emit(h, h.legs, h.gun, h.paint, scratch);
    put_mech(h, scratch, out, {}, {}, h.preview_kind == 0 ? 1 : 2);
    emit(h, h.preview_kind == 0 ? h.preview_item : h.legs, h.preview_kind == 1 ? h.preview_item : h.gun, h.paint,
         scratch);
    // Taken after the fitted mech has been appended, so the hologram look reaches only the
    // previewed part that follows.
    const std::size_t from = out.size();
    put_mech(h, scratch, out, {}, {}, h.preview_kind == 0 ? 3 : 4);
    hologram(out, from, h.clock);
  } else if (h.preview_kind == 2) {
    emit(h, h.legs, h.gun, h.preview_item, scratch);
    put_mech(h, scratch, out, {}, {}, 0);
    const MechColors pc = paint::colors(h.preview_item);
    // The ring glides between the feet and the mech's full height, once up and down in about 7.9
    // s.
    halo = Halo{T * (0.5f + 0.5f * std::sin(0.8f * h.clock)), 0.8f * R, 0.7f, 0.5f * (pc[0] + pc[1])};
  } else {
    emit(h, h.legs, h.gun, h.paint, scratch);
    put_mech(h, scratch, out, {}, {}, 0);
  }
  // The mech record keeps the fitted loadout between frames.
  h.mech.legs = static_cast<Legs>(h.legs & 3);
  h.mech.gun = static_cast<Gun>(h.gun & 3);
  h.mech.colors = paint::colors(h.paint);
  return halo;
}

// f is the share of life left. It needs life0 above zero, which the spawn code ensures.
ParticleInstance particle(const HangarSpark& s, float clock) {
  const float f = std::clamp(s.life / s.life0, 0.0f, 1.0f);
  float a = 0;
  // Motes fade in over their first quarter of life and out over the last, with a twinkle between
  // 0.2 and 1. The other branch rises within 0.08 s, so sparks do not pop in, and then falls off
  // with age.
  if (s.glow == 1 && s.stretch == 0)
    a = smooth(4.0f * (1.0f - f)) * smooth(4.0f * f) * s.alpha * (0.6f + 0.4f * std::sin(5.0f * s.angle + 2.0f * clock));
  else
    a = std::pow(f, 1.4f) * std::min((s.life0 - s.life) / 0.08f, 1.0f) * s.alpha;
  ParticleInstance p{};
  p.color[0] = s.color.x;
  p.color[1] = s.color.y;
  p.color[2] = s.color.z;
  p.alpha = a;
  p.heat = 0.0f;
  p.emissive = s.glow == 1 ? 1.0f : 0.0f;
  p.seed = s.angle;
  // Grows from 0.08 at birth to 0.45 at the end of life.
  p.erosion = 0.45f - 0.37f * f;
  p.position[0] = s.pos.x;
  p.position[1] = s.pos.y;
  p.position[2] = s.pos.z;
  p.size = s.size;
  p.streak[0] = s.vel.x * s.stretch;
  p.streak[1] = s.vel.y * s.stretch;
  p.streak[2] = s.vel.z * s.stretch;
  p.rotation = s.spin;
  return p;
}

render::FrameLight light(Vec3 at, Vec3 color, float intensity) {
  return {at.x, at.y, at.z, color.x, color.y, color.z, intensity};
}

// Rebuilds the frame's lists from the state without advancing it. The draw list and particle
// vectors are cleared rather than replaced, so their memory is reused.
void output(Hangar& h) {
  std::vector<DrawInstance>& out = h.draw;
  out.clear();
  out.insert(out.end(), h.set_pieces.begin(), h.set_pieces.end());
  const Quat r = turn_quat(h.yaw);
  const Vec3 teal = lin(46, 230, 214);
  const MeshKey cyl = cylinder(48, 500, 500, 1000);
  // Height 0.36 centred at 0.18 puts the top at kTop, the level world_of adds for everything
  // standing on the table.
  out.push_back(piece(h.stand + Vec3{0, 0.18f, 0}, {10.4f, 0.36f, 10.4f}, Vec3{1.0f}, 10, 1.0f, r, cyl));
  out.push_back(piece(h.stand + Vec3{0, 0.365f, 0}, {9.568f, 0.02f, 9.568f}, 0.55f * lin(58, 63, 69), 19, 1.0f, r, cyl));
  out.push_back(piece(h.stand + Vec3{0, 0.37f, 0}, {5.08f, 5.08f, 1}, teal, 6, 0.12f, r * kFlat, ring()));
  out.push_back(piece(h.stand + Vec3{0, 0.37f, 0}, {2.6f, 2.6f, 1}, teal, 6, 0.05f, r * kFlat, ring()));
  // Marks every 15 degrees, each sixth one long and teal. They start from the yaw, so they turn
  // with the table.
  for (int j = 0; j < 24; ++j) {
    const float phi = h.yaw + kTwoPi * static_cast<float>(j) / 24.0f;
    const bool major = j % 6 == 0;
    const float rad = major ? 4.65f : 4.8f;
    out.push_back(piece(h.stand + Vec3{0, 0.372f, 0} + turn(phi, {0, 0, rad}),
                        major ? Vec3{0.07f, 0.02f, 0.6f} : Vec3{0.07f, 0.02f, 0.32f}, major ? teal : amber(0.6f),
                        major ? 6 : 3, 0.35f, turn_quat(phi)));
  }
  const std::optional<Halo> halo = draw_mech(h, out);
  out.push_back(piece(h.stand + Vec3{0, 13.5f, 0}, {3.2f, 0.7f, 3.2f}, Vec3{1.0f}, 2, 1.0f, r, cyl));
  out.push_back(piece(h.stand + Vec3{0, 13.14f, 0}, {1.5f, 1.5f, 1}, lin(207, 228, 255), 6, 0.07f, r * kFlat, ring()));
  if (h.swap_active == 0) {
    const auto [lift, drop, bounce, W] = swap_pose(h.swap_time);
    (void)drop, (void)bounce;
    if (W > 0) {
      const Vec3 b1 = bone(h, 1);
      for (const float sg : {-1.0f, 1.0f}) {
        // W blends the arm's height between the grip on the body, which follows the lift, and 12.8
        // when parked at the top.
        const float H = W * (b1.y + 2.05f + lift) + (1.0f - W) * 12.8f;
        const float z0 = W * b1.z, x0 = sg * 2.3f + W * b1.x;
        const auto put = [&](Vec3 local, Vec3 scale, Vec3 color, std::uint8_t material, float brightness) {
          out.push_back(piece(world_of(h, local), scale, color, material, brightness, r));
        };
        // The rod spans from the clamp to the hoist at 13.14: for H = 6 it is 7.14 long and
        // centred at 9.57.
        put({x0, H + (13.14f - H) / 2, z0}, {0.5f, 13.14f - H, 0.5f}, Vec3{1.0f}, 10, 1.0f);
        put({x0 + 0.15f * sg, H, z0}, {0.8f, 1.3f, 1.7f}, Vec3{1.0f}, 2, 1.0f);
        put({x0 + 0.15f * sg, H + 0.72f, z0}, {0.82f, 0.2f, 1.72f}, amber(1.0f), 3, 1.0f);
        put({x0 + 0.15f * sg, H - 0.2f, z0 + 0.86f}, {0.3f, 0.08f, 0.04f}, lin(255, 59, 59), 6, 0.8f);
      }
    }
  }
  if (halo)
    out.push_back(piece(world_of(h, {0, halo->y, 0}), {halo->r, halo->r, 1}, halo->c, 6, halo->b, kFlat, ring()));

  h.billow_particles.clear();
  h.glow_particles.clear();
  for (const HangarSpark& s : h.sparks) (s.glow ? h.glow_particles : h.billow_particles).push_back(particle(s, h.clock));
  for (const HangarMote& m : h.motes) (m.glow ? h.glow_particles : h.billow_particles).push_back(particle(m, h.clock));

  // Clearing first blanks the slots that go unused this frame. Three fixed lights come first, then
  // the halo's if there is one.
  h.lights = {};
  h.lights[0] = light(h.stand + Vec3{-7.469161f, 8.5f, -4.739369f}, lin(143, 191, 255), 520);
  h.lights[1] = light(h.stand + Vec3{5.320807f, 7.0f, -7.066754f}, lin(143, 191, 255), 380);
  h.lights[2] = light(h.stand + Vec3{4.562797f, 1.2f, 8.317505f}, lin(255, 184, 120), 140);
  std::size_t slot = 3;
  if (halo) h.lights[slot++] = light(world_of(h, {0, halo->y, 0}) + Vec3{0.716118f, 0, 3.935375f}, halo->c, 90 * halo->b);
  // Walks from the newest flash back, so when slots run out the older ones are dropped: two fit
  // beside a halo, three without. The square fade leaves a 420 flash at 105 halfway through its
  // life.
  for (auto it = h.flashes.rbegin(); it != h.flashes.rend() && slot < 6; ++it) {
    const float k = 1.0f - it->age / it->lifetime;
    h.lights[slot++] = light(it->pos, it->color, it->intensity * k * k);
  }
}

}  // namespace

void Hangar::update(float dt, bool q_held, bool e_held, float screen_aspect, float pad_turn) {
  // The cap keeps a stall from throwing particles or skipping through a swap: after a one second
  // pause, everything advances by 0.1 s.
  const float w = std::clamp(dt, 0.0f, 0.1f);
  clock += w;
  aspect = screen_aspect;
  const garage::GaragePreview shared = garage::preview_take();
  stage_rect = shared.stage_rect;
  // A preview chosen in the interface wins over the one from the environment, which in turn wins
  // over none.
  if (shared.preview_kind != garage::kNoPreview) {
    preview_kind = shared.preview_kind;
    preview_item = shared.preview_item;
  } else if (const auto forced = env_preview()) {
    preview_kind = forced->first;
    preview_item = forced->second;
  } else {
    preview_kind = kNone;
  }
  if (shared.focus != focus) {
    focus = shared.focus;
    transition = focus;
    transition_at = clock;
  }
  // Differences are taken one at a time in the order legs, gun, paint. An item changed during a
  // swap waits, because the comparison resumes only when swap_active is clear again.
  if (swap_active == kNone) {
    const std::array<std::uint8_t, 3> now = fitted_loadout();
    const std::array<std::uint8_t, 3> shown = {legs, gun, paint};
    for (std::uint8_t k = 0; k < 3; ++k) {
      if (now[k] == shown[k]) continue;
      swap_kind = swap_active = k;
      swap_old = shown[k];
      swap_new = now[k];
      swap_time = 0;
      swap_fired = 0;
      transition = k;
      transition_at = clock;
      break;
    }
  }
  float input = (e_held ? 1.0f : 0.0f) - (q_held ? 1.0f : 0.0f);
  // The stick has a dead zone of 0.2, so a resting one does not disturb the idle spin; beyond it,
  // it adds to the keys.
  if (std::abs(pad_turn) > 0.2f) input += pad_turn;
  // The order matters: the yaw must be settled before cues, camera and effects convert points with
  // it, and a cue's shake must be set before camera_framing reads it. Output comes last and sees
  // the finished state.
  turntable(*this, w, input, shared.drag_total, shared.pressed);
  if (swap_active != kNone) run_swap(*this, w);
  // 3.2 is the 2.3 s hold plus the 0.9 s pull-back in camera_framing, so clearing the transition
  // causes no jump.
  if (swap_active == kNone && clock - transition_at > 3.2f) {
    transition = kNone;
    transition_at = 0;
  }
  camera_framing(*this, w);
  // Turns the stage's centre from 0 to 1 screen shares with y down into -1 to 1 with y up: the
  // rectangle 0.3, 0.1, 1.0, 0.9 gives (0.3, 0).
  center_ndc = {stage_rect[0] + stage_rect[2] - 1.0f, 1.0f - (stage_rect[1] + stage_rect[3])};
  effects(*this, w);
  output(*this);
}

void view_matrices(game::CameraView& v, const Hangar& h, float time, float real_time) {
  // Needs the eye apart from look_at and not straight above or below it, or the normalised vectors
  // would be undefined. The small pitch in camera_framing keeps to that.
  const Vec3 f = glm::normalize(h.look_at - h.eye);
  const Vec3 s = glm::normalize(glm::cross(f, Vec3{0, 1, 0}));
  const Vec3 u = glm::cross(s, f);
  glm::mat4 view(1.0f);
  view[0] = {s.x, u.x, -f.x, 0};
  view[1] = {s.y, u.y, -f.y, 0};
  view[2] = {s.z, u.z, -f.z, 0};
  view[3] = {-glm::dot(s, h.eye), -glm::dot(u, h.eye), glm::dot(f, h.eye), 1};
  // The inverse tangent of half the vertical field of view, which is about 29.8 degrees.
  constexpr float F = 3.759094f;
  glm::mat4 proj(0.0f);
  proj[0] = {F / h.aspect, 0, 0, 0};
  proj[1] = {0, F, 0, 0};
  // Adding the centre times the distance before the perspective divide shifts the picture, so
  // look_at lands in the middle of the stage instead of the screen.
  proj[2] = {-h.center_ndc[0], -h.center_ndc[1], 0, -1};
  // Reversed depth without a far plane: the stored depth is 1 / distance, so 1 at one unit and
  // 0.05 at twenty. The depth test has to treat larger values as nearer.
  proj[3] = {0, 0, 1, 0};
  v.view = view;
  v.proj = proj;
  // Camera to world: the columns s, u, -f.
  v.rot = glm::quat_cast(glm::mat3(s, u, -f));
  v.pos = h.eye;
  v.focus = h.stand + Vec3{0, 3, 0};
  v.time = time;
  v.real_time = real_time;
  v.stress = 0;
  v.subject = h.look_at;
  v.cut = 0;
  v.film = 0;
}

}  // namespace kor::hangar
