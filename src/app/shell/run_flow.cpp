// The UI pass's choices that move the match between the title and a run.
#include "app/match/game.h"
#include "app/shell/app.h"
#include "app/shell/title.h"
#include "audio/audio.h"

namespace kor::app {

void App::run_flow_results(const UiResults& results) {
  if (!game) return;
  if (results.map) {
    game::pick_map(*game, *results.map);
    // The next start of the game opens on the map picked last; the tutorial is no map of its own.
    if (*results.map != title::kTutorial) tune.map = static_cast<Map>(*results.map);
  }
  if (results.graduation == 0) {
    game::tutorial_first_operation(*game);
    input::reset(input);
    if (audio) audio->start();
  } else if (results.graduation == 1) {
    game::leave_to_title(*game);
    input::reset(input);
  }
  if (results.start && !game->run_active) {
    game::start(*game);
    if (audio) audio->start();
  }
  // Nothing to show after a run yet, neither reel nor debrief: once its end delay is over a
  // finished run goes straight back to the title. The tutorial ends on its own card.
  if (game->run_active && game->summary && game->end_delay <= 0.0f && !game->world.tutorial)
    game::leave_to_title(*game);
}

}  // namespace kor::app
