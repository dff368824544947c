#include "app/match/script.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <mutex>

#include "app/capture/capture.h"
#include "app/capture/scene.h"
#include "app/match/contract_run.h"
#include "app/match/game.h"
#include "app/settings/switches.h"
#include "base/log.h"
#include "platform/env.h"
#include "sim/destruction/collapse.h"

namespace kor::capture {
namespace {

// Each scripted action happens at most once per process.
struct Latches {
  std::atomic<bool> start{false}, tutorial{false}, lesson_scene{false}, end{false}, duel{false}, storm{false},
      pause{false}, bot{false};
};
Latches latches;
// Flipped every frame the tutorial is behind the named lesson: a skip every second frame.
std::atomic<std::uint8_t> lesson_toggle{0};

struct CollapseTimer {
  std::mutex mutex;
  double at = 0.0;  // clock time of the next collapse, 0 unset
};
CollapseTimer collapse_timer;

std::mutex stop_mutex;
std::optional<Stop> stop;

constexpr std::array<std::string_view, 10> kLessons = {"intro", "walk",  "run",  "aim", "fire",
                                                        "salvo", "dodge", "jump", "jet", "done"};

std::optional<std::uint8_t> lesson_index(std::string_view name) {
  const auto it = std::find(kLessons.begin(), kLessons.end(), name);
  if (it == kLessons.end()) return std::nullopt;
  return static_cast<std::uint8_t>(it - kLessons.begin());
}

std::optional<double> env_f64(const char* name) {
  const auto text = env::text(name);
  if (!text) return std::nullopt;
  return env::parse_f64(*text);
}

// The lesson's scene: the player at the run ring, facing the targets, the drone behind it.
void stage_lesson(game::Game& g) {
  World& w = g.world;
  w.player() = Mech::create(world::kPlayerId, 0, true, world::kPlayerColors, 100.68f, 76.81f, 1.2217f,
                            world::kPlayerHull, world::kPlayerSpeed, world::WorldGround(w.terrain));
  constexpr float kX = 138.27f, kZ = 90.49f;
  w.aim_point = Vec3{kX, std::max(w.terrain.height(kX, kZ), 0.0f) + 5.0f, kZ};
  g.drone = Drone::with_default_tune(w.player().pos);
  g.recording.rebase();
  log::info(kTarget, "tutorial: the lesson's scene at {:.1f} s", w.real_time);
}

void tutorial_step(game::Game& g) {
  const auto lesson = env::text("KOR_TUTORIAL");
  if (!lesson) return;
  if (!g.run_active && take(latches.tutorial)) {
    g.tutorial_chosen = true;
    game::start(g);
    if (!g.world.tutorial) {
      request_stop({1, "KOR_TUTORIAL: the run began without the tutorial; this build cannot start it"});
      return;
    }
  }
  const auto named = lesson_index(*lesson);
  if (!named) return;
  const World& w = g.world;
  if (w.tutorial && static_cast<std::uint8_t>(w.tutorial->stage) < *named) {
    if (lesson_toggle.fetch_xor(1) == 0 && g.run_active) g.skip_latch = true;
  } else if (*named >= 3 && *named <= 8 && g.run_active && take(latches.lesson_scene)) {
    stage_lesson(g);
  }
}

void collapse_step(game::Game& g) {
  const auto interval = env_f64("KOR_COLLAPSE");
  // An interval of 0 or less would bring a building down every frame.
  if (!interval || !(*interval > 0.0) || !std::isfinite(*interval) || !g.run_active) return;
  World& w = g.world;
  std::lock_guard lock(collapse_timer.mutex);
  if (collapse_timer.at == 0.0) collapse_timer.at = w.real_time + *interval;
  if (w.real_time < collapse_timer.at) return;
  collapse_timer.at += *interval;
  const auto [found, index] = collapse::topple_nearest(w, w.player().pos.x, w.player().pos.z);
  g.recording.rebase();
  log::info(kTarget, "collapse: building {} at {:.1f} s", found ? fmt::format("Some({})", index) : "None",
            w.real_time);
}

void duel_step(game::Game& g) {
  const auto text = env::text("KOR_DUEL");
  if (!text || !g.run_active) return;
  const auto radius = env::parse_f32(*text);
  if (!radius || !take(latches.duel)) return;
  World& w = g.world;
  const auto index = w.spawn_enemy_near_player(*radius, BotKind::Standard);
  if (!index) {
    log::warn(kTarget, "duel: no clear ground {:.1f} m from the player", *radius);
    return;
  }
  Mech& bot = w.mechs[*index];
  bot.hull = 100000.0f;
  make_wave(w, 3, {bot.id});
  g.recording.rebase();
  log::info(kTarget, "duel: bot {} at {:.1f} m", bot.id, *radius);
}

void storm_step(game::Game& g) {
  const auto text = env::text("KOR_STORM");
  if (!text || !g.run_active || !(g.world.real_time > 0.2) || !take(latches.storm)) return;
  const std::size_t comma = text->find(',');
  const float a = env::parse_f32(std::string_view(*text).substr(0, comma)).value_or(6.0f);
  const float b = comma == std::string::npos ? 300.0f : env::parse_f32(std::string_view(*text).substr(comma + 1)).value_or(300.0f);
  World& w = g.world;
  const Vec3 p = w.player().pos;
  std::array<StormFront*, 2> fronts{w.desert ? &w.desert->storm : nullptr, w.ice ? &w.ice->front : nullptr};
  bool any = false;
  for (StormFront* f : fronts) {
    if (f == nullptr) continue;
    f->flags |= 1u;
    f->start_time = static_cast<float>(w.time);
    f->offset = StormFront::kAxisX * p.x + StormFront::kAxisZ * p.z - StormFront::kSpeed * a;
    f->band_width = b;
    f->wave = w.wave;
    any = true;
  }
  if (!any) {
    log::warn(kTarget, "storm: this map has no weather front");
    return;
  }
  g.recording.rebase();
  log::info(kTarget, "storm: the front reaches the player in {:.1f} s, {:.0f} m deep", a, b);
}

}  // namespace

bool take(std::atomic<bool>& latch) { return !latch.exchange(true); }

void request_stop(Stop s) {
  std::lock_guard lock(stop_mutex);
  if (stop) return;
  if (!s.why.empty()) log::error(kTarget, "{}", s.why);
  stop = std::move(s);
}

std::optional<Stop> stop_requested() {
  std::lock_guard lock(stop_mutex);
  return stop;
}

bool pause(const game::Game& g) {
  const auto text = env::text("KOR_PAUSE");
  if (!text || !g.run_active) return false;
  const double at = env::parse_f64(*text).value_or(1.0);
  return g.world.real_time >= at && take(latches.pause);
}

std::optional<std::uint8_t> pause_options_page() {
  const auto tab = env::text("KOR_PAUSE_OPTIONS");
  if (!tab) return std::nullopt;
  constexpr std::pair<std::string_view, std::uint8_t> kTabs[] = {
      {"languages", 1}, {"graphics", 2}, {"sound", 4}, {"camera", 5}, {"aim", 6}};
  for (const auto& [name, page] : kTabs)
    if (*tab == name) return page;
  return 0;
}

void fire_place(game::Game& g) {
  if (!g.run_active || g.fixed_aim) return;
  const auto fire = env::text("KOR_FIRE");
  if (!fire) return;
  const std::size_t comma = fire->find(',');
  if (comma == std::string::npos) return;
  const auto dx = env::parse_f32(trim(std::string_view(*fire).substr(0, comma)));
  const auto dz = env::parse_f32(trim(std::string_view(*fire).substr(comma + 1)));
  if (!dx || !dz) return;
  g.fixed_aim = glm::vec2{*dx, *dz};
  if (const auto place = env::text("KOR_PLACE")) {
    const std::vector<float> n = env::collect_numbers(*place);
    if (n.size() >= 2) {
      g.world.place_player(n[0], n[1], n.size() == 2 ? 0.0f : n[2] * 0.017453292f);
      g.recording.rebase();
    }
  }
  log::info(kTarget, "fire: at the player + ({:.1f}, {:.1f})", *dx, *dz);
}

void bot(game::Game& g) {
  if (env::is_set("KOR_BOT") && g.run_active && take(latches.bot)) {
    g.autopilot = autopilot::start(g.world);
    g.replay_suppressed = true;  // the autopilot's runs start no reel by themselves
  }
}

bool drive(game::Game& g) {
  // 1. A run, once, when none is active.
  if ((env::is_set("KOR_START") || env::is_set("KOR_REPLAY")) && !g.run_active && take(latches.start)) {
    if (const auto seed = platform::env_count("KOR_BOT")) g.seed = *seed;
    game::start(g);
  }
  tutorial_step(g);
  contract(g);
  // 5. A forced end past 2 s.
  if (const auto end = env::text("KOR_END");
      end && g.run_active && !g.summary && g.world.real_time > 2.0 && take(latches.end))
    game::dev_award_medals(g, *end == "won");
  collapse_step(g);
  duel_step(g);
  storm_step(g);
  return decide(g);
}

}  // namespace kor::capture
