// Worlds built on a "map" thread while the player sits on the title, adopted by the frame, and
// replaced worlds freed on "drop" threads so that the frame never pays for either.
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>

#include "app/match/game.h"
#include "base/log.h"
#include "platform/thread.h"

namespace kor::game {

// Shared by the frame and one map thread, each holding a shared_ptr, so either may let go first.
// The mutex guards the value and both flags.
struct WorldBuild {
  std::mutex mutex;
  std::condition_variable ready;
  std::optional<PrebuiltWorld> value;
  bool finished = false;   // the thread has ended, with or without sending
  bool abandoned = false;  // the receiver is gone: the thread frees what it built
};

namespace {

// In queued_map this means that no map is waiting; as the choice given to pick_map it means the
// tutorial.
constexpr std::uint8_t kNone = 255;

Map map_of(std::uint8_t m) { return static_cast<Map>(m); }
std::uint8_t current_map(const Game& g) { return static_cast<std::uint8_t>(g.world.map()); }

// The receive result: a world, or none when the thread ended without sending.
struct Received {
  bool arrived = false;
  std::optional<PrebuiltWorld> value;
};

// Never waits for the build. A finished thread without a value counts as arrived but empty, which
// tells a failed build from one still running. The value is moved out, so it can be received once.
Received try_receive(WorldBuild& b) {
  std::lock_guard lock(b.mutex);
  if (b.value) return {true, std::exchange(b.value, std::nullopt)};
  return {b.finished, std::nullopt};
}

std::optional<PrebuiltWorld> wait_receive(WorldBuild& b) {
  std::unique_lock lock(b.mutex);
  // The predicate also covers a thread that ended before the wait began, and a failed build, which
  // sets finished alone; without that flag the frame would wait for ever.
  b.ready.wait(lock, [&] { return b.value.has_value() || b.finished; });
  return std::exchange(b.value, std::nullopt);
}

// Dropping the receiver abandons the build; a world already sent goes to a "drop" thread.
void drop_receiver(Game& g) {
  if (!g.prebuild) return;
  std::optional<PrebuiltWorld> sent;
  {
    // Under the lock there are two cases: the thread has already stored its world, which is taken
    // here, or it will see abandoned and keep the world to itself. Either way the world has one
    // owner.
    std::lock_guard lock(g.prebuild->mutex);
    g.prebuild->abandoned = true;
    sent = std::exchange(g.prebuild->value, std::nullopt);
  }
  g.prebuild.reset();
  if (sent) drop_in_background(std::move(*sent));
}

template <class T>
void free_on_drop_thread(T value) {
  // Boxed so that handing the closure to the thread moves a pointer, not the whole value.
  auto box = std::make_unique<T>(std::move(value));
  try {
    std::thread([box = std::move(box)]() mutable {
      platform::name_this_thread("drop");
      box.reset();
    }).detach();
  } catch (const std::exception& e) {
    // The lambda and the value it held are gone already, freed here.
    log::warn(kGameTarget, "drop thread: {}", e.what());
  }
}

}  // namespace

void drop_in_background(World world) { free_on_drop_thread(std::move(world)); }
void drop_in_background(PrebuiltWorld built) { free_on_drop_thread(std::move(built)); }

// Picks a map on the title without waiting. The tutorial uses map 0 and leaves title_map as it
// was. While a build runs no second one starts; the wish is queued instead. With map 1 building,
// choosing 2 queues 2, and choosing 1 again clears the queue.
void pick_map(Game& g, std::uint8_t choice) {
  g.tutorial_chosen = choice == kNone;
  if (!g.tutorial_chosen) g.title_map = choice;
  const std::uint8_t target = g.tutorial_chosen ? 0 : choice;
  if (g.prebuild) {
    g.queued_map = target == g.prebuild_map ? kNone : target;
    return;
  }
  if (target != current_map(g)) prebuild_world(g, target);
}

// Starts a build and makes it the pending one, replacing an earlier build. The frame collects it
// through poll_prebuilt_world or take_prebuilt_world.
void prebuild_world(Game& g, std::uint8_t map) {
  auto build = std::make_shared<WorldBuild>();
  try {
    std::thread([build, map] {
      platform::name_this_thread("map");
      std::optional<PrebuiltWorld> built;
      try {
        const auto t0 = std::chrono::steady_clock::now();
        if (auto w = World::create(map_of(map), false)) {
          // The copy and the ground snapshot are both made from w before it is moved into the
          // result.
          World copy = w->clone();
          render::ground::GroundSnapshot ground = render::ground::prepare(w->terrain);
          built = PrebuiltWorld{std::move(ground), std::move(*w), std::move(copy)};
          log::info(kGameTarget, "map: {} built in {} ms", map_key(map_of(map)),
                    std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0)
                        .count());
        } else {
          log::error(kGameTarget, "map build: {}", w.error().message);
        }
      } catch (const std::exception& e) {
        log::error(kGameTarget, "map build of map {} failed: {}", map, e.what());
      }
      {
        // The value and finished change under one lock, so a receiver that sees finished without a
        // value knows that none will follow.
        std::lock_guard lock(build->mutex);
        if (!build->abandoned && built) build->value = std::move(built);
        build->finished = true;
      }
      build->ready.notify_all();
      // An unwanted world dies here, on this thread.
    }).detach();
  } catch (const std::exception& e) {
    // Without a thread the map is built on the caller's thread, unless it is the current one.
    log::warn(kGameTarget, "map build thread: {}; built here", e.what());
    drop_receiver(g);
    g.queued_map = kNone;
    if (map != current_map(g)) reset_world(g, map, false);
    return;
  }
  drop_receiver(g);
  g.prebuild = std::move(build);
  g.prebuild_map = map;
  log::info(kGameTarget, "map: building {} on the map thread", map_key(map_of(map)));
}

