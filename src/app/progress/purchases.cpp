/*
 * Buys, fits and grants items by handing small change functions to the progress cache's writer
 * cycle. Player choices go through `choose_cycle`, which reports success only for a change that
 * was allowed and, if asked to save, also kept. The grants call `commit` directly and ignore
 * whether the save worked, so their change stays in the cache either way. Each rule is tested
 * inside the change function, on the copy being edited, so test and edit see the same record.
 */
#include "app/progress/purchases.h"

#include <algorithm>
#include <optional>
#include <string>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "app/progress/progress.h"
#include "base/log.h"
#include "platform/env.h"

namespace kor::progress {
namespace {

// A choice the player sees done only once it is kept: with `save`, a change whose save fails is
// dropped. The result is the choice's own, and false when it was not kept.
bool choose_cycle(bool save, bool& ok, FnRef<void(Progress&)> change) {
  // `ok` is a reference that `change` sets while it runs, so it must be read after the cycle, not
  // passed in by value.
  if (!save) {
    (void)commit(false, change);
    return ok;
  }
  if (commit_kept(change)) return ok;
  // A refused choice (`ok` false) changed nothing, so a failed save loses nothing worth a warning.
  if (ok) log::warn(kLogTarget, "choice not kept: {} could not be saved", kFile);
  return false;
}

// Buys (when not owned) and fits one item of a kind.
template <class Item>
bool choose(bool save, Item item, std::vector<Item> Progress::*owned, Item Progress::*fitted,
            std::uint32_t (*price)(std::uint8_t)) {
  // Value 0 is the factory item: it skips the purchase below and costs nothing.
  const auto v = static_cast<std::uint8_t>(item);
  if (v > 3) return false;
  bool ok = false;
  return choose_cycle(save, ok, [&](Progress& p) {
    std::vector<Item>& list = p.*owned;
    if (v != 0 && std::find(list.begin(), list.end(), item) == list.end()) {
      // With 300 salvage and a price of 250, 50 stay and the item joins the list. With 200 the
      // function returns before any edit, so the previous item stays fitted. Payment and ownership
      // change in the same copy and are kept or dropped together.
      const std::uint32_t cost = price(v);
      if (p.salvage < cost) return;
      p.salvage -= cost;
      list.push_back(item);
    }
    p.*fitted = item;
    ok = true;
  });
}

// Values 1 to 8 pass; 0, 9 and above become the factory finish, so `n - 1` in the callers is a
// valid medal index whenever `n` is not 0.
Paint fit_value(Paint paint) {
  const auto n = static_cast<std::uint8_t>(paint);
  return n >= 1 && n <= 8 ? paint : Paint::Walker;
}

}  // namespace

std::uint32_t legs_price(std::uint8_t legs) { return legs < kLegsPrice.size() ? kLegsPrice[legs] : kLegsPrice[1]; }
std::uint32_t gun_price(std::uint8_t gun) { return gun < kGunPrice.size() ? kGunPrice[gun] : kGunPrice[3]; }

bool choose_legs(bool save, Legs legs) { return choose(save, legs, &Progress::owns, &Progress::legs, legs_price); }
bool choose_gun(bool save, Gun gun) { return choose(save, gun, &Progress::owns_gun, &Progress::gun, gun_price); }

bool choose_paint(bool save, Paint paint) {
  const Paint fit = fit_value(paint);
  const auto n = static_cast<std::uint8_t>(fit);
  bool ok = false;
  return choose_cycle(save, ok, [&](Progress& p) {
    // Paint 3 needs medal 2, the bootprint. The factory finish needs none.
    ok = n == 0 || has_medal(p, static_cast<Medal>(n - 1));
    if (ok) p.paint = fit;
  });
}

bool complete_tutorial(bool save) {
  bool first = false;
  commit(save, [&](Progress& p) {
    first = !p.tutorial;
    if (!first) return;
    p.tutorial = true;
    p.salvage = add_salvage(p.salvage, kTutorialReward);
  });
  // Tells whether this call paid the reward, not whether it reached the file.
  return first;
}

void dev_grant_legs(bool save, Legs legs) {
  if (static_cast<std::uint8_t>(legs) > 3) return;
  commit(save, [&](Progress& p) {
    // The factory legs are owned without an entry, so they are fitted but never listed.
    if (legs != Legs::Walker) add_once(p.owns, legs);
    p.legs = legs;
  });
}

void dev_grant_gun(bool save, Gun gun) {
  if (static_cast<std::uint8_t>(gun) > 3) return;
  commit(save, [&](Progress& p) {
    if (gun != Gun::Autocannon) add_once(p.owns_gun, gun);
    p.gun = gun;
  });
}

void dev_grant_paint(bool save, Paint paint) {
  const Paint fit = fit_value(paint);
  const auto n = static_cast<std::uint8_t>(fit);
  commit(save, [&](Progress& p) {
    // The medal goes in with the paint because `fitted_paint` falls back to the factory finish for
    // a paint whose medal is not earned.
    if (n != 0) add_once(p.medals, static_cast<Medal>(n - 1));
    p.paint = fit;
  });
}

void dev_grant_medals(bool save, std::string_view keys) {
  std::vector<Medal> granted;
  for (std::size_t start = 0;;) {
    const std::size_t comma = keys.find(',', start);
    // For the last piece `comma` is npos, and `substr` cuts the oversized count at the end of the
    // text. "timber," gives "timber" and an empty piece, which matches no key.
    if (const std::optional<Medal> m = medal::from_key(keys.substr(start, comma - start))) granted.push_back(*m);
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  commit(save, [&](Progress& p) {
    for (const Medal m : granted) add_once(p.medals, m);
  });
}

void dev_set_loadout(bool save, std::uint8_t slot, std::uint8_t value) {
  switch (slot) {
    case 0: dev_grant_legs(save, static_cast<Legs>(value)); break;
    case 1: dev_grant_gun(save, static_cast<Gun>(value)); break;
    // The value is not checked here: the grants ignore legs and guns above 3, and turn a paint
    // above 8 into the factory finish.
    default: dev_grant_paint(save, static_cast<Paint>(value)); break;
  }
}

void scripted_grants() {
  const auto unknown = [](const char* name, const std::string& value, std::string_view what) {
    log::bad_switch(kLogTarget, name, value, fmt::format("is no {}; nothing is granted for it", what));
  };
  if (const std::optional<std::string> v = platform::env_text("KOR_PAINT")) {
    if (const std::optional<Paint> p = paint::from_key(*v)) dev_grant_paint(false, *p);
    else unknown("KOR_PAINT", *v, "paint");
  }
  if (const std::optional<std::string> v = platform::env_text("KOR_EARNED")) {
    // The pieces in `bad` are views into `*v`, so they must be used while `v` lives.
    if (const auto bad = medal::unknown_keys(*v); !bad.empty())
      log::bad_switch(kLogTarget, "KOR_EARNED", *v,
                      fmt::format("has pieces that name no medal ({}); they are skipped", fmt::join(bad, ", ")));
    dev_grant_medals(false, *v);
  }
  if (const std::optional<std::string> v = platform::env_text("KOR_GUN")) {
    if (const std::optional<Gun> g = gun::from_key(*v)) dev_grant_gun(false, *g);
    else unknown("KOR_GUN", *v, "gun (autocannon, autocannon-mk2, mortar, lance)");
  }
  if (const std::optional<std::string> v = platform::env_text("KOR_LEGS")) {
    if (const std::optional<Legs> l = legs::from_key(*v)) dev_grant_legs(false, *l);
    else unknown("KOR_LEGS", *v, "legs (walker, strider, stompers, strider-mk2)");
  }
}

}  // namespace kor::progress
