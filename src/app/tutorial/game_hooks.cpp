// Where the match frame meets the tutorial: the input device, the per-frame lesson step and the
// start and end of a tutorial run.
#include <cmath>

#include <nlohmann/json.hpp>

#include "app/match/game.h"
#include "app/telemetry/telemetry.h"
#include "app/tutorial/onboard.h"

namespace kor::game {

tutorial::ControlScheme control_scheme(const LiveControls& c) {
  using S = tutorial::ControlScheme;
  if (c.touch_layout) return S::Touch;
  if (c.tv && c.pad_present && !c.pad_full) return S::Remote;
  if (c.pad_prompts) return S::Pad;
  return S::Keys;
}

void tutorial_frame(Game& g, float dt) {
  if (!g.tutorial || !g.run_active || g.tutorial_completed) return;
  tutorial::step(*g.tutorial, dt, g.world, g.scheme, g.radio);
}

void tutorial_start_event(Game& g) {
  onboard::save_tutorial_state(onboard::TutorialWord::Started);
  telemetry::tutorial_probe("tutorial_start", {{"scheme", tutorial::scheme_key(g.scheme)}});
}

void tutorial_end_event(Game& g) {
  if (g.tutorial) {
    const tutorial::TutorialState t = *std::exchange(g.tutorial, std::nullopt);
    const bool done = g.tutorial_completed;
    const float s = std::round(t.total_time);
    nlohmann::json d = {{"end", done ? "done" : "left"}, {"hints", t.hints_total}, {"lesson", tutorial::lesson_key(t.lesson)}};
    d["s"] = std::isfinite(s) ? nlohmann::json(s) : nlohmann::json(nullptr);
    telemetry::tutorial_probe("tutorial_end", d);
    onboard::save_tutorial_state(done ? onboard::TutorialWord::Done : onboard::TutorialWord::Left);
    g.tutorial_completed = false;
    g.tutorial_chosen = false;
    g.recording.log.reset();  // a tutorial leaves no run log
  }
  g.radio.quiet = false;
}

}  // namespace kor::game
