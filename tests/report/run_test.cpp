// A run's set-up, stages and checkpoints through the report messages and back, and what
// `repro` refuses.
#include <gtest/gtest.h>

#include <bit>
#include <functional>
#include <limits>

#include "report/run.h"
#include "sim/core/runlog.h"

namespace kor::report {
namespace {

// Takes a run's set-up, events, checkpoints and inputs into report messages and back, comparing
// whole values so that a lost field shows. This set-up feeds the round trip by name and also
// carried(), which records a short log with it and turns that into a Report. The repro tests
// rebuild a RunLog from that report, first as it is and then with one thing spoiled per case. The
// last test needs no log: it checks where a report's camera style comes from.
RunSetup full_setup() {
  RunSetup s;
  s.player = glm::vec3{12.5f, 3.0f, -40.25f};
  s.seed = 0xDEADBEEF12345678ull;
  s.sim_time = 123.456;
  s.robots = 1;
  s.run = 1;
  s.fly = 0;
  s.tutorial = 0;
  s.drone = 2;
  s.legs = 3;
  s.gun = 1;
  s.contract = 5;
  s.map = 7;
  s.paint = 8;
  return s;
}

TEST(ReportRun, ASetupTravelsByNameAndComesBack) {
  const Origin o = Origin::from_run(full_setup());
  EXPECT_EQ(o.map, "canyon");
  EXPECT_EQ(o.drone, "cinema");
  EXPECT_EQ(o.contract, "city.iron-wall");
  EXPECT_EQ(o.legs, "strider-mk2");
  EXPECT_EQ(o.gun, "autocannon-mk2");
  EXPECT_EQ(o.paint, "ivory");
  EXPECT_EQ(o.player, (std::vector<float>{12.5f, 3.0f, -40.25f}));
  // Compares the whole set-up, which also covers the fields not looked at by name above, such as
  // the seed, start time and flags.
  EXPECT_EQ(o.to_run_setup().value(), full_setup());

  // The base items and no contract are empty texts; no placement is no player.
  RunSetup plain;
  plain.map = 0;
  const Origin p = Origin::from_run(plain);
  // The joined text is empty only if all four parts are.
  EXPECT_EQ(p.legs + p.gun + p.paint + p.contract, "");
  EXPECT_TRUE(p.player.empty());
  EXPECT_EQ(p.to_run_setup().value(), plain);
}

TEST(ReportRun, EventsAndSamplesTravelWhole) {
  // All four arguments are filled for each kind, though topple uses four, car_boom two and win
  // none; the surplus must be gone from the stages.
  TickEvent topple{tick_event::kTopple, {1.0f, 2.0f, 3.0f, 4.0f}};
  TickEvent boom{tick_event::kCarBoom, {5.0f, 6.0f, 7.0f, 8.0f}};
  TickEvent win{tick_event::kWin, {9.0f, 9.0f, 9.0f, 9.0f}};
  const std::vector<LoggedEvent> events = {{10, topple}, {20, boom}, {30, win}};
  const std::vector<Stage> stages = stages_from_run(events);
  ASSERT_EQ(stages.size(), 3u);
  EXPECT_EQ(stages[0], (Stage{10, "topple", {1.0f, 2.0f, 3.0f, 4.0f}}));
  EXPECT_EQ(stages[1], (Stage{20, "car_boom", {5.0f, 6.0f}}));
  EXPECT_EQ(stages[2], (Stage{30, "win", {}}));
  // Parameters the kind does not use come back as zero.
  boom.args = {5.0f, 6.0f, 0.0f, 0.0f};
  win.args = {};
  EXPECT_EQ(stages[1].to_event().value(), (LoggedEvent{20, boom}));
  EXPECT_EQ(stages[2].to_event().value(), (LoggedEvent{30, win}));
  // Surplus arguments are ignored, here the 5, while too few are refused: see the topple with 3
  // args in the repro cases.
  EXPECT_EQ((Stage{1, "topple", {1, 2, 3, 4, 5}}).to_event().value(), (LoggedEvent{1, topple}));

  Checkpoint c{.step = 60, .state = 77, .player = {1.5f, -0.0f, 2.0f}, .dice = 9, .mechs = 4, .bodies = 5, .chunks = 6};
  const Check k = Check::from_sample(c);
  // -0.0f equals 0.0f as a number, so a check by value would miss a lost sign; its bits are
  // 0x80000000.
  EXPECT_EQ(k.player[1], 0x80000000u) << "bit patterns, not values";
  EXPECT_EQ(checks_from_run(std::vector{c}).front().to_sample(), c);
  // A player with fewer than three entries is padded with zeros, and the empty one below becomes
  // the origin.
  const Check two{1, {std::bit_cast<std::uint32_t>(1.0f), std::bit_cast<std::uint32_t>(2.0f)}, 0, 0, 0, 0, 0};
  EXPECT_EQ(two.to_sample().player, glm::vec3(1.0f, 2.0f, 0.0f));
  EXPECT_EQ(Check{}.to_sample().player, glm::vec3(0.0f));
}

// A report carrying a small recorded log, for `repro` to rebuild and to be spoiled.
Report carried() {
  // 130 ticks are enough for three checkpoints, and a log's steps must be covered by its
  // checkpoints to decode.
  RunLog log = RunLog::create(full_setup());
  for (int t = 0; t < 130; ++t) {
    TickInput in;
    // The input differs from tick to tick, so a value decoded at the wrong tick does not match.
    in.move_x = 0.01f * static_cast<float>(t);
    if (t == 70) in.event = {tick_event::kCollapse, {4.0f, 8.0f}};
    // The callback supplies the state for a checkpoint; the log asks for it on some ticks, not on
    // all 130.
    log.sample(in, [] {
      Checkpoint c;
      c.state = 5;
      return c;
    });
  }
  Report r;
  r.origin = Origin::from_run(log.setup);
  r.inputs = InputLog::from_run_log(log);
  return r;
}

TEST(ReportRun, ReproRebuildsTheLogThatDecodesToTheSameInputs) {
  const Report r = carried();
  ASSERT_EQ(r.inputs->columns.size(), 17u);
  ASSERT_EQ(r.inputs->checks.size(), 3u);
  const Result<RunLog> log = repro(r);
  ASSERT_TRUE(log) << log.error().message;
  EXPECT_EQ(log->setup, full_setup());
  EXPECT_EQ(log->steps, 130u);
  // The name carries the mark of a broken log, such as "full"; a whole recording leaves it unset.
  EXPECT_FALSE(log->name);
  ASSERT_EQ(log->events.size(), 1u);
  EXPECT_EQ(log->events[0].tick, 70u);
  const Result<std::vector<TickInput>> inputs = log->decode_inputs();
  ASSERT_TRUE(inputs) << inputs.error().message;
  ASSERT_EQ(inputs->size(), 130u);
  EXPECT_EQ((*inputs)[70].event.kind, tick_event::kCollapse);
  // Exact equality is meant: the columns must give back the very float that was recorded, computed
  // here by the same product.
  EXPECT_EQ((*inputs)[129].move_x, 0.01f * 129.0f);
  // And through the bytes.
  EXPECT_EQ(Report::decode(r.encode_to_vec()).value(), r);
}

TEST(ReportRun, ReproRefusesWhatItCannotMap) {
  struct Case {
    std::string name;
    std::function<void(Report&)> spoil;
    std::string error;  // empty: rebuilt
    // The name expected on a rebuilt log. Unset means the log must have no name, so cases that
    // rebuild without a mark check that too.
    std::optional<std::string> mode = std::nullopt;
  };
  const std::vector<Case> cases = {
      {"no origin", [](Report& r) { r.origin.reset(); }, "no origin: not a run (the title?)"},
      {"empty map", [](Report& r) { r.origin->map.clear(); }, "map \"\""},
      {"quoted map", [](Report& r) { r.origin->map = "a\"b\\c\td\x01\xC2\x85"; }, "map \"a\\\"b\\\\c\\td\\u{1}\\u{85}\""},
      {"unknown contract", [](Report& r) { r.origin->contract = "moon.base"; },
       "contract \"moon.base\" (from a newer build?)"},
      {"old legs name", [](Report& r) { r.origin->legs = "walker"; }, ""},
      {"unknown gun", [](Report& r) { r.origin->gun = "railgun"; }, "gun \"railgun\" (from a newer build?)"},
      {"unknown paint", [](Report& r) { r.origin->paint = "Ivory"; }, "paint \"Ivory\" (from a newer build?)"},
      {"unknown camera style", [](Report& r) { r.origin->drone = "orbit"; }, ""},
      {"no inputs", [](Report& r) { r.inputs.reset(); }, "no inputs"},
      {"dropped inputs", [](Report& r) {
         // The missing columns cause the refusal; the mark set next merely fills the brackets,
         // which say "none" without one.
         r.inputs->columns.clear();
         r.inputs->broken = "dropped";
       }, "no inputs (dropped)"},
      {"no columns, no mark", [](Report& r) { r.inputs->columns.clear(); }, "no inputs (none)"},
      {"short topple", [](Report& r) { r.inputs->stages.push_back({3, "topple", {1, 2, 3}}); }, "stage topple: 3 args"},
      {"unknown stage", [](Report& r) { r.inputs->stages.push_back({3, "quake", {}}); }, "stage \"quake\""},
      {"16 columns", [](Report& r) { r.inputs->columns.pop_back(); }, "16 columns, not 17"},
      {"full", [](Report& r) { r.inputs->broken = "full"; }, "", "full"},
      {"rebase", [](Report& r) { r.inputs->broken = "rebase"; }, "", "rebase"},
      {"other mark", [](Report& r) { r.inputs->broken = "Full"; }, "", "dropped"},
      // What the log's own decoder bounds: steps its checkpoints cannot cover, a start time
      // that is not a number.
      {"steps beyond the checks", [](Report& r) { r.inputs->steps = 1ull << 63; },
       "9223372036854775808 ticks with 3 checkpoints"},
      {"start time not a number", [](Report& r) { r.origin->sim_time = std::numeric_limits<double>::quiet_NaN(); },
       "run setup: start time is not finite"},
  };
  for (const Case& c : cases) {
    // Builds a new report per case, so one case's damage cannot reach the next.
    Report r = carried();
    c.spoil(r);
    const Result<RunLog> log = repro(r);
    if (c.error.empty()) {
      ASSERT_TRUE(log) << c.name << ": " << log.error().message;
      EXPECT_EQ(log->name, c.mode) << c.name;
    } else {
      ASSERT_FALSE(log) << c.name;
      EXPECT_EQ(log.error().message, c.error) << c.name;
    }
  }
}

TEST(ReportRun, TheCameraStyleComesFromTheCameraBeforeTheOrigin) {
  struct Case {
    std::optional<std::string> camera, origin;
    std::uint8_t style;
  };
  // The origin is asked when the camera is absent or its style is empty: "" with "action" gives 1.
  // A camera style that is set but unknown does not fall back, so "orbit" with "action" gives 0.
  // Case and surrounding spaces do not matter, as " CINEMA " gives 2.
  const std::vector<Case> cases = {
      {"cinema", "action", 2}, {"", "action", 1},  {std::nullopt, "first-person", 3},
      {"action", std::nullopt, 1}, {"", std::nullopt, 0}, {std::nullopt, std::nullopt, 0},
      {" CINEMA ", std::nullopt, 2}, {"orbit", "action", 0},
  };
  for (const Case& c : cases) {
    Report r;
    // An unset optional leaves the whole message out, while "" creates it with an empty style; the
    // table tests the two separately.
    if (c.camera) r.camera.emplace().drone = *c.camera;
    if (c.origin) r.origin.emplace().drone = *c.origin;
    EXPECT_EQ(r.camera_style(), c.style) << c.camera.value_or("-") << " " << c.origin.value_or("-");
  }
}

}  // namespace
}  // namespace kor::report
