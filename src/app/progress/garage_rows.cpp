#include "app/progress/garage_rows.h"

#include <algorithm>

#include "app/lang/lang.h"
#include "app/progress/medal_names.h"
#include "app/progress/purchases.h"

namespace kor::garage {

std::vector<GarageRow> legs_rows(const Progress& p, Legs fitted, std::span<const Legs> values) {
  std::vector<GarageRow> rows;
  rows.reserve(values.size());
  for (const Legs v : values) {
    const auto n = static_cast<std::uint8_t>(v);
    rows.push_back(GarageRow{.lines = legs::perk_lines(v),
                             .name = legs::display_name(v),
                             .price = progress::legs_price(n),
                             .section = kSectionLegs,
                             .value = n,
                             .owned = progress::owns_legs(p, v),
                             .fitted = v == fitted});
  }
  return rows;
}

std::vector<GarageRow> gun_rows(const Progress& p, Gun fitted, std::span<const Gun> values) {
  std::vector<GarageRow> rows;
  rows.reserve(values.size());
  for (const Gun v : values) {
    const auto n = static_cast<std::uint8_t>(v);
    rows.push_back(GarageRow{.lines = gun::perk_lines(v),
                             .name = gun::display_name(v),
                             .price = progress::gun_price(n),
                             .section = kSectionGun,
                             .value = n,
                             .owned = progress::owns_gun(p, v),
                             .fitted = v == fitted});
  }
  return rows;
}

std::vector<GarageRow> paint_choices(std::span<const Paint> order, std::span<const Medal> on_show, const Progress& p,
                                     Paint current) {
  std::vector<GarageRow> rows;
  rows.reserve(order.size());
  for (const Paint paint : order) {
    const auto n = static_cast<std::uint8_t>(paint);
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
        row.medal_needed = m;
      }
    }
    rows.push_back(std::move(row));
  }
  return rows;
}

}  // namespace kor::garage