// Settles a build that has ended; the callers have already taken it out of g.prebuild. With
// nothing queued the world is installed, or built here if the thread brought none. With another
// map queued the result is thrown away, and a new build starts unless the queued map is the
// current one.
void adopt_prebuilt_world(Game& g, std::uint8_t map, std::optional<PrebuiltWorld> result) {
  const std::uint8_t queued = std::exchange(g.queued_map, kNone);
  if (queued == kNone) {
    if (result) {
      const std::uint64_t revision = install_world(g, std::move(result->world), std::move(result->start_copy),
                                                   std::move(result->ground), false);
      log::info(kGameTarget, "map: {} swapped in, revision {}", map_key(map_of(map)), revision);
    } else {
      drop_receiver(g);
      if (map != current_map(g)) reset_world(g, map, false);
    }
    return;
  }
  // Another map was chosen while this one built.
  if (result) drop_in_background(std::move(*result));
  if (queued != current_map(g)) prebuild_world(g, queued);
}

void poll_prebuilt_world(Game& g) {
  if (!g.prebuild) return;
  Received r = try_receive(*g.prebuild);
  if (!r.arrived) return;
  // Cleared before adopting, because adopting may start the next build and store it in g.prebuild.
  g.prebuild.reset();
  adopt_prebuilt_world(g, g.prebuild_map, std::move(r.value));
}

// The blocking counterpart of poll_prebuilt_world: on return no build is pending. It waits for a
// build that is still wanted; if another map was queued, it drops the build and makes the queued
// map here.
void take_prebuilt_world(Game& g) {
  if (!g.prebuild) return;
  const std::uint8_t queued = std::exchange(g.queued_map, kNone);
  if (queued == kNone) {
    const std::shared_ptr<WorldBuild> build = std::exchange(g.prebuild, nullptr);
    adopt_prebuilt_world(g, g.prebuild_map, wait_receive(*build));
    return;
  }
  // The pending build is not the wanted map any more.
  drop_receiver(g);
  if (queued != current_map(g)) reset_world(g, queued, false);
}

