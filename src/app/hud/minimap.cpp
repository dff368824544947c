/*
 * Paints the map panel back to front: backdrop, relief quad, camera footprint, map features,
 * mechs, danger zones, objectives, player arrow and north mark. minimap() fills one View per
 * frame, and the helpers use it to turn world metres into panel points, so they all share one
 * centre, scale and rotation. The relief is costly to build, so its texture id and map byte stay
 * in HudInput and are reused until the map changes or the texture is gone. World features are
 * drawn inside a clip that objectives() lifts for its edge arrows and then restores.
 */
#include "app/hud/minimap.h"

#include <algorithm>
#include <cmath>
#include <span>

#include <glm/geometric.hpp>

#include "app/hud/danger_zones.h"
#include "app/hud/hud_frame.h"
#include "app/hud/hud_input.h"
#include "app/match/game.h"
#include "app/match/objective_markers.h"
#include "app/ui/glyphs.h"
#include "app/ui/hud_paint.h"
#include "app/ui/textures.h"
#include "sim/core/world.h"
#include "sim/maps/canyon.h"
#include "sim/maps/port_live.h"
#include "sim/mech/tether_groups.h"

namespace kor::hud {
namespace {

constexpr Color kEdge{0, 0, 0, 160};
constexpr Color kDimTeal{32, 161, 150, 179};
constexpr Color kGold{255, 200, 87, 255};

// Multiplies a channel by its alpha, rounding to nearest: 100 at alpha 170 gives 17127 / 255,
// stored as 67.
std::uint8_t premul(int v, int a) { return static_cast<std::uint8_t>((v * a + 127) / 255); }

// Pixel index of a world coordinate along either axis: -260 gives 0 and 0 gives 80. NaN and huge
// values are dealt with before the cast, which is undefined for a float that does not fit an int.
// Results can still lie outside 0..159, so callers must check the range.
int cell(float v) {
  const float c = (v + 260.0f) / kReliefCell;
  return std::isnan(c) ? 0 : static_cast<int>(std::clamp(c, -1.0f, 1000.0f));
}

// The panel's view of one frame: world (x, z) to panel points.
struct View {
  Vec2 m;      // the panel's centre
  float half;  // half its side
  float k;     // points a metre
  float cx, cz;
  glm::vec2 a, b;  // the camera's right and forward on the ground
  // Projects the offset from the centre on the camera's ground axes; the second term is subtracted
  // because panel y grows downwards. With k = 0.5, a point 100 m straight ahead lands 50 points
  // above the centre.
  Vec2 operator()(float x, float z) const {
    const float dx = x - cx, dz = z - cz;
    return {m.x + k * (dx * a.x + dz * a.y), m.y - k * (dx * b.x + dz * b.y)};
  }
  Vec2 operator()(Vec3 p) const { return (*this)(p.x, p.z); }
};

// Drops the height and rescales to length 1, so a steeply tilted camera does not shrink the map. A
// vertical or non-finite vector has no usable ground direction and gets +z instead of a division
// by zero.
glm::vec2 ground_axis(Vec3 v) {
  const glm::vec2 g{v.x, v.z};
  const float len = glm::length(g);
  if (!(len > 0) || !std::isfinite(len)) return {0.0f, 1.0f};
  return g / len;
}

// The four corners of an oriented rectangle, mapped; B = (az, -ax) unless given.
std::array<Vec2, 4> oriented(const View& v, float x, float z, float e1, float e2, glm::vec2 a, glm::vec2 b) {
  // e1 and e2 are half extents along a and b. The sign pairs walk round the perimeter, so the
  // outline does not cross itself.
  std::array<Vec2, 4> out;
  constexpr float uv[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
  for (int i = 0; i < 4; ++i)
    out[i] = v(x + uv[i][0] * e1 * a.x + uv[i][1] * e2 * b.x, z + uv[i][0] * e1 * a.y + uv[i][1] * e2 * b.y);
  return out;
}

void relief(ui::TextureRegistry& textures, const World& w, HudInput& in) {
  // The old texture is released before its id is overwritten, since this is where the cache keeps
  // it.
  if (in.minimap_texture) textures.remove(*in.minimap_texture);
  const ui::TextureId id = textures.add(kReliefSide, kReliefSide);
  if (ui::TextureImage* image = textures.find(id)) {
    image->rgba = relief_image(w);
    // The pixels are replaced directly in the image, so the registry has to be told that they
    // changed.
    textures.touch(id);
  }
  in.minimap_texture = id;
  // Remembered so that minimap() can notice a change of map and rebuild.
  in.minimap_map = static_cast<std::uint8_t>(w.map());
}

void features(ui::Painter& p, const View& v, const World& w, double t) {
  if (w.canyon) {
    const auto hideout = oriented(v, 0, -134, 17, 7.5f, {0, 1}, {1, 0});
    p.path(hideout, true, {0, 0, 0, 150}, {1.0f, {23, 115, 107, 128}});
    for (const Block& b : w.terrain.blocks) {
      const auto r = oriented(v, b.cx, b.cz, b.half_length, b.half_width, {b.cos_heading, b.sin_heading},
                              {b.sin_heading, -b.cos_heading});
      p.path(r, true, {21, 104, 96, 115}, {});
    }
    for (const canyon::CanyonBridge& rock : w.canyon->bridges) {
      // Broken bridges vanish from the map. The index check keeps a slab number beyond the
      // platform list from being read.
      if (rock.broken != 0 || rock.slab >= w.terrain.platforms.size()) continue;
      const Platform& s = w.terrain.platforms[rock.slab];
      const auto r = oriented(v, s.cx, s.cz, s.half_length, s.half_width, {s.cos_heading, s.sin_heading},
                              {s.sin_heading, -s.cos_heading});
      p.path(r, true, {83, 86, 86, 89}, {});
    }
  }
  if (w.port) {
    const Port& port = *w.port;
    const Mech& player = w.player();
    if (player.alive) {
      // The ring shows the range stored in the player's own sighting entry, scaled to points;
      // without an entry there is no ring. One alert with a value above 0 is enough to turn it
      // reddish.
      const auto own = std::find_if(port.sightings.begin(), port.sightings.end(),
                                    [&](const PortSighting& s) { return s.id == static_cast<std::uint32_t>(player.id); });
      if (own != port.sightings.end()) {
        const bool seen = std::any_of(port.alerts.begin(), port.alerts.end(), [](const IdTimer& a) { return a.value > 0; });
        p.circle(v(player.pos), own->range * v.k, {},
                 {1.0f, seen ? Color{140, 59, 52, 140} : Color{131, 135, 136, 140}});
      }
    }
    // Swings between 0.33 and 0.6, so the blips pulse without fading out entirely.
    const float q = 0.6f * (0.55f + 0.45f * std::abs(std::sin(3.0f * static_cast<float>(t))));
    for (const PortBlip& s : port.blips) p.circle(v(s.pos), std::max(9.0f * v.k, 4.0f), {}, {1.0f, ui::scale(kTeal, q)});
    for (std::size_t i = 1; i < w.mechs.size(); ++i) {
      const Mech& m = w.mechs[i];
      // Takes just the living mechs that mechs() leaves out as not visible, so a mech is not shown
      // both at its current place and at its last seen one. Tethers are excluded here because
      // mechs() draws them without a visibility test.
      if (!m.alive || m.kind == BotKind::Tether || port::mech_visible(w, m.id)) continue;
      if (const auto seen = port::last_seen(w, m.id)) p.circle(v(seen->first), 3.0f, {}, {1.0f, kDimTeal});
    }
  }
}

void mechs(ui::Painter& p, const View& v, const World& w) {
  // Starts at 1 because entry 0 is the player, who gets an arrow instead. The tether dots go down
  // before the group glyphs so that the glyphs stay on top.
  for (std::size_t i = 1; i < w.mechs.size(); ++i)
    if (const Mech& m = w.mechs[i]; m.alive && m.kind == BotKind::Tether) p.circle(v(m.pos), 1.3f, kDimTeal);
  for (const TetherGroup& group : tether::groups(w.mechs)) {
    const Vec2 at = v(group.centre);
    kind_glyph(p, at.x, at.y, 5, 4.2f, kTeal);
  }
  const Mech& player = w.player();
  for (std::size_t i = 1; i < w.mechs.size(); ++i) {
    const Mech& m = w.mechs[i];
    if (!m.alive || m.kind == BotKind::Tether || !port::mech_visible(w, m.id)) continue;
    // Red marks a mech that is aiming at the player; the shape depends on its kind alone.
    const Color c = aims_at_player(m, player) ? kRedDot : kTeal;
    const Vec2 at = v(m.pos);
    if (m.kind == BotKind::Standard) {
      p.circle(at, 3.0f, c);
      p.circle(at, 3.0f, {}, {1.0f, kEdge});
    } else {
      kind_glyph(p, at.x, at.y, static_cast<std::uint8_t>(m.kind), 4.2f, c);
    }
  }
}

void objectives(ui::Painter& p, const View& v, const game::Game& g, Rect panel, double t) {
  const Rect inner = panel.grown(-5.0f);
  for (const contracts::ObjectiveMarker& o : contracts::objective_markers(g)) {
    // Steady at 0.7 once the player is inside, otherwise pulsing between 0.5 and 1.
    const float q = o.inside ? 0.7f : 0.75f + 0.25f * std::sin(4.0f * static_cast<float>(t));
    const Color c = ui::scale(kGold, q);
    const Vec2 at = v(o.pos);
    // The 5 point inset switches a marker to its arrow form shortly before the panel's edge would
    // cut it.
    if (inner.contains(at)) {
      if (o.radius > 0) {
        // An area keeps its true size on the map, but at least 5 points so that a small one stays
        // readable. A marker without a radius becomes a diamond of fixed size.
        p.circle(at, std::max(o.radius * v.k, 5.0f), {}, {2.0f, c});
      } else {
        const std::array<Vec2, 4> diamond{Vec2{at.x, at.y - 4.5f}, Vec2{at.x + 4.5f, at.y}, Vec2{at.x, at.y + 4.5f},
                                          Vec2{at.x - 4.5f, at.y}};
        p.path(diamond, true, c, {1.0f, kEdge});
      }
      p.circle(at, 2.5f, c);
      continue;
    }
    // Off the panel: the active objective gets an arrow on the panel's edge, outside the clip.
    if (!o.active) continue;
    Vec2 u = at - v.m;
    const float len = std::hypot(u.x, u.y);
    if (len > 0) u = u * (1.0f / len);
    // Stretches the direction until its larger component reaches the inset square. With half = 100
    // and u = (0.6, -0.8) the factor is 118.75 and the offset (71.25, -95), on the upper side. The
    // 0.001 guards against a zero direction.
    const Vec2 e = v.m + u * ((v.half - 5.0f) / std::max({std::abs(u.x), std::abs(u.y), 0.001f}));
    const Vec2 n{-u.y, u.x};
    const std::array<Vec2, 3> tri{e + u * 5.0f, e - u * 4.0f + n * 5.0f, e - u * 4.0f - n * 5.0f};
    // Pop and push must stay paired: later markers rely on the clip, and minimap() pops it once at
    // the end.
    p.pop_clip();
    p.path(tri, true, c, {1.0f, kEdge});
    p.push_clip(panel);
  }
}

}  // namespace

// Fills the image in layers, shaded ground first, then city boxes, then trees, with later writes
// replacing earlier pixels. Colours passed to set() must already be premultiplied.
std::vector<std::uint8_t> relief_image(const World& w) {
  constexpr std::uint32_t n = kReliefSide;
  std::vector<std::uint8_t> px(static_cast<std::size_t>(n) * n * 4, 0);
  auto set = [&](std::uint32_t i, std::uint32_t j, Color c) {
    std::uint8_t* d = &px[(static_cast<std::size_t>(i) * n + j) * 4];
    d[0] = c.r, d[1] = c.g, d[2] = c.b, d[3] = c.a;
  };
  const glm::vec3 light = glm::normalize(glm::vec3{-1.0f, 1.5f, -0.9f});
  const terrain::Layer& ground = w.terrain.layer(terrain::kHeight);
  const auto h = [&](float x, float z) { return terrain::height_at(ground, x, z); };
  for (std::uint32_t i = 0; i < n; ++i)
    for (std::uint32_t j = 0; j < n; ++j) {
      const float x = (static_cast<float>(j) + 0.5f) * kReliefCell - 260.0f;
      const float z = (static_cast<float>(i) + 0.5f) * kReliefCell - 260.0f;
      const float centre = h(x, z);
      // Ground below height 0 gets one flat colour and skips the shading.
      if (centre < 0.0f) {
        set(i, j, {31, 41, 47, 200});
        continue;
      }
      // The normal comes from height differences across 1.6 m, which is also its y part. Flat
      // ground gives (0, 1, 0), a light of about 0.744 and v = 122.
      const glm::vec3 nrm = glm::normalize(glm::vec3{h(x - 0.8f, z) - h(x + 0.8f, z), 1.6f, h(x, z - 0.8f) - h(x, z + 0.8f)});
      const float l = std::clamp(glm::dot(nrm, light), 0.0f, 1.0f);
      const int v = static_cast<int>(std::clamp(70.0f + 70.0f * l, 0.0f, 255.0f));
      // Despite its name, this value goes to the blue channel, a little below red and green, for a
      // warm grey. Flat ground gives 114 and the stored pixel (81, 81, 76, 170).
      const int g = static_cast<int>(std::clamp(0.94f * static_cast<float>(v), 0.0f, 255.0f));
      set(i, j, {premul(v, 170), premul(v, 170), premul(g, 170), 170});
    }
  if (w.port && w.terrain.city) {
    for (const CityBox& b : w.terrain.city->boxes) {
      // Keeps boxes that span heights 3 to 5, so low ones and those hanging overhead do not show
      // up as walls.
      if (!(b.min.y < 3.0f && b.max.y > 5.0f)) continue;
      // Clipping to the image also handles a box wholly outside it: the first index then exceeds
      // the last and the loop does not run.
      const int j0 = std::max(cell(b.min.x), 0), j1 = std::min(cell(b.max.x), 159);
      const int i0 = std::max(cell(b.min.z), 0), i1 = std::min(cell(b.max.z), 159);
      for (int i = i0; i <= i1; ++i)
        for (int j = j0; j <= j1; ++j) set(static_cast<std::uint32_t>(i), static_cast<std::uint32_t>(j), {29, 32, 35, 215});
    }
  }
  for (const TreeRecord& t : w.trees.trees) {
    const int j = cell(t.x), i = cell(t.z);
    if (i >= 0 && j >= 0 && i < 160 && j < 160)
      set(static_cast<std::uint32_t>(i), static_cast<std::uint32_t>(j), {25, 31, 25, 210});
  }
  return px;
}

void minimap(ui::TextureRegistry* textures, ui::Painter& p, const game::Game& g, HudInput& in, float left,
             float bottom, float size) {
  const World& w = g.world;
  if (w.mechs.empty()) return;
  // The lookup in the registry matters too, as a remembered id may no longer name a texture.
  if (textures && (!in.minimap_texture || in.minimap_map != static_cast<std::uint8_t>(w.map()) ||
                   !textures->find(*in.minimap_texture)))
    relief(*textures, w, in);

  const Mech& player = w.player();
  const Drone& drone = g.drone;
  const Rect panel{left, bottom - size, left + size, bottom};
  View v;
  v.m = panel.center();
  v.half = size / 2;
  v.k = size / 400.0f;
  // With the player dead, the map follows the camera's focus instead.
  v.cx = player.alive ? player.pos.x : drone.focus.x;
  v.cz = player.alive ? player.pos.z : drone.focus.z;
  v.a = ground_axis(drone.rotation * Vec3{1, 0, 0});
  v.b = ground_axis(drone.rotation * Vec3{0, 0, -1});
  const double t = g.rec_clock;

  p.fill_rect(panel, 0, {0, 0, 0, 120});
  if (in.minimap_texture && textures) {
    std::array<ui::MeshVertex, 4> quad;
    const Vec2 corners[4] = {panel.min(), {panel.max_x, panel.min_y}, panel.max(), {panel.min_x, panel.max_y}};
    for (int i = 0; i < 4; ++i) {
      const Vec2 d = corners[i] - v.m;
      // The inverse of View: panel corner back to world, then to texture coordinates over the 520
      // m map. It matches View only while a and b are perpendicular unit vectors; otherwise the
      // relief would slide against the markers.
      const float x = v.cx + (d.x / v.k) * v.a.x - (d.y / v.k) * v.b.x;
      const float z = v.cz + (d.x / v.k) * v.a.y - (d.y / v.k) * v.b.y;
      quad[i] = {corners[i], {(x + 260.0f) / 520.0f, (z + 260.0f) / 520.0f}, {255, 255, 255, 255}};
    }
    const std::array<std::uint32_t, 6> tris{0, 1, 2, 0, 2, 3};
    p.mesh(quad, tris, *in.minimap_texture);
  }
  p.stroke_rect(panel, 0, {1.0f, {143, 148, 148, 153}});
  p.push_clip(panel);

  // The view's footprint on the ground.
  {
    const float aspect = drone.aspect > 0 ? drone.aspect : 16.0f / 9.0f;
    // The corner rays are cut with one flat plane: terrain height under the eye in the cockpit,
    // the focus height otherwise.
    const float ground = drone.cockpit ? std::max(w.terrain.height(drone.eye.x, drone.eye.z), 0.0f) : drone.focus.y;
    std::array<Vec2, 4> pts;
    constexpr float ndc[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
    for (int i = 0; i < 4; ++i) {
      const Drone::Ray r = drone.screen_ray(aspect, ndc[i][0], ndc[i][1]);
      // Rays that are level, rising or barely falling would meet the plane very far off or not at
      // all, so they run 400 m. An origin 20 m above the plane with dir.y = -0.5 gives 40.
      float s = r.dir.y < -0.05f ? (ground - r.origin.y) / r.dir.y : 400.0f;
      s = std::min(s, 400.0f);
      pts[i] = v(r.origin.x + s * r.dir.x, r.origin.z + s * r.dir.z);
    }
    p.path(pts, true, {29, 30, 30, 31}, {1.0f, {167, 172, 173, 179}});
  }
  features(p, v, w, t);
  mechs(p, v, w);
  for (DangerZones zones(w); const auto z = zones.next();)
    p.circle(v(z->centre), std::max(z->radius * v.k, 2.0f), {}, {1.0f, kWarningRed});
  objectives(p, v, g, panel, t);

  if (player.alive) {
    // Lengths here are panel points, so the arrow keeps its size whatever the map scale. The two
    // tail corners lie 2.5 radians either side of the heading.
    auto at = [&](float phi, float len) {
      const glm::vec2 d{std::sin(phi), std::cos(phi)};
      return v.m + Vec2{len * glm::dot(d, v.a), -len * glm::dot(d, v.b)};
    };
    const std::array<Vec2, 3> arrow{at(player.heading, 6), at(player.heading + 2.5f, 4), at(player.heading - 2.5f, 4)};
    p.path(arrow, true, {238, 246, 247, 255}, {1.0f, kEdge});
  }
  p.pop_clip();

  // North is world -z, expressed in the camera's axes. Dividing by the larger component puts the
  // letter on a square 6 points inside the edge: facing -z, it sits at the top centre.
  const Vec2 north{-v.a.y, -v.b.y};
  const float m = std::max({std::abs(north.x), std::abs(north.y), 0.001f});
  outlined_text(p, {v.m.x + north.x / m * (v.half - 6), v.m.y - north.y / m * (v.half - 6)}, ui::kCenter, "N",
                bold_font(10), kLightGrey, 150);
}

}  // namespace kor::hud
