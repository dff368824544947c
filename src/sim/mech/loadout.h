#pragma once
// What a mech is and wears: its kind, legs, gun, paint, and the handling model of
// the world's mechs. One parser per key, shared by the simulation, progress, the
// garage and the run report, so every reader accepts exactly the same texts.
//
// Aliases: Legs::from_key = legs::from_key; Gun::from_key = gun::from_key;
// Paint::from_key / colors / medal = paint::from_key / colors / medal.
#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "sim/common/transform.h"

namespace kor {

using Rgb = glm::vec3;                 // linear colour
using MechColors = std::array<Rgb, 3>;  // body, trim, light

enum class BotKind : std::uint8_t { Standard = 0, Brawler, Artillery, Heavy, Spotter, Tether };
inline constexpr int kBotKindCount = 6;
inline constexpr std::array<std::string_view, kBotKindCount> kBotKindNames = {
    "standard", "brawler", "artillery", "heavy", "spotter", "tether"};

// Size scale of a kind; any value above 5 is the standard size.
inline constexpr float kind_size(std::uint8_t kind) {
  constexpr std::array<float, kBotKindCount> kSize = {1.0f, 0.8f, 1.0f, 1.14f, 1.0f, 0.25f};
  return kind < kBotKindCount ? kSize[kind] : 1.0f;
}

enum class Legs : std::uint8_t { Walker = 0, Strider, Stompers, StriderMk2 };
enum class Gun : std::uint8_t { Autocannon = 0, AutocannonMk2, Mortar, Lance };
enum class Paint : std::uint8_t { Walker = 0, NightOps, Hazard, Mud, Brick, Arctic, Forest, Glacier, Ivory };
enum class HandlingModel : std::uint8_t { Classic = 0, Fuel, Space, Hollywood };

inline constexpr std::array<std::string_view, 4> kLegsKeys = {"walker", "strider", "stompers",
                                                              "strider-mk2"};
inline constexpr std::array<std::string_view, 4> kGunKeys = {"autocannon", "autocannon-mk2",
                                                             "mortar", "lance"};
inline constexpr std::array<std::string_view, 9> kPaintKeys = {
    "walker", "night-ops", "hazard", "mud", "brick", "arctic", "forest", "glacier", "ivory"};
inline constexpr std::array<std::string_view, 4> kModelNames = {"classic", "fuel", "space",
                                                                "hollywood"};

// Per-legs changes a loadout makes to the player's mech.
struct LegsStats {
  float speed;  // factor
  float hull;   // factor on hull and part health
  float mass;   // value of Mech.mass; walker keeps what the mech has
};
inline constexpr std::array<LegsStats, 4> kLegsStats = {
    {{1.0f, 1.0f, 1.0f}, {1.25f, 0.8f, 0.7f}, {0.75f, 1.0f, 1.45f}, {1.25f, 0.8f, 0.7f}}};

// Distance along a barrel bone to the muzzle, times the mech size.
inline constexpr std::array<float, 4> kMuzzleLength = {2.1f, 2.31f, 1.26f, 3.36f};

namespace legs {
// Exact, case-sensitive match of the whole text.
std::optional<Legs> from_key(std::string_view text);
inline std::string_view key(Legs l) { return kLegsKeys[static_cast<std::size_t>(l) & 3]; }
}  // namespace legs

namespace gun {
std::optional<Gun> from_key(std::string_view text);
inline std::string_view key(Gun g) { return kGunKeys[static_cast<std::size_t>(g) & 3]; }
}  // namespace gun

namespace paint {
std::optional<Paint> from_key(std::string_view text);
// Linear body, trim and light colours; any value outside 1..8 gives the stock set.
MechColors colors(std::uint8_t value);
// The medal that opens a paint: value - 1 for 1..8.
std::optional<std::uint8_t> medal(std::uint8_t value);
}  // namespace paint

// sRGB byte to linear.
float srgb_to_linear(std::uint8_t v);
// A 0xRRGGBB value to linear RGB.
Rgb srgb_hex(std::uint32_t rgb);

namespace mech {
// Trimmed of surrounding white space and ASCII lower-cased, then matched exactly.
std::optional<HandlingModel> parse_model(std::string_view text);
}  // namespace mech

}  // namespace kor
