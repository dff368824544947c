// Into a run and out of it: START on the title, a contract, the tutorial's hand-over, the way back
// to the title, and the set-up of a new run's world from the pristine copy.
#include <chrono>
#include <utility>

#include "app/comms/lines.h"
#include "app/match/contract_run.h"
#include "app/perf/review.h"
#include "app/match/game.h"
#include "app/match/telemetry_events.h"
#include "app/progress/progress.h"
#include "app/telemetry/telemetry.h"
#include "base/log.h"
#include "sim/core/runlog.h"

namespace kor::game {
namespace {


// A run left or restarted keeps its log for the app's reports.
void keep_run_log(Game& g) {
  if (g.run_active && g.recording.log) g.last_run_record = std::exchange(g.recording.log, std::nullopt);
}

// Differs between processes, so that two games started in the same nanosecond still differ.
std::uint64_t process_word() {
  static const int anchor = 0;
  return static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(&anchor)) * 0x2545f4914f6cdd1dull;
}

}  // namespace

std::uint64_t fresh_seed() {
  const auto now = std::chrono::system_clock::now().time_since_epoch();
  std::uint64_t x = static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(now).count());
  x ^= 0x9e3779b97f4a7c15ull ^ process_word();
  x = (x ^ (x >> 33)) * 0xff51afd7ed558ccdull;
  x ^= x >> 33;
  return x == 0 ? 1 : x;
}

void start(Game& g) {
  if (g.tutorial_chosen) {
    take_prebuilt_world(g);
    set_map(g, 0);  // the tutorial plays on the valley
    g.run_active = true;
    g.rec_clock = 0.0;
    g.review = false;
    begin_run(g, true);
    tutorial_start_event(g);
    return;
  }
  // With progress, START opens the contracts; without, every other START is a free wave run.
  if (progress::enabled() && g.contract == kNoContract) {
    if (g.contracts_open) return;
    g.contracts_open = true;
    telemetry::menu_event("contracts");
    telemetry::progress_on_change();
    return;
  }
  take_prebuilt_world(g);
  g.run_active = true;
  g.rec_clock = 0.0;
  begin_run(g, false);
}

void retry(Game& g) {
  if (g.run_active && g.world.tutorial) {
    tutorial_end_event(g);
    reset_world(g, 0, true);
    begin_run(g, true);
    return;
  }
  keep_run_log(g);
  reset_world(g, static_cast<std::uint8_t>(g.world.map()), true);
  begin_run(g, false);
}

void tutorial_first_operation(Game& g) {
  telemetry::menu_event("tutorial_first_operation");
  tutorial_end_event(g);
  g.tutorial_chosen = false;
  g.run_active = g.paused = false;
  reset_world(g, 0, false);
  start(g);
}

void leave_to_title(Game& g) {
  const bool tutorial = g.run_active && g.world.tutorial;
  if (tutorial) {
    if (g.tutorial) telemetry::menu_event(g.tutorial_completed ? "tutorial_title" : "tutorial_leave");
    tutorial_end_event(g);
  } else if (exit_run_end_event(g)) {
    telemetry::close_run(g.world.run_kills, g.world.wave);
  }
  keep_run_log(g);
  g.review = false;
  g.run_active = g.paused = false;
  g.contract = kNoContract;
  g.garage_open = false;
  rebuild_current_map(g);
  // The tutorial plays on the valley: the title shows again the map picked before it.
  if (tutorial) pick_map(g, g.title_map);
}

void back_to_contracts(Game& g) {
  leave_to_title(g);
  g.contracts_open = true;
}

void begin_run(Game& g, bool tutorial) {
  if (!g.autopilot) review::count_run();
  const Map m = g.world.map();
  if (g.start_copy.mechs.empty() || g.start_copy.map() != m) {
    auto made = World::create(m, false);
    if (!made) panic(fmt::format("game: the world of map {} cannot be built again: {}", static_cast<int>(m), made.error().message));
    g.start_copy = std::move(*made);
  }
  World run = g.start_copy.clone();
  if (run.mechs.empty() || g.world.mechs.empty()) panic("game: a run without a player mech");
  const Vec3 p = g.world.player().pos;
  const Vec3 start = run.player().pos;
  const std::uint64_t seed = g.seed ? *g.seed : fresh_seed();

  RunSetup setup;
  // A wave run begins where the player walked to on the title.
  if (!tutorial && g.contract == kNoContract && (p.x != start.x || p.z != start.z)) setup.player = p;
  setup.seed = seed;
  setup.sim_time = g.world.time;
  setup.robots = !tutorial && g.contract == kNoContract ? 1 : 0;
  setup.run = 1;
  setup.fly = 1;
  setup.tutorial = tutorial ? 1 : 0;
  setup.drone = static_cast<std::uint8_t>(g.drone.style);
  setup.contract = tutorial ? kNoContract : g.contract;
  setup.map = static_cast<std::uint8_t>(m);
  fit_run_loadout(setup, tutorial);
  RunLog::apply_setup(setup, run);

  // The run keeps the clocks, the ground's pending changes and the revision the renderer has seen:
  // the pristine copy is the same world it already draws.
  run.time = g.world.time;
  run.real_time = g.world.real_time;
  run.time_scale = g.world.time_scale;
  run.slowmo_request = g.world.slowmo_request;
  run.tick_accumulator = g.world.tick_accumulator;
  run.terrain.dirty_rect = g.world.terrain.dirty_rect;
  run.terrain.marks_dirty = g.world.terrain.marks_dirty;
  run.revision = g.world.revision;
  run.view_refresh = g.world.view_refresh;
  g.world = std::move(run);
  g.prev_poses = {};
  g.prev_player_pos = g.world.player().pos;

  g.recording = Recorder{};
  g.recording.log = RunLog::create(setup);
  g.radio.reset(seed);
  g.radio.quiet = tutorial;
  if (!tutorial) {
    const std::size_t v = g.radio.choose_variant("start", 2);
    g.radio.say("start", 1, comms::line_map_intro(static_cast<std::uint8_t>(m), v), false, false);
    say_objective_start(g);
  }
  if (tutorial) g.drone = Drone::make(g.world.player().pos, DroneTune{});
  // The cues start from this moment, not from the world's creation: the title's minutes count as
  // no time without damage.
  g.cues = {};
  g.cues.last_damage_time = g.world.real_time;
  g.cues.lowest_hull = 1.0f;
  g.cues.previous_hull = g.world.player().hull;
  g.summary.reset();
  g.contract_result.reset();
  g.finished_log.reset();
  g.tutorial_completed = false;
  g.tutorial = tutorial ? std::optional<tutorial::TutorialState>(tutorial::TutorialState{}) : std::nullopt;
  g.dev_finish = g.forced_end = false;  // each run is saved unless its own end says otherwise
  g.skip_latch = false;
  g.slowmo_seconds = 0.0f;
  g.slowmo_count = 0;
  g.overheat_count = 0;
  g.overheat_latch = false;
  if (g.autopilot) g.autopilot = autopilot::start(g.world);  // a fresh autopilot for each new run
  log::info(kMatchTarget, "run on map {} with seed {}", static_cast<int>(m), seed);
  run_start_event(g);
}

}  // namespace kor::game
