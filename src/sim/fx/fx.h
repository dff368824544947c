#pragma once
// The effects state of a world: two particle pools, light slots, warm marks,
// gouges, blast fronts, delayed particles, the air stirred by mechs, the rings the
// renderer reads, and the effects' own random generator. It is copied whole with
// the world and replayed by re-simulation, so the order of every draw from `rng`
// is part of the world's course: shot spread and pit phases draw from it too.
//
// Other names met for these things:
//   Fx::new           = Fx::create
//   lights            = the timed flash slots (flash time, glow time, glow factor = flicker)
//   ripples           = the splash ring; the ring of recent impact or water points
//   scorch            = hit_marks; the ring of ground marks or stains
//   pulses            = the recent-ground-blast list
//   warm              = smoke sources; snow drifts
//   gouges            = ground trail segments (extend_trail)
//   warm_on           = the warm-mark switch (add_smoke_source only works with it)
//   blast_dust        = the ground-dust flag and colour; a blast's smoke switch and smoke colour
//   grey              = look flag 1
//   fracture_override = the forced-look byte, the explosion look override (255 = none)
//   Particle::frozen  = the single-tick mark, the one-tick flag
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include "sim/weather/flow.h"
#include "sim/common/map.h"
#include "sim/draw/particle_instance.h"
#include "sim/common/rng.h"

namespace kor {
struct Terrain;
namespace air {
struct Air;
}
}  // namespace kor

namespace kor::fx {

// One particle of either pool. The defaults are the emitters' common ones; an
// angle or spin of 0 and a negative seed or emissive are filled in by `prepare`.
struct Particle {  // 172 bytes
  glm::vec3 color{0.0f};  // linear, may exceed 1 (glows are HDR)
  float alpha = 0.0f;     // glows: brightness factor
  glm::vec2 air_velocity{0.0f};  // x, z: the local wind the last step saw
  glm::vec3 position{0.0f};
  glm::vec3 velocity{0.0f};
  float size = 0.0f;
  float growth = 0.0f;        // m/s
  float growth_decay = 0.0f;  // 1/s
  float life = 0.0f;
  float life_total = 0.0f;
  float age = 0.0f;
  float drag = 0.0f;
  float gravity = 0.0f;
  float lift = 0.0f;
  float angle = 0.0f;
  float spin = 0.0f;
  float heat = 0.0f;       // glows: ring kind (0 point or streak, 1 flat ring, 2 shell)
  float cooling = 0.0f;
  float emissive = 0.0f;   // glows: ring width over radius
  float wind_coupling = 0.0f;  // 0: no wind, flow or terrain avoidance
  float seed = -1.0f;      // variant 0..4 + 8 x colour ramp
  float fade_in = 0.0f;
  float fade_power = 0.0f;
  float erosion_start = 0.0f;
  float erosion_end = 0.0f;
  float streak = 0.0f;     // s; glows are drawn stretched by streak x velocity
  float bounce = 0.3f;
  glm::vec3 anchor_velocity{0.0f};  // frozen particles: drawn moving at this
  float lift_applied = 0.0f;
  glm::vec3 flow_applied{0.0f};
  float flow_spin_applied = 0.0f;
  std::uint8_t ground_mode = 0;  // 0 hover over the ground, 1 bounce, else no contact
  std::uint8_t frozen = 0;       // 1: lives one tick unstepped; 2 in `delayed`: an ember
};
static_assert(sizeof(Particle) == 172);

// Particles in emission order. The storage is reserved at the limit, also in copies,
// so that pushing never reallocates.
struct ParticlePool {
  std::vector<Particle> particles;
  std::uint64_t limit = 0;
  bool stretch_by_air = false;  // drawn stretched along the velocity relative to the air

  ParticlePool(std::uint64_t lim, bool stretch);
  ParticlePool(const ParticlePool& o);
  ParticlePool& operator=(const ParticlePool& o);
  ParticlePool(ParticlePool&&) = default;
  ParticlePool& operator=(ParticlePool&&) = default;

