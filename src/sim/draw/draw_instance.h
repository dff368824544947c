#pragma once
// DrawInstance: one solid object of the per-frame draw list that the renderer and
// the replay read. Plain data, no pointers: lists are copied, blended by id
// between ticks and uploaded as they stand.
#include <cstdint>
#include <cstddef>
#include <functional>
#include <span>
#include <vector>

#include <glm/gtc/quaternion.hpp>
#include <glm/vec3.hpp>

#include "sim/common/fnv.h"

namespace kor {

enum class MeshTag : std::uint8_t {
  RoundedBox = 0,  // d0 x d1 x d2, edges rounded by d3
  Box = 1,         // d0 x d1 x d2
  Frustum = 2,     // a sides, radius d0 top, d1 bottom, height d2
  Sphere = 3,      // a segments, radius d0
  Torus = 4,       // radii d0, d1
  Tree = 5,        // kind a, variant b
  Prop = 6,        // kind a
  Rock = 7,
  Lump = 8,
  Bird = 9,
  UnitBox = 10,
  Car = 11,        // car kind a
  Piece = 12,      // panel axis a, break variant b, piece c (255: whole box)
  MechModel = 13,  // model part a
};

// Which generated mesh to draw. Sizes are millimetres. Only the fields the tag uses
// take part in equality and hashing.
struct MeshKey {  // 20 bytes
  std::uint8_t tag = 0;
  std::uint8_t a = 0, b = 0, c = 0;
  std::uint32_t d0 = 0, d1 = 0, d2 = 0, d3 = 0;

  // Bit mask of the fields a tag uses: a, b, c, d0, d1, d2, d3 from bit 0.
  static constexpr std::uint8_t used_fields(std::uint8_t tag) {
    switch (tag) {
      case 0: return 0b1111000;
      case 1: return 0b0111000;
      case 2: return 0b0111001;
      case 3: return 0b0001001;
      case 4: return 0b0011000;
      case 5: return 0b0000011;
      case 6: return 0b0000001;
      case 11: return 0b0000001;
      case 12: return 0b0000111;
      case 13: return 0b0000001;
      default: return 0;
    }
  }

  // The key with the fields its tag does not use set to 0.
  constexpr MeshKey canonical() const {
    const std::uint8_t m = used_fields(tag);
    MeshKey k;
    k.tag = tag;
    k.a = (m & 1) ? a : 0;
    k.b = (m & 2) ? b : 0;
    k.c = (m & 4) ? c : 0;
    k.d0 = (m & 8) ? d0 : 0;
    k.d1 = (m & 16) ? d1 : 0;
    k.d2 = (m & 32) ? d2 : 0;
    k.d3 = (m & 64) ? d3 : 0;
    return k;
  }

  constexpr bool operator==(const MeshKey& o) const {
    const MeshKey x = canonical(), y = o.canonical();
    return x.tag == y.tag && x.a == y.a && x.b == y.b && x.c == y.c && x.d0 == y.d0 &&
           x.d1 == y.d1 && x.d2 == y.d2 && x.d3 == y.d3;
  }

  std::size_t hash() const {
    const MeshKey k = canonical();
    Fnv1a64 fnv;
    fnv.word(k.tag | (std::uint32_t{k.a} << 8) | (std::uint32_t{k.b} << 16) | (std::uint32_t{k.c} << 24));
    fnv.word(k.d0);
    fnv.word(k.d1);
    fnv.word(k.d2);
    fnv.word(k.d3);
    return static_cast<std::size_t>(fnv.h);
  }

