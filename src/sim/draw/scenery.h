#pragma once
// Building the draw instances of placed scenery.
#include <cstdint>

#include "sim/draw/draw_instance.h"
#include "sim/common/transform.h"

namespace kor::scenery {

inline MeshKey mesh(MeshTag tag, std::uint8_t a = 0, std::uint32_t d0 = 0, std::uint32_t d1 = 0,
                    std::uint32_t d2 = 0, std::uint32_t d3 = 0) {
  MeshKey k = MeshKey::of(tag);
  k.a = a;
  k.d0 = d0;
  k.d1 = d1;
  k.d2 = d2;
  k.d3 = d3;
  return k;
}

// A unit box of 1000 mm, scaled by the instance.
inline MeshKey unit_box() { return mesh(MeshTag::Box, 0, 1000, 1000, 1000); }

// An instance with its words 0 and its id 0; callers set what differs.
inline DrawInstance instance(Quat rot, Vec3 pos, Vec3 scale, Vec3 colour, MeshKey key, std::uint8_t material) {
  DrawInstance di;
  const auto put = [](float* out, Vec3 v) {
    out[0] = v.x;
    out[1] = v.y;
    out[2] = v.z;
  };
  put(di.rot, Vec3{rot.x, rot.y, rot.z});
  di.rot[3] = rot.w;
  put(di.pos, pos);
  put(di.scale, scale);
  put(di.color, colour);
  di.mesh = key;
  di.material = material;
  return di;
}

}  // namespace kor::scenery
