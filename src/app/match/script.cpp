/*
 * Reads the KOR_ environment switches and acts on the live game through the same calls as a
 * player's choices, or by changing the world directly. `drive` runs its steps in a fixed order: a
 * start first, then the tutorial, contract, garage fits, forced end and staged events, and last
 * the capture decision. One-shot steps go through `take` as the last test of their condition, so a
 * frame that is not ready does not use up the latch. Steps that move mechs, topple buildings or
 * start a storm call `g.recording.rebase()` after the change. `request_stop` and `stop_requested`
 * share one stop under a mutex.
 */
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
#include "app/progress/purchases.h"
#include "app/settings/switches.h"
#include "base/log.h"
#include "platform/env.h"
#include "sim/core/tutorial_step.h"
#include "sim/destruction/collapse.h"
#include "sim/weather/storm_view.h"

namespace kor::capture {
namespace {

// Each scripted action happens at most once per process.
struct Latches {
  std::atomic<bool> start{false}, tutorial{false}, lesson_scene{false}, end{false}, duel{false}, storm{false},
      pause{false}, bot{false}, menu{false}, pause_options_alone{false};
};
Latches latches;
// Flipped every frame the tutorial is behind the named lesson: a skip every second frame.
std::atomic<std::uint8_t> lesson_toggle{0};

struct CollapseTimer {
  std::mutex mutex;
  double at = 0.0;  // clock time of the next collapse, 0 unset
};
CollapseTimer collapse_timer;
// KOR_GARAGE_FIT entries fitted so far.
std::atomic<std::uint64_t> garage_fits{0};

std::mutex stop_mutex;
std::optional<Stop> stop;

// The order must match the numbers of the tutorial's stages: `tutorial_step` compares an index
// from this table with the stage, and `stage_lesson` uses the stage as an index into it.
constexpr std::array<std::string_view, 10> kLessons = {"intro", "walk",  "run",  "aim", "fire",
                                                        "salvo", "dodge", "jump", "jet", "done"};

std::optional<std::uint8_t> lesson_index(std::string_view name) {
  const auto it = std::find(kLessons.begin(), kLessons.end(), name);
  if (it == kLessons.end()) {
    if (!name.empty())
      log::bad_switch(kTarget, "KOR_TUTORIAL", name,
                      "is no lesson (walk, run, aim, fire, salvo, dodge, jump, jet, done); the tutorial from its start");
    return std::nullopt;
  }
  return static_cast<std::uint8_t>(it - kLessons.begin());
}

// The switch's number, or `fallback` with one warning that says `instead`.
std::optional<double> env_f64(const char* name, std::string_view instead, std::optional<double> fallback = {}) {
  const auto text = env::text(name);
  // An unset switch gives nothing even when there is a fallback; only a text that does not read as
  // a number gets it. KOR_PAUSE=abc therefore pauses at 1 s, while no KOR_PAUSE never pauses.
  if (!text) return std::nullopt;
  const std::optional<double> v = env::parse_f64(*text);
  if (!v) log::bad_switch(kTarget, name, *text, fmt::format("is not a number; {}", instead));
  return v ? v : fallback;
}

// Legs, gun and paint keys joined by ":" ("walker:mortar:ivory").
std::optional<std::array<std::uint8_t, 3>> parse_fit(std::string_view text) {
  // For "walker:mortar:ivory" the colons are at 6 and 13, so the gun is the 6 characters from 7.
  // One unknown key rejects the whole fit, so no half-read loadout comes out.
  const std::size_t a = text.find(':');
  if (a == std::string_view::npos) return std::nullopt;
  const std::size_t b = text.find(':', a + 1);
  if (b == std::string_view::npos) return std::nullopt;
  const auto l = legs::from_key(text.substr(0, a));
  const auto g = gun::from_key(text.substr(a + 1, b - a - 1));
  const auto p = paint::from_key(text.substr(b + 1));
  if (!l || !g || !p) return std::nullopt;
  return std::array{static_cast<std::uint8_t>(*l), static_cast<std::uint8_t>(*g), static_cast<std::uint8_t>(*p)};
}

// The lesson's scene: the player at the run ring, facing the targets, the drone behind it.
void stage_lesson(game::Game& g) {
  World& w = g.world;
  w.player() = Mech::create(world::kPlayerId, 0, true, world::kPlayerColors, 100.68f, 76.81f, 1.2217f,
                            world::kPlayerHull, world::kPlayerSpeed, world::WorldGround(w.terrain));
  // From the mech's spot this point lies 37.59 away in x and 13.68 in z, and atan2(37.59, 13.68)
  // is the 1.2217 passed above. If either point moves, that angle must follow.
  constexpr float kX = 138.27f, kZ = 90.49f;
  w.aim_point = Vec3{kX, std::max(w.terrain.height(kX, kZ), 0.0f) + 5.0f, kZ};
  g.drone = Drone::with_default_tune(w.player().pos);
  // The mech was replaced outside the tick inputs that the recording stores, so this has to come
  // after the change.
  g.recording.rebase();
  const std::size_t at = w.tutorial ? static_cast<std::size_t>(w.tutorial->stage) : 0;
  log::info(kTarget, "tutorial: the lesson's scene at {:.1f} s, at the {} lesson", w.real_time,
            kLessons[std::min(at, kLessons.size() - 1)]);
}

void tutorial_step(game::Game& g) {
  const auto lesson = env::text("KOR_TUTORIAL");
  if (!lesson) return;
  // While a run is active the latch stays unused. `tutorial_chosen` must be set before `start`,
  // which reads it to choose between the tutorial and a normal run.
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
  // A skip never passes the named lesson: run and jet share their card with walk and jump.
  if (w.tutorial && static_cast<std::uint8_t>(w.tutorial->stage) < *named &&
      static_cast<std::uint8_t>(tutorial::skip_to(w.tutorial->stage)) <= *named) {
    // `fetch_xor` returns the value before the flip, so the calls see 0, 1, 0, 1 and the first,
    // third and later odd ones set the latch.
    if (lesson_toggle.fetch_xor(1) == 0 && g.run_active) g.skip_latch = true;
  } else if (*named >= 3 && *named <= 8 && g.run_active && take(latches.lesson_scene)) {
    // Reached once the tutorial is at or past the named lesson, or when the next skip would pass
    // it. Only aim (3) to jet (8) have this scene.
    stage_lesson(g);
  }
}

void garage_fit_step(game::Game& g) {
  const auto text = env::text("KOR_GARAGE_FIT");
  if (!text || !g.garage_open) return;
  std::string_view rest = *text;
  // Drops one entry for each fit already made: after one fit, "a@2,b@5" leaves "b@5", and after
  // two no comma is left and the step ends. At most one entry is fitted per call.
  for (std::uint64_t i = garage_fits.load(); i > 0; --i) {
    const std::size_t comma = rest.find(',');
    if (comma == std::string_view::npos) return;  // every entry fitted
    rest.remove_prefix(comma + 1);
  }
  const std::string_view entry = trim(rest.substr(0, rest.find(',')));
  const std::size_t at = entry.find('@');
  const auto fit = parse_fit(entry.substr(0, at));
  const auto time = at == std::string_view::npos ? std::nullopt : env::parse_f64(trim(entry.substr(at + 1)));
  // The counter does not move here, so a bad entry stays the current one and blocks those behind
  // it.
  if (!fit || !time) {
    log::bad_switch(kTarget, "KOR_GARAGE_FIT", entry,
                    "is not legs:gun:paint@seconds; it and the entries after it are not fitted");
    return;
  }
  // Written as a negation so that a NaN time never counts as reached. An entry that is not yet due
  // also holds back the later ones, whatever their times.
  if (!(*time <= g.world.real_time)) return;
  garage_fits.fetch_add(1);
  // Slots 0, 1 and 2 are legs, gun and paint, the order in which `parse_fit` returns them.
  for (std::uint8_t slot = 0; slot < 3; ++slot) progress::dev_set_loadout(false, slot, (*fit)[slot]);
  game::apply_loadout(g);
  log::info(kTarget, "garage fit: {} at {:.1f} s", entry.substr(0, at), g.world.real_time);
}

void collapse_step(game::Game& g) {
  const auto interval = env_f64("KOR_COLLAPSE", "no building falls");
  // An interval of 0 or less would bring a building down every frame.
  if (interval && (!(*interval > 0.0) || !std::isfinite(*interval)))
    log::bad_switch(kTarget, "KOR_COLLAPSE", env::text("KOR_COLLAPSE").value_or(""),
                    "is not a time above 0; no building falls");
  // Repeats the test above because the warning does not leave the function.
  if (!interval || !(*interval > 0.0) || !std::isfinite(*interval) || !g.run_active) return;
  World& w = g.world;
  std::lock_guard lock(collapse_timer.mutex);
  // The first frame of an active run only sets the timer. With an interval of 10 first seen at 1.5
  // s, buildings fall at 11.5, 21.5 and 31.5 s: adding to the due time, not to the current time,
  // keeps frame delays from piling up.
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
  if (!radius) log::bad_switch(kTarget, "KOR_DUEL", *text, "is not a distance in metres; no duel");
  if (!radius || !take(latches.duel)) return;
  World& w = g.world;
  const auto index = w.spawn_enemy_near_player(*radius, BotKind::Standard);
  // The latch is already taken, so a failed placement is not tried again.
  if (!index) {
    log::warn(kTarget, "duel: no clear ground {:.1f} m from the player", *radius);
    return;
  }
  Mech& bot = w.mechs[*index];
  // Far more hull than a short fight takes off, so the bot stays standing as a target.
  bot.hull = 100000.0f;
  make_wave(w, 3, {bot.id});
  g.recording.rebase();
  log::info(kTarget, "duel: bot {} at {:.1f} m", bot.id, *radius);
}

void storm_step(game::Game& g) {
  const auto text = env::text("KOR_STORM");
  if (!text || !g.run_active || !(g.world.real_time > 0.2) || !take(latches.storm)) return;
  const std::size_t comma = text->find(',');
  const std::string_view lead = std::string_view(*text).substr(0, comma);
  const std::optional<std::string_view> depth =
      comma == std::string::npos ? std::nullopt : std::optional(std::string_view(*text).substr(comma + 1));
  // "8" alone gives 8 s and the default 300 m without a warning; "8,x" gives the same values with
  // one, because a depth was written but does not read.
  const std::optional<float> a = env::parse_f32(lead), b = depth ? env::parse_f32(*depth) : std::nullopt;
  if (!a || (depth && !b))
    log::bad_switch(kTarget, "KOR_STORM", *text,
                    "is not seconds,metres; 6 s and 300 m where a number does not read");
  World& w = g.world;
  if (!w.desert && !w.ice) {
    log::warn(kTarget, "storm: this map has no weather front");
    return;
  }
  desert::start_storm(w, a.value_or(6.0f), b.value_or(300.0f));
  g.recording.rebase();
  log::info(kTarget, "storm: the front reaches the player in {:.1f} s, {:.0f} m deep", a.value_or(6.0f),
            b.value_or(300.0f));
}

}  // namespace

// `exchange` returns the old value, so only the first caller gets true, even with several threads.
bool take(std::atomic<bool>& latch) { return !latch.exchange(true); }

void request_stop(Stop s) {
  std::lock_guard lock(stop_mutex);
  // The first stop wins: a later request is dropped without a log line, so the exit status and
  // reason stay those of the first.
  if (stop) return;
  if (!s.why.empty()) log::error(kTarget, "{}", s.why);
  stop = std::move(s);
}

std::optional<Stop> stop_requested() {
  std::lock_guard lock(stop_mutex);
  // Returns a copy and leaves the stop set, so asking again gives the same answer.
  return stop;
}

bool pause(const game::Game& g) {
  if (!g.run_active) return false;
  // The page opens with the scripted pause: without one it would go unused without a word.
  if (!env::is_set("KOR_PAUSE") && env::is_set("KOR_PAUSE_OPTIONS") && take(latches.pause_options_alone))
    log::warn(kTarget, "KOR_PAUSE_OPTIONS acts only with KOR_PAUSE; no options page opens");
  const auto at = env_f64("KOR_PAUSE", "the run pauses at 1 s", 1.0);
  // True for a single frame. The latch is tested last, so the frames before the time do not spend
  // it.
  return at && g.world.real_time >= *at && take(latches.pause);
}

bool menu(const game::Game& g) {
  const auto at = env_f64("KOR_MENU", "the debrief is left at 3 s", 3.0);
  // If the time passes while the run, its end delay or the reel is still going, the answer comes
  // on the first frame after them.
  if (!at || !g.summary || g.reel || g.end_delay > 0.0f || !(g.world.real_time >= *at) || !take(latches.menu))
    return false;
  log::info(kTarget, "menu: the debrief left at {:.1f} s", g.world.real_time);
  return true;
}

std::optional<std::uint8_t> pause_options_page() {
  const auto tab = env::text("KOR_PAUSE_OPTIONS");
  if (!tab) return std::nullopt;
  return env::options_page("KOR_PAUSE_OPTIONS", *tab);
}

void fire_place(game::Game& g) {
  // `fixed_aim` serves as the latch here: once set, later calls return at once.
  if (!g.run_active || g.fixed_aim) return;
  const auto fire = env::text("KOR_FIRE");
  if (!fire) return;
  const std::size_t comma = fire->find(',');
  const auto dx = env::parse_f32(trim(std::string_view(*fire).substr(0, comma)));
  const auto dz = comma == std::string::npos ? std::nullopt
                                             : env::parse_f32(trim(std::string_view(*fire).substr(comma + 1)));
  if (!dx || !dz) {
    log::bad_switch(kTarget, "KOR_FIRE", *fire, "is not two numbers dx,dz; no scripted fire");
    return;
  }
  g.fixed_aim = glm::vec2{*dx, *dz};
  if (const auto place = env::text("KOR_PLACE")) {
    const std::vector<float> n = env::collect_numbers(*place);
    if (n.size() >= 2) {
      // The heading is given in degrees and turned into radians: 90 becomes about 1.5708. With two
      // numbers it is 0.
      g.world.place_player(n[0], n[1], n.size() == 2 ? 0.0f : n[2] * 0.017453292f);
      g.recording.rebase();
    } else {
      log::bad_switch(kTarget, "KOR_PLACE", *place, "is not x,z or x,z,heading; the player stays where it is");
    }
  }
  // Read after KOR_PLACE has acted, so the log shows where the player now stands.
  const Vec3 p = g.world.player().pos;
  log::info(kTarget, "fire: at the player + ({:.1f}, {:.1f}) from ({:.1f}, {:.1f})", *dx, *dz, p.x, p.z);
}

void bot(game::Game& g) {
  if (env::is_set("KOR_BOT") && g.run_active && take(latches.bot)) {
    if (const auto v = env::text("KOR_BOT"); !v->empty() && !platform::parse_count(*v))
      log::bad_switch(kTarget, "KOR_BOT", *v, "is no seed; the autopilot plays a run of its own seed");
    g.autopilot = autopilot::start(g.world);
    g.replay_suppressed = true;  // the autopilot's runs start no reel by themselves
  }
}

bool drive(game::Game& g) {
  // 1. A run, once, when none is active.
  if ((env::is_set("KOR_START") || env::is_set("KOR_REPLAY")) && !g.run_active && take(latches.start)) {
    // Must come before `start`: `begin_run` takes `g.seed` if there is one and otherwise draws a
    // fresh seed.
    if (const auto seed = platform::env_count("KOR_BOT")) g.seed = *seed;
    game::start(g);
  }
  tutorial_step(g);
  contract(g);
  garage_fit_step(g);
  // 5. A forced end past 2 s.
  if (const auto end = env::text("KOR_END");
      end && g.run_active && !g.summary && g.world.real_time > 2.0 && take(latches.end)) {
    if (*end != "won" && *end != "lost")
      log::bad_switch(kTarget, "KOR_END", *end, "is neither won nor lost; the run ends as lost");
    // Any word other than "won" counts as lost.
    game::dev_award_medals(g, *end == "won");
  }
  collapse_step(g);
  duel_step(g);
  storm_step(g);
  // Last, so the decision comes after this frame's staged changes.
  return decide(g);
}

}  // namespace kor::capture
