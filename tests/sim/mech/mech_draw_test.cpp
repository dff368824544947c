/*
 * Checks how a mech becomes a list of draw instances. emit_parts walks a part list, drops the
 * parts on lost bones, places the rest by the draw transform of their bone and fills in colour,
 * damage, lamp and heat values. With the textured model, most parts of the standard kind give way
 * to a few larger pieces. The last test covers draw_transform itself, which adds the torso's lean
 * and swaps in leg bones fitted to the ground.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "sim/mech/mech.h"
#include "sim/fixtures/mech_ground.h"

namespace kor {
namespace {

// Passes the textured choice explicitly, so the result does not depend on the global switch that
// emit_parts reads when the argument is left out.
std::vector<DrawInstance> draw(const Mech& m, bool textured = false) {
  std::vector<DrawInstance> out;
  m.emit_parts(mech::parts_for_kind(m.kind), out, textured);
  return out;
}

// Gives nullptr when no instance has the id. The pointer leads into the vector, so the vector must
// outlive it.
const DrawInstance* by_id(const std::vector<DrawInstance>& v, std::int32_t id) {
  auto it = std::find_if(v.begin(), v.end(), [id](const DrawInstance& d) { return d.id == id; });
  return it == v.end() ? nullptr : &*it;
}

TEST(MechDraw, WholeStandardMechHasSeventyParts) {
  const Mech m = test::standing();
  const auto out = draw(m);
  ASSERT_EQ(out.size(), 70u);
  // An id is a base for the mech plus the part's row, here 680 to 749, so the order of the part
  // table decides the ids.
  for (std::size_t i = 0; i < out.size(); ++i) EXPECT_EQ(out[i].id, 97 * 7 + 1 + static_cast<int>(i));
  const auto parts = mech::base_parts();
  // The torso armour: on bone 1, body colour, its shape unchanged.
  const DrawInstance& armour = out[5];
  EXPECT_NEAR(armour.pos[1], 4.82f + 1.4f, 1e-5f);
  EXPECT_EQ(armour.mesh, parts[5].shape);
  EXPECT_EQ(armour.material, 0);
  EXPECT_EQ(armour.color[0], m.colors[0].x);
  EXPECT_EQ(out[21].color[0], m.colors[1].x);  // trim
  EXPECT_EQ(out[22].color[0], m.colors[2].x);  // lamp
  EXPECT_EQ(armour.extra[0], 0.0f);            // no damage
  EXPECT_EQ(armour.extra[1], m.pos.y);
  EXPECT_EQ(armour.extra[2], 1.0f);
  for (float v : armour.place) EXPECT_EQ(v, 0.0f);
}

TEST(MechDraw, LostPartsHideTheirBonesAndKeepIds) {
  Mech m = test::standing();
  m.part_health[0] = 0.0f;
  m.part_health[3] = 0.0f;
  m.hull = 50.0f;
  const auto out = draw(m);
  const auto parts = mech::base_parts();
  std::size_t hidden = 0;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    const std::uint64_t b = parts[i].bone;
    // Part 0 takes bones 3 to 5 with it. Part 3 takes only 12 and 13: bone 11, the top of that
    // leg, is still drawn as the stump.
    const bool gone = b == 3 || b == 4 || b == 5 || b == 12 || b == 13;
    hidden += gone;
    // Ids come from the row in the full table, not from the place in the output, so the remaining
    // parts keep theirs when others vanish.
    EXPECT_EQ(by_id(out, 97 * 7 + 1 + static_cast<int>(i)) == nullptr, gone) << i;
  }
  EXPECT_EQ(out.size(), 70u - hidden);
  EXPECT_FLOAT_EQ(out[0].extra[0], 0.175f);
}

TEST(MechDraw, DeadMechsDrawOnlyWhileDying) {
  Mech m = test::standing();
  m.alive = false;
  EXPECT_TRUE(draw(m).empty());
  m.dying = true;
  EXPECT_EQ(draw(m).size(), 70u);
  std::vector<DrawInstance> out;
  test::standing().emit_parts({}, out, false);
  EXPECT_TRUE(out.empty());
}

TEST(MechDraw, HeatLevel) {
  Mech m = test::standing();
  // The channel holds 1 plus the glow: 0.38 at rest and 1 at full heat. A dodge burn of 0.1 lifts
  // it to 0.876 even with no heat.
  EXPECT_FLOAT_EQ(draw(m)[0].extra[3], 1.38f);
  m.heat = 1.0f;
  EXPECT_FLOAT_EQ(draw(m)[0].extra[3], 2.0f);
  m.heat = 0.0f;
  m.dodge_burn = 0.1f;
  EXPECT_FLOAT_EQ(draw(m)[0].extra[3], 1.876f);
}

TEST(MechDraw, GunAndLegsScaleTheirParts) {
  Mech m = test::standing();
  m.gun = Gun::Mortar;
  m.legs = Legs::Stompers;
  const auto out = draw(m);
  const auto parts = mech::base_parts();
  const Transform t4 = m.draw_transform(4);
  const DrawInstance& barrel = out[33];
  EXPECT_FLOAT_EQ(barrel.scale[0], 2.1f);
  EXPECT_FLOAT_EQ(barrel.scale[1], 0.6f);
  EXPECT_FLOAT_EQ(barrel.scale[2], 2.1f);
  // The part's offset along the bone shrinks with its length: 0.95 * 0.6 = 0.57. Scaling the mesh
  // alone would leave the shortened barrel too far out.
  EXPECT_NEAR(barrel.pos[2], t4.pos.z + 0.95f * 0.6f, 1e-5f);
  const DrawInstance& sole = out[52];  // left foot frame
  EXPECT_FLOAT_EQ(sole.scale[0], 1.45f);
  EXPECT_FLOAT_EQ(sole.scale[2], 1.225f);
  // Stompers thicken the thigh but keep its length, since the part still has to span the same
  // bone.
  EXPECT_FLOAT_EQ(out[44].scale[0], 1.15f);  // thigh
  EXPECT_FLOAT_EQ(out[44].scale[1], 1.0f);
  EXPECT_EQ(out[5].scale[0], 1.0f);
}

TEST(MechDraw, TetherLampsRiseThroughTheWindUp) {
  Mech t = Mech::new_bot(3, 5, 0.0f, 0.0f, 0.0f, 60.0f, test::flat());
  // Draws afresh on each call, so it sees the current wind-up. Row 3 of the tether's list is a
  // lamp.
  auto lamp = [&] { return draw(t)[3].extra[2]; };
  EXPECT_FLOAT_EQ(lamp(), 1.6f);
  t.role = BotRole{};
  t.role->windup = 0.4f;
  EXPECT_FLOAT_EQ(lamp(), 2.7f);
  // A role with no wind-up must look the same as having no role at all.
  t.role->windup = 0.0f;
  EXPECT_FLOAT_EQ(lamp(), 1.6f);
  EXPECT_FLOAT_EQ(draw(t)[4].extra[3], 1.85f);  // trim glows at least 0.85
  EXPECT_FLOAT_EQ(draw(t)[0].extra[3], 1.38f);
}

TEST(MechDraw, TexturedModelDrawsPiecesForTheStandardKind) {
  Mech m = test::standing();
  const auto out = draw(m, true);
  // Antenna (2) and barrels (4) as parts, ten pieces and the second hips piece.
  ASSERT_EQ(out.size(), 6u + 11u);
  EXPECT_EQ(out[0].id, 97 * 7 + 28);
  const Transform t2 = m.draw_transform(2);
  EXPECT_NEAR(out[0].pos[1], t2.pos.y + 1.2f - 0.62f, 1e-5f);
  EXPECT_NEAR(out[0].pos[2], t2.pos.z + 1.05f, 1e-5f);
  // Pieces use offsets from 80 up, clear of the parts' 1 to 70. The second entry has offset 90 and
  // the last 89, so list order is not id order.
  EXPECT_EQ(out[6].id, 97 * 7 + 80);
  EXPECT_EQ(out[6].mesh.tag, 13);
  EXPECT_EQ(out[6].mesh.a, 0);
  EXPECT_EQ(out[7].id, 97 * 7 + 90);
  EXPECT_EQ(out[7].mesh.a, 7);
  EXPECT_EQ(out.back().id, 97 * 7 + 89);
  EXPECT_EQ(out.back().mesh.a, 6);

  m.part_health[0] = 0.0f;
  m.part_health[2] = 0.0f;
  // Of the six parts the four barrels go, leaving 2; of the eleven pieces three go, leaving 8.
  EXPECT_EQ(draw(m, true).size(), 2u + 8u);  // no barrels, gun arm, left shin or foot

  const Mech bot = Mech::new_bot(2, 1, 0.0f, 0.0f, 0.0f, 60.0f, test::flat());
  // This kind has no textured pieces, so the flag changes nothing and its 67 parts are drawn.
  EXPECT_EQ(draw(bot, true).size(), 67u);

  mech::set_textured_model(true);
  std::vector<DrawInstance> via_switch;
  test::standing().emit_parts(mech::base_parts(), via_switch);
  // The switch is global and would otherwise stay on for later tests in the same process.
  mech::set_textured_model(false);
  EXPECT_EQ(via_switch.size(), 17u);
}

TEST(MechDraw, LeanAndFittedLegFrames) {
  Mech m = test::standing();
  m.lean = 0.2f;
  const Transform torso = m.draw_transform(1);
  EXPECT_EQ(torso.pos, m.bones[1].pos);  // turned about its own position
  const Transform arm = m.draw_transform(3);
  const Vec3 d = arm.pos - m.bones[1].pos, d0 = m.bones[3].pos - m.bones[1].pos;
  EXPECT_NEAR(length(d), length(d0), 1e-5f);
  // The lean is a turn about the x axis through bone 1, so a point above that bone moves toward +z
  // by its height times the sine.
  EXPECT_NEAR(d.z, d0.y * std::sin(0.2f) + d0.z * std::cos(0.2f), 1e-5f);
  EXPECT_EQ(m.draw_transform(0), m.bones[0]);
  // While the mech is getting up the lean is left out and the bones are drawn as posed.
  m.fall = MechFall::Rising;
  EXPECT_EQ(m.draw_transform(3), m.bones[3]);

  Mech f = test::standing();
  // leg_frames holds bones 8 to 13 as they were at the fit in entries 0 to 5, and the fitted ones
  // in 6 to 11. Bone 9 is therefore compared with entry 1 and drawn from entry 7.
  f.leg_frames[6 + 1].pos.y += 0.5f;  // left shin fitted elsewhere
  EXPECT_EQ(f.draw_transform(9), f.leg_frames[7]);
  // Even a millimetre of difference from the stored copy marks the fit as stale, so code that
  // moves leg bones must solve the legs again to keep it.
  f.bones[9].pos.x += 0.001f;  // the bone moved since the fit: the fit no longer applies
  EXPECT_EQ(f.draw_transform(9), f.bones[9]);
  f.leg_frames_on[0] = 0;
  EXPECT_EQ(f.draw_transform(8), f.bones[8]);
}

}  // namespace
}  // namespace kor