  static constexpr MeshKey of(MeshTag t) {
    MeshKey k;
    k.tag = static_cast<std::uint8_t>(t);
    return k;
  }
};
static_assert(sizeof(MeshKey) == 20);

struct MeshKeyHash {
  std::size_t operator()(const MeshKey& k) const { return k.hash(); }
};

struct DrawInstance {  // 112 bytes
  float rot[4] = {0.0f, 0.0f, 0.0f, 1.0f};  // unit quaternion x, y, z, w
  float extra[4] = {0.0f, 0.0f, 0.0f, 0.0f};  // damage, grime base height, emissive scale, material value
  float place[4] = {0.0f, 0.0f, 0.0f, 0.0f};  // per-material, e.g. a piece's place in its building
  std::int32_t id = 0;                        // 0: not tracked between ticks
  float pos[3] = {0.0f, 0.0f, 0.0f};
  float scale[3] = {1.0f, 1.0f, 1.0f};
  float color[3] = {1.0f, 1.0f, 1.0f};  // linear rgb
  MeshKey mesh;
  std::uint8_t material = 0;  // 0 to 25
};
static_assert(offsetof(DrawInstance, extra) == 16);
static_assert(offsetof(DrawInstance, place) == 32);
static_assert(offsetof(DrawInstance, id) == 48);
static_assert(offsetof(DrawInstance, mesh) == 88);
static_assert(sizeof(DrawInstance) == 112);

// The stored fields written from the simulation's vector types.
inline void put_rot(DrawInstance& d, glm::quat q) {
  d.rot[0] = q.x;
  d.rot[1] = q.y;
  d.rot[2] = q.z;
  d.rot[3] = q.w;
}
inline void put3(float (&dst)[3], glm::vec3 v) {
  dst[0] = v.x;
  dst[1] = v.y;
  dst[2] = v.z;
}

// Appends n fresh records: no turn (0, 0, 0, 1), at the origin, of unit scale and white, every
// other field zero; emitters that make one record per item fill them in place.
void default_transforms(std::size_t n, std::vector<DrawInstance>& out);

// Id ranges of the emitters (decimal bases). Ids are formed in wrapping 32-bit
// arithmetic, as the records store them.
namespace draw_id {
inline constexpr std::int32_t wrap(std::uint32_t v) { return static_cast<std::int32_t>(v); }
inline constexpr std::int32_t mech_part(std::int32_t mech_id, std::int32_t part_index) {
  return wrap(static_cast<std::uint32_t>(mech_id) * 97u + static_cast<std::uint32_t>(part_index) + 1u);
}
inline constexpr std::int32_t kCarBase = 900000000;
inline constexpr std::int32_t kBirdBase = 1000000;
inline constexpr std::int32_t kTetherBit = 1073741824;  // bit 30
inline constexpr std::int32_t tether(std::int32_t wire_id, std::int32_t segment) {
  return (wire_id * 131 + segment) | kTetherBit;
}
inline constexpr std::int32_t kCanyonBridgeBase = 2046820352;
inline constexpr std::int32_t kCanyonRockBase = 2051014656;
inline constexpr std::int32_t kIcePieceBase = 2080374784;
inline constexpr std::int32_t ice_piece(std::int32_t piece_id) {
  return wrap(static_cast<std::uint32_t>(piece_id) + static_cast<std::uint32_t>(kIcePieceBase));
}
inline constexpr std::int32_t kTurbineBase = 2113929216;  // shared with desert derelicts
// Torn wreck pieces and collapse pieces sit above the mech parts' range: a bare
// wreck number x 128 + piece would meet mech id x 97 + part + 1 (128 is both).
inline constexpr std::int32_t kWreckPieceBase = 100000000;
inline constexpr std::int32_t wreck_piece(std::int32_t wreck_number, std::int32_t piece) {
  return wrap(static_cast<std::uint32_t>(kWreckPieceBase) +
              128u * static_cast<std::uint32_t>(wreck_number) + static_cast<std::uint32_t>(piece));
}
inline constexpr std::int32_t kCollapsePieceBase = 200000000;
inline constexpr std::int32_t collapse_piece(std::int32_t chunk_id, std::uint32_t piece) {
  return wrap(static_cast<std::uint32_t>(kCollapsePieceBase) +
              64u * static_cast<std::uint32_t>(chunk_id) + piece % 64u);
}
}  // namespace draw_id

// Rotation between two ticks: spherical, the shorter way round, and a normalised
// linear blend when the two are all but equal. Quaternions as stored (x, y, z, w).
void blend_rotation(const float from[4], const float to[4], float f, float out[4]);

// Poses by id of the list gathered before the frame's last tick, so that the list
// gathered after the ticks can be drawn between the two.
class InstancePoses {
 public:
  void remember(std::span<const DrawInstance> list);
  // Moves every record with a remembered nonzero id to the blend by f (0 old, 1 new).
  void blend(std::span<DrawInstance> list, float f) const;

 private:
  struct Pose {
    std::int32_t id;
    float rot[4];
    float pos[3];
  };
  std::vector<Pose> poses_;  // by id; the first record of an id wins
};

}  // namespace kor
