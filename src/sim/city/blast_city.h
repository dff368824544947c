#pragma once
// A blast's damage to the facades of a city: every building box near the blast is
// sampled at up to three heights, and each sample the blast can see is holed in
// proportion to its falloff.
#include <optional>
#include <vector>

#include "sim/city/city.h"
#include "sim/common/transform.h"

namespace kor {

struct World;

namespace weapons {

// One point of a building's face that a blast reaches, with its falloff and damage.
struct BlastSample {
  Vec3 point{0.0f};
  Vec3 normal{0.0f};  // the face's, toward the blast
  float falloff = 0.0f;
  float damage = 0.0f;
};

// The samples of a blast of strength s at p, in the order they are applied.
std::vector<BlastSample> city_blast_samples(const City& c, Vec3 p, float s, const std::optional<BodyContact>& contact);

// `contact` is the wall the blast pushed against directly, if any; samples on it
// take a smaller share.
void blast_city(World& w, Vec3 p, float strength, const std::optional<BodyContact>& contact);

}  // namespace weapons
}  // namespace kor
