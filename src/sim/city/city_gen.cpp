// The city map's layout from a fixed seed: streets every 60 m, 72 blocks, plazas,
// lanes and alleys, one building per parcel, roof props, facade panels and the
// solved coarse waypoint graph. Runs on the map worker: everything stays local.
#include <array>
#include <cmath>

#include "sim/city/city.h"
#include "sim/common/math.h"
#include "sim/common/rng.h"

namespace kor::city {
namespace {

// Turns one random stream into a finished city. generate() sorts the gaps between streets into
// block kinds, has the helpers below cut the built blocks into parcels, makes a building of each
// parcel, then derives roof props, frames, collision boxes and walls from the buildings. The
// helpers draw from the same generator, so the number and order of draws are part of the layout:
// one draw more or fewer changes what comes after it. from_blocks() takes ready shapes instead of
// drawing them, and both end in finish().
constexpr std::uint64_t kSeed = 49534;
constexpr glm::vec2 kCentre{24.0f, 58.0f};
constexpr std::array<std::uint32_t, 9> kPalette = {0xD9CBB0, 0xCFB58C, 0xBFB6A8, 0xD8B9A0, 0xE4DDD0,
                                                   0xC2A27A, 0xA9A49A, 0xD4C4A0, 0xC79F86};

// The three kinds of draw the layout takes, one output each.
struct Draws {
  // A reference, so that draws made here and those subdivide makes straight from the generator
  // advance one sequence.
  Pcg32& g;
  float unit() { return g.next_f32(); }
  std::uint32_t pick(std::uint32_t k) {
    // The high half of a 64-bit product scales the draw to 0..k-1: with k = 3, a draw of
    // 0x80000000 gives 1. Without the widening the high half would be lost.
    return static_cast<std::uint32_t>((std::uint64_t{g.next_u32()} * k) >> 32);
  }
  std::uint32_t bits() { return g.next_u32(); }
};

float to_linear(std::uint32_t channel) {
  const float s = static_cast<float>(channel) / 255.0f;
  // The sRGB curve's two branches: channel 0xD9 is 0.851 as stored and about 0.694 in linear
  // light.
  return s <= 0.04045f ? s / 12.92f : math::pow((s + 0.055f) / 1.055f, 2.4f);
}

float centre_distance(float cx, float cz) {
  return std::sqrt((cx - kCentre.x) * (cx - kCentre.x) + (cz - kCentre.y) * (cz - kCentre.y));
}

void plaza_block(const CityBlock& b, Draws& r, std::vector<Parcel>& parcels, std::vector<Plot>& plots) {
  const float u2 = r.unit();
  const float h = (u2 + u2) + 11.0f;
  plots.push_back({b.x0 + h, b.z0 + h, b.x1 - h, b.z1 - h, 2});
  // The first two strips take the corners and the last two fit between them, so the ring around
  // the court is covered without overlap. The loop below relies on this order: i < 2 means a strip
  // along x.
  const Parcel strips[4] = {{b.x0, b.z0, b.x1, b.z0 + h},
                            {b.x0, b.z1 - h, b.x1, b.z1},
                            {b.x0, b.z0 + h, b.x0 + h, b.z1 - h},
                            {b.x1 - h, b.z0 + h, b.x1, b.z1 - h}};
  const std::uint32_t a = r.bits() >> 30;
  std::uint32_t side_b = a;
  if (r.unit() < 0.75f) {
    const std::uint32_t x = r.bits();
    // Adds 1 to 3 before wrapping, so the second side differs from the first: a = 3 with a scaled
    // draw of 1 gives 5 % 4 = 1. When the 0.75 test fails, side_b stays equal to a and a single
    // side opens.
    side_b = (a + 1 + static_cast<std::uint32_t>((std::uint64_t{x} * 3) >> 32)) % 4;
  }
  for (std::uint32_t i = 0; i < 4; ++i) {
    const Parcel& s = strips[i];
    const bool along_x = i < 2;
    if (i == a || i == side_b) {
      const float g = r.unit() * 1.5f + 9.0f;
      const float u = r.unit();
      // The passage is placed within the court's extent, so it leads into the court and not into a
      // corner. With h = 12 on a 40 m block and g = 9, its centre ranges from 16.5 to 23.5 m along
      // the side.
      const float lo = along_x ? b.x0 + h : b.z0 + h;
      const float hi = along_x ? b.x1 - h : b.z1 - h;
      const float l = lo + g * 0.5f;
      const float rr = std::max(hi - g * 0.5f, l + 0.01f);
      const float c = u * (rr - l) + l;
      if (along_x) {
        parcels.push_back({s.x0, s.z0, c - g * 0.5f, s.z1});
        parcels.push_back({c + g * 0.5f, s.z0, s.x1, s.z1});
        plots.push_back({c - g * 0.5f, s.z0, c + g * 0.5f, s.z1, 3});
      } else {
        parcels.push_back({s.x0, s.z0, s.x1, c - g * 0.5f});
        parcels.push_back({s.x0, c + g * 0.5f, s.x1, s.z1});
        plots.push_back({s.x0, c - g * 0.5f, s.x1, c + g * 0.5f, 3});
      }
    } else if (along_x && r.unit() < 0.6f) {
      const float t = r.unit();
      const float xs = (s.x1 - s.x0) * (t * 0.20000002f + 0.4f) + s.x0;
      parcels.push_back({s.x0, s.z0, xs, s.z1});
      parcels.push_back({xs, s.z0, s.x1, s.z1});
    } else {
      parcels.push_back(s);
    }
  }
}

// For w = 0.5 a lane is 9.25 m wide and an alley 3.4 m.
float cut_width(bool lane, float w) { return lane ? w * 1.5f + 8.5f : w * 0.79999995f + 3.0f; }

void cut_block(const CityBlock& b, Draws& r, std::vector<Parcel>& parcels, std::vector<Plot>& plots) {
  const float cx = (b.x0 + b.x1) * 0.5f, cz = (b.z0 + b.z1) * 0.5f;
  // A statement per draw fixes their order in the stream; calls inside one expression may run in
  // an unspecified order.
  const float a = r.unit();
  const float kind = r.unit();
  const float w = r.unit();
  const float f = r.unit();
  const bool lane = kind < 0.65f;
  const bool band_x = a < 0.5f;  // the first cut runs along x
  const float h1 = cut_width(lane, w) * 0.5f;
  // The cut's centre lies off the block's middle by f * 10 - 5: f = 0.8 moves it 3 m.
  const float p1 = (f * 10.0f - 5.0f) + (band_x ? cz : cx);
  Parcel pa, pb;
  if (band_x) {
    plots.push_back({b.x0, p1 - h1, b.x1, p1 + h1, static_cast<std::uint8_t>(lane ? 0 : 1)});
    pa = {b.x0, b.z0, b.x1, p1 - h1};
    pb = {b.x0, p1 + h1, b.x1, b.z1};
  } else {
    plots.push_back({p1 - h1, b.z0, p1 + h1, b.z1, static_cast<std::uint8_t>(lane ? 0 : 1)});
    pa = {b.x0, b.z0, p1 - h1, b.z1};
    pb = {p1 + h1, b.z0, b.x1, b.z1};
  }
  if (r.unit() >= 0.4f) {
    parcels.push_back(pa);
    parcels.push_back(pb);
  } else {
    // A second cut of the other kind crosses the first.
    const float w2 = r.unit();
    const float f2 = r.unit();
    const bool lane2 = !lane;
    const float h2 = cut_width(lane2, w2) * 0.5f;
    const float p2 = (f2 * 10.0f - 5.0f) + (band_x ? cx : cz);
    const auto kind2 = static_cast<std::uint8_t>(lane2 ? 0 : 1);
    // Parcel order becomes building order, and so decides which draws a building gets.
    for (const Parcel& piece : {pa, pb}) {
      if (band_x) {
        parcels.push_back({piece.x0, piece.z0, p2 - h2, piece.z1});
        parcels.push_back({p2 + h2, piece.z0, piece.x1, piece.z1});
      } else {
        parcels.push_back({piece.x0, piece.z0, piece.x1, p2 - h2});
        parcels.push_back({piece.x0, p2 + h2, piece.x1, piece.z1});
      }
    }
    // The second cut is stored as two plots that stop at the first cut's edges. build_nav_graph
    // puts waypoints where plots touch, which joins the crossing.
    for (const Parcel& piece : {pa, pb}) {
      if (band_x)
        plots.push_back({p2 - h2, piece.z0, p2 + h2, piece.z1, kind2});
      else
        plots.push_back({piece.x0, p2 - h2, piece.x1, p2 + h2, kind2});
    }
  }
  subdivide(parcels, 1, r.g);
}

std::uint8_t storeys(const CityBlock& b, float g, Draws& r) {
  // Edge blocks get 7 to 14 storeys whatever their distance. Elsewhere g, the block's distance
  // from the centre, picks the range: 2 to 4, then 3 to 7, then 4 to 9 with an occasional 11 to
  // 15.
  if (b.kind == 3) return static_cast<std::uint8_t>(7 + (r.bits() >> 29));
  if (g < 100.0f) return static_cast<std::uint8_t>(2 + r.pick(3));
  if (g < 180.0f) return static_cast<std::uint8_t>(3 + r.pick(5));
  const float u = r.unit();
  // Drawn before the test, so both outcomes use two draws, and held in 64 bits so that the
  // products below don't wrap.
  const std::uint64_t x = r.bits();
  if (u < 0.12f) return static_cast<std::uint8_t>(11 + ((x * 5) >> 32));
  return static_cast<std::uint8_t>(4 + ((x * 6) >> 32));
}

BuildingShape building(const Parcel& p, std::uint8_t floors, Draws& r) {
  const std::uint32_t hex = kPalette[r.pick(9)];
  // The brightness factor multiplies the colour after its conversion to linear, so it scales light
  // and not stored channel values.
  const float k = r.unit() * 0.12999994f + 0.92f;
  const float variation = r.unit();
  const glm::vec3 colour{to_linear((hex >> 16) & 0xFF), to_linear((hex >> 8) & 0xFF), to_linear(hex & 0xFF)};
  const float top = (static_cast<float>(floors) * kStorey + 1.0f) + 2.0f;
  return {{p.x0, kBase, p.z0}, {p.x1, top, p.z1}, colour * k, variation, floors};
}

void roof_props(const std::vector<BuildingShape>& shapes, Draws& r, std::vector<RoofProp>& out) {
  for (std::size_t i = 0; i < shapes.size(); ++i) {
    const BuildingShape& s = shapes[i];
    const std::uint32_t attempts = r.pick(3);
    for (std::uint32_t n = 0; n < attempts; ++n) {
      // The five draws come before the placement test, so a rejected prop still uses them up; a
      // kept one takes two more.
      const float a = r.unit();
      const float b = r.unit();
      const float c = r.unit();
      const float d = r.unit();
      const float e = r.unit();
      const float sx = std::min(a * 2.5f + 2.5f, (s.max.x - s.min.x) * 0.4f);
      const float sz = std::min(b * 2.5f + 2.5f, (s.max.z - s.min.z) * 0.4f);
      // Keeps props 1.5 m off the roof's edges. On a narrow roof the range turns round: 4 m wide
      // gives lx = 2.3 and hx = 1.7 from the edge, still on the roof, while at 1 m the centre can
      // fall outside and is dropped below.
      const float lx = (s.min.x + sx * 0.5f) + 1.5f, hx = (s.max.x - sx * 0.5f) - 1.5f;
      const float lz = (s.min.z + sz * 0.5f) + 1.5f, hz = (s.max.z - sz * 0.5f) - 1.5f;
      const float px = d * (hx - lx) + lx, pz = e * (hz - lz) + lz;
      if (!std::isfinite(px) || !std::isfinite(pz) || px < s.min.x || px > s.max.x || pz < s.min.z ||
          pz > s.max.z)
        continue;
      const float hp = c * 1.6f + 1.6f;
      const float q = r.unit() * 0.25f + 0.55f;
      const float v = r.unit();
      RoofProp prop;
      // An index into shapes, so the buildings must keep their order from here on.
      prop.building = static_cast<std::int32_t>(i);
      DrawInstance& di = prop.instance;
      di.extra[0] = v;
      di.extra[1] = sz;
      di.extra[3] = -1.0f;
      di.place[3] = sx;
      di.pos[0] = px;
      di.pos[1] = s.max.y + hp * 0.5f;
      di.pos[2] = pz;
      di.scale[0] = sx;
      di.scale[1] = hp;
      di.scale[2] = sz;
      di.color[0] = s.color.x * q;
      di.color[1] = s.color.y * q;
      di.color[2] = s.color.z * q;
      di.mesh = MeshKey::of(MeshTag::UnitBox);
      di.material = 18;
      out.push_back(prop);
    }
  }
}

void finish(City& c) {
  // The grid comes first because the solve looks up the boxes in the way of its edges through it.
  // Boxes, streets, plots and pads must be in place before this call.
  rebuild_grid(c);
  c.nav = solve_nav(c, kCoarseClearance);
}

}  // namespace

std::vector<float> street_lines(float base, std::int32_t first, std::int32_t last) {
  std::vector<float> out;
  for (std::int32_t i = first; i <= last; ++i) out.push_back(static_cast<float>(i) * 60.0f + base);
  return out;
}

// Lines must ascend and lie more than 20 m apart, or a gap between them comes out empty or
// reversed. Eight lines give nine gaps, the outer two marked as edges.
std::vector<StreetGap> street_gaps(std::span<const float> lines) {
  if (lines.empty()) return {{-260.0f, 260.0f, true}};
  std::vector<StreetGap> out;
  out.push_back({-260.0f, lines.front() - 10.0f, true});
  for (std::size_t k = 1; k < lines.size(); ++k) out.push_back({lines[k - 1] + 10.0f, lines[k] - 10.0f, false});
  out.push_back({lines.back() + 10.0f, 260.0f, true});
  return out;
}

void subdivide(std::vector<Parcel>& parcels, std::uint32_t passes, Pcg32& gen) {
  // A count of 0 still runs one pass. Pieces cut in a pass wait for the next, so three passes make
  // at most eight parcels of one.
  for (std::uint32_t pass = 0; pass < std::max(passes, 1u); ++pass) {
    std::vector<Parcel> next;
    for (const Parcel& p : parcels) {
      const float dx = p.x1 - p.x0, dz = p.z1 - p.z0;
      const float m = dz <= dx ? dx : dz;
      // A parcel whose longer side is under 22 m stays whole without using a draw, as the size is
      // tested first.
      if (m < 22.0f || gen.next_f32() < 0.15f) {
        next.push_back(p);
        continue;
      }
      // The cut falls 38 to 62 % along the longer side, so a 22 m side leaves no piece shorter
      // than about 8.4 m.
      const float f = gen.next_f32() * 0.24f + 0.38f;
      if (dz <= dx) {
        const float xs = dx * f + p.x0;
        next.push_back({p.x0, p.z0, xs, p.z1});
        next.push_back({xs, p.z0, p.x1, p.z1});
      } else {
        const float zs = dz * f + p.z0;
        next.push_back({p.x0, p.z0, p.x1, zs});
        next.push_back({p.x0, zs, p.x1, p.z1});
      }
    }
    parcels = std::move(next);
  }
}

City generate() {
  Pcg32 gen = Pcg32::from_seed(kSeed);
  Draws r{gen};
  City c;
  c.streets_x = street_lines(24.0f, -4, 3);
  c.streets_z = street_lines(58.0f, -4, 2);

  for (const StreetGap& gz : street_gaps(c.streets_z)) {
    for (const StreetGap& gx : street_gaps(c.streets_x)) {
      CityBlock b{gx.start, gz.start, gx.end, gz.end, 0};
      // Block centres nearest (24, 58) lie 30 m off on both axes, 42.4 m away. Of those four, the
      // z test keeps (-6, 28), which becomes kind 1, and (54, 28), kind 2; neither draws for its
      // kind.
      const float cx = (b.x0 + b.x1) * 0.5f, cz = (b.z0 + b.z1) * 0.5f;
      if (gx.edge || gz.edge)
        b.kind = 3;
      else if (centre_distance(cx, cz) < 45.0f && cz < kCentre.y)
        b.kind = cx < kCentre.x ? 1 : 2;  // the square and the park by the centre
      else
        b.kind = r.unit() < 0.07f ? 2 : 0;
      c.blocks.push_back(b);
    }
  }

  for (const CityBlock& b : c.blocks) {
    // These blocks get no parcels, so no buildings, and take no draws here.
    if (b.kind == 1 || b.kind == 2) continue;
    std::vector<Parcel> parcels;
    if (b.kind == 3) {
      parcels.push_back({b.x0, b.z0, b.x1, b.z1});
      subdivide(parcels, 1, gen);
    } else {
      const float u1 = r.unit();
      if (u1 < 0.36f) {
        plaza_block(b, r, parcels, c.plots);
      } else if (u1 < 0.72f) {
        cut_block(b, r, parcels, c.plots);
      } else {
        const std::uint32_t passes = (r.bits() >> 31) != 0 ? 3 : 2;
        parcels.push_back({b.x0, b.z0, b.x1, b.z1});
        subdivide(parcels, passes, gen);
      }
    }
    const float g = centre_distance((b.x0 + b.x1) * 0.5f, (b.z0 + b.z1) * 0.5f);
    for (const Parcel& p : parcels) {
      const std::uint8_t floors = storeys(b, g, r);
      c.shapes.push_back(building(p, floors, r));
    }
  }

  roof_props(c.shapes, r, c.roof_props);
  for (const BuildingShape& s : c.shapes) c.frames.push_back(frame::from_shape(s.min, s.max, s.floors));
  // The index stored in a box is what replace_building_boxes later erases by.
  for (std::size_t i = 0; i < c.shapes.size(); ++i)
    c.boxes.push_back({c.shapes[i].min, c.shapes[i].max, static_cast<std::int32_t>(i)});
  c.walls = walls::build(c.shapes);
  finish(c);
  return c;
}

City from_blocks(std::vector<BuildingShape> shapes, std::vector<float> streets_x, std::vector<float> streets_z,
                 std::vector<glm::vec2> pads, std::span<const ObstacleRect> obstacles) {
  City c;
  // Reads shapes, so it must run before they are moved into the city below.
  for (std::size_t i = 0; i < shapes.size(); ++i)
    c.boxes.push_back({shapes[i].min, shapes[i].max, static_cast<std::int32_t>(i)});
  for (const ObstacleRect& o : obstacles) {
    c.obstacles.push_back({o.x0, o.z0, o.x1, o.z1});
    // Obstacles carry -1 in place of a building index, so replacing the boxes of a building leaves
    // them standing.
    c.boxes.push_back({{o.x0, kBase, o.z0}, {o.x1, o.top, o.z1}, -1});
  }
  c.shapes = std::move(shapes);
  c.streets_x = std::move(streets_x);
  c.streets_z = std::move(streets_z);
  c.pads = std::move(pads);
  c.is_static = true;
  // No plots are filled in here, so the waypoints come from street crossings and pads alone.
  finish(c);
  return c;
}

}  // namespace kor::city
