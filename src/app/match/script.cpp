#include "app/match/script.h"

#include <atomic>

#include "app/match/contract_run.h"
#include "app/match/game.h"
#include "app/shell/env.h"
#include "platform/env.h"

namespace kor::capture {
namespace {

// Each scripted action happens at most once per process.
std::atomic<bool> start_latch{false};
std::atomic<bool> end_latch{false};
std::atomic<bool> bot_latch{false};

bool take(std::atomic<bool>& latch) { return !latch.exchange(true); }

}  // namespace

void drive(game::Game& g) {
  if ((app::env_set("KOR_START") || app::env_set("KOR_REPLAY")) && !g.run_active && take(start_latch)) {
    if (const auto seed = platform::env_count("KOR_BOT")) g.seed = *seed;
    game::start(g);
  }
  contract(g);
  if (const auto end = app::env("KOR_END");
      end && g.run_active && !g.summary && g.world.real_time > 2.0 && take(end_latch))
    game::dev_award_medals(g, *end == "won");
  bot(g);
}

void bot(game::Game& g) {
  if (app::env_set("KOR_BOT") && g.run_active && take(bot_latch)) g.autopilot = autopilot::start(g.world);
}

}  // namespace kor::capture
