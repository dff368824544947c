/*
 * Maps a level index to a preset and a multisampling flag through one table, and ranks levels
 * through one of three preference rows. Picking walks a row from its most preferred end and turns
 * frame costs in ms into a level and a scale factor, which look_for_level then turns into render
 * settings. Level and preset numbers past the end are clamped before they index a table.
 */
#include "app/perf/quality.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "app/lang/lang.h"

namespace kor::quality {
namespace {

struct Level {
  std::uint32_t preset;
  bool aa;
};
// Presets 0 and 1 have one level each; from level 2 on the levels come in pairs, plain then
// multisampled, and the arithmetic in no_aa_partner depends on that layout.
constexpr std::array<Level, kLevels> kTable{{{0, false}, {1, false}, {2, false}, {2, true},
                                             {3, false}, {3, true}, {4, false}, {4, true}}};
constexpr std::array<std::string_view, 5> kNames{"VERY LOW", "LOW", "MEDIUM", "HIGH", "ULTRA"};
// All five presets without multisampling come first, so ULTRA without it (6) ranks below MEDIUM
// with it (3).
constexpr std::array<std::uint64_t, 8> kStandard{0, 1, 2, 4, 6, 3, 5, 7};
constexpr std::array<std::uint64_t, 8> kDense{0, 1, 2, 3, 4, 5, 6, 7};
constexpr std::array<std::uint64_t, 5> kFine{0, 1, 2, 4, 6};

const Level& level_at(std::uint64_t level) { return kTable[std::min<std::uint64_t>(level, kLevels - 1)]; }

std::uint64_t no_aa_partner(std::uint64_t level) {
  const std::uint64_t l = std::min<std::uint64_t>(level, kLevels - 1);
  // Integer division drops the odd half of a pair: level 5 gives 3 / 2 * 2 + 2 = 4, and 4 stays 4.
  return l < 2 ? l : (l - 2) / 2 * 2 + 2;
}

float preset_scale(std::uint32_t preset) { return Look::for_quality(Look{}, preset).render_scale; }

}  // namespace

std::uint32_t preset_of(std::uint64_t level) { return level_at(level).preset; }
bool antialiased(std::uint64_t level) { return level_at(level).aa; }

std::span<const std::uint64_t> row(Order order) {
  switch (order) {
    case Order::Dense: return kDense;
    case Order::Fine: return kFine;
    case Order::Standard: break;
  }
  return kStandard;
}

std::size_t position(std::uint64_t level, Order order) {
  const auto r = row(order);
  // The level itself is tried first: in Fine, level 5 is absent, so its partner 4 is found at
  // position 3.
  for (std::uint64_t wanted : {level, no_aa_partner(level)}) {
    const auto it = std::find(r.begin(), r.end(), wanted);
    if (it != r.end()) return static_cast<std::size_t>(it - r.begin());
  }
  return 0;
}

Order order_of(const tune::Calib& calib) {
  // Fine wins when both flags are set.
  return calib.fine ? Order::Fine : calib.dense ? Order::Dense : Order::Standard;
}

std::string_view name(std::uint64_t preset) { return lang::t(kNames[std::min<std::uint64_t>(preset, 4)]); }

std::string label(std::uint64_t level, Order order) {
  const std::string_view n = name(preset_of(level));
  // The suffix appears only where a multisampled twin could be chosen instead: level 4 is "HIGH ·
  // NO AA" in Standard but plain "HIGH" in Fine.
  if (std::min<std::uint64_t>(level, kLevels - 1) < 2 || order == Order::Fine || antialiased(level))
    return std::string(n);
  return lang::fill(lang::t("{quality} · NO AA"), {{"quality", n}});
}

std::string level_label(std::uint64_t level, float factor, Order order) {
  std::string out = label(level, order);
  if (factor >= 0.999f) return out;
  return fmt::format("{} · {:.0f} %", out, factor * 100.0f);
}

Look look_for_level(const Look& base, std::uint64_t level, float factor) {
  const std::uint32_t preset = preset_of(level);
  Look out = Look::for_quality(base, preset);
  out.msaa = antialiased(level) ? 4 : 1;
  // The preset's scale comes from a default Look, so a render scale already set in base has no
  // effect here.
  out.render_scale = factor * preset_scale(preset);
  return out;
}

// Keeps the lowest preset from rendering below an absolute scale of 0.4; the cap at 1 stops the
// floor from ever enlarging the picture.
float scale_floor() { return std::min(0.4f / preset_scale(0), 1.0f); }

Pick pick_level(std::span<const float> costs, double fps, Order order) {
  const auto r = row(order);
  const double budget = 1000.0 / fps;
  for (std::size_t i = r.size(); i-- > 0;) {
    const std::uint64_t level = r[i];
    const float cost = std::max(level < costs.size() ? costs[level] : 1000.0f, 0.01f);
    // Takes cost to grow with the pixel count, the square of the scale, and keeps a tenth of the
    // budget spare. At 60 fps and a cost of 18 ms, f = sqrt(15 / 18) = 0.91, which rounds down to
    // 0.90.
    const float f = std::min(static_cast<float>(std::sqrt(0.9 * budget / cost)), 1.0f);
    if (f >= 0.999f) return {level, 1.0f};
    // A level that would need a factor under 0.85 is passed over for the next one down; the last
    // one left is taken at whatever factor the floor allows.
    if (i == 0 || f >= 0.85f) return {level, std::max(std::floor(20.0f * f) / 20.0f, scale_floor())};
  }
  return {0, scale_floor()};
}

Pick safer_of(Pick a, Pick b, Order order) {
  const std::size_t pa = position(a.level, order), pb = position(b.level, order);
  if (pb < pa) return b;
  if (pa == pb && b.factor < a.factor) return b;
  return a;
}

Pick pick_for_fps(const tune::Calib& calib, double fps, bool on_battery, Order order) {
  Pick at30, at60;
  // The stored picks only hold for the order they were ranked in; for another order both are
  // worked out again from the costs.
  if (order_of(calib) == order) {
    at30 = {calib.at30.first, calib.at30.second};
    at60 = {calib.at60.first, calib.at60.second};
  } else {
    at30 = pick_level(calib.costs, 30.0, order);
    at60 = pick_level(calib.costs, fps >= 45.0 ? fps : 60.0, order);
  }
  if (fps >= 45.0) return at60;
  // On battery a low target takes the lower ranked of the two picks, so it is never heavier in
  // rank than the 60 fps one.
  return on_battery ? safer_of(at30, at60, order) : at30;
}

std::vector<std::string> costs_for_preset(std::span<const float> costs, std::uint32_t preset, bool with_aa) {
  std::vector<std::string> out;
  for (std::uint64_t level = 0; level < kLevels; ++level)
    if (preset_of(level) == preset && (with_aa || !antialiased(level)))
      out.push_back(fmt::format("{:.0f}", level < costs.size() ? costs[level] : 1000.0f));
  return out;
}

std::vector<std::string> result_rows(std::span<const float> costs, std::uint32_t first, std::uint32_t last, Order order) {
  std::vector<std::string> rows;
  for (std::uint32_t preset = first; preset <= last; ++preset)
    rows.push_back(fmt::format("{} {}", name(preset), fmt::join(costs_for_preset(costs, preset, order != Order::Fine), "/")));
  return rows;
}

}  // namespace kor::quality
