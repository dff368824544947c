#pragma once
// World: the whole simulation state of one run on one map, one value that copies
// whole. Copies share only the terrain layers and the other copy-on-write parts;
// a copy takes the physics world's plain state and builds no engine until it steps.
// So a copy goes on exactly as its original only when taken where the original's
// engine was dropped (Physics::clear_pipeline_cache, as the recorder and the replay
// do at the keyframe ticks, every 150 ticks): elsewhere the original keeps its
// engine's contact and solver caches, which the copy's fresh engine lacks.
//
// Other names met for the same things:
//   World::new                     = World::create (returns an error for a map
//                                    whose generator is missing)
//   World::clone                   = the copy constructor (also World::clone)
//   storm record                   = World::desert (Desert, its StormFront `storm`)
//   ice record                     = World::lake (Lake) with World::ice (the sheet)
//   farm record                    = World::farm (Farm)
//   attacker                       = World::damage_source
//   phase                          = World::run_phase
//   tethers                        = World::tether_wires
//   time_factor                    = World::time_scale
//   brain                          = Mech::role (see bot_role.h)
//   a mech's heading / torso yaw     = Mech::legs_yaw / Mech::heading
//   foot_contacts / body_contacts  = Fx::feet / Fx::bodies (and their _prev)
//   wreck_pieces                   = World::mech_bodies
//   rear mark / deflection mark    = Mech::hit_timer / Mech::hit_event_timer
//   a killed mech's falling flag   = Mech::dying
//   re-attach delay / attach timer = BotRole::wire_cooldown / BotRole::windup
//   World::direction_to_first_enemy = World::kill_first_bot
//   ground-changed flag            = World::view_refresh
#include <array>
#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "base/error.h"
#include "sim/weather/air.h"
#include "sim/features/birds.h"
#include "sim/features/cars.h"
#include "sim/destruction/collapse.h"
#include "sim/core/contract.h"
#include "sim/destruction/debris.h"
#include "sim/maps/desert.h"
#include "sim/draw/draw_instance.h"
#include "sim/destruction/fall.h"
#include "sim/maps/farm_features.h"
#include "sim/fx/fx.h"
#include "sim/features/ice.h"
#include "sim/maps/lake_features.h"
#include "sim/combat/lob.h"
#include "sim/common/map.h"
#include "sim/common/num.h"
#include "sim/mech/mech.h"
#include "sim/mech/mech_control.h"
#include "sim/mech/mech_step.h"
#include "sim/physics/physics.h"
#include "sim/combat/projectile.h"
#include "sim/common/result_grade.h"
#include "sim/common/rng.h"
#include "sim/maps/sand.h"
#include "sim/terrain/terrain.h"
#include "sim/mech/tether.h"
#include "sim/core/tick_input.h"
#include "sim/features/trees.h"
#include "sim/core/tutorial.h"
#include "sim/maps/volcano.h"
#include "sim/maps/port.h"
#include "sim/maps/canyon.h"
#include "sim/common/world_event.h"
#include "sim/destruction/wreck.h"

