// The replay demo (KOR_REPLAY): a short scenario whose bots and scripted events make a run worth
// replaying, won by a staged win once it has played out. Set up once per process.
#include <algorithm>
#include <cmath>
#include <limits>
#include <mutex>
#include <span>

#include "app/capture/capture.h"
#include "app/capture/scene.h"
#include "app/input/input.h"
#include "app/match/game.h"
#include "app/match/script.h"
#include "app/settings/switches.h"
#include "base/log.h"
#include "sim/common/math.h"

namespace kor::capture {
namespace {

// Moves from NotSetUp to Running to Ending and never back, so a later run in the same process gets
// no new set-up.
enum class Phase : std::uint8_t { Running = 0, Ending = 1, NotSetUp = 2 };

struct ReplayDemo {
  std::mutex mutex;
  Phase phase = Phase::NotSetUp;
  // The real_time at which the win is due; infinity once it has been staged.
  double end_at = 0.0;
  // Ids rather than pointers, because the bots are looked up afresh in the world on every frame.
  std::vector<std::int32_t> ids;
  // Both the count of staged events and the index of the next entry in schedule().
  std::uint64_t events_done = 0;
  double set_up_at = 0.0;
  bool dodge_done = false;
};
ReplayDemo demo;

constexpr input::KeyCode kKeyD = input::key::letter('D');

// Seconds after the set-up at which the scenario's events fall due. The arrays are static, so the
// returned span stays valid; a scenario without events gets an empty one.
std::span<const double> schedule(std::string_view name) {
  static constexpr double kMix[] = {12.0, 22.0}, kOne[] = {1.0}, kContainers[] = {1.0, 2.2};
  if (name == "mix") return kMix;
  if (name == "cars" || name == "crane" || name == "collapse") return kOne;
  if (name == "containers") return kContainers;
  return {};
}

// Seconds between the scenario being over and its win. "cars" stages its blast at 1 s, is over in
// that same frame and is won 7 s later, at about 8 s.
double end_delay(std::string_view name) {
  if (name == "mix" || name == "collapse") return 9.0;
  if (name == "kill" || name == "multi" || name == "dodge" || name == "spotter") return 3.0;
  return 7.0;
}

// The scenario's bots, each with its hull.
std::vector<std::int32_t> place_bots(World& w, std::string_view name) {
  const Mech& p = w.player();
  const float h = p.heading;
  std::vector<std::int32_t> ids;
  const auto with_hull = [&](std::size_t index, float hull) {
    w.mechs[index].hull = hull;
    ids.push_back(w.mechs[index].id);
  };
  if (name == "mix" || name == "multi") {
    // Copied, because spawning can grow mechs and leave the reference p dangling while the loop
    // still needs the position.
    const Vec3 at = p.pos;
    // Three bots 34 m away, 0.45 rad apart. For a player at the origin with heading 0 the last one
    // stands at about x = 14.8, z = 30.6.
    for (const float b : {h - 0.45f, h, h + 0.45f}) {
      float x = at.x + 34.0f * math::sin(b), z = at.z + 34.0f * math::cos(b);
      // In the city a spot within 5 m of a building is swapped for a point on the street.
      if (w.map() == Map::City && w.terrain.city && city::building_within(*w.terrain.city, x, z, 5.0f, -INFINITY)) {
        const glm::vec2 street = city::snap_to_street(*w.terrain.city, x, z);
        x = street.x;
        z = street.y;
      }
      w.spawn_enemy(BotKind::Standard, x, z);
      // The new bot is the last element of mechs, which is how its index is known here.
      with_hull(w.mechs.size() - 1, 24.0f);
    }
  } else if (name == "kill") {
    if (const auto i = w.spawn_enemy_facing_player(36.0f)) with_hull(*i, 70.0f);
  } else if (name == "dodge") {
    if (const auto i = w.spawn_enemy_near_player(45.0f, BotKind::Standard)) with_hull(*i, 100000.0f);
  } else if (name == "spotter") {
    const float b = h + 0.4f;
    w.spawn_enemy(BotKind::Spotter, p.pos.x + 24.0f * math::sin(b), p.pos.z + 24.0f * math::cos(b));
    with_hull(w.mechs.size() - 1, 40.0f);
  }
  return ids;
}

// Builds event n of the scenario. Cars and containers give none when there is nothing to hit,
// whereas a collapse or a crane drop is returned regardless, and finds_target() checks it
// afterwards.
std::optional<TickEvent> staged_event(const World& w, std::string_view name, std::uint64_t n) {
  const Vec3 p = w.player().pos;
  if (name == "mix") return n == 0 ? TickEvent{tick_event::kCollapse, {p.x, p.z, 0, 0}} : nearest_car_boom(w, p.x, p.z);
  if (name == "cars") return nearest_car_boom(w, p.x, p.z);
  if (name == "crane") return TickEvent{tick_event::kCraneDrop, {p.x, p.z, 0, 0}};
  if (name == "collapse") return TickEvent{tick_event::kCollapse, {p.x, p.z, 0, 0}};
  if (name == "containers") return container_topple(p.x, p.z, n, w.port ? &*w.port : nullptr);
  return std::nullopt;
}

// What a staged event of the scenario is, what it acts on and where the maps have that: said
// when the map has none.
struct Wanted {
  std::string_view event, thing, where;
};
// Takes n because "mix" stages two kinds: event 0 is a collapse, event 1 a car blast.
Wanted wanted(std::string_view name, std::uint64_t n) {
  if (name == "crane") return {"a crane's load dropped", "crane holding a load", "the port"};
  if (name == "containers") return {"a stack toppled", "stack of three containers or more", "the port"};
  if (name == "cars" || (name == "mix" && n == 1)) return {"a car blown up", "car", "the city"};
  return {"a building down", "standing building of several storeys", "the city"};
}

std::string event_text(const std::optional<TickEvent>& e) {
  if (!e) return "None";
  // The check keeps an unknown kind from indexing past the names.
  const std::string_view kind = tick_event::is_known(e->kind) ? tick_event::kNames[static_cast<std::size_t>(e->kind)] : "?";
  switch (e->kind) {
    case tick_event::kWin:
    case tick_event::kLose: return fmt::format("Some({})", kind);
    case tick_event::kTopple:
      return fmt::format("Some({}({:.1f}, {:.1f}, {:.2f}, {:.2f}))", kind, e->args[0], e->args[1], e->args[2], e->args[3]);
    default: return fmt::format("Some({}({:.1f}, {:.1f}))", kind, e->args[0], e->args[1]);
  }
}

// Null for a bot that is dead as well as for one no longer in the list.
const Mech* living(const World& w, std::int32_t id) {
  for (const Mech& m : w.mechs)
    if (m.id == id && m.alive) return &m;
  return nullptr;
}

}  // namespace

void replay(game::Game& g, input::InputState& in) {
  const auto scenario = env::text("KOR_REPLAY");
  if (!scenario) return;
  // Between runs and behind the summary the demo lets go of its keys and its target; otherwise D
  // would stay held after the dodge scenario.
  if (!g.run_active || g.summary) {
    in.held.erase(kKeyD);
    if (*scenario == "dodge") in.held.erase(input::key::kSpace);
    g.forced_target.reset();
    return;
  }
  const std::string_view name = *scenario;
  World& w = g.world;
  std::lock_guard lock(demo.mutex);
  if (demo.phase == Phase::NotSetUp) {
    w.wave_countdown = 1.0e9f;
    harden_player(w);
    constexpr std::string_view kScenarios[] = {"mix", "multi", "kill", "dodge", "spotter", "cars", "crane",
                                               "collapse", "containers"};
    if (std::find(std::begin(kScenarios), std::end(kScenarios), name) == std::end(kScenarios) && !name.empty())
      log::bad_switch(kTarget, "KOR_REPLAY", name,
                      "is no scenario (mix, multi, kill, dodge, spotter, cars, crane, collapse, containers); "
                      "a run with nothing staged");
    demo.ids = place_bots(w, name);
    w.wave_countdown = 1.0e9f;
    // Comes after the bots are placed and the player is hardened, so the recording starts from the
    // finished scene.
    g.recording.rebase();
    log::info(kTarget, "replay demo {}: {} enemies", name, demo.ids.size());
    demo.phase = Phase::Running;
    demo.events_done = 0;
    demo.dodge_done = false;
    demo.set_up_at = w.real_time;
  }
  const double elapsed = w.real_time - demo.set_up_at;
  const Vec3 p = w.player().pos;

  // The aim follows the nearest living bot of the demo.
  g.forced_target.reset();
  float nearest = 0.0f;
  bool any_alive = false;
  for (const std::int32_t id : demo.ids) {
    const Mech* m = living(w, id);
    if (m == nullptr) continue;
    const float d = glm::length(m->pos - p);
    // nearest starts at 0, which no distance is below, so the first living bot has to be accepted
    // through any_alive.
    if (!any_alive || d < nearest) {
      g.forced_target = static_cast<std::uint32_t>(id);
      nearest = d;
    }
    any_alive = true;
  }

  const std::span<const double> events = schedule(name);
  // There is one slot for a pending event, so a due event waits until the slot is free.
  if (demo.events_done < events.size() && elapsed >= events[demo.events_done] && !g.pending_event) {
    const std::optional<TickEvent> e = staged_event(w, name, demo.events_done);
    g.pending_event = e;
    log::info(kTarget, "replay demo {}: staged {} at {:.1f} s", name, event_text(e), elapsed);
    // An event without a target still counts as staged: it is logged with a warning and not tried
    // again.
    if (!finds_target(w, e)) {
      const Wanted what = wanted(name, demo.events_done);
      log::warn(kTarget, "replay demo {}: {} at {:.1f} s finds nothing to act on: the {} has no {}, only {} does", name,
                what.event, elapsed, map_key(w.map()), what.thing, what.where);
    }
    ++demo.events_done;
  }

  if (name == "dodge") {
    // D strafes; Space, held for one frame once a rocket is on its way, is the dodge.
    in.held.insert(kKeyD);
    in.held.erase(input::key::kSpace);
    const std::int32_t player_id = w.player().id;
    for (const Projectile& shot : w.projectiles) {
      if (shot.explosive == 0 || shot.shooter == player_id || !(shot.life > 3.8f) || demo.dodge_done) continue;
      // Set at the first matching rocket, so Space is pressed once in the whole demo.
      demo.dodge_done = true;
      in.held.insert(input::key::kSpace);
    }
  }

  const bool staged_all = demo.events_done >= events.size();
  // Over as soon as all events are staged, unless the scenario waits for its bots to die or for a
  // dodge. A name without events, including an unknown one, is therefore over on its first frame.
  bool over = staged_all;
  if (name == "mix") over = staged_all && !any_alive;
  else if (name == "kill" || name == "multi" || name == "spotter") over = !demo.ids.empty() && !any_alive;
  else if (name == "dodge") over = w.salvo_dodges > 0;
  // The phase test fixes end_at once; without it the end would move on with every frame that is
  // still over.
  if (over && demo.phase == Phase::Running) {
    demo.end_at = w.real_time + end_delay(name);
    demo.phase = Phase::Ending;
  }
  // Ends a scenario that never gets over, such as one whose bots survive. No delay is added, so
  // the win can follow in this same frame.
  if (elapsed > 40.0 && demo.phase == Phase::Running) {
    demo.end_at = w.real_time;
    demo.phase = Phase::Ending;
  }
  if (demo.phase == Phase::Ending && w.real_time >= demo.end_at && !g.pending_event) {
    g.pending_event = TickEvent{tick_event::kWin, {}};
    // No clock reaches infinity, so the win is staged once.
    demo.end_at = std::numeric_limits<double>::infinity();
    log::info(kTarget, "replay demo {}: the win at {:.1f} s", name, elapsed);
  }
}

}  // namespace kor::capture
