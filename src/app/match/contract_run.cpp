/*
 * Carries a contract from its start to its pay. Starting one records the index in the game, makes
 * sure the world is on the contract's map and begins the run; the objective line then reads the
 * markers of that running world. At the end the contract's state is copied, corrected to the
 * world's outcome and turned into a result, whose presence in the game stops a second payment. The
 * capture entry reaches the same start from an environment switch, at most once per process.
 */
#include "app/match/contract_run.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>

#include "app/comms/lines.h"
#include "app/garage/screen.h"
#include "app/match/game.h"
#include "app/match/objective_markers.h"
#include "app/progress/contract_end.h"
#include "app/progress/contracts.h"
#include "app/progress/purchases.h"
#include "app/telemetry/telemetry.h"
#include "base/log.h"
#include "platform/env.h"
#include "sim/core/contract.h"
#include "sim/core/runlog.h"

namespace kor::game {
namespace {


// These tables are indexed by the loadout numbers and serve only the log line in fit_run_loadout,
// so their order must follow that numbering.
constexpr std::array<std::string_view, 4> kLegsNames = {"Walker", "Strider", "Stompers", "StriderMk2"};
constexpr std::array<std::string_view, 4> kGunNames = {"Autocannon", "AutocannonMk2", "Mortar", "Lance"};
constexpr std::array<std::string_view, 9> kPaintNames = {"None", "NightOps", "Hazard", "Mud",  "Brick",
                                                         "Arctic", "Forest",  "Glacier", "Ivory"};

}  // namespace

// The index is checked before it reaches the definition table. It is stored in g.contract because
// begin_run is handed only the game.
void start_contract(Game& g, std::uint8_t index) {
  if (index >= contract::kCount) panic(fmt::format("game: contract {} out of range", index));
  g.contracts_open = false;
  g.garage_open = false;
  g.tutorial_chosen = false;
  g.contract = index;
  take_prebuilt_world(g);
  const auto map = static_cast<std::uint8_t>(contract::defs()[index].map);
  // The map is compared after take_prebuilt_world, which may have put another world in place; a
  // rebuild is needed only if the map still differs.
  if (g.world.map() != contract::defs()[index].map) reset_world(g, map, false);
  g.run_active = true;
  g.rec_clock = 0.0;
  begin_run(g, false);
  log::info(kMatchTarget, "contract {} started", contract::kIds[index]);
}

void next_contract(Game& g) {
  // Chosen before leaving, so the choice does not depend on what leave_to_title does to
  // g.contract. With no contract current, 0 stands in for it.
  const std::uint8_t n = progress::next_contract(g.contract == kNoContract ? 0 : g.contract);
  leave_to_title(g);
  start_contract(g, n);
}

void fit_run_loadout(RunSetup& setup, bool tutorial) {
  setup.legs = tutorial ? 0 : static_cast<std::uint8_t>(progress::current_legs());
  setup.gun = tutorial ? 0 : static_cast<std::uint8_t>(progress::current_gun());
  setup.paint = tutorial ? 0 : static_cast<std::uint8_t>(progress::current_paint());
  if (setup.legs != 0 || setup.gun != 0 || setup.paint != 0)
    log::info(kMatchTarget, "run on {}, {}, {}", kLegsNames[setup.legs & 3], kGunNames[setup.gun & 3],
              kPaintNames[setup.paint % 9]);
}

void say_objective_start(Game& g) {
  const World& w = g.world;
  if (!w.contract) return;
  const Mech& p = w.player();
  // Only the first marker the player is not already inside gets a line. If there is none, the
  // radio queue is left untouched.
  for (const contracts::ObjectiveMarker& m : contracts::objective_markers(g)) {
    if (m.inside) continue;
    const float d = std::hypot(m.pos.x - p.pos.x, m.pos.z - p.pos.z);
    g.radio.clear();
    g.radio.say("objective", 2, comms::line_objective_start(w.contract->index, d, clock_side(p, m.pos)), false, false);
    return;
  }
}

void pay_contract(Game& g) {
  const World& w = g.world;
  if (!w.contract || g.contract_result) return;
  // The outcome is the world's end: a run ended won from outside the contract's own rules (the
  // developer's finish) is won on its debrief too, with the hull the player has left, which the
  // rules record only at an end of their own.
  ContractState tracker = *w.contract;
  // Only the copy is changed; the world's own contract state stays as the rules left it.
  tracker.won = w.run_phase == RunPhase::Won ? 1 : 0;
  if (g.dev_finish) {
    const Mech& p = w.player();
    // A living player with 30 of 120 hull records 0.25 and a dead one 0. The floor under the
    // maximum keeps a zero maximum from dividing by zero.
    tracker.hull_left = p.alive ? std::clamp(p.hull / std::max(p.hull_max, 0.001f), 0.0f, 1.0f) : 0.0f;
  }
  g.contract_result = progress::contract_end(tracker, w.salvo_dodges, !g.dev_finish);
  // A developer's finish reports nothing.
  if (!g.dev_finish) telemetry::contract_end(contract::kIds[w.contract->index % contract::kCount], *g.contract_result);
}

}  // namespace kor::game

namespace kor::capture {

void contract(game::Game& g) {
  static std::atomic<bool> latch{false};
  const std::optional<std::string> value = platform::env_text("KOR_CONTRACT");
  // The latch is tested last on purpose: a call with no switch set or with a run active returns
  // before the exchange, so it does not use up the single attempt.
  if (!value || g.run_active || latch.exchange(true)) return;
  progress::scripted_grants();
  if (*value == "garage") {
    garage::MEDALS_OPEN.store(platform::env_text("KOR_GARAGE") == "medals" ? 1 : 0);
    game::open_garage(g);
    g.contracts_open = true;
    return;
  }
  const std::uint8_t index = *value == "hold" ? 0 : *value == "brawlers" ? 1 : contract::index_of(*value);
  if (index == contract::kNone) {
    log::bad_switch("kor_app::capture", "KOR_CONTRACT", *value, "names no contract; the contract list instead");
    g.contracts_open = true;  // the title shows the contract list
    return;
  }
  // The seed has to be in place before start_contract begins the run.
  if (const std::optional<std::uint64_t> seed = platform::env_count("KOR_BOT")) g.seed = *seed;
  game::start_contract(g, index);
}

}  // namespace kor::capture
