// The HUD over the world on the recording painter: the minimap and its relief, the danger rings,
// tether boxes, ghosts and darts of a busy scene, the threat darts' rules, the marked target, the
// readout column and the contract's pieces.
#include <cmath>
#include <cstdlib>

#include <glm/geometric.hpp>

#include "hud_support.h"
#include "app/hud/danger_zones.h"
#include "app/hud/minimap.h"
#include "app/hud/world_marks.h"
#include "app/match/contract_run.h"
#include "app/ui/textures.h"
#include "platform/png.h"
#include "sim/core/world.h"

namespace kor::hud {
namespace {

using test::Painted;
using ui::Color;
using ui::Vec2;

std::uint64_t fnv(const std::vector<std::uint8_t>& bytes) {
  std::uint64_t h = 0xcbf29ce484222325ull;
  for (const std::uint8_t b : bytes) h = (h ^ b) * 0x100000001b3ull;
  return h;
}

// The camera's forward on the ground.
glm::vec2 forward(const game::Game& g) {
  const Vec3 f = g.drone.rotation * Vec3{0, 0, -1};
  return glm::normalize(glm::vec2{f.x, f.z});
}

// A bot copied from the player at `at` on the ground, of `kind`.
Mech& add_bot(World& w, std::int32_t id, glm::vec2 at, BotKind kind) {
  Mech m = w.player();
  m.id = id;
  m.is_player = false;
  m.kind = kind;
  m.pos = {at.x, w.terrain.height(at.x, at.y), at.y};
  m.aim = m.pos + Vec3{0, 0, 50};
  m.role.emplace();
  w.mechs.push_back(m);
  return w.mechs.back();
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
  // A tether pair ahead, a bot locking on to one side, a hidden bot behind with a last-seen record.
  add_bot(w, 500, at + f * 30.0f + side * 4.0f, BotKind::Tether).role->group = 7;
  add_bot(w, 501, at + f * 30.0f - side * 4.0f, BotKind::Tether).role->group = 7;
  Mech& locker = add_bot(w, 502, at + side * 60.0f, BotKind::Brawler);
  locker.role->charge_total = 2.0f;
  locker.role->attack_timer = 1.0f;
  locker.aim = p;
  add_bot(w, 503, at - f * 80.0f, BotKind::Standard);
  Port& port = *w.port;
  port.revealed = {500, 501, 502};
  port.last_seen.push_back({503, w.mechs.back().pos, static_cast<float>(w.time) - 3.0f});

  HudInput in;
  ui::TextureRegistry textures;
  const Painted d = paint_with(*g, in, &textures);

  EXPECT_EQ(rings(d, 3.5f), 3u) << "three danger rings' shadows";
  std::size_t box = 0;
  for (const ui::Shape& s : d.shapes) box += s.kind == ui::Shape::Kind::Line && s.stroke.width == 1.6f && s.stroke.color == Color{41, 207, 193, 230};
  EXPECT_EQ(box, 8u) << "the tether group's corner brackets";
  ASSERT_NE(d.text("Lost · cold"), nullptr) << "the hidden bot's hollow dart";
  EXPECT_NE(d.text("Lock-on"), nullptr);
  // The locking brawler is off to the side: a red dart, handed back; the hidden one is not.
  ASSERT_FALSE(in.threat_points.empty());
  for (const ThreatPoint& t : in.threat_points) EXPECT_NE(t.mech_id, 503u);
  const bool brawler_dart = std::any_of(in.threat_points.begin(), in.threat_points.end(),
                                        [](const ThreatPoint& t) { return t.mech_id == 502; });
  const bool brawler_on_screen = game::world_to_screen(*g, locker.pos + Vec3{0, 4, 0}, test::kW, test::kH).has_value();
  if (!brawler_on_screen) {
    EXPECT_TRUE(brawler_dart);
  }
  // The minimap rings the three zones too, and marks the hidden bot's last-seen place.
  std::size_t map_zones = 0;
  for (const ui::Shape& s : d.shapes) map_zones += s.kind == ui::Shape::Kind::Circle && s.stroke.color == Color{255, 107, 94, 255} && s.stroke.width == 1.0f;
  EXPECT_EQ(map_zones, 3u);
  const bool last_seen = std::any_of(d.shapes.begin(), d.shapes.end(), [](const ui::Shape& s) {
    return s.kind == ui::Shape::Kind::Circle && s.radius == 3.0f && s.stroke.color == Color{32, 161, 150, 179};
  });
  EXPECT_TRUE(last_seen);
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

}  // namespace
}  // namespace kor::hud
