#pragma once
// Tearing: a wreck piece's body split into one body per fragment of its cut plan, flying
// on without a jump, and the short show a tear leaves on the wreck (the records are in
// wreck.h, beside the wreck that holds them).
//
// Other names met for the same things:
//   tear::split_parts  = tear::plan_show
//   tear::tear_parts   = tear::play_show
#include <cstdint>
#include <optional>
#include <vector>

#include "sim/destruction/wreck.h"

namespace kor::tear {

inline constexpr float kShowLength = 6.0f;  // s

// Splits the plan's piece into its fragments' bodies; none, changing nothing, when the
// piece is gone, a cell has no fragment yet or a fragment is lighter than the plan allows.
std::optional<wreck::TornResult> tear_body(wreck::CutPlan plan, std::vector<wreck::WreckPiece>& pieces,
                                           Physics& physics, std::uint32_t& next_id);

// The show of a wreck's split records, all its choices drawn from the seed; `big` when
// the killing hit was a blast.
Tear plan_show(std::uint32_t seed, const std::vector<wreck::SplitRecord>& splits, bool big);

// One tick of the show.
void play_show(Tear& tear, float dt, const std::vector<wreck::WreckPiece>& pieces, const Physics& physics,
               const Terrain& terrain, fx::Fx& fx, std::vector<WorldEvent>& events, std::uint8_t detail);
// The same for a wreck's show, dropped once it has played its length.
void step(wreck::Wreck& wreck, float dt, const std::vector<wreck::WreckPiece>& pieces, const Physics& physics,
          const Terrain& terrain, fx::Fx& fx, std::vector<WorldEvent>& events, std::uint8_t detail);

struct AnchorPoint {
  Vec3 point{0.0f};     // world
  Vec3 dir{0.0f};       // world
  Vec3 velocity{0.0f};  // of the point on its body
  BodyHandle body;
  Quat rotation = kIdentityQuat;  // of the piece
};
// Where an anchor is now; none once its piece is gone.
std::optional<AnchorPoint> anchor_world(const TearAnchor& anchor, const std::vector<wreck::WreckPiece>& pieces,
                                        const Physics& physics);

}  // namespace kor::tear
