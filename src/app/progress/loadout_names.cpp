/*
 * Supplies the words for a loadout and reads the one-part loadout text. The perk lines for legs
 * are derived from kLegsStats and the heat table here, with factors turned into percentages by
 * signed_percent; those for guns are fixed per gun. Values outside the known range fall back to
 * the factory item, while parse_loadout answers with none.
 */
#include "app/progress/loadout_names.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include <fmt/format.h>

#include "app/lang/lang.h"

namespace kor {
namespace {

using lang::t;

// Indexed by the numeric value of Legs, as are kLegsStats and kLegsHeat, so the three must keep
// the same order.
constexpr std::array<std::string_view, 4> kLegsNames = {"Walker", "Strider", "Stompers", "Strider Mk II"};
constexpr std::array<std::string_view, 4> kGunNames = {"Autocannon", "Autocannon Mk II", "Mortar", "Lance"};
// Heat per shot against Walker; speed, hull and mass are the mech's own (`kLegsStats`).
constexpr std::array<float, 4> kLegsHeat = {1.0f, 1.2f, 1.0f, 1.2f};

constexpr float kMk2FireRate = 1.55f;
constexpr float kMortarInterval = 1.6f;  // s between shells
constexpr std::uint32_t kMortarMinRange = 26;  // m

PerkLine plus(std::string text) { return {std::move(text), true}; }
PerkLine minus(std::string text) { return {std::move(text), false}; }
PerkLine percent_line(std::string_view english, float factor, bool positive) {
  return {lang::fill(t(english), {{"d", loadout::signed_percent(factor)}}), positive};
}

}  // namespace

// A factor of 1.55 gives "+55 %" and 0.8 gives "−20 %". A drop that rounds away, such as 0.999,
// shows as "+0 %".
std::string loadout::signed_percent(float factor) {
  const double v = std::round((static_cast<double>(factor) - 1.0) * 100.0);
  std::int32_t p = 0;
  // Converting a NaN or a value outside the integer's range is undefined, so NaN leaves p at 0 and
  // the rest is clamped before the cast.
  if (!std::isnan(v)) p = static_cast<std::int32_t>(std::clamp(v, -2147483648.0, 2147483647.0));
  if (p >= 0) return fmt::format("+{} %", p);
  // Widened first because negating -2147483648 would overflow 32 bits.
  return fmt::format("\u2212{} %", -static_cast<std::int64_t>(p));
}

std::string_view legs::display_name(Legs legs) {
  const auto v = static_cast<std::size_t>(legs);
  return t(kLegsNames[v <= 3 ? v : 0]);
}

std::vector<PerkLine> legs::perk_lines(Legs legs) {
  const auto v = static_cast<std::size_t>(legs);
  // Besides giving Walker its single line, this return keeps an unknown value from indexing past
  // the tables below.
  if (v == 0 || v > 3) return {plus(std::string(t("The mech as it came: no trade-off")))};
  const LegsStats& s = kLegsStats[v];
  std::vector<PerkLine> out;
  out.push_back(percent_line("Speed {d}", s.speed, s.speed > 1.0f));
  switch (legs) {
    case Legs::Strider: out.push_back(plus(std::string(t("A longer dodge")))); break;
    case Legs::Stompers:
      out.push_back(plus(std::string(t("Never knocked down"))));
      out.push_back(plus(std::string(t("Kicks shove twice as far"))));
      out.push_back(plus(std::string(t("Landings rock the enemies near"))));
      break;
    default: out.push_back(plus(std::string(t("Two dodges in hand")))); break;
  }
  if (s.mass < 1.0f) out.push_back(plus(std::string(t("Light: thin ice holds"))));
  // The false makes this a minus line whatever the factor, and a factor of exactly 1 adds no line.
  // Heat works the same way: 1.2 shows as "+20 %" but counts against the mech.
  if (s.hull != 1.0f) out.push_back(percent_line("Hull {d}", s.hull, false));
  if (kLegsHeat[v] != 1.0f) out.push_back(percent_line("Heat {d}", kLegsHeat[v], false));
  if (s.mass > 1.0f) out.push_back(minus(std::string(t("Heavy: breaks thin ice"))));
  return out;
}

std::string_view gun::display_name(Gun gun) {
  const auto v = static_cast<std::size_t>(gun);
  return t(kGunNames[v <= 3 ? v : 0]);
}

std::vector<PerkLine> gun::perk_lines(Gun gun) {
  switch (gun) {
    case Gun::AutocannonMk2:
      return {percent_line("Fire rate {d}", kMk2FireRate, true),
              minus(std::string(t("The same heat a round: overheats sooner")))};
    case Gun::Mortar:
      return {plus(std::string(t("Lobs over cover onto a marked circle"))),
              plus(std::string(t("Hits a whole group hard"))),
              minus(lang::fill(t("Slow: a shell every {s} s"), {{"s", fmt::format("{}", kMortarInterval)}})),
              minus(lang::fill(t("Nothing nearer than {m} m"), {{"m", kMortarMinRange}}))};
    case Gun::Lance:
      return {plus(std::string(t("Hold Fire to charge, let go to shoot"))),
              plus(std::string(t("Full charge pierces the heavy's shield"))),
              minus(std::string(t("Weak when only tapped"))), minus(std::string(t("Its heat comes all at once")))};
    default: return {plus(std::string(t("The gun as it came: no trade-off")))};
  }
}

// The text is split at the first colon, so a later colon stays in the value and goes to from_key
// with it.
std::optional<std::pair<std::uint8_t, std::uint8_t>> replay::parse_loadout(std::string_view text) {
  const std::size_t colon = text.find(':');
  if (colon == std::string_view::npos) return std::nullopt;
  const std::string_view key = text.substr(0, colon), value = text.substr(colon + 1);
  // The item parameter is generic because the three from_key calls return optionals of different
  // enums; an empty one makes the whole result none.
  const auto part = [](std::uint8_t code, auto item) -> std::optional<std::pair<std::uint8_t, std::uint8_t>> {
    if (!item) return std::nullopt;
    return std::pair{code, static_cast<std::uint8_t>(*item)};
  };
  if (key == "legs") return part(loadout::kPartLegs, legs::from_key(value));
  if (key == "gun") return part(loadout::kPartGun, gun::from_key(value));
  if (key == "paint") return part(loadout::kPartPaint, paint::from_key(value));
  return std::nullopt;
}

}  // namespace kor
