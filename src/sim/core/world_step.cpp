// The tick: its prologue and its stages in their fixed order.
#include <array>
#include <atomic>
#include <chrono>
#include <utility>

#include "sim/control/bots.h"
#include "sim/control/control.h"
#include "sim/core/city_stage.h"
#include "sim/features/car_stage.h"
#include "sim/features/farm_live.h"
#include "sim/core/physics_stage.h"
#include "sim/combat/projectiles.h"
#include "sim/core/tether_stage.h"
#include "sim/core/tutorial_step.h"
#include "sim/core/waves.h"
#include "sim/weather/weather_stage.h"
#include "sim/core/world.h"
#include "sim/core/world_ambient.h"
#include "sim/maps/port_live.h"
#include "sim/maps/canyon_live.h"

namespace kor {
namespace {

// Relaxed order is enough, as the switch guards no other data.
std::atomic<bool> g_stage_timing{false};

struct StageClock {
  world::StageTimes times;
  std::chrono::steady_clock::time_point last;
};
// Each thread has its own clock, so worlds stepped on different threads do not mix their times.
thread_local StageClock t_clock;

// Adds the time since this thread's previous mark to one stage value; costs
// nothing while the switch is off.
void mark(float world::StageTimes::*stage) {
  if (!g_stage_timing.load(std::memory_order_relaxed)) return;
  const auto now = std::chrono::steady_clock::now();
  // A null stage adds nothing and only restarts the clock.
  if (stage) {
    const std::chrono::duration<float, std::milli> ms = now - t_clock.last;
    t_clock.times.*stage += ms.count();
  }
  t_clock.last = now;
}

// Speed factors by the mech's legs value. The index is masked with 3 to stay inside the table, so
// 5 reads entry 1.
constexpr std::array<float, 4> kLegsSpeed = {1.0f, 1.25f, 0.75f, 1.25f};

}  // namespace

namespace world {
void set_stage_timing(bool on) { g_stage_timing.store(on, std::memory_order_relaxed); }
bool stage_timing() { return g_stage_timing.load(std::memory_order_relaxed); }
// Returns the calling thread's sums and zeroes them, so each call covers the time since the last
// one.
StageTimes take_stage_times() { return std::exchange(t_clock.times, StageTimes{}); }
}  // namespace world

// Runs one tick of kDt. Control, mechs, weather and projectiles act first, then the physics step,
// then the stages that answer its contacts, and last the slow surroundings. A stage sees what the
// earlier ones did this tick, so moving one changes the outcome.
void World::step(const TickInput& input, float yaw) {
  using ST = world::StageTimes;
  // Only what this tick appends is scanned at its end.
  const std::size_t tick_start_events = events.size();
  // Restarts the clock, so the time between ticks is not charged to the first stage.
  mark(nullptr);
  fx::drop_frozen(fx);
  if (speeds) {
    for (Mech& m : mechs) {
      if (m.is_player)
        m.speed = speeds->speed_player * kLegsSpeed[static_cast<std::size_t>(m.legs) & 3];
      else
        m.speed = world::kKindSpeeds[static_cast<std::size_t>(m.kind)] * speeds->speed_enemy;
    }
  }
  for (Mech& m : mechs) {
    // An override up to 3 replaces the chosen handling; a larger value means there is none.
    m.model = handling_override <= 3 ? handling_override : handling_option;
    m.jets = jet_option != 0 && m.is_player;
  }
  // Roofs are walkable on the city map with jets on.
  terrain.roof_ground = terrain.city && !terrain.city->is_static && jet_option != 0;
  // Read before the player stage, so that the tether stage can tell the dash from before this
  // tick's input.
  const float player_dash_before = mechs.empty() ? 0.0f : mechs[0].dodge_burn;

  const MechControl player_control_record = world::player_stage(*this, input, yaw);
  // Gathered once before the mech pass, which gets this one list for the whole pass.
  const std::vector<MechProxy> feet = foot_points();
  world::storm_memory(*this);
  world::mech_pass(*this, player_control_record, feet);
  world::tether_stage(*this, player_dash_before);
  world::city_impacts(*this);
  world::part_bodies(*this);
  if (tutorial) tutorial::step(*this, input);
  world::run_phases(*this);
  world::remove_dead_bots(*this);
  world::backdrop_top_up(*this);
  world::weather_stage(*this);
  ice::update(*this);
  farm::update(*this);
  volcano::update(*this);
  canyon::update(*this);
  world::projectile_stage(*this);
  world::lob_stage(*this);
  world::killed_mechs_falling(*this);
  world::spotter_beams(*this);
  world::step_debris_pools(*this);
  if (terrain.city) city::update(*terrain.city);
  mark(&ST::pre);
  physics.step(kDt, terrain);
  mark(&ST::physics);
  // The splashes are held over the fall stage and used up right after it.
  const std::vector<physics::Splash> splashes = world::contact_stage(*this);
  world::fall_stage(*this);
  world::splash_stage(*this, splashes);
  world::building_strikes(*this);
  world::car_stage(*this);
  // Ambient stage.
  collapse::update(*this);
  port::update(*this);
  world::wreck_stage(*this);
  world::tree_stage(*this);
  world::bird_stage(*this);
  world::ground_contacts(*this);
  world::track_flows(*this);
  // The order matters: the air is moved to the camera target and given the current front before
  // its update, and the trees then sway in the updated air.
  air::follow(air, camera_target.x, camera_target.z);
  air::copy_front(air, weather_front(), static_cast<float>(time));
  air::update(air, kDt);
  trees::sway(trees, kDt, air);
  mark(&ST::post);
  fx::emit_ambient(fx, kDt, time, terrain, air);
  mark(&ST::fx);
  terrain::fade_marks(terrain, kDt);
  // Must follow the stages that append events, as it looks only from the index noted at the start.
  contract::count_events(*this, tick_start_events);
  // Advanced last, so the stages above all see the time at which the tick began.
  time += kDt64;
  mark(&ST::end);
}

}  // namespace kor