  bool full() const { return particles.size() >= limit; }
};

// Heat left by shells, blasts and feet, seen through the port's thermal view.
struct WarmMark {  // 28 bytes
  glm::vec3 position{0.0f};
  float radius = 0.0f;
  float strength = 0.0f;    // 0..1
  float decay_rate = 0.0f;  // 1 / duration
  float spread = 0.0f;      // growth of radius^2 per second
};
static_assert(sizeof(WarmMark) == 28);

// A furrow torn by a skidding foot, from end a to end b.
struct GougePiece {  // 40 bytes
  float ax = 0.0f, az = 0.0f;
  float bx = 0.0f, bz = 0.0f;
  std::uint32_t serial = 0;  // also the caller's handle to extend it
  float width_a = 0.0f;
  float width_b = 0.0f;
  float depth = 0.0f;
  float time_torn = 0.0f;  // world seconds; moves when extended
  std::uint8_t kind = 0;   // 0 earth, 1-2 scraped hard ground, 3+ a heap of turned earth
};
static_assert(sizeof(GougePiece) == 40);

// A point light: a flash that fades, then a flickering burn.
struct LightSlot {  // 56 bytes
  glm::vec3 position{0.0f};
  float age = 1.0f;
  float flash_time = 0.0f;
  float burn_time = 0.0f;
  float intensity = 0.0f;
  glm::vec3 flash_color{1.0f};
  glm::vec3 burn_color{1.0f};
  float flicker = 1.0f;  // 0.8..1.2, drawn every tick
};
static_assert(sizeof(LightSlot) == 56);

// One of the six lights handed to the renderer each frame.
struct Light {  // 28 bytes
  glm::vec3 position{0.0f};
  glm::vec3 color{0.0f};
  float intensity = 0.0f;
};
static_assert(sizeof(Light) == 28);

struct BlastFront {  // 16 bytes
  float x = 0.0f, z = 0.0f;
  float age = 0.0f;
  float strength = 0.0f;
};
static_assert(sizeof(BlastFront) == 16);

// A particle that enters the billow pool once its delay has run out; with
// `particle.frozen` 2 it is an ember at `particle.position` instead.
struct DelayedParticle {  // 176 bytes
  float delay = 0.0f;
  Particle particle;
};
static_assert(sizeof(DelayedParticle) == 176);

// A fixed ring of four-float entries; writers store at `next` and advance it.
template <std::size_t N>
struct Ring {
  std::array<std::array<float, 4>, N> entries{};
  std::uint64_t next = 0;

  void put(float a, float b, float c, float d) {
    entries[next % N] = {a, b, c, d};
    next = (next + 1) % N;
  }
};

using Vec4s8 = std::array<std::array<float, 4>, 8>;

inline constexpr std::size_t kLightSlots = 6;
inline constexpr std::size_t kMaxWarmMarks = 96;
inline constexpr std::size_t kMaxGouges = 160;
inline constexpr std::size_t kMaxBlastFronts = 4;
inline constexpr float kGougeLife = 120.0f;
inline constexpr std::uint64_t kBillowLimit = 4800;
inline constexpr std::uint64_t kBillowLimitLite = 1800;
inline constexpr std::uint64_t kGlowLimit = 3000;

struct Fx {
  ParticlePool billow;  // lit, alpha-blended puffs
  ParticlePool glow;    // additive points and streaks
  std::array<LightSlot, kLightSlots> lights{};
  std::vector<BlastFront> blast_fronts;
  std::vector<DelayedParticle> delayed;
  std::vector<WarmMark> warm;
  std::vector<flow::FlowBody> flows;
  std::vector<flow::FlowPulse> pulses;
  std::vector<GougePiece> gouges;  // oldest first
  std::optional<glm::vec3> blast_dust;  // dust colour of blasts on some maps
  Pcg32 rng = rng_start::kFx;
  Ring<10> ripples;  // x, z, start time (world s), strength
  Ring<20> scorch;   // x, z, radius, strength
  Vec4s8 feet;       // this tick's foot pushes: x, z, radius, strength
  Vec4s8 feet_prev;
  Vec4s8 bodies{};   // four nearest mech bodies: (x, z, radius, top), (vx, vz, foot height, 1)
  Vec4s8 bodies_prev{};
  std::uint32_t gouge_serial = 0;
  std::uint32_t gouge_revision = 0;  // bumped whenever `gouges` changes
  std::uint8_t sandy = 0;    // Desert
  std::uint8_t grey = 0;     // City
  std::uint8_t snowy = 0;    // Lake
  std::uint8_t warm_on = 0;  // Port: warm marks are only kept here
  std::uint8_t fracture_override = 255;

