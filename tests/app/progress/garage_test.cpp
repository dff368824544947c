// The garage's rows, the loadout and medal words, the loadout text and the emblem geometry.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "app/lang/lang.h"
#include "app/progress/garage_rows.h"
#include "app/progress/loadout_names.h"
#include "app/progress/medal_names.h"
#include "app/progress/medal_shapes.h"

namespace kor {
namespace {

// Compares the builders and word tables with literal results, so a changed price, name or perk
// fails here by value. SetUp makes English the current language before each test, because names,
// perk lines and medal rules are matched as English text. The row builders take a Progress, the
// fitted item and a list of items to show, and the tests fill that Progress in place instead of
// loading one from disk. The geometry test works on plain points and needs no game state.
class Garage : public ::testing::Test {
 protected:
  void SetUp() override { lang::set_current(lang::Lang::En); }
};

// Rows come back in the order of the list passed in. Here an item's position equals its enum
// value, which is what lets the loop below compare `value` with `i`.
constexpr std::array<Legs, 4> kAllLegs = {Legs::Walker, Legs::Strider, Legs::Stompers, Legs::StriderMk2};
constexpr std::array<Gun, 4> kAllGuns = {Gun::Autocannon, Gun::AutocannonMk2, Gun::Mortar, Gun::Lance};

TEST_F(Garage, MechAndGunRows) {
  const auto legs = garage::legs_rows(Progress{}, Legs::Walker, kAllLegs);
  ASSERT_EQ(legs.size(), 4u);
  const std::array<std::string_view, 4> names = {"Walker", "Strider", "Stompers", "Strider Mk II"};
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(legs[i].name, names[i]);
    // A fresh Progress has no owned legs listed, yet the Walker counts as owned: the factory item
    // needs no entry.
    EXPECT_EQ(legs[i].owned, i == 0);
    EXPECT_EQ(legs[i].fitted, i == 0);
    EXPECT_EQ(legs[i].section, garage::kSectionLegs);
    EXPECT_EQ(legs[i].value, i);
    // 255 stands for "none" in both fields. Zero could not, since it is itself the value of a
    // medal.
    EXPECT_EQ(legs[i].medal_needed, 255);
    EXPECT_EQ(legs[i].swatch, 255);
  }
  // A bought and fitted Lance keeps its list price; the Autocannon stays owned.
  Progress p;
  // The Lance is listed twice on purpose; a duplicate entry must not change the row.
  p.owns_gun = {Gun::Lance, Gun::Lance};
  p.gun = Gun::Lance;
  const auto guns = garage::gun_rows(p, Gun::Lance, kAllGuns);
  EXPECT_EQ(guns[3].price, 350u);
  EXPECT_TRUE(guns[3].owned && guns[3].fitted);
  EXPECT_TRUE(guns[0].owned);
  EXPECT_FALSE(guns[0].fitted);
  EXPECT_EQ(guns[1].name, "Autocannon Mk II");
  EXPECT_TRUE(garage::gun_rows(p, Gun::Lance, {}).empty());
}

TEST_F(Garage, PerkLines) {
  using L = std::vector<PerkLine>;
  // The flag says whether a line is a gain, and it does not follow the sign: "Speed +25 %" is true
  // while "Heat +20 %" is false. The minus is U+2212, so an ASCII hyphen would not match.
  EXPECT_EQ(legs::perk_lines(Legs::Strider),
            (L{{"Speed +25 %", true}, {"A longer dodge", true}, {"Light: thin ice holds", true},
               {"Hull \u221220 %", false}, {"Heat +20 %", false}}));
  EXPECT_EQ(legs::perk_lines(Legs::StriderMk2)[1], (PerkLine{"Two dodges in hand", true}));
  EXPECT_EQ(legs::perk_lines(Legs::Stompers),
            (L{{"Speed \u221225 %", false}, {"Never knocked down", true}, {"Kicks shove twice as far", true},
               {"Landings rock the enemies near", true}, {"Heavy: breaks thin ice", false}}));
  // A value outside the enum gets the factory text instead of an empty list. The gun name below
  // falls back in the same way.
  EXPECT_EQ(legs::perk_lines(static_cast<Legs>(9)), (L{{"The mech as it came: no trade-off", true}}));
  EXPECT_EQ(gun::perk_lines(Gun::AutocannonMk2)[0], (PerkLine{"Fire rate +55 %", true}));
  EXPECT_EQ(gun::perk_lines(Gun::Mortar)[2], (PerkLine{"Slow: a shell every 1.6 s", false}));
  EXPECT_EQ(gun::perk_lines(Gun::Mortar)[3], (PerkLine{"Nothing nearer than 26 m", false}));
  EXPECT_EQ(gun::perk_lines(Gun::Lance).size(), 4u);
  EXPECT_EQ(gun::display_name(static_cast<Gun>(200)), "Autocannon");

  // The factor less one, in whole percent, with halves rounded away from zero: 1.125 gives 12.5
  // and so "+13 %", 0.875 gives "−13 %". NaN reads as no change.
  const std::pair<float, const char*> percents[] = {{1.25f, "+25 %"},      {0.75f, "\u221225 %"}, {1.0f, "+0 %"},
                                                    {0.99f, "\u22121 %"}, {1.125f, "+13 %"},      {0.875f, "\u221213 %"},
                                                    {NAN, "+0 %"}};
  for (const auto& [f, want] : percents) EXPECT_EQ(loadout::signed_percent(f), want) << f;
}

TEST_F(Garage, LoadoutTexts) {
  using P = std::optional<std::pair<std::uint8_t, std::uint8_t>>;
  // The pair is the kind (0 legs, 1 gun, 2 paint) and then the item's value. A missing colon, an
  // unknown word or a third part gives no result, not the factory item.
  const std::pair<const char*, P> cases[] = {
      {"legs:stompers", P{{0, 2}}}, {"gun:lance", P{{1, 3}}},  {"paint:ivory", P{{2, 8}}},
      {"legs:walker", P{{0, 0}}},   {"gun:autocannon", P{{1, 0}}}, {"legs", std::nullopt},
      {"hull:walker", std::nullopt}, {"gun:cannon", std::nullopt}, {"gun:mortar:extra", std::nullopt},
  };
  for (const auto& [text, want] : cases) EXPECT_EQ(replay::parse_loadout(text), want) << text;
}

TEST_F(Garage, MedalWordsAndPaintCards) {
  EXPECT_EQ(medals::name(7), "Untouchable");
  EXPECT_EQ(medals::name(40), "Back Door");
  EXPECT_EQ(medals::rule_text(1), "Dash out of 3 salvos in one contract");
  EXPECT_EQ(medals::rule_text(7), "Win a contract with 90 % hull or more");
  EXPECT_EQ(garage::paint_name(0), "Field Grey");
  EXPECT_EQ(garage::paint_name(9), "Field Grey");
  EXPECT_EQ(garage::paint_name(5), "Arctic");

  // Display order, not value order: Ivory has the value 8 but stands second, so its card comes
  // before Hazard's below.
  const std::array<Paint, 9> order = {Paint::Walker, Paint::Ivory, Paint::Glacier, Paint::Hazard, Paint::Brick,
                                      Paint::Mud,    Paint::Forest, Paint::NightOps, Paint::Arctic};
  // Nothing earned and nothing on show: the factory finish alone.
  auto rows = garage::paint_choices(order, {}, Progress{}, Paint::Walker);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_TRUE(rows[0].owned && rows[0].fitted);
  EXPECT_EQ(rows[0].lines, (std::vector<PerkLine>{{"The mech as it came", true}}));
  EXPECT_EQ(rows[0].section, garage::kSectionPaint);

  // On show but not earned: closed behind its rule; earned: open and named after the medal.
  Progress p;
  // One medal is earned and both are on show, so nine paints shrink to three cards: factory, open
  // and closed.
  p.medals = {Medal::Untouchable};
  const std::array<Medal, 2> on_show = {Medal::Untouchable, Medal::LastSecond};
  rows = garage::paint_choices(order, on_show, p, Paint::Ivory);
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[1].name, "Ivory");
  EXPECT_TRUE(rows[1].owned && rows[1].fitted);
  EXPECT_EQ(rows[1].lines[0].text, "From the medal Untouchable");
  EXPECT_EQ(rows[1].medal_needed, 255);
  EXPECT_EQ(rows[1].swatch, 8);
  EXPECT_EQ(rows[2].name, "Hazard");
  EXPECT_FALSE(rows[2].owned);
  EXPECT_EQ(rows[2].lines[0].text, "Dash out of 3 salvos in one contract");
  // The closed card names the medal it waits for by value; the open one above is back at 255.
  EXPECT_EQ(rows[2].medal_needed, 1);
  EXPECT_EQ(rows[2].price, 0u);
}

