#pragma once
// Screen-space queries over mechs: what the pointer is over, which enemies may be
// locked on to, where labels go and in which order the target control steps. Each
// takes one mech (or hit sphere) and the caller keeps the best over the mech list.
// Distances are measured on the screen so that aiming feels the same at every
// distance and resolution.
#include <cstdint>
#include <optional>
#include <vector>

#include <glm/vec2.hpp>

#include "sim/camera/view.h"

namespace kor {

struct Mech;
struct HitSphere;
struct World;

namespace view {

// What one run of queries shares: the camera, the frame and the cursor.
struct ScreenQuery {
  Camera camera;
  std::uint32_t width = 1, height = 1;
  glm::vec2 cursor{0.0f};        // pixels, origin top left
  Vec3 right{1.0f, 0.0f, 0.0f};  // the camera's right axis
  float normaliser = 1.0f;       // the frame height, 0 taken as 1

  static ScreenQuery make(const Camera& camera, std::uint32_t width, std::uint32_t height, glm::vec2 cursor);
};

struct MechUnderCursor {
  const Mech* mech = nullptr;
  float distance = 0.0f;  // in the mech's projected half widths
};

struct PartUnderCursor {
  Vec3 centre{0.0f};
  std::uint8_t tag = 0;
  float distance = 0.0f;  // in the sphere's projected radii
};

struct AimCandidate {
  std::uint32_t id = 0;
  float distance = 0.0f;  // in frame heights
  bool close_sight = false;
  bool far_sight = false;
};

struct LabelPos {
  float x = 0.0f, y = 0.0f;  // UI points
  std::uint32_t id = 0;
};

struct Bearing {
  std::uint32_t id = 0;
  float bearing = 0.0f;  // [0, 2 pi) from the reference
};

// The ground frame bearings are measured in: the player, and the camera's right and
// forward axes flattened onto the ground.
struct BearingFrame {
  const Mech* origin = nullptr;
  Vec3 u{1.0f, 0.0f, 0.0f};
  Vec3 v{0.0f, 0.0f, -1.0f};
};

// Distance from a cursor to the screen segment a..b (a point when they coincide).
float segment_distance(glm::vec2 c, glm::vec2 a, glm::vec2 b);

std::optional<float> cursor_pick_distance(const ScreenQuery& q, const Mech& m);
std::optional<MechUnderCursor> cursor_distance_to_mech(const ScreenQuery& q, const Mech& m);
std::optional<PartUnderCursor> project_marker(const ScreenQuery& q, const HitSphere& s);
std::optional<AimCandidate> aim_candidate(const ScreenQuery& q, const World& w, const Mech& player, const Mech& m);
std::optional<LabelPos> mech_label_pos(const Camera& c, std::uint32_t width, std::uint32_t height, float scale,
                                       const Mech& m);
// Bearing of a mech in the frame, less the reference, in [0, 2 pi).
float bearing_of(const BearingFrame& f, const Mech& m, float reference);
// The living mechs after the first `skip`, other than the current target, that the
// player sees (the port's dark yard, the canyon's hideout) within 220 m and in its
// long sight, with their bearings in list order.
std::vector<Bearing> enemy_bearings(const std::vector<Mech>& mechs, std::size_t skip, const World& w,
                                    std::optional<std::uint32_t> current_target, const Mech& player,
                                    const BearingFrame& frame, float reference);

}  // namespace view
}  // namespace kor
