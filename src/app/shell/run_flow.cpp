// The UI pass's choices that move the match between the title and a run.
#include <utility>

#include "app/match/game.h"
#include "app/screens/pass.h"
#include "app/shell/app.h"
#include "audio/audio.h"

namespace kor::app {

void App::run_flow_actions(const screens::UiActions& out) {
  const bool go_on = std::exchange(continue_request, false);
  if (!game) return;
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
  // A contract's own end screens are not here yet: once its end delay is over a finished contract
  // goes back to the contracts.
  if (game->run_active && game->summary && game->end_delay <= 0.0f && !game->world.tutorial &&
      game->contract_result)
    game::back_to_contracts(*game);
}

}  // namespace kor::app
