/*
 * Lays out, draws and reads the pause panel, and paints the two corner icons and the notice. One
 * chain of measures places everything: the page's row count gives the panel's height, the height
 * gives its top, and the buttons stack down from there, so the row count, the measures and the
 * button list must change together. While the game is paused with its options closed, each call
 * moves the focus to follow the pointer, then senses and paints button by button and returns the
 * action clicked. The game is only read here; the caller gets an action or, in touch mode, a list
 * of rectangles. The corner icons only draw, and sense no clicks themselves.
 */
#include "app/screens/pause.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "app/hud/pad_glyphs.h"
#include "app/lang/lang.h"
#include "app/match/game.h"
#include "app/progress/contracts.h"
#include "sim/core/contract.h"
#include "app/screens/collector.h"
#include "app/ui/fonts.h"
#include "app/ui/hud_paint.h"
#include "app/ui/painter.h"
#include "app/ui/text_layout.h"

namespace kor::pause {
namespace {

using screens::Color;

constexpr Color kDim{179, 185, 185, 191};
// The painter and the buttons' regions share this layer, so the buttons are sensed at the level
// they are drawn on.
const ui::LayerId kLayer{ui::Order::Foreground, "pause"};
// Indexed by the tutorial's stage number. Several stages can share a step: 0 to 2 all read step 1,
// and 7 and 8 both read step 6.
constexpr std::uint8_t kTrainingStep[10] = {1, 1, 1, 2, 3, 4, 5, 6, 6, 7};

// A tutorial at stage Done counts as not running: SKIP STEP goes away and the status line turns
// back to counting targets.
bool tutorial_running(const game::Game& g) {
  return g.run_active && g.world.tutorial && g.world.tutorial->stage != TutorialStage::Done;
}

// Living mechs of any side but the player's; allies and the player are left out.
std::uint32_t targets_left(const World& w) {
  std::uint32_t n = 0;
  const int side = w.player().side;
  for (const Mech& m : w.mechs)
    if (!m.is_player && m.alive && m.side != side) ++n;
  return n;
}

// The rows under the primary row, by the page: main RESUME, [SKIP STEP], OPTIONS, QUIT, REPORT A
// BUG, [DEVELOPER]; developer FINISH · WON, [empty], FINISH · LOST, GPU SMOKE, BACK.
std::uint32_t row_count(const Inputs& in, bool tutorial) {
  // Must match the rows buttons() steps through, or the column no longer fits the panel. The main
  // page in developer mode with a tutorial has 3 + 1 + 1 = 5 rows; the developer page has 3 + 1 =
  // 4, its tutorial row being the empty slot.
  const bool dev_page = in.developer && in.developer_open;
  return 3 + (in.developer && !dev_page ? 1 : 0) + (tutorial ? 1 : 0);
}

}  // namespace

Geometry geometry(float aw, float ah, std::uint32_t rows) {
  Geometry g;
  // Short screens take the compact sizes. Five rows at full size on a wide screen need 5 * 54 + 48
  // + 74 + 52 + 28 = 472 points, more than 460; compact they need 5 * 48 + 48 + 62 + 46 + 28 =
  // 424.
  if (ah < 460.0f) g.title = 62, g.primary = 46, g.row = 36, g.gap = 12;
  const bool wide = aw >= 520.0f;
  g.pad = wide ? 28.0f : 20.0f;
  g.title_size = wide ? 30.0f : 24.0f;
  g.primary_text = wide ? 17.0f : 15.0f;
  g.width = std::min(aw - 28.0f, 440.0f);
  // Each row brings the gap above it, so the last one is followed by the bottom pad alone. The 48
  // is the status line's band between title and primary button, and buttons() starts its column
  // below the same 48.
  g.height = static_cast<float>(rows) * (g.row + g.gap) + 48.0f + g.title + g.primary + g.pad;
  return g;
}

std::string status_line(const game::Game& g, bool developer_page) {
  const World& w = g.world;
  std::vector<std::string> parts;
  if (w.run_phase == RunPhase::Countdown || w.run_phase == RunPhase::Wave) {
    if (const ContractDef* def = contract::running(w)) {
      parts.emplace_back(progress::contract_name(def->index));
    } else {
      // A wave number still at 0 is shown as wave 1.
      const std::uint32_t wave = std::max<std::uint32_t>(w.wave, 1);
      parts.push_back(lang::fill(lang::t("WAVE {n}/{of}"), {{"n", wave}, {"of", std::uint32_t{5}}}));
    }
  }
  // The developer page counts targets even during training. The other branch is reached only with
  // a tutorial running, so w.tutorial can be dereferenced there.
  if (!tutorial_running(g) || developer_page) {
    const std::uint32_t n = targets_left(w);
    parts.push_back(lang::fill(lang::tn("{n} TARGET", "{n} TARGETS", n), {{"n", n}}));
  } else {
    // Clamped to 9, the last index of the ten-entry step table.
    const auto stage = static_cast<std::size_t>(std::min<std::uint8_t>(static_cast<std::uint8_t>(w.tutorial->stage), 9));
    parts.push_back(lang::fill(lang::t("TRAINING {n}/{of}"),
                               {{"n", std::uint32_t{kTrainingStep[stage]}}, {"of", std::uint32_t{6}}}));
  }
  parts.push_back(screens::hours_minutes_seconds(g.rec_clock));  // the run's own clock, which the training runs too
  std::string out;
  for (std::size_t i = 0; i < parts.size(); ++i) out += (i ? "  \u00B7  " : "") + parts[i];
  return out;
}

// Works out the panel's measures again from the same inputs as screen(), so the buttons land
// inside the panel drawn there; a change to the centring belongs in both.
std::vector<Button> buttons(const Inputs& in, bool tutorial, Rect S) {
  const float aw = S.width() - in.margins.left - in.margins.right;
  const float ah = S.height() - in.margins.top - in.margins.bottom;
  const bool dev_page = in.developer && in.developer_open;
  const Geometry geo = geometry(aw, ah, row_count(in, tutorial));
  const float cx = S.min_x + in.margins.left + aw * 0.5f, cy = S.min_y + in.margins.top + ah * 0.5f;
  const float top = cy - geo.height * 0.5f;
  // 250 points wide, less only when the panel is narrow: an available width of 300 gives a panel
  // of 272, and 272 - 2 * 20 = 232.
  const float bw = std::min(geo.width - 2.0f * geo.pad, 250.0f);
  const float x0 = cx - bw * 0.5f, x1 = cx + bw * 0.5f;
  std::vector<Button> out;
  float y = top + geo.title + 48.0f;
  // Places a button at the current y without moving on; next() does that, and must be told the
  // same kind of row, as the primary one is taller.
  auto add = [&](Action a, std::string text, std::uint8_t look, bool primary = false) {
    const float h = primary ? geo.primary : geo.row;
    out.push_back({{x0, y, x1, y + h}, a, std::move(text), look});
  };
  auto next = [&](bool primary) { y += (primary ? geo.primary : geo.row) + geo.gap; };
  const bool skip = tutorial;
  if (!dev_page) {
    add({0, 0}, std::string(lang::t("RESUME")), 0, true);
    next(true);
    if (skip) {
      add({3, 0}, std::string(lang::t("SKIP STEP")), 1);
      next(false);
    }
    add({1, 0}, std::string(lang::t("OPTIONS")), 1);
    next(false);
    add({2, 0}, std::string(lang::t(skip ? "LEAVE TUTORIAL" : "QUIT")), 1);
    next(false);
    add({4, 0}, std::string(lang::t("REPORT A BUG")), 2);
    next(false);
    if (in.developer) add({5, 1}, "DEVELOPER", 2);
  } else {
    add({6, 1}, "FINISH \u00B7 WON", 0, true);
    next(true);
    if (skip) next(false);  // the skip slot stays empty
    add({6, 0}, "FINISH \u00B7 LOST", 1);
    next(false);
    // Blocked matters only while the smoke is switched on; switched off, the label reads OFF
    // either way.
    add({7, 0}, in.smoke_on && in.smoke_blocked ? "GPU SMOKE: NOT AT VERY LOW" : in.smoke_on ? "GPU SMOKE: ON" : "GPU SMOKE: OFF", 3);
    next(false);
    add({5, 0}, "BACK", 2);
  }
  return out;
}

namespace {
// Built from the action alone, so a button keeps its focus when the layout or language changes.
// The argument tells FINISH WON from FINISH LOST, which share kind 6. The focus request in
// screen() relies on the same id.
ui::Id button_id(Action a) { return ui::Id("pause-act").with(a.kind).with(a.argument); }
}  // namespace

bool actions(ui::Context& ctx, Rect r, Action action, bool collect, screens::Lights lights,
             std::vector<app::TapTargets::PauseCard>& targets, Action& out) {
  // In touch mode no region is made and the action stays untouched, so it remains 255 and the
  // choice has to come through the listed targets.
  if (collect) {
    targets.push_back({screens::app_rect(r), action.kind, action.argument});
    return false;
  }
  const ui::Id id = button_id(action);
  // RESUME stands chosen (Enter resumes): the first Down or Tab moves on from it.
  if (action.kind == 0) ctx.set_standing(id);
  ui::Response resp = ctx.region(kLayer, id, r, ui::sense::kClickAndFocus);
  if (action.kind == 0) tv::focus_if_none(ctx, resp, lights.tv);
  // Set before the hover is cleared below, so the hand shows even over a button that is not lit.
  if (resp.hovered) ctx.set_cursor(ui::Cursor::PointingHand);
  // A pointer resting on a button the keys have left does not light it: one button looks chosen.
  if (!ctx.no_focus() && !resp.has_focus) resp.hovered = false;
  const bool lit = screens::lit(ctx, resp, lights);
  if (resp.clicked) out = action;
  return lit;
}

void plate(ui::Painter& p, Rect r, bool lit) {
  // The face goes on last and covers the middle of both fringes, leaving just their shifted edges
  // to show; lighting the plate mainly strengthens those edges.
  screens::cut_hexagon(p, r, -3, 14, ui::scale({255, 59, 59, 255}, lit ? 0.8f : 0.175f));
  screens::cut_hexagon(p, r, 3, 14, ui::scale({159, 232, 255, 255}, lit ? 0.7f : 0.15f));
  screens::cut_hexagon(p, r, 0, 14, lit ? ui::kAccentHover : ui::kAccent);
}

Result screen(ui::Context& ctx, const Inputs& in) {
  Result result;
  // An empty result has kind 255 and no targets, which the caller takes as nothing chosen.
  if (!in.game || !in.game->paused || in.options_open) return result;
  const game::Game& g = *in.game;
  const Rect S = ctx.screen_rect();
  const double now = ctx.time();
  // The pause sign blinks: lit for 0.48 s of every 0.8 s, and the frame after a change is asked
  // for, a frame's time later so that it lands past the change.
  const float t = static_cast<float>(now) * 1.25f;
  const float f = t - std::floor(t);
  const float blink = f < 0.6f ? 1.0f : 0.35f;
  // Capped at a tenth of a second, so one long frame cannot put off the next blink by much.
  const double dt = std::clamp(ctx.frame_time(), 0.0, 0.1);
  // At f = 0.2 the sign goes dim in (0.6 - 0.2) / 1.25 = 0.32 s; at f = 0.8 it lights again in
  // 0.16 s.
  ctx.request_repaint_after(((f < 0.6f ? 0.6f : 1.0f) - f) / 1.25f + 0.002f + dt);

  ui::Painter& p = ctx.painter(kLayer);
  p.fill_rect(S, 0, ui::black(60));
  ui::paint_backdrop(p, S);
  const float aw = S.width() - in.margins.left - in.margins.right;
  const float ah = S.height() - in.margins.top - in.margins.bottom;
  const bool dev_page = in.developer && in.developer_open;
  const bool tutorial = tutorial_running(g);
  const Geometry geo = geometry(aw, ah, row_count(in, tutorial));
  const float cx = S.min_x + in.margins.left + aw * 0.5f, cy = S.min_y + in.margins.top + ah * 0.5f;
  const Rect panel{cx - geo.width * 0.5f, cy - geo.height * 0.5f, cx + geo.width * 0.5f, cy + geo.height * 0.5f};
  p.fill_rect(panel, 3, ui::black(165));
  p.stroke_rect(panel, 3, {1.0f, {38, 39, 40, 41}});
  ui::paint_corners(p, panel.grown(4), 16, {1.6f, {41, 207, 193, 230}});

  // Title with the pause sign.
  const float S_ = geo.title_size;
  const std::string_view paused = lang::t("PAUSED");
  const float spacing = fonts::letter_spacing(paused, 0.2f * S_);
  const ui::TextJob job = ui::text_job(paused, ui::display(S_), 0.2f * S_, ui::kText);
  const float gw = ui::layout_job(p.layout(), job)->rect.width();
  const float group = gw + 0.62f * S_ + 0.5f * S_ - spacing;
  const float gx0 = cx - group * 0.5f, yc = panel.min_y + geo.title * 0.5f;
  // The two bars exactly fill the sign's width of 0.62 of the title size, since 0.38 + 0.62 = 1.
  // At size 30 they start at 0 and 11.5, are 7.1 wide, and end at 18.6.
  const float bar = 0.38f * 0.62f * S_;
  for (const float bx : {gx0, gx0 + 0.62f * 0.62f * S_})
    p.fill_rect({bx, yc - 0.36f * S_, bx + bar, yc + 0.36f * S_}, 1, ui::scale(ui::kAccent, blink));
  const float tx = gx0 + 0.62f * S_ + 0.5f * S_;
  // The red and cyan copies sit 0.03 of the size to either side, 0.9 points at size 30, and come
  // before the plain text so that only their edges show.
  ui::paint_text(p, tx - 0.03f * S_, yc, ui::kLeftCenter, paused, ui::display(S_), 0.2f * S_, {153, 35, 35, 153});
  ui::paint_text(p, tx + 0.03f * S_, yc, ui::kLeftCenter, paused, ui::display(S_), 0.2f * S_, {80, 116, 128, 128});
  ui::paint_text(p, tx, yc, ui::kLeftCenter, paused, ui::display(S_), 0.2f * S_, ui::kText);
  ui::paint_gauge_scale(p, panel.min_x + geo.pad, panel.max_x - geo.pad, panel.min_y + geo.title, 6.0);
  ui::paint_text(p, cx, panel.min_y + geo.title + 24.0f, ui::kCenter, status_line(g, dev_page), ui::bold(13), 2.0f,
                 ui::kGreyEdge);

  const std::vector<Button> list = buttons(in, tutorial, S);
  // The button the pointer moves onto takes the keyboard focus, before any is drawn lit: the lit
  // button is the one Enter takes.
  if (const auto at = ctx.pointer().pos; at && !in.touch_mode && ctx.pointer_moved())
    for (const Button& b : list)
      if (b.rect.contains(*at)) ctx.request_focus(button_id(b.action));
  for (const Button& b : list) {
    // Sensed before it is painted, as the colours below depend on whether it is lit.
    const bool lit = actions(ctx, b.rect, b.action, in.touch_mode, in.lights, result.targets, result.action);
    const screens::Vec2 c = b.rect.center();
    switch (b.look) {
      case 0: {
        plate(p, b.rect, lit);
        ui::paint_text(p, c.x, c.y, ui::kCenter, b.text, ui::display(geo.primary_text), b.action.kind == 0 ? 4.0f : 3.0f,
                       ui::kBadgeInk);
        break;
      }
      case 1:
      case 3: {
        p.rect(b.rect, ui::Radii(2), ui::black(lit ? 170 : 120), {1.2f, lit ? ui::kAccent : ui::kGreyEdge},
               ui::StrokePlace::Inside);
        if (b.look == 1) {
          ui::paint_text(p, c.x, c.y, ui::kCenter, b.text, ui::bold(14), 2.5f, lit ? ui::kAccent : ui::kText);
        } else {
          // The blocked label is the longest of the three, so it is set smaller and tighter.
          const bool blocked = in.smoke_on && in.smoke_blocked;
          ui::paint_text(p, c.x, c.y, ui::kCenter, b.text, ui::bold(blocked ? 11.5f : 13.0f), blocked ? 1.5f : 2.0f,
                         lit || in.smoke_on ? ui::kAccent : ui::kText);
        }
        break;
      }
      default: {
        const Color unlit = b.action.kind == 4 ? Color{83, 86, 86, 89} : Color{86, 89, 89, 92};
        p.rect(b.rect, ui::Radii(2), ui::black(lit ? 170 : 90), {1.0f, lit ? ui::kAccent : unlit}, ui::StrokePlace::Inside);
        ui::paint_text(p, c.x, c.y, ui::kCenter, b.text, ui::bold(12.5f), 2.0f, lit ? ui::kAccent : kDim);
        break;
      }
    }
  }

  // The key beside RESUME: Escape without a pad, the remote's back on a TV.
  if (!dev_page && !list.empty()) {
    const float x1 = list.front().rect.max_x;
    // The room between the button and the panel's pad. A 440 panel leaves 220 - 28 - 125 = 67
    // points and the hint fits; an available width of 360 leaves 166 - 20 - 125 = 21 and it is
    // dropped.
    const float free_space = (panel.max_x - geo.pad) - x1;
    const float yr = list.front().rect.center().y;
    if (in.lights.tv) {
      // Looked up by kind, because QUIT moves down one place when SKIP STEP is listed. The TV's
      // badge stands beside QUIT, not RESUME.
      const auto quit = std::find_if(list.begin(), list.end(), [](const Button& b) { return b.action.kind == 2; });
      if (quit != list.end()) ui::paint_icon_badge(p, x1 + 22.0f, quit->rect.center().y, 12.0f, 5, ui::kText);
    } else if (in.pad_family == 0) {
      if (!in.touch_mode && free_space >= 58.0f) {
        ui::Rect cap{x1 + 12.0f, yr - 11.0f, x1 + 58.0f, yr + 11.0f};
        ui::paint_button(p, cap, lang::t("ESC"), false, 10.0f);
      }
    } else if (free_space >= 58.0f) {
      // The pad's menu button; the Nintendo family's is narrower.
      const std::uint8_t family = onboard::pad_family(in.pad_family);
      (void)onboard::pad_glyph(p, x1 + 12.0f + (family == 3 ? 12.0f : 16.2f), yr, 24.0f, 8, family, false, 1.0f);
    }
  }
  // Drawn last, so the lines run over the panel and its buttons too.
  screens::scan_lines(p, S);
  return result;
}

void button(ui::Context& ctx, const game::Game& g, const Corner& c) {
  if (!c.touch_ui || c.overlay_hidden || !g.run_active || g.summary || g.paused) return;
  const Rect S = ctx.screen_rect();
  ui::Painter& p = ctx.painter({ui::Order::Foreground, "pause-button"});
  // With small margins the centre is 32 points in and 28 down, mirroring the fullscreen icon in
  // the other corner; larger margins push it further in.
  const Vec2 at{S.min_x + std::max(c.margins.left, 22.0f) + 10.0f, S.min_y + std::max(c.margins.top, 18.0f) + 10.0f};
  for (const float dx : {-3.5f, 3.5f}) {
    const Rect bar{at.x + dx - 1.75f, at.y - 6.5f, at.x + dx + 1.75f, at.y + 6.5f};
    p.fill_rect(bar.grown(1.0f), 1, ui::black(110));
    p.fill_rect(bar, 1, {202, 209, 210, 217});
  }
}

}  // namespace kor::pause

