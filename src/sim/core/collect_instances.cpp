// The frame's draw list, source by source in the fixed order the renderer and the
// replay rely on.
#include "sim/core/collect_instances.h"

#include <algorithm>
#include <cmath>

#include "sim/core/world.h"
#include "sim/maps/port.h"
#include "sim/destruction/wreck.h"
#include "sim/draw/scenery.h"
#include "sim/maps/canyon_live.h"

namespace kor {
namespace {

using scenery::mesh;

// Adds the four extra values and the id to a plain scenery instance; the emitters below choose
// what the extras hold.
DrawInstance record(Quat rot, Vec3 extra3, float extra_w, std::int32_t id, Vec3 pos, Vec3 scale, Vec3 color,
                    MeshKey key, std::uint8_t material) {
  DrawInstance d = scenery::instance(rot, pos, scale, color, key, material);
  d.extra[0] = extra3.x;
  d.extra[1] = extra3.y;
  d.extra[2] = extra3.z;
  d.extra[3] = extra_w;
  d.id = id;
  return d;
}

void append(std::vector<DrawInstance>& out, const std::vector<DrawInstance>& list) {
  out.insert(out.end(), list.begin(), list.end());
}

void emit_lobs(const World& w, std::vector<DrawInstance>& out) {
  for (const Lob& l : w.lobs) {
    // A lob without speed points straight up, since it has no direction to normalize.
    const Vec3 dir = normalize_or(l.vel, {0.0f, 1.0f, 0.0f});
    out.push_back(record(arc({0.0f, 1.0f, 0.0f}, dir), {0.0f, l.pos.y, 1.0f}, 0.0f, draw_id::wrap(l.id), l.pos,
                         Vec3{1.0f}, Vec3{0.2f}, mesh(MeshTag::Frustum, 10, 110, 170, 620), 1));
  }
}

void emit_wires(const World& w, std::vector<DrawInstance>& out) {
  for (const TetherWire& wire : w.tether_wires) {
    const std::optional<tether::WireEnds> e = tether::wire_ends(w, wire);
    // A wire whose ends can't be found draws nothing, neither strands nor end piece.
    if (!e) continue;
    const Vec3 a = e->bot, b = e->player;
    const float span = length(b - a);
    const float slack = 1.0f - e->stretch;
    // A taut wire (stretch 1) keeps a sag of 0.05. At stretch 0.5 over a span of 20 it is 0.05 +
    // 0.072 * 0.25 * 20 = 0.41.
    const float sag = 0.05f + 0.9f * 0.08f * slack * slack * span;
    // The straight line between the ends minus a parabola that is 0 at both ends and exactly sag
    // in the middle; at s = 0.2 the drop is 0.64 of sag.
    const auto at = [&](float s) { return a + (b - a) * s - Vec3{0.0f, 4.0f * sag * s * (1.0f - s), 0.0f}; };
    // Five straight pieces stand in for the curve. They take sub-ids 0 to 4 and the end piece
    // takes 5, so each keeps its identity from frame to frame for the pose blending.
    for (std::int32_t i = 0; i < 5; ++i) {
      const float s0 = static_cast<float>(i) / 5.0f;
      const Vec3 p0 = at(s0), p1 = at(s0 + 1.0f / 5.0f);
      // The floor keeps the division below defined when the two points coincide.
      const float len = std::max(length(p1 - p0), 0.001f);
      // Each piece sits at its midpoint and is stretched by len along its own Y axis, so it
      // reaches from p0 to p1.
      const Vec3 m = (p0 + p1) / 2.0f;
      out.push_back(record(arc({0.0f, 1.0f, 0.0f}, (p1 - p0) / len), {0.0f, m.y, 1.0f}, 1.0f,
                           draw_id::tether(e->id, i), m, {1.0f, len, 1.0f}, Vec3{0.42f},
                           mesh(MeshTag::Frustum, 6, 75, 75, 1000), 19));
    }
    const Vec3 toward = normalize_or(b - a, {0.0f, 0.0f, 1.0f});
    out.push_back(record(arc({0.0f, 0.0f, 1.0f}, toward), {0.0f, b.y, 1.6f}, 1.0f, draw_id::tether(e->id, 5), b,
                         Vec3{1.0f}, {1.0f, 0.023153365f, 0.009134057f},
                         mesh(MeshTag::RoundedBox, 0, 160, 160, 300, 40), 6));
  }
}

// The spin is computed from the bomb's age rather than stored, so a copy of the world draws the
// same pose.
void emit_bombs(const volcano::Volcano& v, std::vector<DrawInstance>& out) {
  for (const volcano::LavaBomb& b : v.bombs)
    out.push_back(record(yaw_quat(3.0f * b.age), {0.0f, 0.0f, 1.3f}, 0.0f, draw_id::wrap(b.id), b.pos, Vec3{1.0f},
                         {1.0f, 0.36f, 0.08f}, mesh(MeshTag::Sphere, 10, 550), 6));
}

void emit_domes(const World& w, std::vector<DrawInstance>& out) {
  const auto now = static_cast<float>(w.time);
  for (const std::array<float, 4>& b : w.air.recent_blasts()) {
    const float x = b[0], z = b[1], start = b[2], strength = b[3];
    // A blast shows for 0.2 after its start: one begun at 10.0 is gone once the time passes 10.2.
    // Records without strength are skipped.
    if (!(strength > 0.0f) || now - start > 0.2f) continue;
    // The dome is never placed below height 0, even where the terrain is lower. Start and strength
    // travel in the extras, and all domes share id 0.
    const Vec3 pos{x, std::max(w.terrain.height(x, z), 0.0f), z};
    out.push_back(record(kIdentityQuat, {0.0f, start, strength}, 0.0f, 0, pos, Vec3{1.0f}, Vec3{1.0f},
                         mesh(MeshTag::Sphere, 28, 1000), 17));
  }
}

}  // namespace

namespace world {

void collect_instances(const World& w, std::vector<DrawInstance>& out) {
  // Records are appended in call order, so a source moved or inserted here shifts the place of
  // those after it. Sources a world lacks are skipped without leaving a gap.
  append(out, w.boulders);
  if (w.terrain.city) city::emit_instances(*w.terrain.city, out);
  collapse::draw_instances(w, out);
  if (w.port) port::emit_instances(*w.port, out);
  cars::emit_instances(w.cars.list, w.camera_pos, 170.0f, out);
  // Parts are looked up by the numeric value of the mech's kind, so part_templates must have an
  // entry for each kind in play.
  for (const Mech& m : w.mechs) m.emit_parts(w.part_templates[static_cast<std::size_t>(m.kind)], out);
  emit_lobs(w, out);
  emit_wires(w, out);
  wreck::draw_instances(w.mech_bodies, out);
  trees::emit_instances(w.trees, out);
  for (const bodies::DebrisPool& pool : w.debris_pools) bodies::debris_instances(pool, out);
  append(out, w.heap);
  birds::emit_instances(w.birds, out);
  if (w.desert) storm_instances(*w.desert, w.part_templates[0], w.camera_pos, out);
  if (w.lake) append(out, w.lake->instances);
  if (w.ice) ice::piece_instances(*w.ice, static_cast<float>(w.time), out);
  if (w.farm) {
    append(out, w.farm->props);
    emit_turbines(w, out);
  }
  if (w.volcano) emit_bombs(*w.volcano, out);
  canyon::emit_instances(w, out);
  // Coming last, the short-lived domes can appear and vanish without shifting other records.
  emit_domes(w, out);
}

}  // namespace world
}  // namespace kor
