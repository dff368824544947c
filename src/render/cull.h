#pragma once
// Which of the frame's instances can be seen or can cast into a shadow map, nearest first, and
// which stand in the billows' reach for the smoke's depth.
#include <cstdint>
#include <span>
#include <vector>

#include "render/air/particles.h"
#include "render/frame_input.h"
#include "render/ground/footprint.h"
#include "render/mesh/mesh_store.h"

namespace kor::render::frame {

struct Visibility {
  std::span<const Plane> planes;  // the view's sides; none rejects nothing
  Mat4 near = kIdentity;          // the near cascade, 75 m half-extent
  bool far_refit = false;         // the far box counts only on frames that refit it
  Mat4 far = kIdentity;           // 240 m half-extent
};

struct Ranked {
  float distance2 = 0.0f;  // squared, from the camera
  const DrawInstance* instance = nullptr;
};

bool instance_visible(const Visibility& v, const DrawInstance& d);
// The visible instances with their squared distance from the camera, in input order; `out` is
// cleared first and keeps its storage.
void by_distance(std::span<const DrawInstance> instances, const Visibility& v, const Camera& camera,
                 std::vector<Ranked>& out);
// Nearest first; equal distances keep their order.
void sort_nearest_first(std::vector<Ranked>& ranked);

bool instance_near_billows(const BillowGrid& grid, std::span<const Plane> planes, const DrawInstance& d);
// The index of the first instance from `from` on that passes, or the list's size.
std::size_t first_near_billows(const BillowGrid& grid, std::span<const Plane> planes,
                               std::span<const DrawInstance* const> list, std::size_t from = 0);

}  // namespace kor::render::frame