namespace kor::ui {

Rect fullscreen_box(Rect S) {
  // The box is 44 points square, reaching from 10 to 54 points off the right edge and from 6 to 50
  // below the top. Hover and clicks should both use it, so that they agree.
  const Vec2 at{S.max_x - 32.0f, S.min_y + 28.0f};
  return {at.x - 22.0f, at.y - 22.0f, at.x + 22.0f, at.y + 22.0f};
}

void fullscreen_button(Context& ctx, const pause::Corner& c) {
  if (c.overlay_hidden) return;
  const Rect box = fullscreen_box(ctx.screen_rect());
  const Vec2 at = box.center();
  // The notice under the corner shows in a run too, over the pause panel (a bug report sent from
  // it, the freed cursor), and on a TV, which has no full-screen button.
  if (c.toast) {
    // Full strength until half a second is left, then a straight fade: 0.25 s left gives 0.5, and
    // zero or less gives 0.
    const float fade = 2.0f * std::min(std::max(c.toast_left, 0.0f), 0.5f);
    hud::outlined_text(ctx.painter({Order::Tooltip, "toast"}), {at.x + 10.0f, at.y + 26.0f}, 0x0002, *c.toast,
                       proportional(15), scale(kText, fade), 150);
  }
  if (!c.fullscreen_offered) return;
  Painter& p = ctx.painter({Order::Foreground, "fullscreen"});
  const Color ink = scale(kText, c.pointer && box.contains(*c.pointer) ? 1.0f : 0.7f);
  const Stroke s{1.5f, ink};
  // Either way the arms span 2 to 6 points from the centre: windowed they start at 6 and run back
  // 4, fullscreen they start at 2 and run out 4.
  const float d = c.fullscreen ? 2.0f : 6.0f, arm = c.fullscreen ? 4.0f : -4.0f;
  for (const float sx : {-1.0f, 1.0f})
    for (const float sy : {-1.0f, 1.0f}) {
      const Vec2 corner{at.x + sx * d, at.y + sy * d};
      // Windowed the arms run inwards from the outer corners; fullscreen outwards from the inner ones.
      p.line(corner, {corner.x + sx * arm, corner.y}, s);
      p.line(corner, {corner.x, corner.y + sy * arm}, s);
    }
}

}  // namespace kor::ui
