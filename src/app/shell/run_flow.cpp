// The UI pass's choices that move the match between the title and a run.
#include <utility>

#include "app/match/game.h"
#include "app/shell/app.h"
#include "app/shell/title.h"
#include "app/telemetry/consent_screen.h"
#include "audio/audio.h"

namespace kor::app {

void App::run_flow_results(const UiResults& results) {
  // The options' Stats opens the consent question's options form, in place of one open before.
  if (std::exchange(stats_request, false)) {
    consent.emplace();
    consent->options_form = true;
  }
  if (results.consent != consent::kNone) consent_results(results.consent);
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
  if (results.start && !game->run_active && !consent::env_override(consent)) {
    game::start(*game);
    if (audio) audio->start();
  }
  // Nothing to show after a run yet, neither reel nor debrief: once its end delay is over a
  // finished run goes straight back to the title. The tutorial ends on its own card.
  if (game->run_active && game->summary && game->end_delay <= 0.0f && !game->world.tutorial)
    game::leave_to_title(*game);
}

}  // namespace kor::app
