#pragma once
// Air: the world's one wind field. A slowly wandering uniform base wind plus
// gusts, eddies and blast disturbances, handed to the renderer's air simulation as
// per-tick frames of operations; the renderer writes its field back as a read-back
// grid that wind_at samples. Replays sample two recorded snapshots instead.
//
// Other names met for the same things:
//   replay_winds                   = Air::snapshot_a / Air::snapshot_b
//   replay_blend                   = Air::snapshot_blend
//   pending source list            = Air::ops
//   frame history                  = Air::frames
//   wind grid placement            = Air::window_origin / Air::window_shift
//   mean wind                      = Air::base_wind
//   weather front summary          = Air::front_on .. Air::front_gust
//   Air::new                       = Air::create
#include <array>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <vector>

#include <glm/vec2.hpp>

#include "base/error.h"
#include "sim/common/rng.h"
#include "sim/weather/storm.h"

namespace kor::air {

inline constexpr int kGridSide = 96;           // read-back grid, cells of 2.5 m
inline constexpr float kGridCell = 2.5f;
inline constexpr int kSnapshotSide = 48;       // replay snapshots, cells of 5 m
inline constexpr float kSnapshotCell = 5.0f;
inline constexpr std::size_t kMaxFrames = 8;
// With nothing draining the frames (no renderer), the oldest keeps gathering folded ops;
// beyond this many the oldest of them are dropped, so a long undrawn run stays bounded.
inline constexpr std::size_t kMaxFoldedOps = 1024;
inline constexpr std::size_t kMaxGusts = 10;
inline constexpr glm::vec2 kFrontAxis{0.82110924f, -0.57077104f};
inline constexpr float kBaseSpeed = 5.5f;
inline constexpr float kFarmBaseSpeed = 12.1f;

struct Gust {
  glm::vec2 position{0.0f};
  glm::vec2 direction{0.0f};
  float radius = 0.0f, speed = 0.0f, age = 0.0f, life = 0.0f;
  bool operator==(const Gust&) const = default;
};

struct Eddy {
  glm::vec2 position{0.0f};
  glm::vec2 velocity{0.0f};
  float radius = 0.0f, age = 0.0f, life = 0.0f;
  bool operator==(const Eddy&) const = default;
};

struct AirBlast {
  glm::vec2 position{0.0f};
  double time = 0.0;  // the field's clock when added
  float radius = 0.0f, strength = 0.0f, age = 0.0f;
  std::uint8_t emitted = 0;
  bool operator==(const AirBlast&) const = default;
};

// One operation on the renderer's field, read as two four-vectors a and b.
struct Op {  // 32 bytes
  float x = 0.0f, z = 0.0f, r = 0.0f, kind = 0.0f;  // kind 0 local forcing, 1 blast front
  float vx = 0.0f, vz = 0.0f, rate = 0.0f, s = 0.0f;
  bool operator==(const Op&) const = default;
};
static_assert(sizeof(Op) == 32);

struct AirFrame {
  std::vector<Op> ops;
  double time = 0.0;
  glm::vec2 window_origin{0.0f};
  std::array<std::int32_t, 2> window_shift{};
  glm::vec2 base_wind{0.0f};
  float dt = 0.0f;
  std::uint8_t reset = 0;
  bool operator==(const AirFrame&) const = default;
};

// Coarse copy of the read-back grid for replays; immutable once built.
struct WindSnapshot {
  std::vector<glm::vec2> cells;  // kSnapshotSide^2, index i + 48 j
  glm::vec2 origin{0.0f};        // lower corner of cell (0, 0)
};
using SharedSnapshot = std::shared_ptr<const WindSnapshot>;

struct Air {
  std::vector<Gust> gusts;
  std::vector<Eddy> eddies;
  std::vector<AirBlast> blasts;
  std::vector<Op> ops;            // the tick being built; empty between ticks
  std::deque<AirFrame> frames;    // oldest first, at most kMaxFrames
  glm::vec2 grid_origin{0.0f};
  // Read-back grid, kGridSide^2 cells, index i + 96 j; null while there is none.
  // Replaced whole, so copies of the world share it.
  std::shared_ptr<const std::vector<glm::vec2>> grid;
  std::uint32_t front_on = 0;
  float front_lead = 0.0f;
  float front_tail = 0.0f;
  glm::vec2 front_dir{0.0f};
  float front_gust = 0.0f;
  glm::vec2 window_origin{0.0f};
  std::array<std::int32_t, 2> window_shift{};
  SharedSnapshot snapshot_a;  // null outside replays
  SharedSnapshot snapshot_b;
  float snapshot_blend = 0.0f;
  Pcg32 rng = rng_start::kAir;
  std::array<float, 4> noise{};
  glm::vec2 base_wind{0.0f};
  std::array<float, 4> drift{};
  double time = 0.0;
  float base_speed = kBaseSpeed;
  std::uint8_t reset = 1;

  // A field whose renderer window is centred on `centre`, base wind 5.5 m/s.
  static Air create(glm::vec2 centre);
  // The same with another base speed, the start wind along the front axis at it.
  static Air create(glm::vec2 centre, float base_speed);

  void set_snapshots(SharedSnapshot a, SharedSnapshot b, float blend);
  Result<void> set_grid(glm::vec2 origin, std::vector<glm::vec2> cells);
  void clear_grid() { grid.reset(); }
  void push_op(float x, float z, float r, float vx, float vz, float rate);
  void push_mass(float x, float z, float r, float amount);
  // The four newest blasts, newest first: (x, z, time, strength), zeros past the end.
  std::array<std::array<float, 4>, 4> recent_blasts() const;
};

glm::vec2 wind_at(const Air& air, float x, float z);
// True when wind_at gives the base wind everywhere: no replay snapshots, no read-back grid, no front.
bool uniform_wind(const Air& air);
std::optional<glm::vec2> sample_grid(const WindSnapshot& snapshot, float x, float z);
// The read-back grid averaged down to a snapshot; null without a grid.
SharedSnapshot clone_field(const Air& air);
void add_blast_source(Air& air, float x, float z, float strength);
// Keeps the renderer's window around the camera target: whole 1.25 m cells, 5 m at least.
void follow(Air& air, float target_x, float target_z);
// Takes in the acting weather front (or none) before the tick's update; `time` in world seconds.
void copy_front(Air& air, const StormFront* front, float time);
void update(Air& air, float dt);

}  // namespace kor::air
