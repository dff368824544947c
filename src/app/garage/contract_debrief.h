#pragma once
// After a contract: its stars pop in, the salvage counts up and each new medal stamps in with a
// chime, over the goal lines, the closest miss, the buttons (Retry, Next contract, Back), the
// garage and medal links and a few hints at what to do next. The timeline starts when a result
// is first shown and stays in the toolkit's memory, so reopening the same result replays nothing.
#include <cstdint>

#include "app/garage/contract_select.h"
#include "app/ui/id.h"

namespace kor::game {
struct Game;
}
namespace kor::progress {
struct ContractResult;
}

namespace kor::contracts {

// 255 nothing, 7 Retry, 8 Next contract, 9 Back, 11 the garage, 12 the medals.
// `margins` are the screen's safe margins, which move the HUD's REC line the debrief stands under.
ContractAction debrief_screen(ui::Context& ctx, const game::Game& g, bool touch_mode, screens::Lights lights,
                              const screens::Margins& margins = {});
// The toolkit time the result was first shown, `now` on its first call.
double debrief_memory(ui::Context& ctx, const progress::ContractResult& r, double now);
// A once-only step of the timeline under `id` (a medal row's chime): whether it happened, and
// marking it done.
bool debrief_anim(ui::Context& ctx, ui::Id id);
void debrief_state(ui::Context& ctx, ui::Id id);

// Where the debrief stands on a screen: as designed wherever everything down to the last link
// fits above the screen's bottom; else with the short metrics, then with the buttons and links
// in a column of their own right of the rest (where that leaves the rest wide enough), then with
// every size smaller, as far as half. Its panel starts no higher than `ceiling` (the bottom of
// the HUD's REC line).
struct DebriefLayout {
  bool narrow = false, short_ = false;
  bool folded = false;   // the buttons, links and hints right of the rest
  float k = 1;           // every size times k
  float px = 0, pw = 0;  // the main column, the whole panel unless folded
  float qx = 0, qw = 0;  // the buttons' and links' column
  float top = 0;
  float right() const { return folded ? qx + qw : px + pw; }
  // The last link's bottom.
  float bottom(std::size_t medals, bool closest, std::size_t links) const;
};
DebriefLayout debrief_layout(ui::Rect screen, std::size_t medals, bool closest, std::size_t links,
                             float ceiling = -1e30f);
// The vertical steps of a layout: title to subtitle, subtitle to the stars, the star radius, the
// stars' bottom to the medal rows, a medal row, a goal row.
struct DebriefMetrics {
  float subtitle, stars, star, medals, medal_row, goal_row;
};
DebriefMetrics debrief_metrics(const DebriefLayout& layout);

// The salvage line at t seconds: the goal salvage counted up from 1.9 s to 2.9 s, and 100 for each
// medal row revealed (row i at 3.1 + 0.6 i s).
std::uint32_t shown_salvage(std::uint32_t goal_salvage, std::size_t medals, double t);

}  // namespace kor::contracts
