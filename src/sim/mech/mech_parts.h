#pragma once
// The solid parts a mech is drawn and broken into, each riding on one bone of the
// pose. The world builds one list per kind when it is created and keeps it.
#include <cstdint>
#include <vector>

#include "sim/draw/draw_instance.h"
#include "sim/mech/loadout.h"
#include "sim/common/transform.h"

namespace kor {

// A part's shape is the mesh key it is drawn with: tag 0 rounded box (x, y, z, edge),
// 2 cylinder (sides; radius at +y, radius at -y, length along y), 3 sphere (sides;
// radius), 4 ring (major radius, tube radius). Sizes in millimetres.
using PartShape = MeshKey;

enum class PartMaterial : std::uint8_t {
  Armour = 0,
  Frame,
  Joint,
  Trim,
  Gunmetal,
  Glass,
  Lamp,
  Beacon,
  Sensor,
};

struct MechPart {
  Quat rot = kIdentityQuat;  // in the bone's frame
  Vec3 pos{0.0f};            // m, in the bone's frame
  std::uint64_t bone = 0;    // 0..13
  PartShape shape;
  Vec3 scale{1.0f};
  PartMaterial material = PartMaterial::Armour;
};

namespace mech {
// The standard list of 70 parts.
std::vector<MechPart> base_parts();
// The list of a kind; values above 5 give the standard list.
std::vector<MechPart> parts_for_kind(std::uint8_t kind);
inline std::vector<MechPart> parts_for_kind(BotKind kind) {
  return parts_for_kind(static_cast<std::uint8_t>(kind));
}
}  // namespace mech

}  // namespace kor