namespace kor {

// The mech whose hit is being applied (tag 1 = a mech, 0 = none).
struct DamageSource {
  std::uint32_t tag = 0;
  std::int32_t id = 0;
  bool operator==(const DamageSource&) const = default;
};

// A loose body made from a mech: the mech's id and the body's key.
struct MechLink {
  std::int32_t mech_id = 0;
  std::uint32_t key = 0;
  bool operator==(const MechLink&) const = default;
};

// A falling body (a tree, a building chunk) that reached a mech. 32 bytes.
struct FallingBody {
  std::uint32_t mech_id = 0;
  float mass = 0.0f;
  Vec3 pos{0.0f};
  Vec3 vel{0.0f};
};
static_assert(sizeof(FallingBody) == 32);

struct RecentStriker {
  std::int32_t tag = 0;
  float time = 0.0f;
  bool operator==(const RecentStriker&) const = default;
};

// Live-object counters of the run report, in its order.
struct WorldStats {
  std::uint32_t mechs = 0, mechs_alive = 0, projectiles = 0, lobs = 0, loose = 0, wrecks = 0;
  std::uint32_t rigid = 0, awake = 0, colliders = 0, chunks = 0, chunks_moving = 0, heap = 0;
  std::uint32_t billow = 0, glow = 0;
  float dust_use = 0.0f;
  std::uint32_t cars_moving = 0, boxes_moving = 0;
  std::uint8_t storm = 0;
  bool operator==(const WorldStats&) const = default;
};

// The camera-side view of a mech between two ticks.
struct InterpolatedPose {
  float aim_yaw = 0.0f;
  float aim_pitch = 0.0f;  // -0.6 .. 0.7
  Vec3 position{0.0f};
  float body_yaw = 0.0f;
};

// What an aim ray picked: a mech's hit sphere (tag 0..4) or a point (tag 255).
struct AimPick {
  Vec3 point{0.0f};
  std::uint8_t tag = part_tag::kNone;
  std::int32_t mech_id = 0;
};

struct RayMechHit {
  std::size_t index = 0;  // in the mech list
  float distance = 0.0f;  // along the ray
};

enum class HitKind : std::uint8_t {
  Mech = 0,
  Tree = 1,
  Car = 2,
  Building = 3,
  Body = 4,
  Platform = 5,
  Ground = 6,
  Water = 7,
};

// What a segment struck first. 48 bytes. The info fields by kind:
//   mech      info1 mech index, info2 0; `part` the sphere's tag
//   tree      info0 = info1 tree index, info2 0
//   car       info1 car index, info2 0
//   building  info0..2 face normal x, y, z (f32 bits), info3 the city's building reference
//   body      info0 collider index, info1 its generation, info2 body kind (11 and up read 5),
//             info3 the collider's tag
//   platform  info1 platform index, info2 0
//   ground, water: info1 = info2 = 0
struct SegmentHit {
  static constexpr std::uint8_t kNothing = 255;

  std::uint8_t kind = kNothing;
  std::uint8_t part = 0;
  std::uint32_t info0 = 0;
  std::uint32_t info1 = 0;
  std::uint32_t info2 = 0;
  std::uint64_t info3 = 0;
  Vec3 point{0.0f};
  Vec3 dir{0.0f};

  bool hit() const { return kind != kNothing; }
  bool is(HitKind k) const { return kind == static_cast<std::uint8_t>(k); }
  bool operator==(const SegmentHit&) const = default;
};
static_assert(sizeof(SegmentHit) == 48);

// A mech's hit spheres in rows of four, the unused places NaN, for the mech stage of many traces.
struct SphereRows {
  alignas(16) std::array<float, 12> x{}, y{}, z{}, r2{};  // centres, radius squared
  std::uint32_t rows = 0;
  // A ball holding all of them (infinite when any is not finite, or when made by hand): a
  // segment that keeps clear of it by more than the sums' rounding enters none.
  Vec3 centre{0.0f};
  float reach = std::numeric_limits<float>::infinity();
  static SphereRows of(const HitSphereList& spheres);
};

struct ClosestSphere {
  Vec3 centre{0.0f};
  std::uint8_t tag = 0;
  float score = 0.0f;
};

namespace world {
inline constexpr std::int32_t kPlayerId = 1;
inline constexpr float kPlayerHull = 520.0f;
inline constexpr float kPlayerSpeed = 6.4f;
inline constexpr float kPlayerX = 24.0f, kPlayerZ = 58.0f;
inline constexpr std::array<float, kBotKindCount> kBotHulls = {210.0f, 110.0f, 130.0f, 260.0f, 32.0f, 24.0f};
// Walking speeds of the kinds, which the speed override scales.
inline constexpr std::array<float, kBotKindCount> kKindSpeeds = {3.9f, 7.2f, 3.4f, 2.7f, 9.5f, 6.8f};
inline constexpr MechColors kPlayerColors = {Rgb{0.27049786f, 0.25015837f, 0.19461781f},
                                             Rgb{0.5711249f, 0.13286833f, 0.011612245f},
                                             Rgb{1.0f, 0.87962234f, 0.6724432f}};
// Capacity of the heap of remains by effects detail.
inline constexpr std::array<std::uint32_t, 5> kHeapCapacity = {120, 200, 350, 600, 800};
}  // namespace world

struct World {
  // Clocks and randomness.
  double time = 0.0;
  double real_time = 0.0;
  double time_scale = 0.82;
  double slowmo_request = 1.0;
  double tick_accumulator = 0.0;
  Pcg32 rng = rng_start::kWorld;
  std::uint32_t next_id = 100;

