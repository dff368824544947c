// The UI pass's choices that move the match between the title and a run.
#include "app/match/game.h"
#include "app/screens/pass.h"
#include "app/shell/app.h"
#include "audio/audio.h"

namespace kor::app {

void App::run_flow_actions(const screens::UiActions& out) {
  if (!game) return;
  if (out.first_operation) {
    game::tutorial_first_operation(*game);
    input::reset(input);
    if (audio) audio->start();
  } else if (out.play_again && game->run_active) {
    game::retry(*game);
    input::reset(input);
    if (audio) audio->start();
  } else if (out.leave_to_title) {
    game::leave_to_title(*game);
    input::reset(input);
  }
}

}  // namespace kor::app
