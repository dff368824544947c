/*
 * Keeps the poses of one draw list in a table sorted by id and moves the records of a later list,
 * in place, to a point between the two. remember rebuilds the table and has to run before the
 * blend that relies on it. Records with id 0 or without a remembered pose stay where they are.
 */
#include "sim/draw/draw_instance.h"

#include <algorithm>
#include <cmath>

#include "sim/common/math.h"

namespace kor {

void default_transforms(std::size_t n, std::vector<DrawInstance>& out) { out.resize(out.size() + n); }

void blend_rotation(const float from[4], const float to[4], float f, float out[4]) {
  float d = 0.0f;
  for (int i = 0; i < 4; ++i) d += from[i] * to[i];
  float b[4];
  // q and -q are the same turn, so a negative dot product flips the target to take the shorter
  // arc.
  const float sign = d < 0.0f ? -1.0f : 1.0f;
  for (int i = 0; i < 4; ++i) b[i] = sign * to[i];
  d = std::abs(d);
  float wa = 1.0f - f, wb = f;
  // For nearly equal rotations sin(theta) tends to zero and the division would fail, so the linear
  // weights stay and the result is normalised below.
  if (!(d > 0.9999999f)) {
    const float theta = math::acos(std::min(d, 1.0f));
    const float s = math::sin(theta);
    wa = math::sin((1.0f - f) * theta) / s;
    wb = math::sin(f * theta) / s;
  }
  float len2 = 0.0f;
  for (int i = 0; i < 4; ++i) {
    out[i] = wa * from[i] + wb * b[i];
    len2 += out[i] * out[i];
  }
  if (d > 0.9999999f) {
    const float len = std::sqrt(len2);
    if (len > 0.0f)
      for (int i = 0; i < 4; ++i) out[i] /= len;
  }
}

void InstancePoses::remember(std::span<const DrawInstance> list) {
  poses_.clear();
  for (const DrawInstance& d : list) {
    if (d.id == 0) continue;
    Pose p{d.id, {d.rot[0], d.rot[1], d.rot[2], d.rot[3]}, {d.pos[0], d.pos[1], d.pos[2]}};
    poses_.push_back(p);
  }
  // Stability matters: among equal ids the earliest record stays in front, and unique keeps that
  // one.
  std::stable_sort(poses_.begin(), poses_.end(),
                   [](const Pose& a, const Pose& b) { return a.id < b.id; });
  poses_.erase(std::unique(poses_.begin(), poses_.end(),
                           [](const Pose& a, const Pose& b) { return a.id == b.id; }),
               poses_.end());
}

void InstancePoses::blend(std::span<DrawInstance> list, float f) const {
  for (DrawInstance& d : list) {
    if (d.id == 0) continue;
    auto it = std::lower_bound(poses_.begin(), poses_.end(), d.id,
                               [](const Pose& p, std::int32_t id) { return p.id < id; });
    if (it == poses_.end() || it->id != d.id) continue;
    for (int i = 0; i < 3; ++i) d.pos[i] = d.pos[i] * f + it->pos[i] * (1.0f - f);
    float rot[4];
    blend_rotation(it->rot, d.rot, f, rot);
    std::copy(rot, rot + 4, d.rot);
  }
}

}  // namespace kor
