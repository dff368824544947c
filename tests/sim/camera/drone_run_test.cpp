// Scripted runs: the subject walks a path per frame (no mech walks yet, so the test
// moves the point itself) and every style must follow it without the eye ever
// entering the ground or a building.
#include <gtest/gtest.h>

#include <cmath>
#include <map>

#include "sim/camera/drone.h"
#include "sim/camera/screen.h"
#include "sim/common/world_event.h"
#include "sim/fixtures/world_cache.h"
#include "sim/terrain/terrain.h"

namespace kor {
namespace {

// Each map is generated once per process and then shared by the tests. Adding another map to a
// std::map leaves references to the earlier ones valid, so a test may hold on to the result.
const Terrain& ground_of(Map m) {
  static std::map<Map, Terrain> cache;
  auto it = cache.find(m);
  if (it == cache.end()) {
    Result<Terrain> t = Terrain::generate(m);
    if (!t) ADD_FAILURE() << t.error().message;
    it = cache.emplace(m, std::move(*t)).first;
  }
  return it->second;
}

// Corners of a walk; in the city they lie on street crossings.
std::vector<Vec3> route(const Terrain& t) {
  std::vector<std::array<float, 2>> xz;
  if (t.city) {
    const auto& sx = t.city->streets_x;
    // The loop starts at the middle crossing and spans two blocks each way, so both street lists
    // need at least five entries: with five, i is 2 and i + 2 is 4, the last index.
    const auto& sz = t.city->streets_z;
    const std::size_t i = sx.size() / 2, j = sz.size() / 2;
    xz = {{sx[i], sz[j]}, {sx[i + 2], sz[j]}, {sx[i + 2], sz[j + 2]}, {sx[i], sz[j + 2]}, {sx[i], sz[j]}};
  } else {
    // A rectangle of 104 by 118 m, 444 m round. The last corner repeats the first, which Walker
    // relies on to close the loop.
    xz = {{24, 58}, {24, -60}, {-80, -60}, {-80, 58}, {24, 58}};
  }
  std::vector<Vec3> out;
  for (const auto& p : xz) out.push_back({p[0], 0.0f, p[1]});
  return out;
}

// A point that walks a closed loop of corners at constant speed and keeps to the ground. The last
// corner must equal the first; leg is the index of the corner where the current stretch begins.
struct Walker {
  std::vector<Vec3> corners;
  std::size_t leg = 0;
  Vec3 pos;
  float heading = 0.0f;
  Vec3 vel{0.0f};

