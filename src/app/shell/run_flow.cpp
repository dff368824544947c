// The UI pass's choices that move the match between the title and a run.
#include <utility>

#include "app/match/game.h"
#include "app/screens/pass.h"
#include "app/shell/app.h"
#include "app/input/keys.h"
#include "app/telemetry/telemetry.h"
#include "audio/audio.h"

namespace kor::app {

void App::run_flow_actions(const screens::UiActions& out) {
  const bool go_on = std::exchange(continue_request, false);
  if (!game) return;
  reel_actions(out.reel_action);
  if (out.first_operation) {
    game::tutorial_first_operation(*game);
    input::reset(input);
    if (audio) audio->start();
  } else if (out.play_again && game->run_active) {
    game::retry(*game);
    input::reset(input);
    if (audio) audio->start();
  } else if (out.leave_to_title || go_on) {
    game::leave_to_title(*game);
    input::reset(input);
  }
}

// The reel's controls from the overlay and the debrief: skip, next, previous, hide, vote; any
// other kind but "nothing" plays the reel again.
void App::reel_actions(std::pair<std::uint8_t, std::uint8_t> action) {
  const auto [kind, payload] = action;
  switch (kind) {
    case 254: break;
    case 0: if (game->reel) game::skip_replay(*game, true); break;
    case 1: game::reel_next(*game); break;
    case 2: game::reel_previous(*game); break;
    case 3: if (game->reel) game->reel->overlay_hidden = payload != 0; break;
    case 4: export_wanted = true; break;
    case 5: (void)game::send_reel_vote(*game, payload != 0); break;
    default:
      if (game->highlights.empty()) break;
      telemetry::menu_event("replay_again");
      game::play_replay(*game);
      break;
  }
}

bool App::reel_key(std::uint8_t key) {
  if (!game || !game->reel) return false;
  namespace k = input::key;
  switch (key) {
    case k::kArrowRight: case k::kSpace: reel_actions({1, 0}); return true;
    case k::kArrowLeft: reel_actions({2, 0}); return true;
    case k::kArrowUp: reel_actions({5, 1}); return true;
    case k::kArrowDown: reel_actions({5, 0}); return true;
    case k::kEnter: case k::kNumpadEnter: reel_actions({0, 0}); return true;
    default: return false;
  }
}

}  // namespace kor::app