  // Roster and run state.
  std::vector<Mech> mechs;  // index 0 is the player
  std::array<std::vector<MechPart>, kBotKindCount> part_templates;
  std::uint8_t group_counter = 0;
  RunPhase run_phase = RunPhase::Idle;
  std::uint32_t wave = 1;
  float wave_countdown = 0.0f;
  float run_clock = 0.0f;
  float wave_started_at = 0.0f;
  std::vector<std::int32_t> wave_ids;
  std::array<float, 2> wave_bearing{0.0f, 1.0f};
  std::uint32_t kinds_seen = 0;
  std::uint32_t reinforcement_due = 0;
  float reinforcement_at = 0.0f;
  float backdrop_timer = 0.0f;
  std::optional<ContractState> contract;
  std::optional<TutorialProgress> tutorial;
  std::optional<std::vector<ShotRecord>> shot_log;  // kept while the tutorial wants it
  DamageSource damage_source;
  std::optional<std::string_view> damage_cause;  // static texts only
  std::uint8_t dash_hit = 0, crush_hit = 0, shield_pierce = 0;
  Vec3 aim_point{24.0f, 3.0f, 28.0f};
  std::uint32_t mortar_lock = 0;
  std::int32_t mortar_lock_id = 0;
  float last_dodge_credit = -100.0f;
  float bot_salvo_time = -100.0f;
  float last_shell_time = -100.0f;  // the last bot shell, across all artillery
  std::uint32_t shell_count = 0;    // shells of the walking fire
  float last_role_shot = -100.0f;
  std::uint32_t shots_fired = 0, shot_base = 0;
  std::array<std::uint32_t, 2> shot_hit_counts{};  // shells, rockets
  std::uint32_t salvo_dodges = 0;
  std::array<std::uint32_t, 2> knockdowns{};  // by kicks: the player's, the bots'
  std::array<std::uint32_t, kBotKindCount> kills_by_kind{};
  std::array<float, kBotKindCount> player_damage_by_kind{};
  std::uint32_t robots_destroyed = 0;
  std::uint32_t run_kills = 0;
  std::optional<std::string_view> death_cause;
  float tethered_time = 0.0f;
  std::uint32_t wires_snapped = 0;

  // Bodies and shots.
  std::vector<Projectile> projectiles;
  std::vector<Lob> lobs;
  std::vector<wreck::WreckPiece> mech_bodies;   // loose bodies made from mechs
  std::vector<wreck::MechPieceSet> mech_proxies;  // standing mechs near loose objects, one per mech
  std::vector<MechLink> mech_links;
  std::vector<Fall> falls;
  std::vector<wreck::Wreck> wrecks;  // in order of death
  std::vector<DrawInstance> heap;
  std::uint64_t heap_cursor = 0;
  std::vector<RecentStriker> recent_strikers;
  std::vector<std::uint32_t> shot_hits;
  std::vector<TetherWire> tether_wires;
  std::vector<DrawInstance> boulders;
  collapse::Chunks chunks;  // building chunks of the collapse stage and its work lists
  bodies::DebrisPools debris_pools = bodies::make_pools();
  Physics physics;

  // Map and ambient state.
  Terrain terrain;
  Birds birds;
  std::optional<Sand> sand;
  std::optional<Farm> farm;
  std::optional<volcano::Volcano> volcano;
  std::optional<Lake> lake;
  std::optional<Ice> ice;
  std::optional<Desert> desert;
  std::optional<Port> port;  // the port map only
  std::optional<canyon::Canyon> canyon;  // the canyon map only
  Trees trees;
  Cars cars;  // parked cars of the city map
  air::Air air;
  fx::Fx fx;

  // Tick input copies and run options.
  Vec3 camera_target{24.0f, 0.0f, 58.0f};
  Vec3 camera_pos{24.0f, 53.0f, 100.0f};
  std::optional<Speeds> speeds;
  std::uint8_t detail = 3;
  std::uint8_t player_control = 0;
  std::uint8_t handling_option = 1;
  std::uint8_t handling_override = 255;  // a developer's handling model (0..3) for every mech; 255 none
  std::uint8_t jet_option = 1;
  std::uint8_t tether_aim_option = 0;
  std::uint8_t legs = 0, gun = 0, paint = 0;

  std::vector<WorldEvent> events;

  // What the renderer's caches of this world are keyed on: a revision it has not seen, or the
  // refresh flag, makes it take everything afresh. The match flow sets both; no tick does.
  std::uint64_t revision = 0;
  bool view_refresh = false;

  // ---- Construction and the tick.
  // The world of a map, ready for its first tick; an error names a map whose
  // ground or layout cannot be built yet.
  static Result<World> create(Map map, bool lite);
  // The same with the map's ground made beforehand: `terrain` and `port` as Terrain::generate
  // of that map gives them.
  static Result<World> create(Map map, bool lite, Terrain terrain, std::optional<Port> port);
  World clone() const { return *this; }
  void step(const TickInput& input, float yaw);

