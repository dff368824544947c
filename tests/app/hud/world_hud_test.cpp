// The HUD over the world on the recording painter: the minimap and its relief, the danger rings,
// tether boxes, ghosts and darts of a busy scene, the threat darts' rules, the marked target, the
// readout column and the contract's pieces.
#include <cmath>
#include <cstdlib>

#include <glm/geometric.hpp>

#include "hud_support.h"
#include "app/hud/danger_zones.h"
#include "app/hud/hud_frame.h"
#include "app/hud/minimap.h"
#include "app/hud/world_marks.h"
#include "app/match/contract_run.h"
#include "app/ui/textures.h"
#include "platform/png.h"
#include "sim/combat/lob.h"
#include "sim/combat/weapons.h"
#include "sim/core/world.h"
#include "sim/maps/farm_features.h"

namespace kor::hud {
namespace {

using test::add_bot;
using test::forward;
using test::Painted;
using ui::Color;
using ui::Vec2;

std::uint64_t fnv(const std::vector<std::uint8_t>& bytes) {
  std::uint64_t h = 0xcbf29ce484222325ull;
  for (const std::uint8_t b : bytes) h = (h ^ b) * 0x100000001b3ull;
  return h;
}

Painted paint_with(const game::Game& g, HudInput& in, ui::TextureRegistry* textures) {
  ui::RecordingPainter p(&test::fonts().text(), test::screen());
  paint(p, test::screen(), 0.0, g, in, test::kW, test::kH, 1.0f, textures);
  return {std::move(p.shapes)};
}

// Closed 36-point paths with a stroke of `width`: the ground rings drawn.
std::size_t rings(const Painted& d, float width) {
  std::size_t n = 0;
  for (const ui::Shape& s : d.shapes) n += s.kind == ui::Shape::Kind::Path && s.closed && s.points.size() == 36 && s.stroke.width == width;
  return n;
}

TEST(HudMinimap, TheReliefIsBuiltOncePerMapAndItsBytesStayTheSame) {
  auto g = test::run_on(Map::Valley);
  ASSERT_TRUE(g);
  const std::vector<std::uint8_t> relief = relief_image(g->world);
  ASSERT_EQ(relief.size(), 160u * 160u * 4u);
  EXPECT_EQ(fnv(relief), fnv(relief_image(g->world))) << "the same world gives the same bytes";
  // Land is shaded grey at alpha 170, premultiplied.
  EXPECT_EQ(relief[3], 170);
  EXPECT_LE(relief[0], 170);

  ui::TextureRegistry textures;
  HudInput in;
  const Painted first = paint_with(*g, in, &textures);
  ASSERT_TRUE(in.minimap_texture);
  EXPECT_EQ(in.minimap_map, static_cast<std::uint8_t>(Map::Valley));
  const ui::TextureId id = *in.minimap_texture;
  ASSERT_NE(textures.find(id), nullptr);
  EXPECT_EQ(textures.find(id)->rgba, relief);
  (void)paint_with(*g, in, &textures);
  EXPECT_EQ(*in.minimap_texture, id) << "no rebuild on the same map";
  EXPECT_EQ(textures.all().size(), 1u);

  const auto mesh = std::find_if(first.shapes.begin(), first.shapes.end(),
                                 [&](const ui::Shape& s) { return s.kind == ui::Shape::Kind::Mesh && s.texture == id; });
  ASSERT_NE(mesh, first.shapes.end()) << "the relief's quad";
  EXPECT_EQ(mesh->points.size(), 4u);
  EXPECT_NE(first.text("N"), nullptr) << "the north mark";

  // Another map: the old texture goes, one new one comes.
  auto port = test::run_on(Map::Port);
  ASSERT_TRUE(port);
  (void)paint_with(*port, in, &textures);
  EXPECT_NE(*in.minimap_texture, id);
  EXPECT_EQ(in.minimap_map, static_cast<std::uint8_t>(Map::Port));
  EXPECT_EQ(textures.all().size(), 1u);
  EXPECT_NE(fnv(textures.find(*in.minimap_texture)->rgba), fnv(relief));
  // The port's tall stacks are stamped dark.
  const std::vector<std::uint8_t> yard = relief_image(port->world);
  std::size_t stamped = 0;
  for (std::size_t i = 0; i < yard.size(); i += 4) stamped += yard[i + 3] == 215;
  EXPECT_GT(stamped, 100u);

  if (const char* dir = std::getenv("KOR_TEST_PNG_DIR")) {
    (void)platform::write_png(std::string(dir) + "/minimap_relief_valley.png", 160, 160, relief);
    (void)platform::write_png(std::string(dir) + "/minimap_relief_port.png", 160, 160, yard);
  }
}

TEST(HudMinimap, ReliefHashesArePinnedPerMap) {
  // A change here means the minimap's picture of the map changed: the ground, the port's stacks
  // or the trees moved.
  const std::pair<Map, std::uint64_t> maps[] = {{Map::Valley, 5096520652876535986ull}, {Map::Port, 16294757038747901402ull}, {Map::Canyon, 3421601743423830179ull}};
  for (const auto& [map, want] : maps) {
    auto made = World::create(map, false);
    ASSERT_TRUE(made.has_value());
    EXPECT_EQ(fnv(relief_image(*made)), want) << "map " << static_cast<int>(map);
  }
}

// Shapes of a kind that match a test, counted.
template <class F>
std::size_t count_if(const Painted& d, ui::Shape::Kind kind, F&& f) {
  return static_cast<std::size_t>(
      std::count_if(d.shapes.begin(), d.shapes.end(), [&](const ui::Shape& s) { return s.kind == kind && f(s); }));
}

TEST(HudWorldMarks, ABusySceneShowsRingsTetherBoxGhostLockOnAndDarts) {
  auto g = test::run_on(Map::Port);
  ASSERT_TRUE(g);
  World& w = g->world;
  const Vec3 p = w.player().pos;
  const glm::vec2 f = forward(*g), side{-f.y, f.x};
  const glm::vec2 at{p.x, p.z};
  // Three bot shells landing ahead of the player: three danger zones.
  for (int i = 0; i < 3; ++i) {
    Lob l;
    const glm::vec2 land = at + f * (14.0f + 10.0f * static_cast<float>(i)) + side * (6.0f * static_cast<float>(i - 1));
    l.landing = {land.x, w.terrain.height(land.x, land.y), land.y};
    l.elapsed = 0.5f * static_cast<float>(i);
    l.flight_time = 2.0f;
    w.lobs.push_back(l);
  }
  // A tether pair ahead, a bot behind the camera locking on, a hidden bot far behind with a
  // last-seen record.
  add_bot(w, 500, at + f * 30.0f + side * 4.0f, BotKind::Tether).role->group = 7;
  add_bot(w, 501, at + f * 30.0f - side * 4.0f, BotKind::Tether).role->group = 7;
  {
    // A reference into the mech list holds only until the next bot is added.
    Mech& locker = add_bot(w, 502, at - f * 40.0f + side * 10.0f, BotKind::Brawler);
    locker.role->charge_total = 2.0f;
    locker.role->attack_timer = 1.0f;
    locker.aim = p;
  }
  add_bot(w, 503, at - f * 80.0f, BotKind::Standard);
  Port& port = *w.port;
  port.revealed = {500, 501, 502};
  port.blips.clear();
  port.last_seen.push_back({503, w.mechs.back().pos, static_cast<float>(w.time) - 3.0f});

  HudInput in;
  ui::TextureRegistry textures;
  const Painted d = paint_with(*g, in, &textures);
  const auto e = static_cast<float>(w.tick_accumulator);
  const auto t = static_cast<float>(g->rec_clock);
  const Projector project(*g, test::kW, test::kH, 1.0f);

  // Each zone: an inner disc filled by its progress, the ring's shadow and its pulsing ring.
  for (int i = 0; i < 3; ++i) {
    const float a = std::clamp(0.25f * static_cast<float>(i) + e / 2.0f, 0.0f, 1.0f);
    const Color disc = ui::scale(kRedDot, 0.18f + 0.22f * a);
    const Color ring = ui::scale(kWarningRed, 0.6f + 0.4f * std::abs(std::sin((18.0f * a + 6.0f) * t)));
    SCOPED_TRACE(testing::Message() << "zone " << i);
    EXPECT_EQ(count_if(d, ui::Shape::Kind::Path, [&](const ui::Shape& s) {
                return s.closed && s.points.size() == 36 && s.fill == disc && !s.stroke.visible();
              }), 1u);
    const std::size_t rings_of = count_if(d, ui::Shape::Kind::Path, [&](const ui::Shape& s) {
      return s.closed && s.points.size() == 36 && s.stroke == ui::Stroke{2.0f, ring};
    });
    EXPECT_GE(rings_of, 1u);
    // The cross: two lines in the ring's colour (zones of the same pulse share it).
    EXPECT_EQ(count_if(d, ui::Shape::Kind::Line, [&](const ui::Shape& s) { return s.stroke == ui::Stroke{1.5f, ring}; }),
              2 * rings_of);
  }
  EXPECT_EQ(rings(d, 3.5f), 3u) << "three danger rings' shadows";
  EXPECT_EQ(rings(d, 2.0f), 3u) << "and the rings";

  // The tether group: a triangle over each member, eight corner arms, the group's glyph.
  const Color cool{41, 207, 193, 230};
  EXPECT_EQ(count_if(d, ui::Shape::Kind::Path, [&](const ui::Shape& s) {
              return s.closed && s.points.size() == 3 && s.fill == cool && s.stroke == ui::Stroke{1.0f, {0, 0, 0, 140}};
            }), 2u);
  EXPECT_EQ(count_if(d, ui::Shape::Kind::Line, [&](const ui::Shape& s) { return s.stroke == ui::Stroke{1.6f, cool}; }), 8u)
      << "the tether group's corner brackets";

  // The lock-on: half done, a ring of 49 points round the player with four ticks, and the banner.
  const auto body = project(w.player().body_point());
  ASSERT_TRUE(body);
  const auto lock_ring = std::find_if(d.shapes.begin(), d.shapes.end(), [&](const ui::Shape& s) {
    return s.kind == ui::Shape::Kind::Circle && s.stroke.width == 2.0f && s.radius == 49.0f;
  });
  ASSERT_NE(lock_ring, d.shapes.end());
  EXPECT_NEAR(lock_ring->a.x, body->x, 0.01f);
  EXPECT_NEAR(lock_ring->a.y, body->y, 0.01f);
  EXPECT_EQ(count_if(d, ui::Shape::Kind::Line, [&](const ui::Shape& s) { return s.stroke == lock_ring->stroke; }), 4u);
  const ui::Shape* banner = d.text("Lock-on");
  ASSERT_NE(banner, nullptr);
  EXPECT_EQ(banner->fill, lock_ring->stroke.color);

  // Behind the camera the locking brawler gets a red dart, handed back; the hidden one a hollow
  // dart labelled "Lost · cold", not handed back.
  ASSERT_EQ(in.threat_points.size(), 1u);
  EXPECT_EQ(in.threat_points[0].mech_id, 502u);
  const Vec2 tip = in.threat_points[0].at;
  std::size_t dart = 0;
  for (const ui::Shape& s : d.shapes)
    if (s.kind == ui::Shape::Kind::Path && s.points.size() == 3 && s.points[0] == tip) {
      ++dart;
      EXPECT_GT(s.fill.r, 2 * s.fill.g) << "warning red";
      EXPECT_FALSE(s.stroke.visible());
    }
  EXPECT_EQ(dart, 2u) << "two halves";
  const Color hollow = ui::scale(kTeal, pulse(g->rec_clock, 3, 0.5f, 0.5f) * 0.3f + 0.5f);
  EXPECT_EQ(count_if(d, ui::Shape::Kind::Path, [&](const ui::Shape& s) {
              return s.closed && s.points.size() == 4 && s.stroke == ui::Stroke{1.5f, hollow} && !s.fill.a;
            }), 1u) << "the hidden bot's hollow dart";
  ASSERT_NE(d.text("Lost · cold"), nullptr);
  EXPECT_EQ(d.text("Lost · cold")->fill, (Color{35, 173, 161, 191}));

  // The minimap rings the three zones too, dots the tether pair and marks the hidden bot's
  // last-seen place.
  EXPECT_EQ(count_if(d, ui::Shape::Kind::Circle, [](const ui::Shape& s) {
              return s.stroke == ui::Stroke{1.0f, Color{255, 107, 94, 255}};
            }), 3u);
  EXPECT_EQ(count_if(d, ui::Shape::Kind::Circle, [](const ui::Shape& s) {
              return s.radius == 1.3f && s.fill == Color{32, 161, 150, 179} && !s.stroke.visible();
            }), 2u);
  EXPECT_EQ(count_if(d, ui::Shape::Kind::Circle, [](const ui::Shape& s) {
              return s.radius == 3.0f && s.stroke == ui::Stroke{1.0f, Color{32, 161, 150, 179}};
            }), 1u);
}

TEST(HudWorldMarks, DangerZonesWalkShellsThenTheVolcano) {
  auto g = test::run_on(Map::Valley);
  ASSERT_TRUE(g);
  World& w = g->world;
  Lob mine, theirs;
  mine.from_player = 1;
  mine.flight_time = theirs.flight_time = 2.0f;
  theirs.elapsed = 3.0f;
  theirs.landing = {5, 1, 6};
  w.lobs = {mine, theirs};
  DangerZones zones(w);
  const auto z = zones.next();
  ASSERT_TRUE(z);
  EXPECT_EQ(z->centre, (Vec3{5, 1, 6}));
  EXPECT_EQ(z->radius, 8.0f);
  EXPECT_EQ(z->progress, 1.0f) << "clamped";
  EXPECT_FALSE(zones.next()) << "the player's shell has a landing ring, not a zone";

  // The player's own shell: a light-blue landing ring, no red ring.
  const Vec3 p = w.player().pos;
  const glm::vec2 land = glm::vec2{p.x, p.z} + forward(*g) * 15.0f;
  mine.landing = {land.x, w.terrain.height(land.x, land.y), land.y};
  w.lobs = {mine};
  HudInput in;
  const Painted d = test::paint_hud(*g, in);
  std::size_t blue = 0;
  for (const ui::Shape& s : d.shapes) blue += s.kind == ui::Shape::Kind::Path && s.points.size() == 36 && s.stroke.color == Color{143, 211, 255, 255};
  EXPECT_EQ(blue, 1u);
  EXPECT_EQ(rings(d, 2.0f), 1u);
}

// A tower shot down is marked on the minimap while it falls and after it lies on the ground.
TEST(HudWorldMarks, AFallenTurbineStaysADangerZone) {
  auto g = test::run_on(Map::Wind);
  ASSERT_TRUE(g);
  World& w = g->world;
  w.lobs.clear();
  const auto zones_of = [&] {
    w.farm->pending.reset();
    HudInput in;
    const Painted d = test::paint_hud(*g, in);
    return count_if(d, ui::Shape::Kind::Circle, [](const ui::Shape& s) { return s.stroke == ui::Stroke{1.0f, kWarningRed}; });
  };
  ASSERT_EQ(zones_of(), 0u);
  const Turbine& t = w.farm->turbines[0];
  weapons::hit_turbine(w, 0, {t.x, t.y + 5.0f, t.z}, {1.0f, 0.0f, 0.0f}, 1000.0f);
  w.step(TickInput{}, 0.0f);
  EXPECT_EQ(zones_of(), 1u) << "falling";
  for (int k = 0; k < 900 && t.state.kind != TurbineState::Kind::Fallen; ++k) w.step(TickInput{}, 0.0f);
  ASSERT_EQ(t.state.kind, TurbineState::Kind::Fallen);
  EXPECT_EQ(zones_of(), 1u) << "on the ground";
  DangerZones zones(w);
  const auto z = zones.next();
  ASSERT_TRUE(z);
  EXPECT_EQ(z->radius, 12.6f);
  EXPECT_EQ(z->progress, 1.0f);
  EXPECT_NEAR(z->centre.x, t.x + 48.0f * t.state.dir_x, 1e-4f);
}

TEST(HudThreats, DartsForEnemiesOffTheScreenWithinRange) {
  auto g = test::run_on(Map::Valley);
  ASSERT_TRUE(g);
  World& w = g->world;
  const Vec3 p = w.player().pos;
  const glm::vec2 f = forward(*g);
  add_bot(w, 600, glm::vec2{p.x, p.z} - f * 30.0f, BotKind::Heavy);   // behind the camera, close
  add_bot(w, 601, glm::vec2{p.x, p.z} - f * 221.0f, BotKind::Standard);  // out of range
  add_bot(w, 602, glm::vec2{p.x, p.z} + f * 10.0f, BotKind::Standard);   // on the screen
  HudInput in;
  const Painted d = test::paint_hud(*g, in);
  ASSERT_EQ(in.threat_points.size(), 1u);
  EXPECT_EQ(in.threat_points[0].mech_id, 600u);
  // At 30 m the dart is at its largest: wings 14 px either side of the axis.
  const Vec2 tip = in.threat_points[0].at;
  const auto dart = std::find_if(d.shapes.begin(), d.shapes.end(), [&](const ui::Shape& s) {
    return s.kind == ui::Shape::Kind::Path && s.points.size() == 3 && s.points[0] == tip;
  });
  ASSERT_NE(dart, d.shapes.end());
  const Vec2 wing = dart->points[1] - tip;
  EXPECT_NEAR(std::hypot(wing.x, wing.y), 14.0f * std::sqrt(1.4f * 1.4f + 1.0f), 0.01f);
  EXPECT_NE(d.text("30 m"), nullptr);
  EXPECT_EQ(d.text("221 m"), nullptr);
  // Behind the camera, the dart sits on the bottom edge of the inner frame.
  EXPECT_NEAR(tip.y, test::kH - 18.0f - 34.0f, 1.0f);

  // With the tutorial complete no darts are drawn or handed back.
  g->tutorial_completed = true;
  (void)test::paint_hud(*g, in);
  EXPECT_TRUE(in.threat_points.empty());
}

TEST(HudWorldMarks, TheMarkedTouchTargetGetsBracketsAndTheReadoutsTheirLines) {
  auto g = test::run_on(Map::Valley);
  ASSERT_TRUE(g);
  World& w = g->world;
  const Vec3 p = w.player().pos;
  add_bot(w, 700, glm::vec2{p.x, p.z} + forward(*g) * 40.0f, BotKind::Spotter);
  g->touch_controls = true;
  g->touch_target = 700;
  ASSERT_EQ(game::marked_target(*g), &w.mechs.back());
  g->touch_target_delay = 0.5f;
  EXPECT_EQ(game::marked_target(*g), nullptr) << "not while its delay runs";
  g->touch_target_delay = 0;
  HudInput in;
  const Painted d = test::paint_hud(*g, in);
  std::size_t brackets = 0;
  for (const ui::Shape& s : d.shapes) brackets += s.kind == ui::Shape::Kind::Line && (s.stroke.width == 2.0f || s.stroke.width == 2.5f) && std::hypot(s.b.x - s.a.x, s.b.y - s.a.y) == 8.0f;
  EXPECT_EQ(brackets, 8u);
  // The desktop readouts: rockets, dodge, speed and hull.
  EXPECT_NE(d.text("Rockets ready"), nullptr);
  EXPECT_NE(d.text("Dodge ready"), nullptr);
  EXPECT_NE(d.text_starting("Hull "), nullptr);
  EXPECT_NE(d.text_starting("0 km/h"), nullptr);

  w.player().part_health[1] = 0;
  w.player().fall = MechFall::Falling;
  w.player().overheat_timer = 2;
  const Painted hurt = test::paint_hud(*g, in);
  EXPECT_NE(hurt.text("Rockets lost"), nullptr) << "lost before offline";
  EXPECT_NE(hurt.text("Dodge offline"), nullptr);
}

TEST(HudWorldMarks, HitPopupsRiseAndFadeAsTheirMarksRunOut) {
  auto g = test::run_on(Map::Valley);
  ASSERT_TRUE(g);
  World& w = g->world;
  const Vec3 p = w.player().pos;
  const glm::vec2 f = forward(*g), side{-f.y, f.x};
  const glm::vec2 at{p.x, p.z};
  Mech& heavy = add_bot(w, 800, at + f * 30.0f - side * 8.0f, BotKind::Heavy);
  heavy.hit_event_timer = 0.5f;
  Mech& rear = add_bot(w, 801, at + f * 30.0f + side * 8.0f, BotKind::Standard);
  rear.hit_timer = 0.25f;
  Mech& both = add_bot(w, 802, at + f * 45.0f, BotKind::Heavy);
  both.hit_timer = both.hit_event_timer = 0.5f;
  Mech& dead = add_bot(w, 803, at + f * 20.0f, BotKind::Heavy);
  dead.hit_event_timer = 0.5f;
  dead.alive = false;

  HudInput in;
  const Painted d = test::paint_hud(*g, in);
  std::vector<const ui::Shape*> deflected, rears;
  for (const ui::Shape* s : d.texts()) {
    if (s->text == "Deflected") deflected.push_back(s);
    if (s->text == "Rear ×1.9") rears.push_back(s);
  }
  // The bot with both marks shows only the rear hit; the dead one nothing.
  ASSERT_EQ(deflected.size(), 1u);
  ASSERT_EQ(rears.size(), 2u);
  EXPECT_EQ(deflected[0]->fill, (Color{190, 197, 198, 204})) << "0.8 of the pale white at a full mark";
  const Projector project(*g, test::kW, test::kH, 1.0f);
  const auto over_heavy = project(w.mechs[1].body_point() + Vec3{0, 3 * w.mechs[1].size, 0});
  ASSERT_TRUE(over_heavy);
  EXPECT_NEAR(deflected[0]->rect.center().x, over_heavy->x, 1.0f);
  // Rear hits in mech order: the one at half its mark is at half strength and has risen 5 points.
  EXPECT_EQ(rears[0]->fill, ui::scale(kTeal, 0.5f));
  EXPECT_EQ(rears[1]->fill, kTeal);
  const auto over_rear = project(w.mechs[2].body_point() + Vec3{0, 3, 0});
  ASSERT_TRUE(over_rear);
  EXPECT_NEAR(rears[0]->rect.center().x, over_rear->x, 1.0f);
  EXPECT_NEAR(rears[0]->rect.center().y, over_rear->y - 5.0f, 1.0f);

  // Run out, the marks show nothing.
  for (Mech& m : w.mechs) m.hit_timer = m.hit_event_timer = 0.0f;
  const Painted after = test::paint_hud(*g, in);
  EXPECT_EQ(after.text("Deflected"), nullptr);
  EXPECT_EQ(after.text("Rear ×1.9"), nullptr);
}

TEST(HudContract, TheRidgeGetsItsRingAndTheDestroyContractItsMarkers) {
  auto g = test::run_on(Map::Valley);
  ASSERT_TRUE(g);
  game::start_contract(*g, 0);  // hold the ridge
  for (int i = 0; i < 3; ++i) game::frame(*g, 1.0 / 60.0, test::kW, test::kH, {});
  HudInput in;
  const Painted ridge = test::paint_hud(*g, in);
  ASSERT_NE(ridge.text_starting("Reach the ridge"), nullptr);
  // The ridge is either on the screen (dashes and the beacon's label) or off it (the edge arrow).
  std::size_t dashes = 0, gold = 0;
  for (const ui::Shape& s : ridge.shapes) {
    dashes += s.kind == ui::Shape::Kind::Line && s.stroke.width == 2.5f;
    gold += s.kind == ui::Shape::Kind::Path && s.points.size() == 3 && s.fill.r == s.fill.a && s.fill.g > 150 && s.fill.b < 100;
  }
  EXPECT_LE(dashes, 24u);
  EXPECT_GT(dashes + gold, 0u);
  EXPECT_NE(ridge.text_starting("Ridge · "), nullptr) << "the zone's distance label";
}

// The mortar's dashed ring marks where the shell will land: the lead of the mech's own mortar
// point, whatever aim the world holds for the next tick.
TEST(HudWorldMarks, TheMortarRingMarksTheMechsMortarPoint) {
  auto g = test::run_on(Map::Valley);
  ASSERT_TRUE(g);
  World& w = g->world;
  Mech& player = w.player();
  player.gun = Gun::Mortar;
  player.aim = player.pos + Vec3{30.0f, 0.0f, -60.0f};
  w.aim_point = player.pos + Vec3{-50.0f, 0.0f, 20.0f};
  HudInput in;
  const Painted d = test::paint_hud(*g, in);
  const Projector project(*g, test::kW, test::kH, 1.0f);
  const Vec3 at = roles::mortar_aim_point(w, player.mortar_point());
  const float x0 = at.x + 8 * std::cos(0.0f), z0 = at.z + 8 * std::sin(0.0f);
  const std::optional<Vec2> first = project({x0, std::max(w.terrain.height(x0, z0), 0.0f) + 0.15f, z0});
  ASSERT_TRUE(first);
  const auto dash = std::find_if(d.shapes.begin(), d.shapes.end(), [](const ui::Shape& s) {
    return s.kind == ui::Shape::Kind::Line && s.stroke.width == 1.5f && s.stroke.color == Color{86, 127, 153, 153};
  });
  ASSERT_NE(dash, d.shapes.end());
  EXPECT_NEAR(dash->a.x, first->x, 0.01f);
  EXPECT_NEAR(dash->a.y, first->y, 0.01f);
}

}  // namespace
}  // namespace kor::hud
