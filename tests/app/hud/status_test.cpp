// The player-centred status rows, the lock-on warning, the part brackets, the first-person
// reticle and the third-person pointer mark on the recording painter.
#include <cmath>
#include <limits>
#include <span>

#include "hud_support.h"
#include "app/hud/hud_frame.h"
#include "app/hud/mech_marks.h"
#include "app/hud/world_marks.h"
#include "sim/core/world.h"

namespace kor::hud {
namespace {

using test::kH;
using test::kW;
using test::Painted;

Painted status(const game::Game& g) {
  ui::RecordingPainter p(&test::fonts().text(), test::screen());
  status_lines(p, g, kW, kH, 1.0f, 14, 100, status_rows(p, g, kW, kH, 1.0f, 14));
  return {std::move(p.shapes)};
}

// A bot beside the player; locking on with `progress` when given.
Mech& bot_beside(World& w, std::int32_t id, std::optional<float> progress) {
  Mech m = w.player();
  m.id = id;
  m.is_player = false;
  m.pos.x += 8.0f * static_cast<float>(id - 99);
  m.role.emplace();
  if (progress) {
    m.role->charge_total = 2.0f;
    m.role->attack_timer = 2.0f * (1.0f - *progress);
  }
  w.mechs.push_back(m);
  return w.mechs.back();
}

// The rows' anchor kept inside the frame and off the caption: above it or below it, whichever is
// nearer and inside.
TEST(HudStatus, TheRowsAnchorStaysInTheFrameAndOffTheCaption) {
  const Rect frame{0, 0, 640, 360};
  const Rect caption{200, 200, 440, 240};
  struct Case {
    Vec2 anchor;
    std::optional<Rect> caption;
    float y;
  };
  const Case cases[] = {
      {{320, 100}, caption, 100},  // clear above the caption
      {{320, 330}, {}, 300},       // its 60 points of rows kept on the screen
      {{320, 175}, caption, 138},  // rows reaching into the caption go up over it
      {{320, 215}, caption, 225},  // nearer below: under it
      {{320, 270}, Rect{200, 280, 440, 320}, 218},  // no room below the caption: above
      {{600, 215}, caption, 215},  // beside the caption
      {{320, -40}, {}, -17},       // rows kept from above the top edge
  };
  const Rect rows[] = {{-90, 17, 90, 60}};
  for (const Case& c : cases) {
    StatusRoom room{frame, {}};
    if (c.caption) room.keep_off.push_back(*c.caption);
    EXPECT_FLOAT_EQ(status_anchor(c.anchor, rows, room).y, c.y) << c.anchor.y;
  }
  EXPECT_FLOAT_EQ(status_anchor({320, 500}, {}, {frame, {caption}}).y, 500) << "no rows, nothing to move";
}

// Rows that would cover a text of the HUD move the least that clears them all: sideways up to 48
// points, else up or down; with no room there, however far aside inside the frame; with no room
// anywhere they stay where the frame put them.
TEST(HudStatus, TheRowsMoveTheLeastOffTheHudsTexts) {
  const Rect frame{0, 0, 480, 252};
  // A stealth bar, its line and the line under it, round the anchor.
  const Rect rows[] = {{-33, 45.5f, 33, 50.5f}, {-57, 51.6f, 57, 65.4f}, {-16, 63.6f, 16, 77.4f}};
  const Rect coordinates{42, 206, 176, 244}, rockets{347, 206, 438, 244};
  // The minimap over the coordinates, and darts and their labels from the top edge down to it.
  const Rect minimap{42, 100, 154, 200}, darts{80, 0, 200, 90};
  struct Case {
    Vec2 anchor;
    std::vector<Rect> keep_off;
    Vec2 at;
  };
  const Case cases[] = {
      {{260, 150}, {coordinates, rockets}, {260, 150}},        // clear between them
      {{225, 174.6f}, {coordinates, rockets}, {235, 174.6f}},  // 10 points aside beats 36 up
      {{200, 170}, {coordinates, rockets}, {200, 138.6f}},     // 31.4 up beats 35 aside
      {{150, 175}, {coordinates, rockets}, {150, 126.6f}},     // too far aside: up, the lowest row over it
      {{150, 175}, {coordinates, rockets, minimap, darts}, {213, 138.6f}},  // right of the minimap, 63 aside
      {{200, 240}, {frame}, {200, 174.6f}},                    // nowhere clear: kept inside the frame
  };
  for (const Case& c : cases) {
    const Vec2 at = status_anchor(c.anchor, rows, {frame, c.keep_off});
    EXPECT_NEAR(at.x, c.at.x, 1e-3f) << c.anchor.x << "," << c.anchor.y;
    EXPECT_NEAR(at.y, c.at.y, 1e-3f) << c.anchor.x << "," << c.anchor.y;
  }
}

TEST(HudStatus, TheConditionRowsFollowTheMechUnderIt) {
  auto g = test::run_on(Map::Valley);
  ASSERT_TRUE(g);
  g->rec_clock = 0.1;
  Mech& m = g->world.mechs[0];
  const Mech upright = m;
  const Vec2 a = *Projector(*g, kW, kH, 1)(m.pos);
  const Color pulsed = ui::scale(kRedDot, pulse(0.1, 10, 0.6f, 0.4f));
  const Color pale{202, 209, 210, 217};
  struct Case {
    MechFall fall;
    float rise, heat, overheat, shock, fuel;
    const char* text;  // none: no row 1
    Color color;
    float bar;         // row 1's fill width
    float jet_y;       // the jet row's text below the anchor, 0: none
  };
  const Case cases[] = {
      {MechFall::Falling, 0, 0.5f, 0, 0, 1, "Knocked down · weapons off", pulsed, 0, 0},
      {MechFall::Rising, 0.55f, 0, 0, 0, 0.5f, "Getting up", kTeal, 32, 0},
      {MechFall::Standing, 0, 0.5f, 0, 0, 1, "Heat 50 %", pale, 32, 0},
      {MechFall::Standing, 0, 0.8f, 0, 0, 0.5f, "Heat 80 %", kWarningRed, 51.2f, 59},
      {MechFall::Standing, 0, 1, 2.34f, 0, 1, "Overheat 2.3 s", pulsed, 64, 0},
      {MechFall::Standing, 0, 1, 2.34f, 1.5f, 1, "EMP 2.3 s", pulsed, 64, 0},
      {MechFall::Standing, 0, 0.02f, 0, 0, 0.15f, nullptr, {}, 0, 33},
  };
  for (const Case& c : cases) {
    m = upright;
    m.fall = c.fall;
    m.rise_time = c.rise;
    m.heat = c.heat;
    m.overheat_timer = c.overheat;
    m.shock_timer = c.shock;
    m.fuel = c.fuel;
    const Painted p = status(*g);
    const auto texts = p.texts();
    if (!c.text) {
      EXPECT_FALSE(p.text_starting("Heat")) << "heat of 0.02 shows no row";
    } else {
      const ui::Shape* row = p.text(c.text);
      ASSERT_TRUE(row) << c.text;
      EXPECT_EQ(row->fill, c.color) << c.text;
      EXPECT_EQ(row->font, ui::proportional(12));
      EXPECT_NEAR(row->rect.center().x, a.x, 0.01f);
      EXPECT_NEAR(row->rect.center().y, a.y + 33, 0.01f);
      // The plate and the fill of the bar at a.y + 22.
      const ui::Shape& plate = p.shapes.front();
      EXPECT_EQ(plate.rect, (Rect{a.x - 33, a.y + 19, a.x + 33, a.y + 25}));
      const bool filled = c.bar > 0;
      ASSERT_EQ(p.shapes[1].kind == ui::Shape::Kind::Rect && p.shapes[1].rect.height() == 4, filled) << c.text;
      if (filled) {
        EXPECT_NEAR(p.shapes[1].rect.width(), c.bar, 0.01f) << c.text;
      }
    }
    const ui::Shape* jet = p.text_starting("Jet pack");
    EXPECT_EQ(jet != nullptr, c.jet_y > 0) << (c.text ? c.text : "cool");
    if (jet && c.jet_y > 0) {
      EXPECT_NEAR(jet->rect.center().y, a.y + c.jet_y, 0.01f);
      EXPECT_EQ(jet->fill, c.fuel < 0.2f ? kWarningRed : pale);
    }
  }

  // A dead player: nothing at all.
  m = upright;
  m.heat = 0.9f;
  m.alive = false;
  EXPECT_TRUE(status(*g).shapes.empty());
}

TEST(HudStatus, LockOnsShrinkTheRingsAndNameTheirCount) {
  auto g = test::run_on(Map::Valley);
  ASSERT_TRUE(g);
  World& w = g->world;
  bot_beside(w, 100, 0.5f);
  Painted p = status(*g);
  const ui::Shape* banner = p.text("Lock-on");
  ASSERT_TRUE(banner);
  EXPECT_NEAR(banner->rect.center().y, 100, 0.01f);
  EXPECT_EQ(banner->font, ui::bold(15));
  bool ring = false;
  for (const ui::Shape& s : p.shapes) ring |= s.kind == ui::Shape::Kind::Circle && s.radius == 70 - 21;
  EXPECT_TRUE(ring);

  bot_beside(w, 101, 0.25f);
  p = status(*g);
  EXPECT_TRUE(p.text("Lock-on ×2"));
  EXPECT_FALSE(p.text("Lock-on"));
  std::size_t boxes = 0;
  for (const ui::Shape& s : p.shapes) boxes += s.kind == ui::Shape::Kind::Rect && s.rect.width() == 34 && s.rect.height() == 40;
  EXPECT_EQ(boxes, 2u);

  // The first person: the crosshair's ring at 52 - 26 b around the centre.
  g->drone.cockpit.emplace();
  HudInput in;
  p = test::paint_hud(*g, in);
  g->drone.cockpit.reset();
  const ui::Shape* lock = nullptr;
  for (const ui::Shape& s : p.shapes)
    if (s.kind == ui::Shape::Kind::Circle && s.stroke.width == 2 && s.a == (Vec2{kW / 2.0f, kH / 2.0f})) lock = &s;
  ASSERT_TRUE(lock);
  EXPECT_FLOAT_EQ(lock->radius, 39);
}

// The first-person lock ring goes by the most advanced lock of all the mechs locking on, wherever
// it stands in the list: not the first one's, and never a dead or idle mech's, nor one whose
// progress is not a number.
TEST(HudStatus, TheFirstPersonLockRingShowsTheMostAdvancedLock) {
  struct Bot {
    std::optional<float> progress;  // none: idle
    bool alive = true;
  };
  struct Case {
    const char* name;
    std::vector<Bot> bots;
    std::optional<float> radius;  // none: no ring
  };
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const Case cases[] = {
      {"the later lock is further", {{0.25f}, {0.75f}}, 52 - 26 * 0.75f},
      {"the first lock is further", {{0.75f}, {0.25f}}, 52 - 26 * 0.75f},
      {"an idle bot first", {{std::nullopt}, {0.5f}}, 39},
      {"a dead bot further on", {{0.5f}, {0.9f, false}}, 39},
      {"a lock that is not a number", {{nan}, {0.5f}}, 39},
      {"one lock among three", {{0.1f}, {std::nullopt}, {0.6f}}, 52 - 26 * 0.6f},
      {"nobody locking", {{std::nullopt}, {0.5f, false}}, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto g = test::run_on(Map::Valley);
    ASSERT_TRUE(g);
    std::int32_t id = 100;
    for (const Bot& b : c.bots) {
      Mech& m = bot_beside(g->world, id++, b.progress);
      m.alive = b.alive;
      // 1 - timer / duration is not a number when both are infinite.
      if (b.progress && std::isnan(*b.progress)) m.role->attack_timer = m.role->charge_total = INFINITY;
    }
    g->drone.cockpit.emplace();
    HudInput in;
    const Painted p = test::paint_hud(*g, in);
    const ui::Shape* lock = nullptr;
    for (const ui::Shape& s : p.shapes)
      if (s.kind == ui::Shape::Kind::Circle && s.stroke.width == 2 && s.a == (Vec2{kW / 2.0f, kH / 2.0f})) lock = &s;
    ASSERT_EQ(lock != nullptr, c.radius.has_value());
    if (lock) {
      EXPECT_FLOAT_EQ(lock->radius, *c.radius);
    }
  }
}

// The fold itself: from the start value, over the living mechs locking on.
TEST(HudStatus, LockProgressFoldsFromItsStart) {
  auto g = test::run_on(Map::Valley);
  ASSERT_TRUE(g);
  World& w = g->world;
  bot_beside(w, 100, 0.2f);
  bot_beside(w, 101, 0.6f);
  bot_beside(w, 102, 0.9f).alive = false;
  bot_beside(w, 103, std::nullopt);
  const std::span<const Mech> bots(w.mechs.begin() + 1, w.mechs.end());
  struct Case {
    std::size_t from;
    float start, want;
  };
  for (const Case c : {Case{0, 0.0f, 0.6f}, Case{0, 0.7f, 0.7f}, Case{1, 0.1f, 0.6f}, Case{2, 0.3f, 0.3f},
                       Case{4, 0.45f, 0.45f}}) {
    EXPECT_FLOAT_EQ(lock_progress(bots.subspan(c.from), c.start), c.want) << c.from << " from " << c.start;
  }
}

TEST(HudStatus, AimingAtAPartTurnsTheCrosshairTealAndFramesThePart) {
  auto g = test::run_on(Map::Valley);
  ASSERT_TRUE(g);
  const Mech& bot = bot_beside(g->world, 100, std::nullopt);
  const HitSphere sphere = bot.hit_spheres()[0];
  auto teal_lines = [](const Painted& p) {
    std::vector<const ui::Shape*> out;
    for (const ui::Shape& s : p.shapes)
      if (s.kind == ui::Shape::Kind::Line && s.stroke.color == kTeal) out.push_back(&s);
    return out;
  };
  HudInput in;
  Painted p = test::paint_hud(*g, in);
  EXPECT_TRUE(teal_lines(p).empty()) << "no part aimed at";

  g->aim_hit = {bot.id, sphere.tag};
  p = test::paint_hud(*g, in);
  const auto lines = teal_lines(p);
  ASSERT_EQ(lines.size(), 8u) << "eight bracket arms";
  const Vec2 c = *Projector(*g, kW, kH, 1)(sphere.centre);
  const float rr = std::abs(lines[0]->a.x - c.x);
  EXPECT_GE(rr, 7.0f);
  EXPECT_NEAR(std::abs(lines[0]->a.y - c.y), rr, 0.01f);
  EXPECT_NEAR(std::hypot(lines[0]->b.x - lines[0]->a.x, lines[0]->b.y - lines[0]->a.y), std::max(4.0f, 0.45f * rr), 0.01f);

  // In the first person the crosshair's four ticks turn teal too.
  g->drone.cockpit.emplace();
  EXPECT_EQ(teal_lines(test::paint_hud(*g, in)).size(), 8u + 4u);
  g->aim_hit.part = 255;
  EXPECT_TRUE(teal_lines(test::paint_hud(*g, in)).empty());
  g->drone.cockpit.reset();

  // A part the mech does not have, or a dead mech: no brackets.
  g->aim_hit.part = 200;
  EXPECT_TRUE(teal_lines(test::paint_hud(*g, in)).empty());
  g->aim_hit.part = sphere.tag;
  g->world.mechs.back().alive = false;
  EXPECT_TRUE(teal_lines(test::paint_hud(*g, in)).empty());
}

// The pointer's aim as the UI pass hands it to the HUD: the first person's aim point, else the
// crosshair, else a free mouse pointer.
std::optional<Vec2> pointer_aim(const game::Game& g, const game::LiveControls& c) {
  const auto points = [](glm::vec2 px) { return Vec2{px.x, px.y}; };
  if (g.fp_aim_point) return points(*g.fp_aim_point);
  if (g.crosshair) return points(*g.crosshair);
  if (c.pointer && !c.grabbed && !g.touch_controls) return points(*c.pointer);
  return std::nullopt;
}

// A filled dot of radius 1.5 at k: the crosshair's or the pointer mark's centre.
const ui::Shape* dot_at(const Painted& p, Vec2 k) {
  for (const ui::Shape& s : p.shapes)
    if (s.kind == ui::Shape::Kind::Circle && s.radius == 1.5f && s.a == k && !s.fill.transparent()) return &s;
  return nullptr;
}

// In the first person the automatic aim of touch play fills the aim hit only for a heavy: a
// standard bot it keeps as the marked target lights the crosshair all the same.
TEST(HudStatus, TheMarkedTargetLightsTheFirstPersonCrosshair) {
  auto g = test::run_on(Map::Valley);
  ASSERT_TRUE(g);
  g->drone.style = CameraStyle::FirstPerson;
  game::LiveControls touch;
  touch.touch_layout = true;
  const auto crosshair = [&] {
    game::frame(*g, 1.0 / 60.0, kW, kH, touch);
    HudInput in;
    in.touch_ui = true;
    in.pointer_aim = pointer_aim(*g, touch);
    EXPECT_TRUE(g->drone.cockpit && in.pointer_aim);
    const ui::Shape* dot = dot_at(test::paint_hud(*g, in), in.pointer_aim.value_or(Vec2{}));
    return dot ? dot->fill : Color{};
  };
  for (int i = 0; i < 30; ++i) (void)crosshair();
  ASSERT_TRUE(g->touch_controls && !g->touch_aiming);
  EXPECT_EQ(crosshair(), kMarkerGrey) << "no target, no part";

  const Mech& p = g->world.player();
  test::add_bot(g->world, 100, glm::vec2{p.pos.x, p.pos.z} + 30.0f * glm::vec2{std::sin(p.heading), std::cos(p.heading)},
                BotKind::Standard);
  Color lit{};
  for (int i = 0; i < 120 && !game::marked_target(*g); ++i) lit = crosshair();
  ASSERT_NE(game::marked_target(*g), nullptr) << "the automatic aim took no target";
  ASSERT_EQ(game::marked_target(*g)->kind, BotKind::Standard);
  EXPECT_EQ(g->aim_hit.part, 255) << "the aim hit stays empty";
  EXPECT_EQ(crosshair(), kTeal);
}

// The third person's pointer mark: the aim marker, lit over an enemy's part, while the player
// aims by hand (a thumb's drag or the right stick in manual aim); the mouse's ring otherwise,
// whether the touch buttons show or not.
TEST(HudStatus, ThePointerMarkFollowsTouchAimingNotTheTouchButtons) {
  game::LiveControls mouse, mouse_look, pad, thumb;
  mouse.pointer = glm::vec2{300, 200};
  mouse_look.grabbed = true;
  pad.pad_present = pad.pad_full = pad.pad_used = pad.pad_manual = true;
  thumb.touch_layout = thumb.free_aim = true;
  struct Case {
    const char* name;
    const game::LiveControls* controls;
    bool touch_ui, touch_aiming;
  };
  const Case cases[] = {
      {"mouse pointer", &mouse, false, false},
      {"mouse look with the touch buttons on", &mouse_look, true, false},
      {"pad in manual aim", &pad, false, true},
      {"thumb drag with the touch buttons on", &thumb, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto g = test::run_on(Map::Valley);
    ASSERT_TRUE(g);
    const Mech& p = g->world.player();
    const HitSphere part = test::add_bot(g->world, 100, glm::vec2{p.pos.x + 8, p.pos.z}, BotKind::Standard).hit_spheres()[0];
    for (int i = 0; i < 3; ++i) game::frame(*g, 1.0 / 60.0, kW, kH, *c.controls);
    ASSERT_EQ(g->touch_aiming, c.touch_aiming);
    HudInput in;
    in.touch_ui = c.touch_ui;
    in.pointer_aim = pointer_aim(*g, *c.controls);
    ASSERT_TRUE(in.pointer_aim);
    const Vec2 k = *in.pointer_aim;
    // The marker's ring of 9 in its colour over a shadow, or the mouse's grey ring of 15.
    const auto mark = [&](bool on_part) {
      g->aim_hit = on_part ? game::AimHit{100, part.tag} : game::AimHit{};
      std::optional<Color> marker, ring;
      for (const ui::Shape& s : test::paint_hud(*g, in).shapes) {
        if (s.kind != ui::Shape::Kind::Circle || s.a != k) continue;
        if (s.radius == 9 && s.stroke.width == 1.25f) marker = s.stroke.color;
        if (s.radius == 15 && s.stroke == ui::Stroke{1.5f, kLightGrey}) ring = s.stroke.color;
      }
      EXPECT_NE(marker.has_value(), ring.has_value()) << "one form";
      return c.touch_aiming ? marker : ring;
    };
    EXPECT_EQ(mark(false), c.touch_aiming ? kMarkerGrey : kLightGrey);
    EXPECT_EQ(mark(true), c.touch_aiming ? kTeal : kLightGrey) << "lit over a part only as the aim marker";
  }
}

TEST(HudStatus, TheHeadingDiamondPassesBehindTheTextsItCrosses) {
  auto g = test::run_on(Map::Valley);
  ASSERT_TRUE(g);
  const auto ahead = mech_screen_pos(*g, kW, kH, 1);
  ASSERT_TRUE(ahead);
  auto diamonds = [](const ui::RecordingPainter& p) {
    std::vector<const ui::Shape*> out;
    for (const ui::Shape& s : p.shapes)
      if (s.kind == ui::Shape::Kind::Path && s.closed && s.points.size() == 4 && s.stroke.color == kTeal) out.push_back(&s);
    return out;
  };
  ui::RecordingPainter p(&test::fonts().text(), test::screen());
  HudInput in;
  Frame f(p, *g, in, kW, kH, 1, test::screen(), 0);
  reticle(f);
  ASSERT_EQ(diamonds(p).size(), 1u);
  EXPECT_EQ(diamonds(p)[0]->clip, test::screen());

  // A text over its right half: the diamond is drawn in the pieces around it.
  const Rect text{ahead->x, ahead->y - 4, ahead->x + 60, ahead->y + 4};
  p.shapes.clear();
  f.keep_out.push_back(text);
  reticle(f);
  const auto pieces = diamonds(p);
  EXPECT_GE(pieces.size(), 2u);
  for (const ui::Shape* d : pieces) {
    EXPECT_EQ(d->points[0], (Vec2{ahead->x, ahead->y - 8}));
    EXPECT_FALSE(d->clip.intersect(text).width() > 0 && d->clip.intersect(text).height() > 0);
  }
}

}  // namespace
}  // namespace kor::hud