  // A world built lite holds fewer billows. The map look is set afterwards
  // (apply_map_look).
  explicit Fx(bool lite = false);
  static Fx create(bool lite) { return Fx(lite); }
};

// Sets the look flags and the blast dust of a map; done once by the world's builder.
void apply_map_look(Fx& fx, Map map);
// The colour of the map look: snowy, then sandy, then grey, else the default.
inline glm::vec3 look(const Fx& fx, glm::vec3 snowy, glm::vec3 sandy, glm::vec3 grey, glm::vec3 other) {
  if (fx.snowy) return snowy;
  if (fx.sandy) return sandy;
  if (fx.grey) return grey;
  return other;
}

// One draw in [0, 1) and a draw from lo to hi (the width formed in f32).
inline float r(Fx& fx) { return fx.rng.next_f32(); }
inline float range(Fx& fx, float lo, float hi) { return lo + fx.rng.next_f32() * (hi - lo); }

// ---- Recipe builders: a particle from the columns of a recipe row.
struct Motion {
  float drag = 0.0f, gravity = 0.0f, lift = 0.0f, wind = 0.0f;
};
struct Fade {
  float in = 0.0f, power = 0.0f, erosion_start = 0.0f, erosion_end = 0.0f;
};
// Most glows fade in over 0.08 s and erode from 0.05 to 0.45.
constexpr Fade glow_fade(float power) { return {0.08f, power, 0.05f, 0.45f}; }

Particle particle(glm::vec3 color, float alpha, glm::vec3 position, glm::vec3 velocity, float size,
                  float growth, float decay, float life, Motion m, Fade f);
// A glow with the common fade, drawn stretched by `streak` x velocity.
Particle flash(glm::vec3 color, float alpha, glm::vec3 position, glm::vec3 velocity, float size,
               float life, float fade_power, float streak = 0.0f);
// A glow that lives one tick, re-emitted every tick by its owner: drawn moving at
// `anchor` and stretched by `streak` x `velocity`.
Particle frozen_glow(glm::vec3 color, float alpha, glm::vec3 position, float size, glm::vec3 anchor,
                     glm::vec3 velocity = glm::vec3(0.0f), float streak = 0.0f);
// Hot puffs and smoke that glow while their heat lasts.
Particle& heated(Particle& p, float heat, float cooling, float emissive);
// Bits that fall and bounce on the terrain.
Particle& bouncing(Particle& p, float bounce);

// Fills a particle's defaults just before it enters a pool.
void prepare(Fx& fx, Particle& p);
// The pool rule: dropped silently (no draw) when the pool is full, else prepared
// and appended.
void push_billow(Fx& fx, Particle p);
void push_glow(Fx& fx, Particle p);
// Removes the frozen particles of the billow pool, then of the glow pool.
void drop_frozen(Fx& fx);

// The pool as records for the renderer, appended in pool order; t is the time since
// the last tick.
void write_instances(const ParticlePool& pool, std::vector<ParticleInstance>& out, float t);

// ---- Emitters. Each draws its own values first, then applies the pool rule, so a
// full pool still consumes the recipe's draws.
void emit_dust(Fx& fx, glm::vec3 position, glm::vec3 velocity);
void emit_dirt(Fx& fx, glm::vec3 position, glm::vec3 velocity);
void emit_snow_puff(Fx& fx, glm::vec3 position, glm::vec3 velocity, float density, float size,
                    float life, float phase);
void emit_footfall(Fx& fx, glm::vec3 position, glm::vec3 velocity, int count);
void emit_impact(Fx& fx, glm::vec3 position, glm::vec3 surface);
void emit_splash(Fx& fx, float x, float z, float scale);
// `ground` is the terrain height at (x, z) as the terrain reports it.
void emit_ground_dust(Fx& fx, float ground, float x, float z, float size, float alpha, float vx,
                      float vz);
void emit_clods(Fx& fx, glm::vec3 position, int count);
void emit_gravel(Fx& fx, glm::vec3 position, glm::vec3 velocity, float scale);
void emit_ember(Fx& fx, glm::vec3 position);
void emit_smoke(Fx& fx, glm::vec3 position, float scale, float heat);
void emit_steam(Fx& fx, glm::vec3 position);
void emit_fire(Fx& fx, glm::vec3 position, glm::vec3 velocity, float scale);
void emit_flutter(Fx& fx, glm::vec3 position, glm::vec3 velocity);
void emit_flutter_random(Fx& fx, glm::vec3 position);
void emit_muzzle(Fx& fx, glm::vec3 position, glm::vec3 direction, float scale,
                 std::uint8_t gun_kind);
void emit_sparks(Fx& fx, glm::vec3 position, int count, float scale);
void emit_mech_burn(Fx& fx, glm::vec3 position, glm::vec3 direction, glm::vec3 body_velocity);
void emit_exhaust(Fx& fx, glm::vec3 position, float scale);
void emit_ice_shards(Fx& fx, glm::vec3 position, int count, float scale);
void emit_snow_spray(Fx& fx, glm::vec3 position, float scale);
void emit_jet_blast(Fx& fx, glm::vec3 position, glm::vec3 direction, glm::vec3 body_velocity,
                    float thrust, bool smoke);
void emit_chips(Fx& fx, glm::vec3 position, glm::vec3 velocity);
void emit_kickup(Fx& fx, glm::vec3 position, glm::vec3 velocity, float scale, float alpha);

// ---- Warm marks.
// Adds a mark or merges it into a close, larger one; only on the port map.
void add_smoke_source(Fx& fx, glm::vec3 position, float radius, float strength, float duration,
                      float spread);
// The strongest mark's warmth at a point: strength x (1 - dist^2 / radius^2)^2, 0 outside.
float warmth_at(const Fx& fx, glm::vec3 point);
// Spreads and fades the marks; drops those that have faded out.
void step_warm(Fx& fx, float dt);

// ---- Gouges.
// Adds a piece, or extends the one `handle` names; returns the handle for the next call.
std::uint32_t extend_trail(Fx& fx, std::uint32_t handle, float sx, float sz, float ex, float ez,
                           float width, float depth, float time, std::uint8_t kind);
// A heap of turned earth: a piece of zero length at (x, z), kind 3, under the same cap.
// Nothing in the game makes one yet (feet and landings tear trails); kept with the gouges.
void add_gouge_point(Fx& fx, float x, float z, float width, float depth, float time);
// Drops the pieces torn more than kGougeLife ago, once the oldest one has expired.
void expire_gouges(Fx& fx, float time);

// ---- Light slots.
void start_slot_effect(Fx& fx, glm::vec3 position, glm::vec3 flash_color, float intensity,
                       float flash_time, float burn_time, glm::vec3 burn_color);
// Ages every slot and draws its flicker: six draws per tick.
void step_lights(Fx& fx, float dt);
std::array<Light, kLightSlots> lights(const Fx& fx, float t);

// ---- Blast fronts and delayed particles.
void push_blast(Fx& fx, float x, float z, float strength);
void step_blast_fronts(Fx& fx, float dt);
void delay_particle(Fx& fx, float delay, const Particle& particle);
void delay_ember(Fx& fx, float delay, glm::vec3 position);
// Counts the delays down and releases those that have run out, in order.
void release_delayed(Fx& fx, float dt);

// ---- Lookup tables of the marks around the frame's focus, for the ground shader.
inline constexpr std::size_t kWarmTableBytes = 3088;
inline constexpr std::size_t kGougeTableBytes = 7696;
inline constexpr std::uint32_t kWarmRow = 96;   // rows of the renderer's lookups texture
inline constexpr std::uint32_t kGougeRow = 102;
inline constexpr std::size_t kGougeDrawn = 96;
inline constexpr std::size_t kGougeGrid = 24;
using WarmTable = std::array<std::uint8_t, kWarmTableBytes>;
using GougeTable = std::array<std::uint8_t, kGougeTableBytes>;

void warm_marks(WarmTable& out, std::span<const WarmMark> marks, glm::vec3 focus);
void gouge_marks(GougeTable& out, std::span<const GougePiece> pieces, glm::vec3 focus);

// ---- The effect tick.
// The air around mechs and blasts at one point, as a particle feels it.
struct FlowSample {
  glm::vec2 wind_add{0.0f};  // x, z: added to the local wind
  glm::vec3 push{0.0f};      // velocity added for this tick only
  float spin = 0.0f;         // half of it is added to the spin for this tick
  glm::vec3 target{0.0f};    // velocity the particle is drawn towards
  float rate = 0.0f;         // 1/s; 0 draws nothing
};

// A sphere round a flow segment outside which it stirs nothing, whatever the particle's size.
struct SegmentReach {
  glm::vec3 centre{0.0f};
  float radius2 = 0.0f;
};

struct FlowLists {
  std::span<const flow::FlowBody> bodies;
  std::span<const flow::FlowPulse> pulses;
  // One per segment of the bodies, in order, to pass by the far ones quickly; empty: none.
  std::span<const SegmentReach> reaches = {};
};

// The reach of every segment of the bodies that hold anything, in the order flow_at meets them.
void segment_reaches(std::span<const flow::FlowBody> bodies, std::vector<SegmentReach>& out);

struct StepContext {
  float dt = 0.0f;
  std::optional<FlowLists> flow;  // none: the particle feels no flow
  const Terrain& terrain;
  const air::Air& air;
};

FlowSample flow_at(const FlowLists& flow, glm::vec3 p, float size);
// Moves one particle; false once its life has run out. A frozen one is left as it is.
// emit_ambient steps both pools with it, four or eight neighbours at a time where none
// is frozen, each lane as this gives it.
bool step_particle(const StepContext& ctx, Particle& p);
// The particles' step and the billows' flow take eight lanes at a time where the processor has
// AVX2, four elsewhere, each lane the same either way; off, four everywhere (for tests of both).
// Returns whether eight serve.
bool use_eight_lanes(bool on);
// One tick of the effects: delayed particles, the flow, both pools, the light
// slots, blast fronts, warm marks and gouges. `time` is the world's clock.
void emit_ambient(Fx& fx, float dt, double time, const Terrain& terrain, const air::Air& air);

}  // namespace kor::fx
