#pragma once
// The volcano map: its generator and the lava layer. On this map terrain layer 3
// holds, per cell, a code or the world time at which lava last flowed there, so
// lava cools by itself where nothing feeds it, without a pass over the layer.
//
// The volcano record holds the vents, the bombs in flight, the ash clouds and the
// hide orders given to wounded bots; its generator and counters.
//
// Other names met for the same things:
//   LAVA_NONE, LAVA_CHANNEL, LAVA_LAKE = volcano::kLavaNone, kLavaChannel, kLavaLake
//   goal points                        = Volcano::hides (AshHide)
//   routes, way cache                  = Volcano::ways (Way)
//   volcano::lava_edge_distance        = volcano::escape_cost (its start and mech points are one point)
//   world::mech_effect, the volcano's steering hook = volcano::mech_effect
//   AshCloudState, volcano::cloud_state = roles::CloudShape, roles::cloud_at (sight.h)
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include <glm/vec3.hpp>

#include "sim/mech/mech_control.h"
#include "sim/common/rng.h"
#include "sim/terrain/terrain.h"
#include "sim/maps/volcano_layout.h"
#include "sim/mech/way.h"

namespace kor {
struct World;
namespace roles {
struct CloudShape;
}
}  // namespace kor

namespace kor::volcano {

enum class VentState : std::uint32_t { Idle = 0, Rumbling = 1, Erupting = 2 };

struct Vent {
  bool flowing = false;     // the lava front is advancing
  float front = 0.0f;       // metres of the path the current flow has covered
  float flow_target = 0.0f; // metres of path the current flow will reach
  float flow_speed = 0.0f;  // m/s of the front
  float flow_width = 0.0f;  // width factor near the flow's end (1 for an ordinary eruption)
  VentState state = VentState::Idle;
  float timer = 0.0f;       // seconds in the current state
  glm::vec3 pos{0.0f};      // the mouth, on the ground
  float next_time = 0.0f;   // world time an idle vent starts rumbling on its own
  std::uint32_t eruption_count = 0;
  std::uint32_t bombs_left = 0;
  float bomb_timer = 0.0f;
  bool big = false;         // forced by the wave trigger
};

struct LavaBomb {
  std::uint32_t id = 0;  // 0x7b000000 | serial
  glm::vec3 pos{0.0f};
  glm::vec3 vel{0.0f};
  glm::vec3 target{0.0f};  // the landing point chosen at the throw
  float age = 0.0f;
  float flight_time = 0.0f;
};

struct AshCloud {
  float start_x = 0.0f, start_z = 0.0f;  // the centre at birth
  float vx = 0.0f, vz = 0.0f;            // drift, m/s
  float base_y = 0.0f;
  float born = 0.0f;    // world time
  float life = 0.0f;    // s
  float radius = 0.0f;  // full-grown base radius
};

// A wounded bot sent to hide in dense ash until `until` (world time).
struct AshHide {
  float x = 0.0f, z = 0.0f;
  std::uint32_t mech_id = 0;
  float until = 0.0f;
};

struct AshHideCooldown {
  std::uint32_t mech_id = 0;
  float until = 0.0f;
};

struct Volcano {
  std::vector<Vent> vents;  // five, in the order of kVents; the index is the identity
  std::vector<LavaBomb> bombs;  // in throw order
  std::vector<std::uint64_t> recent_rows;  // pass rows forced by the wave trigger, newest first, at most 4
  std::vector<AshCloud> clouds;  // oldest first, at most 4
  std::vector<AshHide> hides;
  std::vector<AshHideCooldown> hide_cooldowns;
  std::vector<Way> ways;
  Pcg32 rng = rng_start::kVolcano;
  std::uint32_t eruptions = 0;
  std::uint32_t bomb_landings = 0;
  std::uint32_t big_eruptions = 0;
  std::uint32_t kills = 0;
  std::uint32_t ash_cues = 0;
  std::uint32_t hide_orders = 0;
  std::uint32_t bomb_serial = 0;
  std::uint32_t last_wave = 0;
  float ash_cue_timer = 0.0f;
  float player_bomb_damage = 0.0f;
  float player_vent_damage = 0.0f;
  float player_lava_damage = 0.0f;
  float hot_cue_timer = 0.0f;
};

// The volcano's tick, after the wind farm and before the weapons: the wave
// trigger, each vent's cycle and lava flow, then the bombs, their landings, lava
// on mechs, the ash clouds with their cue and hide orders, and the crater's plume.
// Nothing runs, and nothing is drawn, without a volcano record.
void update(World& w);
// Forces the vent of pass row `row` (0..3) into a big rumble now; the big flow
// runs 28 m past the pass. Any other row stops the program.
void trigger_vent(World& w, std::size_t row, float now);
// The two newest forced rows (fewer early in a run), newest first.
std::span<const std::uint64_t> newest_rows(const Volcano& v);

// The shapes (roles::cloud_at, the plume spheres) of every cloud at `now`, in cloud order.
std::vector<roles::CloudShape> plume_spheres(std::span<const AshCloud> clouds, float now);
// Those denser than 0.6, in cloud order; the first of them.
std::vector<roles::CloudShape> dense_clouds(const std::vector<AshCloud>& clouds, float now);
std::optional<roles::CloudShape> first_dense_plume(std::span<const AshCloud> clouds, float now);
// Cover behind a cloud from a player at p: its centre pushed 0.35 of its radius further from
// p (along +x when p is at the centre). The first cover less than 55 m from the mech at b;
// the cover nearest to `target` of those less than 55 m from `reference` (the earlier cloud
// winning a tie), `start` when none is nearer.
std::optional<Point> plume_cover_point(std::span<const roles::CloudShape> spheres, Point p, Point b);
std::optional<Point> nearest_plume_cover(std::span<const roles::CloudShape> spheres, Point p, Point reference,
                                         Point target, std::optional<Point> start);
// Where a bot at b would hide from a player at p: the nearest of the dense clouds' covers
// less than 55 m from b; none when none is near.
std::optional<Point> hide_point(std::span<const roles::CloudShape> dense, Point b, Point p);

// Appends the five vents, idle, at their mouths on the ground, each with the
// time of its first rumble.
void build_vents(const Terrain& t, std::vector<Vent>& vents);

inline constexpr float kLavaNone = -1000.0f;   // below -900: never lava
inline constexpr float kLavaChannel = -500.0f;  // a dormant channel: lava, long cold
inline constexpr float kLavaLake = 60000.0f;    // from 59999: the crater's lake, never overwritten

// Writes layers 0 to 3 and 5 of a fresh volcano terrain. Draws no random numbers.
void generate(Terrain& t);

// Stamps lava of radius r (with a ragged edge) around (x, z) at time now; cells
// stamped within the last 0.2 s and the lake are left alone.
void add_lava(Terrain& t, float x, float z, float r, float now);
// Lava heat at a point, 0..1: 1 while flowing, fading with a 40 s time constant
// after the last stamp. 0 on every other map.
float lava_at(const Terrain& t, float x, float z, float now);
// Whether the cell nearest the point carries lava at all; false on other maps.
bool lava_cell_at(const Terrain& t, float x, float z);
// Whether an object may be placed at a point: away from the crater, the lava and
// the paths. Always false on other maps, whose layer 3 fails the lava test.
bool spawn_ok(const Terrain& t, float x, float z);
// Crater and vent mask of the ground renderer, 0..1.
double ground_shape_at(double x, double z);
// How deeply the segment a..b passes through the plume ellipsoid of radius r (0.55 r high)
// at centre: 1 - the scaled distance of its nearest point, so 0 on the surface, 1 through
// the centre and negative outside.
float plume_segment_overlap(glm::vec3 a, glm::vec3 b, glm::vec3 centre, float r);
// The cost of leaving lava from p along the unit direction d, for a walker that
// counts lava below `threshold` as safe and would rather go along g: the distance
// to the lava's edge (30 past the last probe, 40 when there is none), four times
// the lava 3 and 6 m ahead, less twice d . g. Lower is better.
float escape_cost(const Terrain& t, Point p, float threshold, float now, Point g, Point d);

struct Escape {
  Point dir;
  float cost;
};
// Of d0 and the directions i 2 pi / 16 for i in [first, end), the one of least
// escape_cost; a later one replaces the kept one only when strictly cheaper.
Escape escape_direction(const Terrain& t, Point p, float threshold, float now, Point g, Point d0, int first, int end);

// Fixed per-bot values in [0, 1) from a bot id, and from an id and a window number.
float id_hash(std::uint32_t id);
float id_hash(std::uint32_t id, std::uint32_t window);

// The volcano's step in a bot's ground effects: away from erupting vents, falling
// bombs and the crater, out of lava (dashing out of deep lava by chance), straight
// to an ash hiding point with the gun silent, and around lava ahead. Changes only
// move, fire and dodge; without a volcano record the record comes back unchanged.
MechControl mech_effect(const World& w, std::size_t index, MechControl c);

}  // namespace kor::volcano
