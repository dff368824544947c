/*
 * Words a highlight clip for the player in the current language. `kill_feed_line` names what
 * happened and has a text for every clip, while `caption` adds a detail such as a distance, a
 * count or a time span, and returns nothing where there is none to tell. Both choose by the clip's
 * kind, then by its kill and chain counts. The helpers above them fill numbers into translated
 * templates.
 */
#include "app/replay/captions.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <fmt/format.h>

#include "app/lang/lang.h"
#include "sim/common/num.h"

namespace kor::reel {
namespace {

using K = HighlightKind;

std::string counted(std::string_view tmpl, std::uint64_t n) { return lang::fill(lang::t(tmpl), {{"n", n}}); }

// Rounds halves up, so 2.5 becomes 3. The negated test sends NaN to 0 along with zero and
// negatives.
std::uint64_t whole_metres(float d) {
  const double r = std::round(static_cast<double>(d));
  if (!(r > 0.0)) return 0;
  // The limit rounds up to 2^64 as a double, so `>=` catches every value the cast below could not
  // hold.
  if (r >= static_cast<double>(std::numeric_limits<std::uint64_t>::max())) return std::numeric_limits<std::uint64_t>::max();
  return static_cast<std::uint64_t>(r);
}

std::string distance_caption(float d) { return lang::fill(lang::t("{d} m away"), {{"d", whole_metres(d)}}); }

std::string count_caption(std::uint64_t kills) {
  return lang::fill(lang::tn("{n} enemy down", "{n} enemies down", kills), {{"n", kills}});
}

// `n` comes from the caller and is not counted here. The span runs from the first to the last
// matching moment in list order, so the moments must stand in tick order: ticks 100 and 190 give
// "1.5", a single match "0.0".
std::optional<std::string> span_caption(const HighlightClip& c, std::uint64_t n, auto&& in_set) {
  const HighlightMoment* first = nullptr;
  const HighlightMoment* last = nullptr;
  for (const HighlightMoment& m : c.moments)
    if (in_set(m)) {
      if (!first) first = &m;
      last = &m;
    }
  if (!first) return std::nullopt;
  const std::string t = fmt::format("{:.1f}", static_cast<double>(last->tick - first->tick) / 60.0);
  return lang::fill(lang::t("{n} in {t} s"), {{"n", n}, {"t", std::string_view{t}}});
}

}  // namespace

std::string kill_feed_line(const HighlightClip& c) {
  // Negative counts are cut to 0 before the cast, which would otherwise turn -1 into a huge
  // number.
  const auto kills = static_cast<std::uint64_t>(std::max(c.kills, 0));
  const auto chain = static_cast<std::uint64_t>(std::max(c.kind_count, 0));
  switch (c.kind) {
    case K::Kill: return std::string(lang::t("Target down"));
    case K::MultiKill:
      // Two and three kills have their own words; any other count is written out, as in "5 targets
      // in seconds".
      if (kills == 2) return std::string(lang::t("Double kill"));
      if (kills == 3) return std::string(lang::t("Triple kill"));
      return counted("{n} targets in seconds", kills);
    case K::BackKill: return std::string(lang::t("Through the back armour"));
    case K::DashKill: return std::string(lang::t("Kill on the dash"));
    case K::Spotter: return std::string(lang::t("Spotter shot down"));
    case K::Crushed: return std::string(lang::t("Crushed"));
    case K::Stomp: return std::string(lang::t(kills > 0 ? "Stomp dodged, brawler down" : "Stomp dodged"));
    case K::Collapse: return std::string(lang::t("Brought the building down"));
    // `chain` counts events of the clip's own kind; a chain of one gets the singular wording.
    case K::Topple: return chain >= 2 ? counted("{n} stacks down", chain) : std::string(lang::t("Stack toppled"));
    case K::CraneDrop: return std::string(lang::t("Crane drop"));
    case K::CarChain: return chain >= 2 ? counted("Chain reaction · {n} cars", chain) : std::string(lang::t("Car bomb"));
    case K::Dodge: return std::string(lang::t("Salvo dodged"));
    case K::CloseCall: return std::string(lang::t("Close call"));
    case K::Sank: return std::string(lang::t("Through the ice"));
    case K::Felled: return std::string(lang::t("Turbine down"));
    case K::Lightning: return std::string(lang::t("Struck by lightning"));
    case K::Kick: return std::string(lang::t(kills > 0 ? "Kicked to pieces" : "Kicked away"));
    case K::Lava: return std::string(lang::t("Into the lava"));
    case K::Eruption: return std::string(lang::t("Eruption"));
    case K::BridgeDown: return std::string(lang::t("Bridge down"));
    case K::Fell: return std::string(lang::t("Over the edge"));
    case K::TearFree: return std::string(lang::t("Torn free"));
    case K::Knockdown: return std::string(lang::t("Knocked down"));
  }
  // Reached only by a value without a case. The switch has no default, which lets compilers warn
  // when a new kind is left out.
  return std::string(lang::t("Target down"));
}

std::optional<std::string> caption(const HighlightClip& c) {
  if (c.moments.empty()) return std::nullopt;
  const HighlightMoment* main = &c.moments.front();
  // "Not less" replaces the choice, so equal weights go to the later moment: with 3, 5, 5 the
  // third one supplies the distance.
  for (const HighlightMoment& m : c.moments)
    if (!total_less(m.weight, main->weight)) main = &m;
  const float d = main->distance;
  // A kick or knockdown anywhere in the clip changes the caption of the lake, lava and edge kinds
  // below from a distance to the cause.
  const bool no_kick = std::ranges::none_of(c.moments, [](const HighlightMoment& m) {
    return m.kind == K::Kick || m.kind == K::Knockdown;
  });
  const auto kills = static_cast<std::uint64_t>(std::max(c.kills, 0));
  const auto chain = static_cast<std::uint64_t>(std::max(c.kind_count, 0));
  const auto own_kind = [&c](const HighlightMoment& m) { return m.kind == c.kind; };
  switch (c.kind) {
    // The span covers only moments that killed, so other events in the clip do not stretch the
    // time.
    case K::MultiKill: return span_caption(c, kills, [](const HighlightMoment& m) { return m.killed != 0; });
    case K::Stomp:
    case K::CloseCall: {
      const HighlightMoment* nearest = nullptr;
      // Only moments of the clip's own kind compete, because a closer event of another kind was
      // not the near miss. Without one there is no caption.
      for (const HighlightMoment& m : c.moments)
        if (own_kind(m) && (!nearest || m.distance < nearest->distance)) nearest = &m;
      if (!nearest) return std::nullopt;
      const std::string at = fmt::format("{:.1f}", nearest->distance);
      return lang::fill(lang::t("Missed by {d} m"), {{"d", std::string_view{at}}});
    }
    case K::Topple:
    case K::CarChain:
      // A chain of two or more tells its time span; a single event falls through and is captioned
      // like a collapse, by kills or else by distance.
      if (chain > 1) return span_caption(c, chain, own_kind);
      [[fallthrough]];
    case K::Collapse:
    case K::CraneDrop:
    case K::Felled:
    case K::BridgeDown: return kills > 0 ? count_caption(kills) : distance_caption(d);
    case K::Dodge:
    case K::TearFree:
    // Without a kill these get no second line, since the feed line already says it all.
    case K::Knockdown: return kills > 0 ? std::optional{count_caption(kills)} : std::nullopt;
    // The distance is shown only for a kick that killed.
    case K::Kick: return kills > 0 ? std::optional{distance_caption(d)} : std::nullopt;
    case K::Sank: return no_kick ? distance_caption(d) : std::string(lang::t("Kicked into the lake"));
    case K::Lava: return no_kick ? distance_caption(d) : std::string(lang::t("Kicked into the lava"));
    case K::Fell: return no_kick ? distance_caption(d) : std::string(lang::t("Kicked off the edge"));
    default: return distance_caption(d);
  }
}

}  // namespace kor::reel
