/*
 * Draws either the thanks with the cast vote's thumb or two clickable discs, advancing x past each
 * item. A click only fills `action`; the caller has to carry it out and set `voted`, which
 * switches the branch on a later call.
 */
#include "app/ui/reel_vote.h"

#include <algorithm>

#include "app/lang/lang.h"
#include "app/ui/glyphs.h"
#include "app/ui/kit.h"
#include "app/ui/painter.h"
#include "app/ui/text_layout.h"

namespace kor::hud {

void reel_area(ui::Area& area, const ReelVote& v, std::optional<std::pair<std::uint8_t, std::uint8_t>>& action) {
  ui::Painter& p = area.painter();
  // Here w is the row height, used as the side of each square, and h is the overlay's fade.
  const float w = v.height, h = v.fade;
  float x = area.pos().x;
  const float y = area.pos().y;
  if (v.voted) {
    const float d = *v.voted;
    const std::string_view thanks = lang::t("Thanks");
    const ui::Color tc = ui::scale(ui::kText, 0.85f * d * h);
    const ui::GalleyRef g = ui::layout_text(p.layout(), thanks, ui::bold(v.compact ? 13.0f : 15.0f), tc);
    p.text({x, y + (w - g->rect.height()) * 0.5f}, g, tc);
    x += g->rect.width() + 4 + 6;
    const bool up = vote_shows_up(v.votes, v.shot);
    ui::thumb_glyph(p, x + w * 0.5f, y + w * 0.5f, w * 0.5f, up, ui::scale(ui::kAccent, d * h));
    return;
  }
  for (std::uint8_t i = 0; i < 2; ++i) {
    const ui::Rect r = ui::Rect::from_size({x, y}, {w, w});
    // The index goes into the id so that the two buttons stay distinct regions.
    const ui::Response resp = area.region(area.id().with("vote").with(i), r, ui::sense::kClickAndFocus);
    if (resp.hovered) area.context().set_cursor(ui::Cursor::PointingHand);
    p.circle(r.center(), w * 0.5f, ui::black(std::clamp(70.0f * h, 0.0f, 255.0f)));
    ui::thumb_glyph(p, r.center().x, r.center().y, w * 0.5f, i == 0,
                          ui::scale(ui::kText, h * (resp.hovered ? 1.0f : 0.55f)));
    // Without a click `action` keeps whatever the caller had in it.
    if (resp.clicked) action = std::pair<std::uint8_t, std::uint8_t>{5, i == 0 ? 1 : 0};
    x += w + 6;
  }
}

}  // namespace kor::hud
