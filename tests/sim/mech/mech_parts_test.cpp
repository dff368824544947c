/*
 * Pins the part tables that each kind of mech is drawn from: how many rows they have, what certain
 * rows hold, and how the variants differ from the standard list by dropping, adding or scaling
 * parts. Many checks address rows by fixed index, so reordering a table breaks them. Drawing also
 * derives its ids from these indices.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "sim/mech/mech_parts.h"

namespace kor {
namespace {

TEST(MechParts, CountPerKind) {
  // Kinds 6 and 255 have no list of their own and fall back to the 70 standard parts.
  const std::pair<int, std::size_t> cases[] = {{0, 70}, {1, 67}, {2, 72}, {3, 79},
                                               {4, 23}, {5, 14}, {6, 70}, {255, 70}};
  for (auto [kind, n] : cases) {
    SCOPED_TRACE(kind);
    EXPECT_EQ(mech::parts_for_kind(static_cast<std::uint8_t>(kind)).size(), n);
  }
  EXPECT_EQ(mech::base_parts().size(), 70u);
}

TEST(MechParts, StandardRowsKeepShapeAndTurn) {
  const auto parts = mech::base_parts();
  const MechPart& hinge = parts[1];
  EXPECT_EQ(hinge.bone, 0u);
  EXPECT_EQ(hinge.shape.tag, static_cast<std::uint8_t>(MeshTag::Frustum));
  EXPECT_EQ(hinge.shape.a, 20);
  EXPECT_EQ(hinge.shape.d0, 440u);
  EXPECT_EQ(hinge.shape.d2, 550u);
  EXPECT_EQ(hinge.material, PartMaterial::Joint);
  // A quarter turn about z has the quaternion part sin(pi/4), about 0.7071, in z and nothing in x.
  EXPECT_NEAR(hinge.rot.z, 0.70710677f, 1e-6f);  // z pi/2
  EXPECT_EQ(hinge.rot.x, 0.0f);
  const MechPart& canopy = parts[68];
  EXPECT_EQ(canopy.shape.tag, static_cast<std::uint8_t>(MeshTag::Sphere));
  EXPECT_EQ(canopy.material, PartMaterial::Glass);
  // Unequal scales flatten the sphere into an ellipsoid.
  EXPECT_EQ(canopy.scale, Vec3(0.95f, 0.72f, 0.82f));
  EXPECT_EQ(parts[69].shape.tag, static_cast<std::uint8_t>(MeshTag::Torus));
  EXPECT_EQ(parts[0].shape.d3, 120u);  // box edge rounding
}

TEST(MechParts, BrawlerKeepsTheFrontVentsAndOnlyItsFistOnThePod) {
  const auto parts = mech::parts_for_kind(BotKind::Brawler);
  int vents = 0;
  for (const MechPart& p : parts) {
    // Nothing in a row names a vent, so they are picked out by bone, material and first dimension.
    // Another joint part of that size on bone 1 would be counted too.
    if (p.bone == 1 && p.material == PartMaterial::Joint && p.shape.d0 == 60) {
      ++vents;
      EXPECT_NEAR(std::fabs(p.pos.x), 0.88f, 1e-6f);
      EXPECT_NEAR(p.pos.z, -1.032f, 1e-6f);
    }
  }
  EXPECT_EQ(vents, 2);
  const auto on_pod = std::count_if(parts.begin(), parts.end(),
                                    [](const MechPart& p) { return p.bone == 7; });
  EXPECT_EQ(on_pod, 6);
  for (std::size_t i = 57; i < parts.size(); ++i) EXPECT_EQ(parts[i].scale, Vec3(0.8f));
}

TEST(MechParts, ArtilleryDropsTheLaunchTubes) {
  const auto parts = mech::parts_for_kind(BotKind::Artillery);
  const auto tubes = std::count_if(parts.begin(), parts.end(), [](const MechPart& p) {
    // The tubes are recognised as the gunmetal parts on bone 7, so any new gunmetal part there
    // would fail this check.
    return p.bone == 7 && p.material == PartMaterial::Gunmetal;
  });
  EXPECT_EQ(tubes, 0);
  EXPECT_EQ(parts[70].bone, 2u);  // the dish
  EXPECT_EQ(parts[70].scale, Vec3(0.55f, 0.1f, 0.55f));
}

TEST(MechParts, HeavyIsScaledThroughout) {
  const auto parts = mech::parts_for_kind(BotKind::Heavy);
  const auto base = mech::base_parts();
  for (std::size_t i = 0; i < parts.size(); ++i) {
    // The first 70 rows are the standard ones with their own scale multiplied, for example 0.95 *
    // 1.14 = 1.083 for the canopy. The rows after them have a plain 1.14.
    const Vec3 want = i < 70 ? base[i].scale * 1.14f : Vec3(1.14f);
    EXPECT_EQ(parts[i].scale, want) << i;
  }
  EXPECT_NEAR(parts[68].scale.x, 1.083f, 1e-6f);
  EXPECT_NEAR(parts[68].scale.y, 0.8208f, 1e-6f);
  EXPECT_NEAR(parts[68].scale.z, 0.9348f, 1e-6f);
  // Positions grow by the same factor as the scales; otherwise the enlarged parts would crowd into
  // each other.
  EXPECT_NEAR(parts[5].pos.y, 1.4f * 1.14f, 1e-6f);
  EXPECT_EQ(parts[75].material, PartMaterial::Lamp);
}

TEST(MechParts, OwnListsOfSpotterAndTether) {
  const auto spotter = mech::parts_for_kind(BotKind::Spotter);
  // Hovering gives all bones one shared transform, and the whole body hangs on bone 1.
  EXPECT_TRUE(std::all_of(spotter.begin(), spotter.end(),
                          [](const MechPart& p) { return p.bone == 1; }));
  // A turn by 1.6129 rad about y has sin(0.80645), about 0.722, as its y part. Row 10 is turned
  // the opposite way.
  EXPECT_NEAR(spotter[7].rot.y, std::sin(1.6129f / 2.0f), 1e-6f);
  EXPECT_NEAR(spotter[10].rot.y, -std::sin(1.6129f / 2.0f), 1e-6f);
  const auto tether = mech::parts_for_kind(BotKind::Tether);
  EXPECT_EQ(tether[13].bone, 13u);
  EXPECT_EQ(tether[3].material, PartMaterial::Lamp);
}

}  // namespace
}  // namespace kor
