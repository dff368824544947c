#pragma once
// The garage's choice cards as rows: one per mech, gun or paint, with its lines, list price and
// whether it is owned (or open) and fitted. The screen rebuilds the open tab's rows each frame.
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "app/progress/loadout_names.h"
#include "app/progress/progress.h"

namespace kor::garage {

inline constexpr std::uint8_t kSectionLegs = 1, kSectionGun = 2, kSectionPaint = 3;
inline constexpr std::uint8_t kNone = 255;

struct GarageRow {
  std::vector<PerkLine> lines;
  std::string_view name;
  std::uint32_t price = 0;          // list price, owned or not
  std::uint8_t section = 0;
  std::uint8_t value = 0;           // the row's Legs, Gun or Paint
  bool owned = false;               // fits without paying (a paint: open)
  bool fitted = false;
  std::uint8_t medal_needed = kNone;  // the medal still to earn to open the row
  std::uint8_t swatch = kNone;        // the paint whose swatch the card shows
};

// One row per value, in order.
std::vector<GarageRow> legs_rows(const Progress& p, Legs fitted, std::span<const Legs> values);
std::vector<GarageRow> gun_rows(const Progress& p, Gun fitted, std::span<const Gun> values);
// One row per paint of `order` whose medal is on show (the factory finish always): open once its
// medal is earned, else closed with the medal's rule as its line.
std::vector<GarageRow> paint_choices(std::span<const Paint> order, std::span<const Medal> on_show, const Progress& p,
                                     Paint current);

}  // namespace kor::garage
