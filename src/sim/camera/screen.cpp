/*
 * Projects mechs and hit spheres onto the screen and measures how far the cursor lies from them,
 * so that candidates can be compared by one number. The picking and aiming queries take camera,
 * frame and cursor from a ScreenQuery, project a few world points through world_to_screen and give
 * no result when one of them has no screen position. Bearings work apart from this, from world
 * positions in the player's ground frame.
 */
#include "sim/camera/screen.h"

#include <algorithm>
#include <cmath>

#include "sim/common/math.h"
#include "sim/core/world.h"
#include "sim/maps/port_live.h"

namespace kor::view {

namespace {

struct Projector {
  glm::mat4 vp;
  std::uint32_t w, h;
  std::optional<glm::vec2> operator()(Vec3 p) const { return world_to_screen(vp, p, w, h); }
};

Projector projector(const ScreenQuery& q) { return {view_projection(q.camera), q.width, q.height}; }

struct Axis {
  Vec3 a, b;
};

// The body axis of a mech on screen; the spotter is a point in picking and aiming.
Axis body_axis(const Mech& m) {
  if (m.kind == BotKind::Spotter) return {m.pos, m.pos};
  return {m.pos + Vec3{0.0f, 0.5f * m.size, 0.0f}, m.pos + Vec3{0.0f, 7.5f * m.size, 0.0f}};
}

float flat_distance(Vec3 a, Vec3 b) {
  const float dx = a.x - b.x, dz = a.z - b.z;
  return std::sqrt(dx * dx + dz * dz);
}

}  // namespace

// Fills right and normaliser, which the width probes and the distances rely on; a query put
// together by hand must set both to match its camera and height.
ScreenQuery ScreenQuery::make(const Camera& camera, std::uint32_t width, std::uint32_t height, glm::vec2 cursor) {
  ScreenQuery q;
  q.camera = camera;
  q.width = width;
  q.height = height;
  q.cursor = cursor;
  q.right = rotate(camera.rotation, Vec3{1.0f, 0.0f, 0.0f});
  q.normaliser = static_cast<float>(height == 0 ? 1u : height);
  return q;
}

float segment_distance(glm::vec2 c, glm::vec2 a, glm::vec2 b) {
  const glm::vec2 ab = b - a;
  const float len2 = ab.x * ab.x + ab.y * ab.y;
  // The clamp keeps the nearest point between the ends, and the floor on len2 avoids 0 / 0 when a
  // and b coincide, giving t = 0. With a = (0, 0), b = (10, 0) and c = (3, 4), t is 30 / 100 = 0.3
  // and the distance 4.
  const float t = std::clamp(((c.x - a.x) * ab.x + (c.y - a.y) * ab.y) / std::max(len2, 1e-6f), 0.0f, 1.0f);
  const glm::vec2 d = c - (a + ab * t);
  return std::sqrt(d.x * d.x + d.y * d.y);
}

std::optional<float> cursor_pick_distance(const ScreenQuery& q, const Mech& m) {
  const Projector p = projector(q);
  const Axis ax = body_axis(m);
  const auto a = p(ax.a), b = p(ax.b);
  if (!a || !b) return std::nullopt;
  return segment_distance(q.cursor, *a, *b) / q.normaliser;
}

std::optional<MechUnderCursor> cursor_distance_to_mech(const ScreenQuery& q, const Mech& m) {
  const Projector p = projector(q);
  const bool spotter = m.kind == BotKind::Spotter;
  // Unlike in body_axis, the spotter has a vertical axis here, reaching 1.2 above and below its
  // position.
  const Vec3 A = spotter ? m.pos - Vec3{0.0f, 1.2f, 0.0f} : m.pos + Vec3{0.0f, 0.5f * m.size, 0.0f};
  const Vec3 B = spotter ? m.pos + Vec3{0.0f, 1.2f, 0.0f} : m.pos + Vec3{0.0f, 7.5f * m.size, 0.0f};
  const Vec3 M = spotter ? m.pos : m.pos + Vec3{0.0f, 4.0f * m.size, 0.0f};
  const float w = spotter ? 2.4f : 2.8f * m.size;
  // The step of w along the camera's right axis turns the half width in the world into pixels at
  // the mech's own depth.
  const auto a = p(A), b = p(B), mid = p(M), edge = p(M + q.right * w);
  if (!a || !b || !mid || !edge) return std::nullopt;
  // A minimum half width in pixels keeps distant mechs easy to hit: at height 1080 a spotter
  // counts as at least 27 pixels, so a cursor 54 pixels off a tiny one reads 2.
  const float floor = spotter ? 0.025f * static_cast<float>(q.height) : 6.0f;
  const glm::vec2 half = *edge - *mid;
  const float width = std::sqrt(half.x * half.x + half.y * half.y);
  const float scale = std::isnan(floor) ? width : std::max(width, floor);
  return MechUnderCursor{&m, segment_distance(q.cursor, *a, *b) / scale};
}

std::optional<PartUnderCursor> project_marker(const ScreenQuery& q, const HitSphere& s) {
  const Projector p = projector(q);
  const auto c = p(s.centre), e = p(s.centre + q.right * s.radius);
  if (!c || !e) return std::nullopt;
  const glm::vec2 r = *e - *c, d = q.cursor - *c;
  // At least 4 pixels, so a far sphere can still be picked and the division below never meets
  // zero.
  const float radius = std::max(std::sqrt(r.x * r.x + r.y * r.y), 4.0f);
  return PartUnderCursor{s.centre, s.tag, std::sqrt(d.x * d.x + d.y * d.y) / radius};
}

std::optional<AimCandidate> aim_candidate(const ScreenQuery& q, const World& w, const Mech& player, const Mech& m) {
  const Projector p = projector(q);
  const Axis ax = body_axis(m);
  const auto a = p(ax.a), b = p(ax.b);
  if (!a || !b) return std::nullopt;
  AimCandidate out;
  out.id = static_cast<std::uint32_t>(m.id);
  out.distance = segment_distance(q.cursor, *a, *b) / q.normaliser;
  // The sight tests run only for mechs near the cursor, 0.14 x 1080 = 151 pixels on a 1080 high
  // frame; farther out both flags stay false, whatever the player can see. The range is compared
  // first, which spares can_see for mechs out of reach.
  if (out.distance < 0.14f) {
    const float d = flat_distance(player.pos, m.pos);
    out.close_sight = d < 140.0f && w.can_see(player, m, false);
    out.far_sight = d < 220.0f && w.can_see(player, m, true);
  }
  return out;
}

std::optional<LabelPos> mech_label_pos(const Camera& c, std::uint32_t width, std::uint32_t height, float scale,
                                       const Mech& m) {
  const auto s = world_to_screen(view_projection(c), m.body_point(), width, height);
  if (!s) return std::nullopt;
  // Pixels become UI points, so scale must not be zero: pixel 960 at scale 2 gives 480.
  return LabelPos{s->x / scale, s->y / scale, static_cast<std::uint32_t>(m.id)};
}

float bearing_of(const BearingFrame& f, const Mech& m, float reference) {
  constexpr float kTwoPi = 6.2831855f;
  const Vec3 delta = m.pos - f.origin->pos;
  float b = math::atan2(dot(f.u, delta), dot(f.v, delta)) - reference;
  // fmod keeps the sign, so a negative remainder needs one more turn: an angle of -1 less a
  // reference of 6 is -7, which leaves -0.717 and ends as 5.566.
  b = std::fmod(b, kTwoPi);
  if (b < 0.0f) b += kTwoPi;
  return b;
}

std::vector<Bearing> enemy_bearings(const std::vector<Mech>& mechs, std::size_t skip, const World& w,
                                    std::optional<std::uint32_t> current_target, const Mech& player,
                                    const BearingFrame& frame, float reference) {
  std::vector<Bearing> out;
  for (std::size_t i = skip; i < mechs.size(); ++i) {
    const Mech& m = mechs[i];
    if (!m.alive || !port::mech_visible(w, m.id)) continue;
    if (current_target && static_cast<std::uint32_t>(m.id) == *current_target) continue;
    // Written as a negation so that a NaN distance is dropped too; the sight test comes last,
    // after the simpler rejections.
    if (!(flat_distance(m.pos, player.pos) < 220.0f)) continue;
    if (!w.can_see(player, m, true)) continue;
    out.push_back(Bearing{static_cast<std::uint32_t>(m.id), bearing_of(frame, m, reference)});
  }
  return out;
}

}  // namespace kor::view
