// The contract screens' and the garage's choices after the UI pass: contracts started, retried
// and left, the garage opened on either page, and purchases and fitting through progress.
#include <fmt/format.h>

#include "app/garage/screen.h"
#include "app/input/input.h"
#include "app/match/contract_run.h"
#include "app/match/game.h"
#include "app/progress/progress.h"
#include "app/progress/purchases.h"
#include "app/screens/pass.h"
#include "app/shell/app.h"
#include "app/telemetry/telemetry.h"
#include "audio/audio.h"
#include "base/log.h"
#include "sim/core/contract.h"

namespace kor::app {
namespace {

// A part bought (not only fitted) sends its purchase: item, key, price, and whether it is the
// player's first.
void buy_telemetry(const Progress& before, std::uint8_t kind, std::uint8_t value) {
  // Legs and guns alone decide this: someone who owns only paint still counts as making a first
  // purchase. It reads the progress from before the choice, since afterwards the new part would
  // already be among those owned.
  const bool first = before.owns.empty() && before.owns_gun.empty();
  // A part already owned sends nothing, as choosing it again only fits it. Kind 3, paint, matches
  // neither test and so sends no purchase either.
  if (kind == 1 && !progress::owns_legs(before, static_cast<Legs>(value)))
    telemetry::buy_event("legs", legs::key(static_cast<Legs>(value)), progress::legs_price(value), first);
  if (kind == 2 && !progress::owns_gun(before, static_cast<Gun>(value)))
    telemetry::buy_event("gun", gun::key(static_cast<Gun>(value)), progress::gun_price(value), first);
}

}  // namespace

// Takes two independent choices from one UI pass, the menu's first and then the garage's. In both,
// 255 stands for no choice.
void App::garage_flow_actions(const screens::UiActions& out) {
  if (!game) return;
  game::Game& g = *game;
  const std::uint8_t menu = out.menu_action;
  if (menu != 255) {
    // Values below kCount are contract indices and are tested first, so kCount must not pass 6, or
    // the codes from 6 up would start contracts instead.
    if (menu < contract::kCount) {
      telemetry::menu_event(fmt::format("contract_{}", contract::kIds[menu]));
      game::start_contract(g, menu);
      if (audio) audio->start();
    } else if (menu == 6) {
      g.contracts_open = false;
    } else if (menu == 7) {
      telemetry::menu_event("contract_retry");
      game::retry(g);
      if (audio) audio->start();
    } else if (menu == 8) {
      telemetry::menu_event("contract_next");
      game::next_contract(g);
      if (audio) audio->start();
    } else if (menu == 9) {
      telemetry::menu_event("contract_back");
      game::back_to_contracts(g);
    } else if (menu == 10) {
      reel_actions({255, 0});  // the highlights again, as from the wave run's debrief
    } else if (menu == 11 || menu == 12) {
      // Written for both codes before the garage opens: 11 stores 0, which clears a 1 left by an
      // earlier 12.
      garage::MEDALS_OPEN.store(menu == 12 ? 1 : 0);
      game::open_garage(g);
      if (menu == 12) telemetry::menu_event("medals");
    }
    input::reset(input);
  }

  const auto [kind, value] = out.garage_action;
  if (kind == 0) {
    g.garage_open = false;
  } else if (kind >= 1 && kind <= 3) {
    // This copy must be taken before the choose call below, because buy_telemetry compares against
    // it to tell a purchase from a fitting.
    const Progress before = progress::load();
    // The choice can be refused. Then nothing is sent and the loadout stays as it was, though the
    // input is still reset at the end.
    const bool done = kind == 1   ? progress::choose_legs(true, static_cast<Legs>(value))
                      : kind == 2 ? progress::choose_gun(true, static_cast<Gun>(value))
                                  : progress::choose_paint(true, static_cast<Paint>(value));
    if (done) {
      buy_telemetry(before, kind, value);
      // The remainder keeps the paint's index within nine keys, so 10 would read key 1;
      // choose_paint itself was given the value unreduced.
      telemetry::menu_event(kind == 1   ? fmt::format("garage_fit_{}", legs::key(static_cast<Legs>(value)))
                            : kind == 2 ? fmt::format("garage_gun_{}", gun::key(static_cast<Gun>(value)))
                                        : fmt::format("garage_paint_{}", kPaintKeys[value % 9]));
      game::apply_loadout(g);
      log::info("kor_app", "garage: {} fitted", kind == 1   ? legs::key(static_cast<Legs>(value))
                                               : kind == 2 ? gun::key(static_cast<Gun>(value))
                                                           : kPaintKeys[value % 9]);
    }
  }
  if (kind != 255) input::reset(input);
}

}  // namespace kor::app