// Does nothing to the world if the map is already the current one, while reset_world builds it
// anew even then.
void set_map(Game& g, std::uint8_t map) {
  drop_receiver(g);
  g.queued_map = kNone;
  if (map != current_map(g)) reset_world(g, map, false);
}

void reset_world(Game& g, std::uint8_t map, bool run_live) {
  drop_receiver(g);
  g.queued_map = kNone;
  auto made = World::create(map_of(map), false);
  // On failure the old world stays in place, but the pending build and the queue are already gone.
  if (!made) {
    log::error(kGameTarget, "game: the world of map {} cannot be built: {}", map, made.error().message);
    return;
  }
  World copy = made->clone();
  const std::uint64_t revision = install_world(g, std::move(*made), std::move(copy), std::nullopt, run_live);
  log::info(kGameTarget, "world: {} built here, revision {}", map_key(map_of(map)), revision);
}

void rebuild_current_map(Game& g) { reset_world(g, current_map(g), false); }

// The one place where a new world replaces the live one. It takes over the world, its start copy
// and the optional ground snapshot, and returns the revision the world is given.
std::uint64_t install_world(Game& g, World world, World start_copy,
                            std::optional<render::ground::GroundSnapshot> ground, bool run_live) {
  if (world.mechs.empty()) panic("game: a world without a player mech");
  // Read before the exchange below, which takes the old world away.
  const std::uint64_t replaced = g.world.revision;
  drop_in_background(std::exchange(g.start_copy, std::move(start_copy)));
  g.ground_snapshot = std::move(ground);
  g.finished_log.reset();
  world.terrain.dirty_rect = terrain::Rect{0, 0, 416, 416};
  world.terrain.marks_dirty = true;
  world.player_control = run_live ? 1 : 0;
  drop_in_background(std::exchange(g.world, std::move(world)));
  // The drone and the previous position are taken from g.world, so they have to follow the swap.
  g.drone = Drone::make(g.world.player().pos, DroneTune{});
  g.prev_poses = {};
  g.prev_player_pos = g.world.player().pos;

  // What belongs to one run starts over.
  g.slowmo_meter = 10.0f;
  g.slowmo_active = g.slowmo_request = false;
  g.summary.reset();
  g.contract_result.reset();
  g.end_delay = 0.0f;
  g.tutorial_completed = false;
  g.cues = {};
  g.radio.clear();
  g.recording = Recorder{};
  g.highlights.clear();
  g.kept_cuts.clear();
  g.reel.reset();
  reset_live_state(g);

  // A revision is never handed out twice, whatever the new world carried.
  const std::uint64_t revision = std::max(g.highest_revision, replaced) + 1;
  g.highest_revision = revision;
  g.world.revision = revision;
  return revision;
}

// Puts the live ground above both the highest revision and the one passed in: 5 and 8 give 9. A
// loaded reel then goes above that, from 8 to 10. The reel's number is not entered in
// highest_revision, which is why stop_replay passes it in.
void bump_world_revision(Game& g, std::uint64_t revision) {
  const std::uint64_t next = std::max(g.highest_revision, revision) + 1;
  g.highest_revision = next;
  g.world.invalidate_ground(next);
  g.prev_poses = {};
  if (g.reel) {
    replay::Replay& r = *g.reel;
    r.revision = std::max(r.revision, next) + 1;
    if (r.world) r.world->world.invalidate_ground(r.revision);
  }
}

// Renews the ground of the live world and of a loaded reel, each under its own number. Unlike
// bump_world_revision it keeps prev_poses.
void invalidate_after_device_loss(Game& g) {
  const std::uint64_t revision = std::max(g.highest_revision, g.world.revision) + 1;
  g.highest_revision = revision;
  g.world.invalidate_ground(revision);
  if (g.reel) {
    replay::Replay& r = *g.reel;
    ++r.revision;
    if (r.world) r.world->world.invalidate_ground(r.revision);
  }
}

}  // namespace kor::game
