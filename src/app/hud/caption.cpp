// The co-pilot's subtitle: the radio line playing now, on a dark plate, placed on the free row
// nearest its preferred height at the widest of three wrap widths that gets close, clear of the
// HUD's texts, the touch buttons and the tutorial's target.
#include <algorithm>
#include <cmath>

#include "app/hud/hud_frame.h"
#include "app/hud/pad_glyphs.h"
#include "app/hud/prompt.h"
#include "app/match/game.h"
#include "app/ui/text_layout.h"
#include "sim/core/tutorial_step.h"
#include "sim/core/world.h"

namespace kor::hud {
namespace {

// The screen box of the mech the tutorial wants the player to look at.
std::optional<Rect> tutorial_target_box(const Frame& f) {
  const World& w = f.g.world;
  auto id = tutorial::stage_target(w);
  if (!id) id = tutorial::aim_dummy(w);
  if (!id) return std::nullopt;
  for (const Mech& m : w.mechs) {
    if (m.id != *id) continue;
    const auto feet = f.project(m.pos), head = f.project(m.pos + Vec3{0, 9 * m.size, 0});
    if (!feet || !head) return std::nullopt;
    const float side = 0.4f * std::max(24.0f, std::abs(feet->y - head->y));
    return Rect{std::min(feet->x, head->x) - side, std::min(feet->y, head->y) - 6, std::max(feet->x, head->x) + side,
                std::max(feet->y, head->y) + 6};
  }
  return std::nullopt;
}

}  // namespace

void caption(Frame& f) {
  const comms::Comms& radio = f.g.radio;
  if (!radio.current || !radio.shown) return;
  const Layout& l = f.lay;
  const std::string& text = radio.current->text;
  const float age = static_cast<float>(radio.clock - radio.shown->at);
  const float fade = std::clamp(age / 0.3f, 0.0f, 1.0f);
  const Color color = scale(radio.current->priority == 3 ? kWarningRed : kWhite, fade);

  std::vector<Rect> avoid = f.avoid;
  if (f.in.touch_ui && f.in.touch_layout) {
    const touch::TouchLayout& t = *f.in.touch_layout;
    auto button = [&](float x, float y, float r) { avoid.push_back({x - r - 8, y - r - 8, x + r + 8, y + r + 8}); };
    button(t.fire_x, t.fire_y, t.fire_radius);
    for (const touch::Button& b : {t.salvo, t.dodge, t.fly, t.kick}) button(b.x, b.y, b.radius);
    const float label_y = t.stick_y + t.size + 12;
    avoid.push_back({t.stick_x - 40, label_y - 9, t.stick_x + 40, label_y + 9});
  }
  if (f.tutorial)
    if (const auto box = tutorial_target_box(f)) avoid.push_back(*box);
  if (f.cross) avoid.push_back(*f.cross);

  const Rect s = l.screen;
  const bool portrait = f.tutorial && s.height() > s.width();
  const float share = f.tutorial ? 0.8f : 0.64f;
  PromptRequest req;
  req.layout = &f.p.layout();
  req.text = text;
  req.color = color;
  req.base_width = (l.right - l.left) - 2 * l.ox;
  req.margin = {16, 4};
  req.bounds = s;
  req.preferred = share;
  req.centre_x = l.centre.x;
  req.avoid = avoid;
  req.frame = {l.left, l.top, l.right, l.bottom};
  req.family = onboard::pad_family(f.in.pad_family);
  if (portrait) {
    // Under the texts at the top of a tall screen.
    req.keep_out = true;
    req.keep_out_bottom = l.top;
    bool any = false;
    for (const Rect& r : f.keep_out)
      if (r.center().y < s.min_y + 0.35f * s.height()) {
        req.keep_out_bottom = any ? std::max(req.keep_out_bottom, r.max_y) : r.max_y;
        any = true;
      }
  }
  // A screen with no row free for the caption at its size (a short one, with the minimap and the
  // readouts beside its middle) gets it smaller before it covers them.
  std::optional<PromptRow> best;
  for (const float size : {19.0f, 16.0f, 14.0f}) {
    req.size = size;
    for (const float factor : {1.0f, 0.75f, 0.5f})
      if (const auto row = paint_prompt(req, factor); row && (!best || row->distance < best->distance)) best = row;
    if (best) break;
  }
  if (!best) req.size = 19;
  const PromptRow chosen = best.value_or(PromptRow{s.min_y + s.height() * (portrait ? 0.2f : share), req.base_width, 0});

  // Laid out without a colour of its own, so that each copy takes the one it is drawn in: the
  // outline's black, then the caption's.
  const LaidPrompt laid =
      layout_prompt(f.p.layout(), text, bold_font(req.size), {}, chosen.wrap, ui::Align::Center, req.family);
  const Vec2 size{laid.rect().width(), laid.rect().height()};
  const Vec2 at{l.centre.x - 0.5f * size.x, chosen.y - 0.5f * size.y};
  const Rect rect = Rect::from_size(at, size);
  f.p.fill_rect(caption_plate(rect), 3, ui::black(70 * fade));
  draw_prompt(f.p, laid, at, color, 150 * fade, req.family);
  f.caption = rect;
}

}  // namespace kor::hud
