// The tick: its prologue and its stages in their fixed order. A slot whose stage
// has not been written yet holds a comment naming it.
#include <array>
#include <atomic>
#include <chrono>
#include <utility>

#include "sim/world.h"

namespace kor {
namespace {

std::atomic<bool> g_stage_timing{false};

struct StageClock {
  world::StageTimes times;
  std::chrono::steady_clock::time_point last;
};
thread_local StageClock t_clock;

// Adds the time since this thread's previous mark to one stage value; costs
// nothing while the switch is off.
void mark(float world::StageTimes::*stage) {
  if (!g_stage_timing.load(std::memory_order_relaxed)) return;
  const auto now = std::chrono::steady_clock::now();
  if (stage) {
    const std::chrono::duration<float, std::milli> ms = now - t_clock.last;
    t_clock.times.*stage += ms.count();
  }
  t_clock.last = now;
}

constexpr std::array<float, 4> kLegsSpeed = {1.0f, 1.25f, 0.75f, 1.25f};

}  // namespace

namespace world {
void set_stage_timing(bool on) { g_stage_timing.store(on, std::memory_order_relaxed); }
bool stage_timing() { return g_stage_timing.load(std::memory_order_relaxed); }
StageTimes take_stage_times() { return std::exchange(t_clock.times, StageTimes{}); }
}  // namespace world

void World::step(const TickInput& input, float yaw) {
  (void)input;
  (void)yaw;
  using ST = world::StageTimes;
  // Only what this tick appends is scanned at its end.
  [[maybe_unused]] const std::size_t tick_start_events = events.size();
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
    m.model = handling_option;
    m.jets = jet_option != 0 && m.is_player;
  }
  // Roofs are walkable on the city map with jets on.
  terrain.roof_ground = terrain.city && !terrain.city->is_static && jet_option != 0;

  // Player control: kick target, aim point, aim assist, mortar lock, lake water, storm visibility.
  // Toe points of the mechs, then the bots' memory of the player in a sandstorm.
  // Mech pass: control records, mech::step, combat commands through kick::update, landings, falls.
  // Tether stage (only with tether wires or the tether option): snaps, pulls, crushing,
  //   ice holes and lava for tether bots, the wave's end for tethers, group reinforcement.
  // City and port impacts.
  // Mech part bodies near loose objects.
  // Tutorial.
  // Run phases: waves or the running contract, the player's respawn while idle.
  // Removal of long-dead bots and the backdrop top-up.
  // Weather and ground: dust, sand window, storm front, desert::update, caches, ice, farm, volcano.
  // Canyon.
  // Projectiles and lobbed shells in flight, segment traces, bursts.
  // Killed mechs falling.
  // Physics stage: spotter beams, debris pools into the heap, city::update come first here.
  mark(&ST::pre);
  physics.step(kDt, terrain);
  mark(&ST::physics);
  // Physics stage, after the step: contacts, bounce limit of mech bodies, ground strikes.
  // Knock-down falls and getting up.
  // Bodies after the physics step: splashes, building strikes.
  // Cars.
  // Ambient stage.
  collapse::update(*this);
  // Port.
  world::wreck_stage(*this);
  // Trees, birds, ground contacts, flow.
  air::follow(air, camera_target.x, camera_target.z);
  air::copy_front(air, weather_front(), static_cast<float>(time));
  air::update(air, kDt);
  // trees::sway; then fx::emit_ambient between two stage marks, then the mark fade.
  mark(&ST::post);
  mark(&ST::fx);
  // Contract medal counters over the events since tick_start_events.
  time += kDt64;
  mark(&ST::end);
}

}  // namespace kor
