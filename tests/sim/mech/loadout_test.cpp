/*
 * Checks how loadout choices are read and what they do: text keys become legs, gun, paint and
 * handling-model values, paint numbers become colours and medals, and fitted legs change a mech's
 * figures. The key tests are tables in which -1 stands for an empty result. The leg test writes
 * its choice into a standing mech through apply_legs and reads the fields back.
 */
#include <gtest/gtest.h>

#include "sim/mech/loadout.h"
#include "sim/fixtures/mech_ground.h"

namespace kor {
namespace {

TEST(LoadoutKeys, ExactCaseSensitiveMatchOnly) {
  // Every key goes through all three lookups, so a row also shows that a word of one category is
  // unknown to the others. The exception is "walker", which names both legs 0 and paint 0.
  struct Case {
    std::string_view text;
    int legs, gun, paint;  // -1: none
  };
  const Case cases[] = {
      {"walker", 0, -1, 0},        {"strider", 1, -1, -1},     {"stompers", 2, -1, -1},
      {"strider-mk2", 3, -1, -1},  {"autocannon", -1, 0, -1},  {"autocannon-mk2", -1, 1, -1},
      {"mortar", -1, 2, -1},       {"lance", -1, 3, -1},       {"night-ops", -1, -1, 1},
      {"ivory", -1, -1, 8},        {"glacier", -1, -1, 7},     {"Walker", -1, -1, -1},
      {" walker", -1, -1, -1},     {"lance ", -1, -1, -1},     {"Autocannon", -1, -1, -1},
      {"", -1, -1, -1},            {"strider-mk", -1, -1, -1}, {"mortar\n", -1, -1, -1},
      {"night_ops", -1, -1, -1},   {"autocannon-mk2x", -1, -1, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text));
    auto as_int = [](auto opt) { return opt ? static_cast<int>(*opt) : -1; };
    EXPECT_EQ(as_int(legs::from_key(c.text)), c.legs);
    EXPECT_EQ(as_int(gun::from_key(c.text)), c.gun);
    EXPECT_EQ(as_int(paint::from_key(c.text)), c.paint);
  }
}

TEST(LoadoutKeys, HandlingModelIsTrimmedAndFolded) {
  struct Case {
    std::string_view text;
    int model;
  };
  // Blanks are stripped at the ends only and case is ignored: " HollyWood\n" gives 3, while "cl
  // assic" keeps its inner blank and fails.
  const Case cases[] = {
      {"classic", 0},      {"fuel", 1},        {"space", 2},        {"hollywood", 3},
      {" HollyWood\n", 3}, {"\t SPACE \r", 2}, {"hollywoods", -1},  {"", -1},
      {"   ", -1},         {"cl assic", -1},   {"fuel-", -1},       {"\xC3\x89space", -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text));
    const auto m = mech::parse_model(c.text);
    EXPECT_EQ(m ? static_cast<int>(*m) : -1, c.model);
  }
}

TEST(Paint, ColoursAreLinearAndUnknownValuesGiveTheStockSet) {
  const MechColors stock = paint::colors(0);
  EXPECT_FLOAT_EQ(stock[0].x, 0.27049779f);  // #8E
  EXPECT_FLOAT_EQ(stock[0].y, 0.25015828f);  // #89
  EXPECT_FLOAT_EQ(stock[0].z, 0.19461783f);  // #7A
  EXPECT_EQ(stock[2].x, 1.0f);               // light #FF....
  EXPECT_EQ(paint::colors(9), stock);
  EXPECT_EQ(paint::colors(255), stock);
  EXPECT_NE(paint::colors(1)[0], stock[0]);
  EXPECT_EQ(paint::colors(5)[2], stock[2]);  // one light colour for all
  // 10/255 is about 0.0392, still on the straight part of the sRGB curve, so the result is that
  // value divided by 12.92.
  EXPECT_FLOAT_EQ(srgb_to_linear(10), 0.0030352698f);  // below the linear knee
  EXPECT_EQ(srgb_to_linear(0), 0.0f);
}

TEST(Paint, MedalOfEachPaint) {
  EXPECT_FALSE(paint::medal(0));
  // A medal is the paint number less one, so paint 1 gives medal 0. Callers must test whether the
  // result is present, not whether it is nonzero.
  EXPECT_EQ(paint::medal(1), 0);
  EXPECT_EQ(paint::medal(8), 7);
  EXPECT_FALSE(paint::medal(9));
}

TEST(Loadout, LegsChangeSpeedHullAndMass) {
  Mech stompers = test::standing();
  stompers.apply_legs(Legs::Stompers);
  EXPECT_FLOAT_EQ(stompers.speed, 4.8f);
  EXPECT_FLOAT_EQ(stompers.hull, 100.0f);
  EXPECT_FLOAT_EQ(stompers.mass, 1.45f);

  Mech strider = test::standing();
  strider.apply_legs(Legs::Strider);
  EXPECT_FLOAT_EQ(strider.speed, 8.0f);
  EXPECT_FLOAT_EQ(strider.hull, 80.0f);
  EXPECT_FLOAT_EQ(strider.hull_max, 80.0f);
  // Part health follows the new hull: 80 * 0.3 = 24 for the first two parts and 80 * 0.38 = 30.4
  // for the last two.
  test::expect_health(strider, {24.0f, 24.0f, 30.4f, 30.4f});
  EXPECT_FLOAT_EQ(strider.mass, 0.7f);
  EXPECT_EQ(strider.legs, Legs::Strider);

  Mech walker = test::standing();
  // An unusual mass set beforehand shows that Walker legs leave the mass alone instead of writing
  // one of their own.
  walker.mass = 1.3f;
  walker.apply_legs(Legs::Walker);
  EXPECT_FLOAT_EQ(walker.speed, 6.4f);
  EXPECT_FLOAT_EQ(walker.mass, 1.3f);
}

}  // namespace
}  // namespace kor