  Map map() const { return static_cast<Map>(terrain.map); }
  // Everything drawn from this world becomes stale: the revision `rev`, the whole ground, its
  // marks, pits, city meshes and sand window, and the refresh flag.
  void invalidate_ground(std::uint64_t rev);
  // The toe points of the tick: one entry per living mech that is not a spotter.
  std::vector<MechProxy> foot_points() const;
  Mech& player() { return mechs.front(); }
  const Mech& player() const { return mechs.front(); }
  world::RunTally tally() const;

  // ---- Roster.
  std::int32_t spawn_mech(BotKind kind, float x, float z, float heading, bool hunt, float pause_factor,
                          float hull);
  std::int32_t spawn_enemy(BotKind kind, float x, float z);
  void spawn_backdrop_bot(bool near);
  // A one-on-one scene: the bots go, and a bot of `kind` stands at the first of 24
  // bearings at `radius` from the player with a clear line to it, facing it. The
  // new bot's index, or none when no bearing serves.
  std::optional<std::size_t> spawn_enemy_near_player(float radius, BotKind kind);
  // The same with a standard bot, and the player turned toward it.
  std::optional<std::size_t> spawn_enemy_facing_player(float radius);
  // `count` tether bots in pairs across the facing line around the first clear point
  // near the centre, all of one new group; their ids in member order.
  std::vector<std::int32_t> spawn_group(std::uint32_t count, float cx, float cz, float fx, float fz,
                                        float pause_factor, float hull_factor);
  static void flag_listed_mechs(std::vector<Mech>& mechs, const std::vector<std::int32_t>& ids);
  void place_player(float x, float z, float heading);
  // Releases what belongs to a mech; the caller takes the mech out of the list.
  void remove_mech(std::int32_t id);
  void clear_enemies();
  std::uint32_t count_alive_listed() const;
  // The graphics calibration's kill: the first living bot dies in a blast, a
  // non-tether one first rebuilt as a plain standard mech at (x, z).
  void kill_first_bot(float x, float z);

  // ---- Operations of the tick.
  // The one place a hit on a mech is applied. `dir` is the way the hit travels (any
  // length); `splash` marks area hits; `hull_share` makes the hull take half of what
  // a surviving part takes. The caller sets the hit's context (damage_source,
  // damage_cause, dash_hit, crush_hit, shield_pierce) around the call. A bad index stops.
  void damage_mech(std::size_t index, std::uint8_t part, Vec3 dir, float amount, bool splash, bool hull_share);
  // A falling body's blow on the living mech it reached, as "debris" damage.
  void debris_strike(const FallingBody& body);
  // A collapse chunk's strike: the same blow, the chunk's damage standing for the body's mass.
  void debris_hit(std::uint32_t mech_id, float damage, Vec3 point, Vec3 velocity) {
    debris_strike(FallingBody{mech_id, damage, point, velocity});
  }
  float ground_softness(float x, float z, float y) const;
  // A bot's control record after the ground it walks on: the map's features, the
  // desert's sand circles and parked cars bend its move. Spotters and tethers pass.
  MechControl ground_effects(std::size_t index, MechControl control) const;
  // A blast or kick on a city's ground: crater, pit and rubble chunks, all held off
  // tall buildings. Nothing happens (and nothing is drawn) without a city.
  void pit_effects(float x, float z, float strength);

  // ---- Queries.
  bool can_see(const Mech& viewer, const Mech& target, bool long_range) const;
  float front_density_at(Vec3 p, float t) const;
  AimPick aim_ray_hit(Vec3 origin, Vec3 dir) const;
  // The nearest thing on the segment a..b that a mech other than `skip_id` could strike.
  SegmentHit trace_segment(Vec3 a, Vec3 b, std::int32_t skip_id) const;
  // Whether that nearest thing is mech `target`, with every mech's hit spheres made once for
  // many traces (spheres[i] those of mechs[i], for each living one): the later stages are
  // skipped when another mech is in front.
  bool trace_reaches_mech(Vec3 a, Vec3 b, std::int32_t skip_id, std::size_t target,
                          std::span<const SphereRows> spheres) const;
  static std::optional<Vec3> segment_building_hit(const Terrain& terrain, Vec3 origin, Vec3 dir);
  std::optional<std::size_t> aim_assist_target(Vec3 aim) const;
  static InterpolatedPose interpolated_pose(const Mech& m, float blend);
  static Vec3 yaw_offset_point(const InterpolatedPose& pose);
  // The sandstorm or blizzard front of the map, when it has one.
  const StormFront* weather_front() const;

