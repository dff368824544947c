#pragma once
// TickInput: everything from outside the simulation that one tick reads. The live
// match flow, the autopilot, stored runs and the replay all produce it; the run log
// stores it as 17 i32 columns per tick.
//
// Names used elsewhere for the same things:
//   recorded_camera_target / recorded_camera_position  = TickInput::cam_target / cam_pos
//   TickEvent "type"                                    = TickEvent::kind
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include <glm/vec3.hpp>

namespace kor {

// Kinds of a scripted event; the names are the ones stored runs carry.
namespace tick_event {
inline constexpr std::int32_t kNone = -1;
inline constexpr std::int32_t kCollapse = 0;   // x, z
inline constexpr std::int32_t kCarBoom = 1;    // x, z
inline constexpr std::int32_t kTopple = 2;     // x, z, dir_x, dir_z
inline constexpr std::int32_t kCraneDrop = 3;  // x, z
inline constexpr std::int32_t kWin = 4;
inline constexpr std::int32_t kLose = 5;
inline constexpr std::int32_t kCount = 6;
inline constexpr std::array<std::string_view, kCount> kNames = {
    "collapse", "car_boom", "topple", "crane_drop", "win", "lose"};

constexpr bool is_known(std::int32_t kind) { return kind >= 0 && kind < kCount; }
}  // namespace tick_event

// A scripted staging event. Arguments a kind does not use are 0.
struct TickEvent {  // 20 bytes
  std::int32_t kind = tick_event::kNone;
  std::array<float, 4> args{};

  bool present() const { return kind != tick_event::kNone; }
  bool operator==(const TickEvent&) const = default;
};
static_assert(sizeof(TickEvent) == 20);

// The per-run walk speed factors.
struct Speeds {
  float speed_player = 1.0f;
  float speed_enemy = 1.0f;
  bool operator==(const Speeds&) const = default;
};

inline constexpr std::uint8_t kNoTarget = 255;  // target_mode: nothing locked

struct TickInput {
  std::optional<glm::vec3> aim;          // the world point aimed at
  std::int32_t target = 0;               // locked mech id; meaningless without a target mode
  std::uint8_t target_mode = kNoTarget;  // part tag 0 to 4 on the target
  float move_x = 0.0f;                   // stick, camera space
  float move_z = 0.0f;
  std::uint8_t fire = 0;  // buttons, each 0 or 1
  std::uint8_t salvo = 0;
  std::uint8_t dodge = 0;
  std::uint8_t kick = 0;
  std::uint8_t slowmo = 0;
  std::uint8_t jet = 0;
  std::uint8_t skip_card = 0;
  std::uint8_t comms_idle = 0;
  std::optional<Speeds> speeds;
  TickEvent event;  // kind -1: none
  float yaw = 0.0f;  // camera yaw, radians
  glm::vec3 cam_target{0.0f, 0.0f, 0.0f};
  glm::vec3 cam_pos{0.0f, 0.0f, 0.0f};
  std::uint8_t clear_heat = 0;  // 1: the player's heat is zeroed before the step
  std::uint8_t detail = 3;      // effects detail 0 to 4; the World's own default

  bool operator==(const TickInput&) const = default;
};

// Bits of the flags column. Kick and slowmo sit apart from their button order.
namespace tick_flag {
inline constexpr std::uint32_t kFire = 1u << 0;
inline constexpr std::uint32_t kSalvo = 1u << 1;
inline constexpr std::uint32_t kDodge = 1u << 2;
inline constexpr std::uint32_t kSlowmo = 1u << 3;
inline constexpr std::uint32_t kAim = 1u << 4;
inline constexpr std::uint32_t kTarget = 1u << 5;
inline constexpr std::uint32_t kSpeeds = 1u << 6;
inline constexpr std::uint32_t kClearHeat = 1u << 7;
inline constexpr int kModeShift = 8;  // bits 8-10: the target mode
inline constexpr std::uint32_t kModeMask = 7u << kModeShift;
inline constexpr std::uint32_t kKick = 1u << 11;
inline constexpr std::uint32_t kJet = 1u << 12;
inline constexpr std::uint32_t kSkipCard = 1u << 13;
inline constexpr std::uint32_t kCommsIdle = 1u << 14;
}  // namespace tick_flag

inline constexpr std::size_t kColumnCount = 17;
using TickColumns = std::array<std::int32_t, kColumnCount>;

namespace tick_input {

// Column indices, in stored order.
enum Column : std::uint8_t {
  kFlags, kMoveX, kMoveZ, kAimX, kAimY, kAimZ, kTargetId, kYaw,
  kCamTargetX, kCamTargetY, kCamTargetZ, kCamPosX, kCamPosY, kCamPosZ,
  kDetail, kSpeedPlayer, kSpeedEnemy,
};

inline constexpr std::array<std::string_view, kColumnCount> kColumnNames = {
    "flags",        "move_x",       "move_z",       "aim_x",     "aim_y",    "aim_z",
    "target",       "yaw",          "cam_target_x", "cam_target_y", "cam_target_z",
    "cam_pos_x",    "cam_pos_y",    "cam_pos_z",    "detail",    "speed_player",
    "speed_enemy"};

// The flags column of an input.
std::uint32_t flags_of(const TickInput& input);

// The 17 column values of one tick. Fields absent from the input (aim, target,
// speeds) repeat the column's value of the previous tick, which costs least to code.
TickColumns encode_columns(const TickInput& input, const TickColumns& previous);

// Rebuilds an input from one tick's values; the event is left empty. A target mode
// of 5 to 7 reads back as 0.
TickInput decode_columns(const TickColumns& values);

// The largest size a float column holds: a stick is at most 1 long, and the points, yaws and walk
// speeds the game records stay far inside it. Past it, or not finite, a value can only come from a
// damaged or hostile stored run.
inline constexpr float kLargestInput = 1.0e6f;

// The first float column in use (the aim and the speeds only when present) whose value is not
// finite or is larger than kLargestInput; none when every one is sound.
std::optional<Column> unsound_column(const TickColumns& values);

}  // namespace tick_input
}  // namespace kor
