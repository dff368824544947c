/*
 * Places the starting flocks on the terrain and turns birds into draw instances. Spots are chosen
 * first, then each flock is filled around its spot, all from one generator, so the order of draws
 * fixes the layout. Birds refer to their flock by index and flocks to their members by index, so
 * neither list may be reordered on its own.
 */
#include "sim/features/birds.h"

#include <cmath>

#include "sim/draw/scenery.h"

namespace kor {
namespace terrain {
namespace {

struct Spot {
  float x, z;
};

std::vector<Spot> flock_spots(const Terrain& t, Pcg32& rng) {
  std::vector<Spot> accepted;
  for (int attempt = 0; attempt < 600 && accepted.size() < Birds::kMaxFlocks; ++attempt) {
    const float x = 320.0f * rng.next_f32() - 160.0f;
    const float z = 300.0f * rng.next_f32() - 160.0f;
    if (height_at(t.layer(kGrass), x, z) < 0.45f || t.height(x, z) < 0.5f) continue;
    bool apart = true;
    for (const Spot& s : accepted) {
      const float dx = x - s.x, dz = z - s.z;
      if (std::sqrt(dx * dx + dz * dz) < 45.0f) apart = false;
    }
    if (apart) accepted.push_back({x, z});
  }
  std::vector<Spot> spots{{46.0f, 28.0f}};
  spots.insert(spots.end(), accepted.begin(), accepted.end());
  // The fixed spot comes on top of up to seven accepted ones, so the last of a full set is
  // dropped.
  if (spots.size() > Birds::kMaxFlocks) spots.resize(Birds::kMaxFlocks);
  return spots;
}

}  // namespace

Birds build_features(const Terrain& t, Pcg32& rng) {
  Birds out;
  const std::vector<Spot> spots = flock_spots(t, rng);
  for (std::size_t k = 0; k < spots.size(); ++k) {
    const auto [cx, cz] = spots[k];
    // The scaled draw adds 0 to 9, so later flocks ask for 16 to 25 birds; a draw of 2^31 gives
    // 21. The first flock takes no draw.
    const std::uint64_t count = k == 0 ? 26 : 16 + ((static_cast<std::uint64_t>(rng.next_u32()) * 10) >> 32);
    Flock flock;
    for (std::uint64_t n = 0; n < count && out.birds.size() < Birds::kMaxBirds; ++n) {
      const float x = cx + 12.0f * rng.next_f32() - 6.0f;
      const float z = cz + 12.0f * rng.next_f32() - 6.0f;
      const Vec3 p{x, t.height(x, z), z};
      // The index the bird is about to get, so this must come before the push.
      flock.members.push_back(out.birds.size());
      Bird b;
      b.heading = kTau * rng.next_f32();
      b.wing_phase = kTau * rng.next_f32();
      b.idle_timer = 3.0f * rng.next_f32();
      b.prev_position = p;
      b.position = p;
      b.flock = k;
      out.birds.push_back(b);
    }
    // Added even when the bird cap left it empty.
    out.flocks.push_back(std::move(flock));
  }
  return out;
}

}  // namespace terrain

namespace birds {

void emit_instances(const Birds& b, std::vector<DrawInstance>& out) {
  for (std::size_t i = 0; i < b.birds.size(); ++i) {
    const Bird& bird = b.birds[i];
    DrawInstance di = scenery::instance(bird.rotation, bird.position, Vec3{1.9f}, Vec3{1.0f},
                                        MeshKey::of(MeshTag::Bird), 15);
    di.extra[0] = bird.wing_phase;
    di.extra[1] = bird.wing_amp;
    di.id = draw_id::kBirdBase + static_cast<std::int32_t>(i);
    out.push_back(di);
  }
}

}  // namespace birds
}  // namespace kor
