/*
 * Builds the rows of the garage's three tabs from the player's record and the item fitted now.
 * Legs and guns share item_rows, which takes the ownership test, names, perk lines and price as
 * functions; paints have their own path because a medal opens them and they have no price. Nothing
 * is kept between calls.
 */
#include "app/progress/garage_rows.h"

#include <algorithm>

#include "app/lang/lang.h"
#include "app/progress/medal_names.h"
#include "app/progress/purchases.h"

namespace kor::garage {

namespace {

// One row per value of a mech or gun tab.
template <class Item, class Owns, class Name, class Lines>
std::vector<GarageRow> item_rows(std::uint8_t section, Item fitted, std::span<const Item> values, Owns owns, Name name,
                                 Lines lines, std::uint32_t (*price)(std::uint8_t)) {
  std::vector<GarageRow> rows;
  rows.reserve(values.size());
  for (const Item v : values) {
    // The enum's numeric value is both the argument of the price function and the row's value,
    // which the section tells how to read.
    const auto n = static_cast<std::uint8_t>(v);
    GarageRow row;
    row.lines = lines(v);
    row.name = name(v);
    row.price = price(n);
    row.section = section;
    row.value = n;
    row.owned = owns(v);
    row.fitted = v == fitted;
    rows.push_back(std::move(row));
  }
  return rows;
}

}  // namespace

std::vector<GarageRow> legs_rows(const Progress& p, Legs fitted, std::span<const Legs> values) {
  return item_rows(kSectionLegs, fitted, values, [&](Legs v) { return progress::owns_legs(p, v); }, legs::display_name,
                   legs::perk_lines, progress::legs_price);
}

std::vector<GarageRow> gun_rows(const Progress& p, Gun fitted, std::span<const Gun> values) {
  return item_rows(kSectionGun, fitted, values, [&](Gun v) { return progress::owns_gun(p, v); }, gun::display_name,
                   gun::perk_lines, progress::gun_price);
}

// The result can be shorter than order, since a paint whose medal is not on show gets no row.
// Price stays 0 in these rows.
std::vector<GarageRow> paint_choices(std::span<const Paint> order, std::span<const Medal> on_show, const Progress& p,
                                     Paint current) {
  std::vector<GarageRow> rows;
  rows.reserve(order.size());
  for (const Paint paint : order) {
    const auto n = static_cast<std::uint8_t>(paint);
    // Paint n is opened by medal n - 1, so paint 8 needs medal 7. Paint 0 wraps round to 255,
    // which the test for m > 7 below sends to the factory finish branch.
    const auto m = static_cast<std::uint8_t>(n - 1);
    GarageRow row;
    row.name = paint_name(n);
    row.section = kSectionPaint;
    row.value = n;
    row.fitted = paint == current;
    row.swatch = n;
    if (m > 7) {
      row.owned = true;
      row.lines.push_back({std::string(lang::t("The mech as it came")), true});
    } else {
      const auto medal = static_cast<Medal>(m);
      if (std::find(on_show.begin(), on_show.end(), medal) == on_show.end()) continue;
      row.owned = progress::has_medal(p, medal);
      if (row.owned) {
        row.lines.push_back({lang::fill(lang::t("From the medal {name}"), {{"name", medals::name(m)}}), true});
      } else {
        row.lines.push_back({medals::rule_text(m), true});
        // Set only for a closed paint; in an open row it stays kNone.
        row.medal_needed = m;
      }
    }
    rows.push_back(std::move(row));
  }
  return rows;
}

}  // namespace kor::garage