  WorldStats stats() const;

 World(const World&);
  World(World&&) noexcept;
  World& operator=(const World&);
  World& operator=(World&&) noexcept;
  ~World();

 private:
  World(Terrain&& t, Physics&& p);
  // trace_segment's stages after the mechs', each narrowing `best` to a strictly nearer hit.
  void trace_things(Vec3 a, Vec3 b, Vec3 dir, float len, float& best, SegmentHit& hit) const;
  void trace_bodies(Vec3 a, Vec3 dir, float& best, SegmentHit& hit) const;
  void trace_ground(Vec3 a, Vec3 dir, float& best, SegmentHit& hit) const;
};

namespace world {

// What mech code reads of the world's ground.
class WorldGround final : public Ground {
 public:
  explicit WorldGround(const Terrain& t) : t_(&t) {}
  float height_at(float x, float z) const override;
  float ground_height_at(float x, float z, float y) const override;
  std::optional<float> max_roof_near(float x, float z, float r) const override;

 private:
  const Terrain* t_;
};

float ground_height_at(const Terrain& t, float x, float z, float y);
bool blocked_by_object(const std::vector<Block>& objects, float x, float z, float y);
std::optional<RayMechHit> ray_hits_mech(Vec3 origin, Vec3 dir, float limit, const Mech& m, std::size_t index);
ClosestSphere closest_to_ray(const HitSphereList& spheres, const HitSphere& first, Vec3 origin, Vec3 dir);
// The map features' steering hooks on one mech's control record, in their order.
MechControl feature_effects(const World& w, std::size_t index, MechControl control);
// Whether a walker may take the turn that parked cars ask of it: in a city, not
// when a building stands 1.5 m along the turned move.
bool car_turn_clear(const Terrain& t, const Mech& m, XzPoint turned);
// Counts a finished counted shot of the player, and logs it while the tutorial
// keeps its shot log; `hit` is what its trace struck (nothing for a shot that expired).
void record_shot(World& w, std::uint32_t shot, std::uint8_t guided, const SegmentHit& hit, Vec3 end);

// Oriented-box test of one platform along a ray from `origin`; the distance when it hits
// within `max_distance`.
std::optional<float> platform_ray_hit(const Platform& p, Vec3 origin, Vec3 dir, float max_distance);

// The ground walk of trace_segment: where the ray from `a` along the unit `dir` first goes under
// the ground or the water surface within `best`, stepped at 1.2 m and bisected, the map's edge
// heights holding beyond it. `steps` counts the step heights asked: runs of steps that cannot go
// under (above the highest ground, or off the map where the ground's bounds lie below them) are
// searched instead of walked, so a far segment costs about what its stretch over the map, and its
// stretch level with the ground within rounding, do. The answer is the plain walk's to the bit.
struct GroundCrossing {
  std::optional<float> distance;
  std::uint64_t steps = 0;
};
GroundCrossing ground_crossing(const Terrain& t, Vec3 a, Vec3 dir, float best);

bool mech_in_id_set(const std::vector<std::int32_t>& ids, const Mech& m);
bool mech_in_id_list(const std::vector<std::int32_t>& ids, const Mech& m);
bool is_listed_tether(const std::vector<std::int32_t>& ids, const Mech& m);

// FNV-1a over mechs, rigid bodies and tether wires; never 0.
std::uint64_t state_hash(const World& w);

// Per-thread stage times of the ticks, in milliseconds, while the process-wide
// switch is on.
struct StageTimes {
  float pre = 0.0f, physics = 0.0f, post = 0.0f, fx = 0.0f, end = 0.0f;
};
void set_stage_timing(bool on);
bool stage_timing();
// This thread's record, reset to zeros.
StageTimes take_stage_times();

}  // namespace world

namespace fx {

// What broke and where: the first value is the breaker's own (a building, say)
// and plays no part in the burst; `amount` scales it.
struct BurstSource {
  std::uint32_t tag = 0;
  std::uint32_t amount = 0;
  Vec3 point{0.0f};
};

// Debris pieces and brown dust thrown out along `direction`, with a sound and an
// impact event; every draw from the effects generator.
void dirt_burst(World& w, const BurstSource& source, Vec3 direction);

}  // namespace fx
}  // namespace kor
