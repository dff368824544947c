// The UI pass's CPU per screen at 1280 x 720 points: the toolkit's frame with the whole pass,
// shapes tessellated, for the title, the options' main page, the pause screen and the debrief.
#include <benchmark/benchmark.h>

#include "app/match/game.h"
#include "app/screens/options.h"
#include "app/screens/pass.h"
#include "app/ui/ui.h"
#include "../match/valley_game.h"

namespace kor::screens {
namespace {

enum class Screen { Title, Options, Pause, Debrief };

void BM_UiPass(benchmark::State& state, Screen screen) {
  auto g = game::bench::valley_game(state);
  if (!g) return;
  options::Context context{false, 0, "HIGH · 60 FPS · default", "This device’s: HIGH", false, false};
  options::View view;
  view.menu_languages = {0, 1, 2, 3, 4, 5, 6};
  PassInputs in;
  in.game = g.get();
  in.options = &context;
  in.view = &view;
  switch (screen) {
    case Screen::Title: break;
    case Screen::Options: in.title_options_open = true; break;
    case Screen::Pause:
      g->run_active = g->paused = true;
      break;
    case Screen::Debrief: {
      g->run_active = true;
      game::RunSummary s;
      s.result.grade = 'A';
      s.result.won = 1;
      g->summary = s;
      g->end_delay = 0;
      break;
    }
  }
  ui::Ui ui;
  for (auto _ : state) {
    ui.begin_frame(1280, 720, 1.0f, 1.0 / 60);
    UiActions out;
    ui::frame_closure(ui.context(), in, out);
    ui.end_frame();
    benchmark::DoNotOptimize(out);
  }
}
BENCHMARK_CAPTURE(BM_UiPass, title, Screen::Title)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_UiPass, options, Screen::Options)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_UiPass, pause, Screen::Pause)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_UiPass, debrief, Screen::Debrief)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace kor::screens
