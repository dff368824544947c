// The consent screen's answer: stored and applied at once, then the game goes on as it was.
#include "app/settings/state_records.h"
#include "app/shell/app.h"
#include "app/telemetry/telemetry.h"

namespace kor::app {

void App::consent_results(std::uint8_t chosen) {
  if (!consent || chosen > static_cast<std::uint8_t>(settings::Share::Off)) return;
  const bool start_after = consent->start_after && !consent->options_form;
  consent.reset();
  telemetry::set_consent(static_cast<settings::Share>(chosen));
  // Asked in place of a run start: the answer goes on to the start, the new pilot's card first.
  if (start_after) title_start();
}

}  // namespace kor::app