TEST_F(Garage, EmblemArcsAndStarTips) {
  const float half_pi = std::numbers::pi_v<float> / 2.0f;
  // Two segments over a quarter turn, points 0 to 2 inclusive, give three points at 0, 45 and 90
  // degrees.
  const auto arc = medals::arc_points({0.0f, 0.0f}, 1.0f, 0.0f, half_pi, 2, 0, 2);
  ASSERT_EQ(arc.size(), 3u);
  EXPECT_NEAR(arc[0].x, 1.0f, 1e-6f);
  EXPECT_NEAR(arc[0].y, 0.0f, 1e-6f);
  EXPECT_NEAR(arc[1].x, std::sqrt(0.5f), 1e-6f);
  EXPECT_NEAR(arc[1].y, std::sqrt(0.5f), 1e-6f);
  EXPECT_NEAR(arc[2].x, 0.0f, 1e-6f);
  EXPECT_NEAR(arc[2].y, 1.0f, 1e-6f);  // below the centre on screen
  // Equal first and last indices still give one point; a first index past the last gives none.
  EXPECT_EQ(medals::arc_points({0.0f, 0.0f}, 1.0f, 0.3f, 1.0f, 4, 0, 0).size(), 1u);
  EXPECT_TRUE(medals::arc_points({0.0f, 0.0f}, 1.0f, 0.0f, 1.0f, 4, 3, 2).empty());
  // Swapped angles walk the same arc backwards, so back[0] must meet forth[2].
  const auto back = medals::arc_points({2.0f, -1.0f}, 0.5f, half_pi, 0.0f, 2, 0, 2);
  for (std::size_t i = 0; i < 3; ++i) {
    const auto forth = medals::arc_points({2.0f, -1.0f}, 0.5f, 0.0f, half_pi, 2, 0, 2);
    EXPECT_NEAR(back[i].x, forth[2 - i].x, 1e-6f);
    EXPECT_NEAR(back[i].y, forth[2 - i].y, 1e-6f);
  }

  medals::StarRing ring;
  // Each ring point carries its own index as x, so the triangles below show which points they
  // took.
  for (std::size_t i = 0; i < 10; ++i) ring[i] = {static_cast<float>(i), 0.0f};
  std::vector<medals::EmblemShape> shapes;
  medals::star_tips(ring, 2, 2, shapes);
  EXPECT_TRUE(shapes.empty());
  medals::star_tips(ring, 0, 5, shapes);
  ASSERT_EQ(shapes.size(), 5u);
  // Tip k joins ring point 2k to its neighbours 2k + 1 and 2k − 1, counted around the ring of ten:
  // tip 0 takes 1 and 9.
  const int want[5][3] = {{0, 1, 9}, {2, 3, 1}, {4, 5, 3}, {6, 7, 5}, {8, 9, 7}};
  for (std::size_t k = 0; k < 5; ++k) {
    EXPECT_EQ(shapes[k].kind, 0);
    ASSERT_EQ(shapes[k].points.size(), 3u);
    for (std::size_t j = 0; j < 3; ++j) EXPECT_EQ(shapes[k].points[j].x, static_cast<float>(want[k][j]));
  }
}

}  // namespace
}  // namespace kor
