/*
 * Paints one frame of the calibration overlay straight from the run's state and keeps nothing
 * between frames. The band with title, status and progress is drawn in any case. Then the path
 * splits: while there is no finished result the cancel hint is drawn and the function returns;
 * afterwards the card takes the hint's place and fades with the run's countdown.
 */
#include "app/screens/calibration_screen.h"

#include <algorithm>

#include <fmt/format.h>

#include "app/lang/lang.h"
#include "app/perf/calibrate.h"
#include "app/ui/choice_card.h"
#include "app/ui/context.h"

namespace kor::screens {
namespace {

constexpr ui::Color kTitle{238, 246, 247, 255};
constexpr ui::Color kStatus{202, 209, 210, 217};
constexpr ui::Color kTrack{119, 123, 124, 128};
constexpr ui::Color kFill{46, 230, 214, 255};
constexpr ui::Color kHint{143, 148, 148, 153};

void centred(ui::Painter& p, float x, float y, std::string_view text, ui::Font font, ui::Color color) {
  garage::card_text(p, x, y, ui::Align::Center, text, font, 0.0f, color);
}

}  // namespace

void calibration_screen(const calibrate::Run& run, ui::Context& ctx, bool touch_ui, Insets insets) {
  const ui::Rect S = ctx.screen_rect();
  const float w = S.width(), h = S.height(), cx = S.min_x + w / 2;
  ui::Painter& p = ctx.painter({ui::Order::Foreground, "calibration"});
  // With no insets the content starts at 18 + 12 = 30, which makes the band 122 points deep.
  const float top = std::max(insets.top, 18.0f) + 12.0f;
  p.fill_rect({S.min_x, S.min_y, S.max_x, S.min_y + top + 92.0f}, 0, ui::black(120));
  centred(p, cx, top + 14.0f, lang::t("GRAPHICS CALIBRATION"), ui::display(std::clamp(w / 24.0f, 14.0f, 24.0f)), kTitle);
  centred(p, cx, top + 44.0f, calibrate::status(run), ui::bold(14), kStatus);
  // Half the track's width: 210 on a screen 1000 wide, 150 on one 500 wide.
  const float half = std::min(0.6f * w, 420.0f) / 2.0f;
  p.fill_rect({cx - half, top + 65.0f, cx + half, top + 71.0f}, 0, kTrack);
  p.fill_rect({cx - half, top + 65.0f, cx - half + 2.0f * half * calibrate::progress(run), top + 71.0f}, 0, kFill);

  // Both tests are needed, as the card below dereferences the result.
  const bool closing = run.phase == calibrate::kDone && run.result;
  if (!closing) {
    centred(p, cx, h - std::max(insets.bottom, 18.0f) - 16.0f, lang::t(touch_ui ? "Tap: cancel" : "Esc or click: cancel"),
            ui::proportional(13), kHint);
    return;
  }
  // The quality set, fading out over the last 0.4 s.
  const float L = std::clamp(run.countdown / 0.4f, 0.0f, 1.0f);
  // From here each alpha is multiplied by the fade: 0.2 s before the end it is 0.5, and the card's
  // black is at 100 instead of 200.
  const float ch = std::min(0.9f * w, 460.0f) / 2.0f, cy = S.min_y + h / 2;
  const ui::Rect card{cx - ch, cy - 95.0f, cx + ch, cy + 95.0f};
  p.rect(card, ui::Radii(4), ui::black(200.0f * L), {1.5f, ui::scale({46, 230, 214, 255}, L)});
  const quality::Pick pick = quality::pick_for_fps(*run.result, run.target, run.on_battery, run.order);
  centred(p, cx, card.min_y + 28.0f, lang::t("QUALITY SET"), ui::bold(13), ui::scale(kTitle, 0.7f * L));
  centred(p, cx, card.min_y + 66.0f, quality::level_label(pick.level, pick.factor, run.order), ui::display(30),
          ui::scale(kFill, L));
  centred(p, cx, card.min_y + 102.0f,
          lang::fill(lang::t("{fps} frames/s"), {{"fps", fmt::format("{:.0f}", run.target)}}), ui::bold(15),
          ui::scale(kTitle, L));
  centred(p, cx, card.min_y + 134.0f, calibrate::cost_line(*run.result, run.order), ui::proportional(12),
          ui::scale(kTitle, 0.6f * L));
  centred(p, cx, card.min_y + 162.0f, lang::t("Kept for the next runs"), ui::proportional(12), ui::scale(kTitle, 0.6f * L));
}

}  // namespace kor::screens