  // The members are set up in the order they are declared, so pos reads the corners already moved
  // into the member. The list must not be empty.
  explicit Walker(std::vector<Vec3> c) : corners(std::move(c)), pos(corners.front()) {}
  void step(const Terrain& t, float dt, float speed) {
    Vec3 to = corners[(leg + 1) % corners.size()] - pos;
    to.y = 0.0f;
    float d = length(to);
    // Less than one step is left, so the walk turns towards the next corner from where it is and
    // doesn't land on this one. At 6.4 m/s and 30 frames a second it cuts the corner by less than
    // 0.22 m.
    if (d < speed * dt) {
      // Five corners make four stretches, so leg runs from 0 to 3 and leg + 1 stays a valid index.
      // After stretch 3 it returns to 0, which is the same place as corner 4.
      leg = (leg + 1) % (corners.size() - 1);
      to = corners[leg + 1] - pos;
      to.y = 0.0f;
      d = length(to);
    }
    // Dividing by a zero length would put NaN into the position, so a walker with no way to go
    // faces +z.
    const Vec3 dir = d > 0.0f ? to / d : Vec3{0, 0, 1};
    vel = dir * speed;
    // Heading 0 faces +z and a quarter turn, pi / 2, faces +x.
    heading = std::atan2(dir.x, dir.z);
    pos += vel * dt;
    // Height is taken from the terrain after the flat move, and never below 0. It isn't part of
    // vel, so the camera is told of a level speed even on a slope.
    pos.y = std::max(t.height(pos.x, pos.z), 0.0f);
  }
};

struct RunCase {
  Map map;
  CameraStyle style;
};

class DroneRun : public testing::TestWithParam<RunCase> {};

// Runs 1800 frames of 1/30 s. At 6.4 m/s that is 384 m of path, so in the valley the walk passes
// three of the corners and ends on the fourth side.
TEST_P(DroneRun, FollowsThePlayerClearOfGroundAndBuildingsForAMinute) {
  const RunCase c = GetParam();
  const Terrain& t = ground_of(c.map);
  Walker walk(route(t));
  walk.pos.y = std::max(t.height(walk.pos.x, walk.pos.z), 0.0f);
  Drone d = Drone::with_default_tune(walk.pos);
  d.style = c.style;
  const float dt = 1.0f / 30.0f;
  double time = 0.0;
  float worst_ground = 1e9f;
  float farthest = 0.0f;
  for (int frame = 0; frame < 1800; ++frame) {
    walk.step(t, dt, 6.4f);
    time += dt;
    // First person takes its view from the cockpit pose, so the pose has to be renewed after the
    // walker's step and before the update; otherwise the eye would trail the subject by a frame.
    if (c.style == CameraStyle::FirstPerson) d.cockpit = CockpitPose{walk.heading, -0.1f, walk.pos, walk.heading};
    d.update(t, walk.pos, walk.heading, walk.vel, time, dt, time, dt);
    SCOPED_TRACE(testing::Message() << "frame " << frame << " eye " << d.eye.x << "," << d.eye.y << "," << d.eye.z);
    ASSERT_TRUE(std::isfinite(d.eye.x) && std::isfinite(d.eye.y) && std::isfinite(d.eye.z));
    const float above = d.eye.y - t.height(d.eye.x, d.eye.z);
    worst_ground = std::min(worst_ground, above);
    ASSERT_GT(above, 0.5f);
    if (t.city) {
      ASSERT_TRUE(city::is_clear(*t.city, d.eye, 0.25f));
    }
    // Distance is measured flat: an eye high above the subject doesn't count as far away.
    const float r = length(Vec3{d.eye.x - walk.pos.x, 0.0f, d.eye.z - walk.pos.z});
    // The first five seconds are left out, since the camera is still moving from its start pose
    // into the style's own shot.
    if (frame > 150) farthest = std::max(farthest, r);
    // The subject stays in view once the camera has settled.
    if (frame > 150 && c.style != CameraStyle::FirstPerson) {
      // The check aims 4 m above the subject's feet. The camera looks along its local -Z, and the
      // point must lie within 0.6 rad, about 34 degrees, of that axis. Should the eye sit exactly
      // on the point, the zero fallback gives a dot product of 0 and the check fails.
      const Vec3 to = normalize_or(walk.pos + Vec3{0, 4, 0} - d.eye, {});
      ASSERT_GT(dot(to, rotate(d.rotation, Vec3{0, 0, -1})), std::cos(0.6f));
    }
  }
  // It follows: never left far behind.
  EXPECT_LT(farthest, c.style == CameraStyle::FirstPerson ? 3.0f : 160.0f);
}

INSTANTIATE_TEST_SUITE_P(
    Styles, DroneRun,
    testing::Values(RunCase{Map::Valley, CameraStyle::Agile}, RunCase{Map::Valley, CameraStyle::Action},
                    RunCase{Map::Valley, CameraStyle::Cinema}, RunCase{Map::Valley, CameraStyle::FirstPerson},
                    RunCase{Map::City, CameraStyle::Agile}, RunCase{Map::City, CameraStyle::Action},
                    RunCase{Map::City, CameraStyle::Cinema}, RunCase{Map::City, CameraStyle::FirstPerson}),
    [](const testing::TestParamInfo<RunCase>& i) {
      // Test names must be unique within the suite, so the map's key goes in front to tell the
      // same style on two maps apart.
      return std::string(map_key(i.param.map)) + "_" +
             std::string(i.param.style == CameraStyle::FirstPerson ? "first_person" : camera_style::key(i.param.style));
    });

TEST(DroneRun, SameInputsGiveTheSameCamera) {
  const Terrain& t = ground_of(Map::City);
  // Walker, drone and time are made anew inside the lambda, so the terrain is the one thing two
  // runs share and nothing can carry over from the first to the second.
  auto run = [&](CameraStyle style) {
    Walker walk(route(t));
    Drone d = Drone::with_default_tune(walk.pos);
    d.style = style;
    double time = 0.0;
    for (int i = 0; i < 240; ++i) {
      walk.step(t, 1.0f / 60.0f, 6.4f);
      time += 1.0 / 60.0;
      d.update(t, walk.pos, walk.heading, walk.vel, time, 1.0 / 60.0, time, 1.0 / 60.0);
    }
    return d;
  };
  for (const CameraStyle s : {CameraStyle::Agile, CameraStyle::Action, CameraStyle::Cinema}) {
    const Drone a = run(s), b = run(s);
    // The comparison is exact on purpose: the same steps in the same order must give the same
    // bits, so a tolerance here would hide a dependence on outside state.
    EXPECT_EQ(a.eye, b.eye);
    EXPECT_EQ(a.target, b.target);
    EXPECT_EQ(a.rotation, b.rotation);
    // Equal ray counts show that both runs also did the same amount of searching, which an equal
    // end pose alone wouldn't.
    EXPECT_EQ(a.rays_cast, b.rays_cast);
  }
}

// Normalised screen position of a point in the drone's view, or none behind it.
std::optional<glm::vec2> ndc_of(const Drone& d, Vec3 p) {
  const view::Camera cam{d.eye, d.rotation, d.aspect, d.fp_ready != 0, d.zoom};
  const auto px = view::world_to_screen(view::view_projection(cam), p, 1600, 900);
  if (!px) return std::nullopt;
  return view::pixel_to_ndc(*px, 1600, 900);
}

TEST(CinemaStyle, CutsToAnExplosionsInterestPoint) {
  const Terrain& t = ground_of(Map::Valley);
  const Vec3 s{24.0f, std::max(t.height(24.0f, 58.0f), 0.0f), 58.0f};
  struct Case {
    float bearing_deg, distance, strength;
  };
  // Blasts off to the side of the shot, around the subject.
  for (const Case& c : {Case{120.0f, 20.0f, 2.0f}, Case{90.0f, 35.0f, 3.0f}, Case{-90.0f, 20.0f, 3.0f}}) {
    SCOPED_TRACE(testing::Message() << c.bearing_deg << " deg " << c.distance << " m");
    Drone d = Drone::with_default_tune(s);
    d.style = CameraStyle::Cinema;
    double time = 0.0;
    auto frames = [&](int n) {
      for (int i = 0; i < n; ++i) {
        time += 1.0 / 30.0;
        d.update(t, s, 0.0f, {0, 0, 0}, time, 1.0 / 30.0, time, 1.0 / 30.0);
      }
    };
    // Four seconds with a still subject let the style set up its shot. The blast is placed from
    // that shot, so the shot must exist first.
    frames(120);
    ASSERT_TRUE(d.shot);
    // The bearing is added to the shot's own base yaw, so the blast lands to the side of the view
    // whichever way the camera chose to look.
    const float b = d.shot->base_yaw + c.bearing_deg * kPi / 180.0f;
    Vec3 blast = s + Vec3{std::sin(b), 0.0f, std::cos(b)} * c.distance;
    blast.y = std::max(t.height(blast.x, blast.z), 0.0f);
    auto framed = [&] {
      const auto p = ndc_of(d, blast);
      // A point behind the camera has no screen position and counts as not framed; 0.9 leaves out
      // a thin border, where the blast would be barely in the picture.
      return p && std::fabs(p->x) < 0.9f && std::fabs(p->y) < 0.9f;
    };
    // The blast has to start out of the picture, or finding it there later would prove nothing.
    ASSERT_FALSE(framed());
    const std::uint32_t cuts = d.shot->cuts;
    bool seen = false;
    // The blast is reported again every half second, up to 12 times, so the camera has six seconds
    // at most to show it.
    for (int k = 0; k < 12 && !seen; ++k) {
      d.note_event(WorldEvent::blast(blast.x, blast.y, blast.z, c.strength), s);
      frames(15);
      seen = framed();
    }
    EXPECT_TRUE(seen);
    // The cut counter must have risen too: a blast that merely drifted into view would pass the
    // check above.
    EXPECT_GT(d.shot->cuts, cuts);
  }
}

TEST(ScreenQueries, CursorPicksTheBotUnderIt) {
  World w = built(Map::Valley);
  const Vec3 p = w.player().pos;
  const std::int32_t near_id = w.spawn_enemy(BotKind::Standard, p.x + 10.0f, p.z - 30.0f);
  const std::int32_t far_id = w.spawn_enemy(BotKind::Standard, p.x - 25.0f, p.z - 30.0f);
  Drone d = Drone::with_default_tune(p);
  const view::Camera cam{d.eye, d.rotation, 640.0f / 360.0f, false, 1.0f};
  const Mech* target = nullptr;
  for (const Mech& m : w.mechs)
    if (m.id == near_id) target = &m;
  ASSERT_TRUE(target);
  const auto px = view::world_to_screen(view::view_projection(cam), target->body_point(), 640, 360);
  ASSERT_TRUE(px);
  // The cursor is put exactly on the projected body point of the near bot, so the pick below has
  // one clear answer.
  const view::ScreenQuery q = view::ScreenQuery::make(cam, 640, 360, *px);
  const Mech* best = nullptr;
  // Distances are relative to the target's size on screen, and starting at 1 means a hit at 1 or
  // more isn't taken as a pick.
  float best_d = 1.0f;
  for (std::size_t i = 1; i < w.mechs.size(); ++i) {
    const auto hit = view::cursor_distance_to_mech(q, w.mechs[i]);
    if (hit && hit->distance < best_d) {
      best_d = hit->distance;
      best = hit->mech;
    }
  }
  ASSERT_TRUE(best);
  EXPECT_EQ(best->id, near_id);
  const auto aim = view::aim_candidate(q, w, w.player(), *target);
  ASSERT_TRUE(aim);
  // The same bound of 0.14 splits the two bots: the one under the cursor falls below it and gets
  // both sight flags, the other lies at or above it and gets neither.
  EXPECT_LT(aim->distance, 0.14f);
  EXPECT_TRUE(aim->close_sight);
  EXPECT_TRUE(aim->far_sight);
  // The same cursor is far from the other bot: no flags for it.
  for (const Mech& m : w.mechs) {
    if (m.id != far_id) continue;
    const auto other = view::aim_candidate(q, w, w.player(), m);
    ASSERT_TRUE(other);
    EXPECT_GE(other->distance, 0.14f);
    EXPECT_FALSE(other->close_sight || other->far_sight);
  }
  // The label sits on the cursor, in UI points at scale 2.
  const auto label = view::mech_label_pos(cam, 640, 360, 2.0f, *target);
  ASSERT_TRUE(label);
  // A label position is the pixel position divided by the UI scale, so pixel 320 would be 160
  // points here.
  EXPECT_NEAR(label->x * 2.0f, px->x, 1e-3f);
  EXPECT_EQ(label->id, static_cast<std::uint32_t>(near_id));
}

TEST(ScreenQueries, EndsBehindTheCameraAndTinyTargetsHaveFloors) {
  World w = built(Map::Valley);
  const Vec3 p = w.player().pos;
  const std::int32_t id = w.spawn_enemy(BotKind::Standard, p.x, p.z - 200.0f);
  const Mech* m = nullptr;
  for (const Mech& x : w.mechs)
    if (x.id == id) m = &x;
  ASSERT_TRUE(m);
  // An eye between the feet and the top, looking down and away: the feet are behind it.
  const Vec3 eye = m->pos + Vec3{0.0f, 3.0f, 0.5f};
  // The view direction is (0, 5, -3.5) and the feet lie at (0, -3, -0.5) from the eye. Their dot
  // product is -13.25, so the feet are behind the camera, and one end behind it is enough to give
  // no pick distance.
  const view::Camera down{eye, drone::look_rotation(eye, m->pos + Vec3{0, 8, -3}), 16.0f / 9.0f, false, 1.0f};
  EXPECT_FALSE(view::cursor_pick_distance(view::ScreenQuery::make(down, 640, 360, {320, 180}), *m));
  // Far away the body is a few pixels wide: the 6 px floor measures the distance.
  const view::Camera far_cam{p + Vec3{0, 10, 400}, drone::look_rotation(p + Vec3{0, 10, 400}, m->pos), 16.0f / 9.0f,
                             false, 1.0f};
  const glm::mat4 vp = view::view_projection(far_cam);
  const auto mid = view::world_to_screen(vp, m->pos + Vec3{0, 4, 0}, 640, 360);
  ASSERT_TRUE(mid);
  // This camera stands 600 m from the bot along z. The cursor is 3 px beside the body's middle,
  // and 3 px over the 6 px floor gives 0.5.
  const auto hit =
      view::cursor_distance_to_mech(view::ScreenQuery::make(far_cam, 640, 360, *mid + glm::vec2{3, 0}), *m);
  ASSERT_TRUE(hit);
  EXPECT_NEAR(hit->distance, 0.5f, 0.05f);
  // A far spotter is measured against 2.5 % of the frame height (9 px here).
  const std::int32_t spotter_id = w.spawn_enemy(BotKind::Spotter, p.x + 3.0f, p.z - 200.0f);
  for (const Mech& x : w.mechs) {
    if (x.id != spotter_id) continue;
    const auto at = view::world_to_screen(vp, x.pos, 640, 360);
    ASSERT_TRUE(at);
    const auto sp =
        view::cursor_distance_to_mech(view::ScreenQuery::make(far_cam, 640, 360, *at + glm::vec2{0, 4.5f}), x);
    // Sideways the offset is 4.5 px against the 9 px floor, again 0.5.
    const auto side =
        view::cursor_distance_to_mech(view::ScreenQuery::make(far_cam, 640, 360, *at + glm::vec2{4.5f, 0}), x);
    ASSERT_TRUE(sp && side);
    EXPECT_NEAR(side->distance, 0.5f, 0.05f);
    EXPECT_LT(sp->distance, side->distance);  // its short vertical axis counts
  }
  // A small sphere is measured against 4 px.
  const HitSphere tiny{m->pos + Vec3{0, 4, 0}, 0.05f, 2};
  // The sphere's true radius would be far below a pixel at this range; 2 px over the 4 px floor
  // gives 0.5. The tag comes through unchanged.
  const auto part = view::project_marker(view::ScreenQuery::make(far_cam, 640, 360, *mid + glm::vec2{2, 0}), tiny);
  ASSERT_TRUE(part);
  EXPECT_NEAR(part->distance, 0.5f, 0.05f);
  EXPECT_EQ(part->tag, 2);
}

TEST(ScreenQueries, EnemyBearingsSkipPlayerTargetAndTheDead) {
  World w = built(Map::Valley);
  const Vec3 p = w.player().pos;
  const std::int32_t ahead = w.spawn_enemy(BotKind::Standard, p.x, p.z - 50.0f);
  const std::int32_t left = w.spawn_enemy(BotKind::Standard, p.x - 1.0f, p.z - 50.0f);
  const std::int32_t right = w.spawn_enemy(BotKind::Standard, p.x + 40.0f, p.z - 40.0f);
  const std::int32_t dead = w.spawn_enemy(BotKind::Standard, p.x + 5.0f, p.z - 40.0f);
  const std::int32_t far = w.spawn_enemy(BotKind::Standard, p.x, p.z - 300.0f);
  for (Mech& m : w.mechs)
    if (m.id == dead) m.alive = false;
  // The frame's axes are +x to the right and -z ahead, so a bot straight down -z has bearing 0.
  view::BearingFrame f{&w.player(), {1, 0, 0}, {0, 0, -1}};
  const Mech* target = nullptr;
  for (const Mech& m : w.mechs)
    if (m.id == right) target = &m;
  const float ref = view::bearing_of(f, *target, 0.0f) - view::bearing_of(f, *target, 0.0f);  // straight ahead
  const auto list = view::enemy_bearings(w.mechs, 1, w, static_cast<std::uint32_t>(right), w.player(), f, ref);
  // Keyed by id, so the checks below don't depend on the order of the list.
  std::map<std::int32_t, float> by_id;
  for (const view::Bearing& b : list) by_id[static_cast<std::int32_t>(b.id)] = b.bearing;
  EXPECT_FALSE(by_id.count(w.player().id));
  EXPECT_FALSE(by_id.count(right));
  EXPECT_FALSE(by_id.count(dead));
  EXPECT_FALSE(by_id.count(far));
  ASSERT_TRUE(by_id.count(ahead) && by_id.count(left));
  EXPECT_NEAR(by_id[ahead], 0.0f, 1e-5f);
  // Bearings run from 0 up to a full turn and don't go negative. This bot is 1 m to the left at 50
  // m, about 0.02 rad, so it comes out near 2 pi - 0.02 = 6.263.
  EXPECT_GT(by_id[left], 6.2f);
  EXPECT_LT(by_id[left], 6.2831855f);
}

}  // namespace
}  // namespace kor
