// The frame's keys beyond the match controls: mute, F1's settings window, Enter's continue after a run, and Space or
// Enter starting a run from the title. The list stays for the match controls, which read it next.
#include "app/match/game.h"
#include "app/shell/app.h"
#include "app/ui/ui.h"
#include "audio/audio.h"

namespace kor::app {
namespace {
namespace key = input::key;
}  // namespace

void App::developer_keys() {
  // A calibration, an export or a video waiting to be shared owns the screen: the keys go.
  if (calibration || video_export || pending_video) return;
  const bool was_running = game && game->run_active;
  for (const input::KeyCode k : input.pressed) {
    if (k == key::letter('M') && audio) {
      audio->set_muted(!audio->is_muted());
      continue;
    }
    if (k == key::function(1)) {
      dev_overlay = !dev_overlay;
      continue;
    }
    if (!game || (k != key::kSpace && k != key::kEnter && k != key::kNumpadEnter)) continue;
    const bool enter = k == key::kEnter || k == key::kNumpadEnter;
    if (enter && game->run_active && game->summary && game->end_delay <= 0.0f && !game->contract_result) {
      continue_request = true;
      continue;
    }
    if (game->run_active || k == key::kNumpadEnter) continue;
    // A run starts from a key only where nothing else is asked of the player first, and not while
    // a control holds the focus: the key is that control's.
    if (consent || onboard_screen || options_open || options_at_start || game->contracts_open || game->garage_open)
      continue;
    if ((ui && ui->keyboard_focus_ahead()) || consent::env_override(consent)) continue;
    title_start();  // the new pilot's question first, as for START
  }
  // The Space that started a run is no dodge in it: keys pressed before the run are not its own.
  if (!was_running && game && game->run_active) input.pressed.clear();
}

}  // namespace kor::app
