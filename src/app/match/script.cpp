#include "app/match/script.h"

#include <atomic>
#include <charconv>

#include "app/match/game.h"
#include "app/shell/env.h"

namespace kor::capture {
namespace {

// Each scripted action happens at most once per process.
std::atomic<bool> start_latch{false};
std::atomic<bool> end_latch{false};

bool take(std::atomic<bool>& latch) { return !latch.exchange(true); }

// Decimal digits with an optional "+", no overflow.
std::optional<std::uint64_t> parse_unsigned(std::string_view s) {
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  if (s.empty() || s.front() == '-' || s.front() == '+') return std::nullopt;
  std::uint64_t v = 0;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
  return v;
}

}  // namespace

void drive(game::Game& g) {
  if ((app::env_set("KOR_START") || app::env_set("KOR_REPLAY")) && !g.run_active && take(start_latch)) {
    if (const auto bot = app::env("KOR_BOT"))
      if (const auto seed = parse_unsigned(*bot)) g.seed = *seed;
    game::start(g);
  }
  if (const auto end = app::env("KOR_END");
      end && g.run_active && !g.summary && g.world.real_time > 2.0 && take(end_latch))
    game::dev_award_medals(g, *end == "won");
}

}  // namespace kor::capture
