// Nothing of the HUD lies over anything else: the recording painter's texts are checked against
// each other and against every bar, box, pointer and mark painted, on the dark port and on the
// wind map with Juno's first line on the air, and in the training while the tour points at a
// readout, at the sizes the screens are laid out for.
#include <cmath>
#include <numbers>

#include <glm/geometric.hpp>

#include <fmt/format.h>

#include "app/comms/lines.h"
#include "app/tutorial/tutorial.h"
#include "hud_support.h"
#include "sim/core/world.h"

namespace kor::hud {
namespace {

using ui::Rect;
using ui::Shape;
using ui::Vec2;

std::string where(const Rect& r) { return fmt::format("{:.1f},{:.1f}-{:.1f},{:.1f}", r.min_x, r.min_y, r.max_x, r.max_y); }

// The band of a text's row that its letters fill: rows are taller than their letters.
Rect ink(const Shape& t) {
  Rect r = t.rect;
  r.max_x -= t.spacing;  // the layout counts the spacing after the last glyph
  const float trim = 0.2f * t.font.size;
  return {r.min_x, r.min_y + trim, r.max_x, r.max_y - trim};
}

// Two rects that share more than a touching edge.
bool cross(Rect a, Rect b) {
  const Rect both = a.intersect(b);
  return both.width() > 0.5f && both.height() > 0.5f;
}

// Whether the segment a-b, `half` wide to each side, enters r.
bool segment_enters(Vec2 a, Vec2 b, float half, Rect r) {
  r = r.grown(half);
  float t0 = 0, t1 = 1;
  const Vec2 d = b - a;
  const float p[4] = {-d.x, d.x, -d.y, d.y};
  const float q[4] = {a.x - r.min_x, r.max_x - a.x, a.y - r.min_y, r.max_y - a.y};
  for (int i = 0; i < 4; ++i) {
    if (p[i] == 0) {
      if (q[i] < 0.5f) return false;
      continue;
    }
    const float t = q[i] / p[i];
    if (p[i] < 0) t0 = std::max(t0, t);
    else t1 = std::min(t1, t);
  }
  // More than half a point of it inside.
  return t1 - t0 > 0 && (t1 - t0) * std::hypot(d.x, d.y) > 0.5f;
}

bool inside_polygon(const std::vector<Vec2>& poly, Vec2 p) {
  bool in = false;
  for (std::size_t i = 0, j = poly.size() - 1; i < poly.size(); j = i++)
    if ((poly[i].y > p.y) != (poly[j].y > p.y) &&
        p.x < (poly[j].x - poly[i].x) * (p.y - poly[i].y) / (poly[j].y - poly[i].y) + poly[i].x)
      in = !in;
  return in;
}

// Whether the shape paints inside r.
bool paints_in(const Shape& s, Rect r) {
  const bool filled = !s.fill.transparent();
  const bool stroked = s.stroke.visible();
  switch (s.kind) {
    case Shape::Kind::Rect: {
      const float w = stroked ? s.stroke.width : 0;
      const float out = s.place == ui::StrokePlace::Outside ? w : s.place == ui::StrokePlace::Middle ? 0.5f * w : 0;
      const Rect outer = s.rect.grown(out);
      if (!cross(outer, r)) return false;
      if (filled) return true;
      // An outline: it crosses r unless r lies wholly inside it.
      const Rect hole = outer.grown(-w);
      return !(r.min_x >= hole.min_x && r.max_x <= hole.max_x && r.min_y >= hole.min_y && r.max_y <= hole.max_y);
    }
    case Shape::Kind::Circle: {
      const float w = stroked ? 0.5f * s.stroke.width : 0;
      const float dx = std::max({r.min_x - s.a.x, 0.0f, s.a.x - r.max_x});
      const float dy = std::max({r.min_y - s.a.y, 0.0f, s.a.y - r.max_y});
      const float near = std::hypot(dx, dy);
      const float far = std::hypot(std::max(std::abs(r.min_x - s.a.x), std::abs(r.max_x - s.a.x)),
                                   std::max(std::abs(r.min_y - s.a.y), std::abs(r.max_y - s.a.y)));
      if (near >= s.radius + w - 0.5f) return false;
      return filled || far > s.radius - w;
    }
    case Shape::Kind::Line: return stroked && segment_enters(s.a, s.b, 0.5f * s.stroke.width, r);
    case Shape::Kind::Path:
    case Shape::Kind::Dashed: {
      if (s.points.empty()) return false;
      const std::size_t n = s.points.size();
      const bool loop = s.closed && s.kind == Shape::Kind::Path;
      const float half = stroked ? 0.5f * s.stroke.width : 0;
      for (std::size_t i = 0; i + 1 < n + (loop ? 1 : 0); ++i)
        if (segment_enters(s.points[i], s.points[(i + 1) % n], half, r)) return true;
      return filled && loop && inside_polygon(s.points, r.center());
    }
    case Shape::Kind::Mesh: {
      if (s.points.empty()) return false;
      Rect box{s.points[0].x, s.points[0].y, s.points[0].x, s.points[0].y};
      for (const Vec2 p : s.points)
        box = {std::min(box.min_x, p.x), std::min(box.min_y, p.y), std::max(box.max_x, p.x), std::max(box.max_y, p.y)};
      return cross(box, r);
    }
    case Shape::Kind::Image: return cross(s.rect, r);
    case Shape::Kind::Text: return false;
  }
  return false;
}

bool contains(Rect outer, Rect r) {
  return r.min_x >= outer.min_x && r.max_x <= outer.max_x && r.min_y >= outer.min_y && r.max_y <= outer.max_y;
}

std::string describe(const Shape& s) {
  switch (s.kind) {
    case Shape::Kind::Rect: return fmt::format("a rect at {}", where(s.rect));
    case Shape::Kind::Circle: return fmt::format("a circle of {:.1f} at {:.1f},{:.1f}", s.radius, s.a.x, s.a.y);
    case Shape::Kind::Line: return fmt::format("a line {:.1f},{:.1f}-{:.1f},{:.1f}", s.a.x, s.a.y, s.b.x, s.b.y);
    case Shape::Kind::Path:
    case Shape::Kind::Dashed:
      return fmt::format("a path of {} points from {:.1f},{:.1f}", s.points.size(), s.points[0].x, s.points[0].y);
    case Shape::Kind::Mesh: return "a mesh";
    case Shape::Kind::Image: return fmt::format("an image at {}", where(s.rect));
    case Shape::Kind::Text: return fmt::format("\"{}\"", s.text);
  }
  return {};
}

// Every text over another text or over a shape that is not its own plate, one line each. A plate
// under a text holds it whole; a text on a textured panel (the minimap's "N") belongs to the
// panel's picture and is checked against texts only.
std::vector<std::string> overlaps(const std::vector<Shape>& shapes) {
  std::vector<const Shape*> texts;
  std::vector<Rect> panels;
  for (const Shape& s : shapes) {
    if (s.kind == Shape::Kind::Text && !(s.fill.r == 0 && s.fill.g == 0 && s.fill.b == 0) && s.fill.a > 0 &&
        s.text.find_first_not_of(' ') != std::string::npos)
      texts.push_back(&s);
    if ((s.kind == Shape::Kind::Mesh || s.kind == Shape::Kind::Image) && s.texture != 0 && !s.points.empty())
      panels.push_back(s.kind == Shape::Kind::Image ? s.rect
                                                    : Rect{s.points[0].x, s.points[0].y, s.points[2].x, s.points[2].y});
  }
  std::vector<std::string> out;
  for (std::size_t i = 0; i < texts.size(); ++i) {
    const Shape& t = *texts[i];
    const Rect r = ink(t);
    for (std::size_t j = 0; j < i; ++j) {
      const Shape& o = *texts[j];
      const bool same_galley = o.a == t.a && o.rect == t.rect;  // sections of one text
      if (!same_galley && cross(r, ink(o)))
        out.push_back(fmt::format("\"{}\" at {} over \"{}\" at {}", t.text, where(r), o.text, where(ink(o))));
    }
    if (std::any_of(panels.begin(), panels.end(), [&](const Rect& p) { return contains(p, r); })) continue;
    for (const Shape& s : shapes) {
      if (s.kind == Shape::Kind::Text) continue;
      const Rect seen = r.intersect(s.clip);
      if (seen.empty()) continue;
      const bool plate = (s.kind == Shape::Kind::Rect || s.kind == Shape::Kind::Image || s.kind == Shape::Kind::Mesh) &&
                         !s.fill.transparent() && contains(s.rect, r);
      if (!plate && paints_in(s, seen)) out.push_back(fmt::format("\"{}\" at {} under {}", t.text, where(r), describe(s)));
    }
  }
  return out;
}

struct Size {
  std::uint32_t w, h;
};
constexpr Size kSizes[] = {{480, 270}, {960, 540}, {1280, 720}};

void frames(game::Game& g, Size s, int n) {
  for (int i = 0; i < n; ++i) game::frame(g, 1.0 / 60.0, s.w, s.h, {});
}

// A wave run on `map` started at the size, on a fixed seed: the seed places the bots, and with
// them the darts on the edge.
std::unique_ptr<game::Game> started(Map map, Size s, std::uint64_t seed) {
  std::unique_ptr<game::Game> g = test::new_game(map);
  if (!g) return nullptr;
  g->seed = seed;
  game::start(*g);
  frames(*g, s, 1);
  return g;
}

// The HUD at the size, at an input time whose pulses are at their widest.
test::Painted paint_at(const game::Game& g, Size s) {
  HudInput in;
  const Rect screen = test::screen(s.w, s.h);
  ui::RecordingPainter p(&test::fonts().text(), screen);
  const double widest = std::numbers::pi / 12;  // sin(6 t) = 1
  paint(p, screen, widest, g, in, s.w, s.h, 1.0f);
  return {std::move(p.shapes)};
}

std::string joined(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& l : lines) out += "\n  " + l;
  return out;
}

// The rows under the mech, with the mech stood at points across the lower half of the screen:
// beside the position lines, the minimap and the readouts.
std::vector<std::string> rows_across(game::Game& g, Size s) {
  std::vector<std::string> found;
  Mech& m = g.world.player();
  const Vec3 home = m.pos;
  const Vec3 right = g.drone.rotation * Vec3{1, 0, 0};
  const Vec3 ahead = glm::normalize(Vec3{home.x - g.drone.eye.x, 0, home.z - g.drone.eye.z});
  for (const float across : {-14.0f, -10.0f, -6.0f, -2.0f, 2.0f, 6.0f, 10.0f, 14.0f})
    for (const float back : {0.0f, -3.0f, -6.0f}) {
      m.pos = home + Vec3{right.x, 0, right.z} * across + ahead * back;
      m.pos.y = g.world.terrain.height(m.pos.x, m.pos.z);
      const test::Painted painted = paint_at(g, s);
      for (const std::string& o : overlaps(painted.shapes))
        found.push_back(fmt::format("{}x{}, mech {:.0f} m across, {:.0f} m back: {}", s.w, s.h, across, back, o));
    }
  m.pos = home;
  return found;
}

// The first six seconds of a run, as the camera comes round behind the mech, with either of the
// map's opening lines on the air; on the port the mech is hidden in a floodlight, which adds the
// stealth row's second line. Then, the line gone, the mech walked across the screen. Besides a
// plain run of each map, two seeds whose bots crowd the top edge: at 480 x 270 their darts, one
// with its kind's glyph, leave the rows no clear place within 48 points of the mech, and on the
// larger screens the heading diamond meets a dart's label.
TEST(HudOverlap, ThePortAndTheWindMapPaintNothingOverAnythingElse) {
  struct Case {
    Map map;
    std::uint64_t seed;
  };
  const Case cases[] = {{Map::Port, 1}, {Map::Wind, 1}, {Map::Port, 457}, {Map::Port, 2845}};
  for (const Case& c : cases)
    for (const Size s : kSizes) {
      const Map map = c.map;
      auto g = started(map, s, c.seed);
      ASSERT_TRUE(g);
      std::vector<std::string> found;
      for (int half_second = 1; half_second <= 12 && found.empty(); ++half_second) {
        frames(*g, s, 30);
        if (map == Map::Port) {
          ASSERT_TRUE(g->world.port);
          bool own = false;
          for (PortSighting& p : g->world.port->sightings)
            if (p.id == static_cast<std::uint32_t>(g->world.player().id)) p.light = 0.9f, p.range = 92, own = true;
          ASSERT_TRUE(own);
          g->world.port->alerts.clear();
        }
        for (const std::size_t variant : {0u, 1u}) {
          const std::string line = comms::line_map_intro(static_cast<std::uint8_t>(map), variant).text;
          test::on_air(*g, line);
          const test::Painted painted = paint_at(*g, s);
          const std::string name = fmt::format("{} seed {} at {}x{}, {:.1f} s, \"{}\"", map_key(map), c.seed, s.w, s.h,
                                               0.5 * half_second, line);
          ASSERT_NE(painted.text_starting(map == Map::Port ? "Hidden" : "Wind "), nullptr) << name;
          ASSERT_NE(painted.text(line), nullptr) << name << ": no caption";
          for (const std::string& o : overlaps(painted.shapes)) found.push_back(name + ": " + o);
        }
      }
      g->radio.current.reset();
      for (const std::string& o : rows_across(*g, s))
        found.push_back(fmt::format("{} seed {}: {}", map_key(map), c.seed, o));
      EXPECT_TRUE(found.empty()) << joined(found);
    }
}

// Each readout's ring alone; the heat and jet rings also with both rows under the mech, where the
// other row lies against the ring's edge, with a dart on the bottom edge beside the rows, and the
// heat ring round the knocked-down line, wider than the ring.
TEST(HudOverlap, TheTourRingAndItsPointerKeepOffTheOtherReadouts) {
  struct Case {
    std::uint8_t tag;
    float heat, fuel;
    MechFall fall = MechFall::Standing;
    bool dart_below = false;  // a bot behind the camera: its dart on the bottom edge, under the rows
  };
  const Case cases[] = {{0, 0, 1},   {1, 0, 1},   {3, 0.5f, 1}, {3, 0.5f, 0.5f}, {3, 0, 1, MechFall::Falling},
                        {4, 0, 1},   {5, 0, 1},   {6, 0, 0.5f}, {6, 0.5f, 0.5f},
                        {3, 0.5f, 0.5f, MechFall::Standing, true}, {6, 0.5f, 0.5f, MechFall::Standing, true}};
  for (const Size s : kSizes) {
    auto made = test::training();
    ASSERT_TRUE(made && made->tutorial);
    game::Game& g = *made;
    frames(g, s, 120);
    g.tutorial->tour_flags = 0xffff;  // every readout introduced
    g.world.jet_option = 1;
    const std::size_t mechs = g.world.mechs.size();
    for (const Case& c : cases) {
      g.world.mechs.resize(mechs);
      if (c.dart_below) {
        const Vec3 p = g.world.player().pos;
        test::add_bot(g.world, 900, glm::vec2{p.x, p.z} - test::forward(g) * 40.0f, BotKind::Brawler);
      }
      Mech& m = g.world.player();
      m.heat = c.heat;
      m.fuel = c.fuel;
      m.fall = c.fall;
      const std::string name =
          fmt::format("tour {} at {}x{}, heat {}, fuel {}, fall {}", c.tag, s.w, s.h, c.heat, c.fuel, static_cast<int>(c.fall));
      test::on_air(g, tutorial::tour_line(c.tag, true));
      g.radio.current->cue = tutorial::tour_cue(c.tag);
      ASSERT_EQ(tutorial::hint_anchor(g.radio), c.tag);
      const test::Painted painted = paint_at(g, s);
      const bool knocked = c.fall == MechFall::Falling;
      EXPECT_EQ(painted.text_starting("Knocked down") != nullptr, knocked) << name;
      EXPECT_EQ(painted.text_starting("Heat ") != nullptr, c.heat > 0) << name;
      EXPECT_EQ(painted.text_starting("Jet pack ") != nullptr, c.fuel < 1 && !knocked) << name;
      if (c.dart_below) {
        EXPECT_NE(painted.text_ending(" m"), nullptr) << name << ": no dart";
      }
      const auto found = overlaps(painted.shapes);
      EXPECT_TRUE(found.empty()) << name << joined(found);
    }
  }
}

}  // namespace
}  // namespace kor::hud
