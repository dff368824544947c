// What a run keeps of a world: the state hash of the checkpoints, the live-object
// counters of the run report, and the preparation of a world from a run setup.
#include <bit>

#include "sim/city/city.h"
#include "sim/common/fnv.h"
#include "sim/core/runlog.h"
#include "sim/core/waves.h"
#include "sim/core/world.h"

namespace kor {
namespace {

struct Fnv : Fnv1a64 {
  void v3(Vec3 v) {
    f32(v.x);
    f32(v.y);
    f32(v.z);
  }
};

// One budget for each detail level, in summed squared particle sizes; stats() uses the last for
// higher levels.
constexpr std::array<float, 5> kDustBudget = {16000.0f, 30000.0f, 40000.0f, 110000.0f, 140000.0f};

}  // namespace

// Hashes mechs, then bodies, then tether wires, in the order they are stored. Adding, dropping or
// reordering a field changes every hash, so checkpoints recorded earlier would no longer match.
std::uint64_t world::state_hash(const World& w) {
  Fnv fnv;
  for (const Mech& m : w.mechs) {
    fnv.word(static_cast<std::uint32_t>(m.id));
    fnv.v3(m.pos);
    fnv.v3(m.vel);
    fnv.f32(m.hull);
    fnv.f32(m.legs_yaw);
    fnv.f32(m.heading);
  }
  const auto& bodies = w.physics.bodies();
  for (std::size_t i = 0; i < bodies.slot_count(); ++i) {
    const auto& slot = bodies.slot(i);
    // Empty slots are skipped without a trace: the slot number is not hashed, only the order of
    // the bodies.
    if (!slot.value) continue;
    const Body& b = *slot.value;
    fnv.v3(b.pose.translation);
    fnv.v3(b.linvel);
    fnv.v3(b.angvel);
    const Quat q = b.pose.rotation;
    fnv.f32(q.x);
    fnv.f32(q.y);
    fnv.f32(q.z);
    fnv.f32(q.w);
  }
  for (const TetherWire& t : w.tether_wires) {
    fnv.word(static_cast<std::uint32_t>(t.id));
    fnv.word(static_cast<std::uint32_t>(t.bot));
    fnv.f32(t.length);
    fnv.f32(t.age);
  }
  // Zero is turned into 1, so a caller never gets 0 as a real hash.
  return fnv.h == 0 ? 1 : fnv.h;
}

// Marks everything derived from the ground as stale at once: terrain, city wall meshes, the whole
// sand grid (its rectangle includes the last cell) and the view.
void World::invalidate_ground(std::uint64_t rev) {
  revision = rev;
  terrain.invalidate_all();
  if (terrain.city) city::invalidate_meshes(terrain.city->walls);
  if (sand) sand->dirty = Sand::Rect{0, 0, Sand::kCells - 1, Sand::kCells - 1};
  view_refresh = true;
}

WorldStats World::stats() const {
  WorldStats s;
  s.mechs = static_cast<std::uint32_t>(mechs.size());
  for (const Mech& m : mechs) s.mechs_alive += m.alive ? 1u : 0u;
  s.projectiles = static_cast<std::uint32_t>(projectiles.size());
  s.lobs = static_cast<std::uint32_t>(lobs.size());
  s.loose = static_cast<std::uint32_t>(mech_bodies.size());
  s.wrecks = static_cast<std::uint32_t>(wrecks.size());
  const auto& bodies = physics.bodies();
  s.rigid = static_cast<std::uint32_t>(bodies.size());
  for (std::size_t i = 0; i < bodies.slot_count(); ++i) {
    const auto& slot = bodies.slot(i);
    // Fixed bodies are in the rigid count but not here; only dynamic ones that are not asleep
    // count as awake.
    if (slot.value && slot.value->is_dynamic() && !slot.value->sleeping) ++s.awake;
  }
  s.colliders = static_cast<std::uint32_t>(physics.colliders().size());
  s.chunks = static_cast<std::uint32_t>(chunks.size());
  s.chunks_moving = static_cast<std::uint32_t>(chunks.live());
  s.heap = static_cast<std::uint32_t>(heap.size());
  s.billow = static_cast<std::uint32_t>(fx.billow.particles.size());
  s.glow = static_cast<std::uint32_t>(fx.glow.particles.size());
  float dust = 0.0f;
  for (const fx::Particle& p : fx.billow.particles) dust += p.size * p.size;
  // The share of the budget in use, which may pass 1. At detail 0, 400 particles of size 5 sum to
  // 10000 and give 10000 / 16000 = 0.625.
  s.dust_use = dust / kDustBudget[detail > 4 ? 4 : detail];
  for (const Car& c : cars.list) s.cars_moving += c.awake ? 1u : 0u;
  if (port)
    for (const PortObject& o : port->objects) s.boxes_moving += o.loose ? 1u : 0u;
  if (desert && desert->storm.active())
    s.storm = 1;
  else
    s.storm = ice && ice->front.active() ? 1 : 0;
  return s;
}

// The world is const here, so taking a checkpoint cannot advance its dice. The mech count covers
// living ones only, unlike the total in stats().
Checkpoint runlog::checkpoint_of(const World& world) {
  Checkpoint c;
  c.state = world::state_hash(world);
  c.player = world.player().pos;
  c.dice = world.rng.peek();
  for (const Mech& m : world.mechs) c.mechs += m.alive ? 1u : 0u;
  c.bodies = static_cast<std::uint32_t>(world.mech_bodies.size());
  c.chunks = static_cast<std::uint32_t>(world.chunks.size());
  return c;
}

void RunLog::sample(const TickInput& input, const World& world) {
  // Handed over as a function, so the hash over all mechs and bodies is worked out only if the
  // other overload calls it.
  sample(input, [&world] { return runlog::checkpoint_of(world); });
}

// Overwrites what World::create left. The seed goes in first, so that draws made from the world's
// generator while the tutorial or contract begins follow from the setup.
void RunLog::apply_setup(const RunSetup& setup, World& world) {
  world.rng = Pcg32::from_seed(setup.seed);
  world.time = setup.sim_time;
  if (setup.player) {
    const glm::vec3 p = *setup.player;
    // A fresh mech takes the front slot, placed by x and z on this world's ground; the setup's
    // height goes into the aim point alone. That point lies 30 towards -z, the way a yaw of pi
    // faces.
    world.mechs.front() = Mech::create(world::kPlayerId, 0, true, world::kPlayerColors, p.x, p.z, kPi,
                                       world::kPlayerHull, world::kPlayerSpeed, world::WorldGround(world.terrain));
    world.aim_point = Vec3{p.x, p.y + 3.0f, p.z - 30.0f};
  }
  world.tether_aim_option = setup.robots;
  world.handling_option = setup.run;
  world.jet_option = setup.fly;
  world.player_control = 1;
  world.legs = setup.legs;
  world.gun = setup.gun;
  world.paint = setup.paint;
  // Legs, gun and paint must be set before this call, which equips the player from the world.
  world::equip_player(world);
  // The tutorial wins over a contract; with neither, the enemies are cleared.
  if (setup.tutorial == 1) tutorial::begin(world);
  else if (setup.contract != kNoContract) contract::begin(world, setup.contract);
  else world.clear_enemies();
}

}  // namespace kor
