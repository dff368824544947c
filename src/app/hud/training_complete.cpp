/*
 * Draws the card and reads the player's choice in the same call. The co-pilot's line is laid out
 * first because its height feeds the card's total height, which fixes the top edge, and the title,
 * steps, time and buttons are then placed by offsets from that edge. The step table turns the
 * tutorial's mask of skipped stages into ticks and dashes and into the count beside the time. The
 * button areas are resolved before the buttons are painted, since the lit one changes their look.
 */
#include "app/hud/training_complete.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>

#include <fmt/format.h>

#include "app/lang/lang.h"
#include "app/match/game.h"
#include "app/ui/choice_card.h"
#include "app/ui/kit.h"
#include "app/ui/text_layout.h"

namespace kor::tutorial {
namespace {

constexpr ui::Color kDim{0, 0, 0, 160}, kFrame{37, 184, 171, 204}, kTitle{238, 246, 247, 255},
    kDone{159, 232, 255, 255}, kSkipped{95, 98, 99, 102}, kTimeLine{179, 185, 185, 191},
    kSubtitle{190, 197, 198, 204}, kFirst{46, 230, 214, 255}, kFirstLit{139, 245, 236, 255},
    kFirstText{4, 19, 18, 255};

struct Step {
  std::string_view label;
  std::uint16_t lessons;  // bits of the tutorial stages it covers
};
// The shift is narrowed to 16 bits, so a stage's value must stay below 16 or its bit is lost and
// its step can't show as skipped.
constexpr auto bit(TutorialStage s) { return static_cast<std::uint16_t>(1u << static_cast<unsigned>(s)); }
constexpr std::array<Step, 6> kSteps = {{{"WALK · RUN", bit(TutorialStage::Walk) | bit(TutorialStage::Run)},
                                         {"AIM", bit(TutorialStage::Aim)},
                                         {"FIRE", bit(TutorialStage::Fire)},
                                         {"SALVO", bit(TutorialStage::Salvo)},
                                         {"DODGE", bit(TutorialStage::Dodge)},
                                         {"FLY", bit(TutorialStage::Jump) | bit(TutorialStage::Jet)}}};

}  // namespace

std::uint8_t complete_screen(ui::Context& ctx, const game::Game& g, ui::FocusLights lights) {
  // During the end delay nothing is drawn and no button area is made, so no choice can be taken
  // early.
  if (!g.tutorial_completed || !g.summary || g.end_delay > 0.0f) return 2;
  const ui::Rect R = ctx.screen_rect();
  ui::Area area(ctx, "graduation", ui::Order::Foreground, R.min());
  ui::Painter& p = area.painter();
  const float d = std::min(R.width() - 40.0f, 520.0f);
  const float t = d < 420.0f ? 0.85f : 1.0f;
  // Rows come from the six steps: 3 columns give 2 rows, 2 columns give 3. Another number of steps
  // needs this 6 changed too.
  const int v = d >= 440.0f ? 3 : 2, rows = 6 / v;

  const std::string line = g.radio.current ? g.radio.current->text : std::string();
  const ui::GalleyRef subtitle = ui::layout_text_wrapped(p.layout(), line, ui::proportional(16 * t), kSubtitle, d - 20);
  const float sh = line.empty() ? 0.0f : subtitle->rect.height();
  const float bh = 54.0f * std::max(t, 0.9f);
  // Must equal the offsets used below: the 80 is 46 + 22 around the co-pilot's line plus the 12
  // between the buttons.
  const float H = 2 * bh + sh + (44 * t + 16) + static_cast<float>(rows) * 26 * t + 80;
  const float cx = R.center().x, left = cx - d / 2, top = std::max(R.center().y - H / 2, R.min_y + 16);

  p.fill_rect(R, 0, kDim);
  ui::paint_corners(p, {left - 18, top - 18, left + d + 18, top + H + 18}, 22, {2.0f, kFrame});
  ui::paint_text(p, cx, top + 20 * t, ui::kCenter, lang::t("TRAINING COMPLETE"), ui::bold(30 * t), 2.0f, kTitle);

  const std::uint16_t skipped_mask = g.world.tutorial ? g.world.tutorial->skipped : 0;
  std::uint64_t skipped = 0;
  for (std::size_t i = 0; i < kSteps.size(); ++i) {
    // One skipped stage is enough: a step covering two stages gets a dash even if the other was
    // done.
    const bool missed = (skipped_mask & kSteps[i].lessons) != 0;
    skipped += missed ? 1 : 0;
    const int column = static_cast<int>(i) % v, row = static_cast<int>(i) / v;
    const float y = top + 44 * t + 16 + (static_cast<float>(row) + 0.5f) * 26 * t;
    const std::string label(lang::t(kSteps[i].label));
    const ui::Color colour = missed ? kSkipped : kDone;
    const float width = p.layout().layout(ui::text_job(label, ui::bold(15 * t), 0, colour))->rect.width();
    // Centres the mark and label together in the column, with 22 kept for the mark. With d 520, 3
    // columns and a label 60 wide, column 1 has its centre at left + 260, so x0 is left + 219 and
    // the label ends at left + 301.
    const float x0 = left + (static_cast<float>(column) + 0.5f) * d / static_cast<float>(v) - (width + 22) / 2;
    if (missed) {
      p.line({x0 + 2, y}, {x0 + 12, y}, {2.0f, kSkipped});
    } else {
      const std::array<ui::Vec2, 3> tick = {ui::Vec2{x0 + 1, y}, {x0 + 5, y + 4}, {x0 + 13, y - 5}};
      p.polyline(tick, {2.0f, kDone});
    }
    ui::paint_text(p, x0 + 22, y, ui::kLeftCenter, label, ui::bold(15 * t), 0, colour);
  }

  const float y0 = top + 44 * t + 16 + static_cast<float>(rows) * 26 * t;
  // Negative times become 0 before the unsigned cast; 125.7 gives 125 and shows as 2:05.
  const auto seconds = static_cast<std::uint64_t>(std::max(std::floor(g.tutorial_time), 0.0f));
  std::string time = fmt::format("{}  {}:{:02}", lang::t("Time"), seconds / 60, seconds % 60);
  if (skipped > 0)
    time += "   ·   " + lang::fill(lang::tn("{n} step skipped", "{n} steps skipped", skipped), {{"n", skipped}});
  ui::paint_text(p, cx, y0 + 21, ui::kCenter, time, ui::proportional(15 * t), 0, kTimeLine);
  if (!line.empty()) p.text({cx - subtitle->rect.width() / 2, y0 + 46}, subtitle, kSubtitle);

  const float c = std::min(R.width() - 40.0f, 340.0f), y1 = y0 + 46 + sh + 22;
  const ui::Rect first{cx - c / 2, y1, cx + c / 2, y1 + bh}, second{cx - c / 2, y1 + bh + 12, cx + c / 2, y1 + 2 * bh + 12};
  std::optional<std::uint8_t> lit, chosen;
  graduation_area(area, first, second, lights, lit, chosen);
  p.fill_rect(first, 3, lit == 0 ? kFirstLit : kFirst);
  ui::paint_text(p, first.center().x, first.center().y, ui::kCenter, lang::t("FIRST OPERATION"), ui::bold(18 * t),
                 2.2f, kFirstText);
  garage::choice_card(p, second, lang::t("Menu"), "", lit == 1, false, t, 1.0f);
  return chosen.value_or(2);
}

}  // namespace kor::tutorial
