// START on the title with the new pilot's question in front of it.
#include "app/match/game.h"
#include "app/shell/app.h"
#include "audio/audio.h"

namespace kor::app {

void App::title_start() {
  if (!game || game->run_active) return;
  if (onboard::should_show(onboard_screen, *game)) return;  // the card answers first
  game::start(*game);
  input::reset(input);
  if (audio) audio->start();
}

void App::onboard_choice(std::uint8_t card) {
  onboard_screen.reset();
  if (!game) return;
  onboard::answer(card == 1, *game);
  game::start(*game);
  input::reset(input);
  if (audio) audio->start();
}

}  // namespace kor::app
