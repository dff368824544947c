/*
 * Turns text keys into loadout enums and paint numbers into linear colours. Each parser ends in
 * match_key, where the position of the matching key becomes the enum value, so a key table and its
 * enum must stay in the same order. Colours run from the hex table through srgb_hex to
 * srgb_to_linear, channel by channel.
 */
#include "sim/mech/loadout.h"

#include <cmath>
#include <string>

namespace kor {

namespace {

// The first equal key wins: "mortar" sits at index 2 of kGunKeys and so gives Gun::Mortar. Text
// equal to no key gives nullopt.
template <class E, std::size_t N>
std::optional<E> match_key(const std::array<std::string_view, N>& keys, std::string_view text) {
  for (std::size_t i = 0; i < N; ++i)
    if (keys[i] == text) return static_cast<E>(i);
  return std::nullopt;
}

struct PaintHex {
  std::uint32_t body, trim;
};
// Indexed by the Paint value; row 0 is also the fallback for values out of range.
constexpr std::array<PaintHex, 9> kPaintHex = {{{0x8E897A, 0xC7661C},
                                                {0x34373D, 0x5F8AA0},
                                                {0xC9A227, 0x24221E},
                                                {0x6E5C46, 0xB0803F},
                                                {0x8C4B3B, 0xE2CFA6},
                                                {0xD2D6DA, 0x3A6EA5},
                                                {0x50693B, 0xD0AA48},
                                                {0x7193AB, 0xEEF3F6},
                                                {0xD8D2C2, 0xB38B2A}}};
constexpr std::uint32_t kLightHex = 0xFFF1D6;

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

}  // namespace

std::optional<Legs> legs::from_key(std::string_view text) { return match_key<Legs>(kLegsKeys, text); }
std::optional<Gun> gun::from_key(std::string_view text) { return match_key<Gun>(kGunKeys, text); }
std::optional<Paint> paint::from_key(std::string_view text) {
  return match_key<Paint>(kPaintKeys, text);
}

float srgb_to_linear(std::uint8_t v) {
  // Double precision so the stock colours come out rounded to float once.
  const double c = static_cast<double>(v) / 255.0;
  // The straight part covers bytes 0 to 10 (10 / 255 is about 0.039); from 11 up the power curve
  // applies.
  const double lin = c <= 0.04045 ? c / 12.92 : math::pow((c + 0.055) / 1.055, 2.4);
  return static_cast<float>(lin);
}

Rgb srgb_hex(std::uint32_t rgb) {
  // Bits above the low 24 are ignored.
  return Rgb{srgb_to_linear(static_cast<std::uint8_t>((rgb >> 16) & 0xff)),
             srgb_to_linear(static_cast<std::uint8_t>((rgb >> 8) & 0xff)),
             srgb_to_linear(static_cast<std::uint8_t>(rgb & 0xff))};
}

MechColors paint::colors(std::uint8_t value) {
  const PaintHex& p = kPaintHex[value <= 8 ? value : 0];
  return MechColors{srgb_hex(p.body), srgb_hex(p.trim), srgb_hex(kLightHex)};
}

std::optional<std::uint8_t> paint::medal(std::uint8_t value) {
  if (value >= 1 && value <= 8) return static_cast<std::uint8_t>(value - 1);
  return std::nullopt;
}

// " Fuel\n" becomes "fuel" and gives HandlingModel::Fuel. Inner spaces stay, and text of white
// space alone ends up empty and matches nothing.
std::optional<HandlingModel> mech::parse_model(std::string_view text) {
  while (!text.empty() && is_space(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_space(text.back())) text.remove_suffix(1);
  std::string lower(text);
  for (char& c : lower)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return match_key<HandlingModel>(kModelNames, lower);
}

}  // namespace kor
