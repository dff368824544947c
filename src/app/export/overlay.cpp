/*
 * Draws two things: the layer over each exported picture, and the card the app shows while a video
 * is made or ready. `overlay` paints by mode and by the time `t` within its phase, so its fades
 * follow video time and not the clock. For the card, `making_state` turns progress and elapsed
 * time into a `CardState`, which goes through `card`, `progress_area` and `progress_panel` to
 * `buttons`; the pressed action comes back the same way. The height the panel turns out to need is
 * kept in the UI's memory and sizes the card in the next frame.
 */
#include "app/export/overlay.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

#include <fmt/format.h>

#include "app/export/export.h"
#include "app/net/web_host.h"
#include "app/lang/lang.h"
#include "app/match/game.h"
#include "app/screens/debrief.h"
#include "app/screens/title.h"
#include "app/ui/kit.h"
#include "app/ui/text_layout.h"

namespace kor::video {
namespace {

using ui::Color;
using ui::Painter;
using ui::Rect;
using ui::Vec2;

constexpr Color kPanel{3, 5, 5, 199}, kPanelEdge{29, 30, 30, 31}, kBracket{202, 209, 210, 217};
constexpr Color kCardFloor{4, 7, 7, 255}, kRec{255, 59, 59, 255}, kTimer{202, 209, 210, 217};
constexpr Color kHint{167, 172, 173, 179}, kTrackFill{32, 161, 150, 179};

float clamp01(float v) { return std::clamp(v, 0.0f, 1.0f); }

// The factor is clamped here, so callers can pass a plain ramp such as (t - 0.25) / 0.4, which is
// below 0 before its start and above 1 after its end.
Color times(Color c, float k) { return ui::scale(c, clamp01(k)); }

void fill_screen(Painter& p, Rect s, Color c) { p.fill_rect(s, 0.0f, c); }

// The dark band of the cold open: solid between the inner rows, fading out over the outer ones.
void band(Painter& p, Rect s, float y) {
  // The rows lie 75 and 26.25 above and below `y`, so the band is 150 high with a solid middle of
  // 52.5. The fade comes from blending the vertex colours between rows.
  const std::array<float, 4> rows{y - 75.0f, y - 26.25f, y + 26.25f, y + 75.0f};
  const std::array<std::uint8_t, 4> alpha{0, 150, 150, 0};
  std::vector<ui::MeshVertex> v;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const Color c = ui::black(alpha[i]);
    v.push_back({{s.min_x, rows[i]}, {0, 0}, c});
    v.push_back({{s.max_x, rows[i]}, {0, 0}, c});
  }
  std::vector<std::uint32_t> idx;
  // Each row has put in its left vertex, then its right, so strip q starts at vertex 2q and shares
  // its lower row with the next strip. Strip 1 is made of the triangles 2, 3, 5 and 2, 5, 4.
  for (std::uint32_t q = 0; q < 3; ++q) {
    const std::uint32_t a = q * 2;
    idx.insert(idx.end(), {a, a + 1, a + 3, a, a + 3, a + 2});
  }
  p.mesh(v, idx);
}

void watermark(Painter& p) {
  const std::string_view host = net::web_host();
  const ui::Font f = ui::bold(19);
  // Twelve faint copies on a circle of radius 1.6, 30 degrees apart and 0.6 lower, add up to a
  // soft dark edge that keeps the light text legible on any picture. Copy 3, at 90 degrees, lies
  // 2.2 below the text. The text itself comes last, over its shadows.
  for (int k = 0; k < 12; ++k) {
    const float a = static_cast<float>(k) * 2.0f * std::numbers::pi_v<float> / 12.0f;
    ui::paint_text(p, 20.0f + 1.6f * std::cos(a), 58.0f + 1.6f * std::sin(a) + 0.6f, ui::kLeftTop, host, f, 0.0f,
                   ui::black(34));
  }
  ui::paint_text(p, 20.0f, 58.0f + 1.4f, ui::kLeftTop, host, f, 0.0f, ui::black(120));
  ui::paint_text(p, 20.0f, 58.0f, ui::kLeftTop, host, f, 0.0f, Color{219, 226, 227, 235});
}

std::string clock_text(float seconds) {
  // Negative times become 0 before the conversion, which is undefined for a negative float.
  // Fractions are cut off, and minutes do not roll over into hours: 75.9 gives "01:15" and 3600
  // gives "60:00".
  const auto s = static_cast<std::uint32_t>(std::max(seconds, 0.0f));
  return fmt::format("{:02}:{:02}", s / 60, s % 60);
}

}  // namespace

// Three orders are stacked: the held picture in the background, fades and cards in the middle, the
// watermark in front. The watermark therefore stays visible through every fade to black.
void overlay(ui::Context& ctx, const OverlayInput& in) {
  const Rect s = ctx.screen_rect();
  const float cx = (s.min_x + s.max_x) * 0.5f, cy = (s.min_y + s.max_y) * 0.5f;
  if (in.mode == Mode::ColdOpen) {
    Painter& p = ctx.painter({ui::Order::Background, "export-cold"});
    // The held picture grows about its centre from 1 to 1.05 times its size over the 0.7 s of the
    // cold open; at 0.35 s it stands at 1.025. An image id of 0 means that there is no picture to
    // draw.
    const float k = 1.0f + 0.05f * std::min(in.t / 0.7f, 1.0f);
    const Rect pic{cx - s.width() * 0.5f * k, cy - s.height() * 0.5f * k, cx + s.width() * 0.5f * k,
                   cy + s.height() * 0.5f * k};
    if (in.still != 0) p.image(in.still, pic, Rect{0, 0, 1, 1}, Color{255, 255, 255, 255});
    const float line = s.min_y + s.height() * 0.24f;
    band(p, s, line);
    title::logo(p, cx, line, 52.0f, s.width() * 0.88f, 0.4 + in.t);
  }
  Painter& p = ctx.painter({ui::Order::Middle, "export"});
  if (in.fade > 0.0f) fill_screen(p, s, ui::black(std::min(in.fade, 1.0f) * 255.0f));
  if (in.mode == Mode::EndCard && in.summary) {
    ui::Area area(ctx, "export-result", ui::Order::Middle, {cx, cy - 20.0f});
    Painter& r = area.painter();
    fill_screen(r, s, ui::black(150));
    // The summary fades in from 0.3 s to 0.7 s, while the veil below is still lifting; before that
    // the ramp is negative, which `card_area` treats as 0.
    export_ui::card_area(area, s, (in.t - 0.3f) / 0.4f, in.summary->run, in.summary->run.record, in.summary->best);
    // A black veil over the card, painted after it: it lifts over the first 0.4 s and closes again
    // from 2.65 s to the card's end at 3 s. At 0.1 s it is 0.75, at 2.825 s 0.5; in between both
    // ramps are at or below 0 and nothing is drawn.
    const float veil = std::min(std::max(1.0f - in.t / 0.4f, (in.t - 2.65f) / 0.35f), 1.0f);
    if (veil > 0.0f) fill_screen(r, s, ui::black(255.0f * veil));
  }
  if (in.mode == Mode::ResultCard) {
    fill_screen(p, s, kCardFloor);
    // Faint dark lines every 3 points, drawn before the logo and texts so that these stay clear of
    // them.
    for (float y = s.min_y; y < s.max_y; y += 3.0f) p.line({s.min_x, y}, {s.max_x, y}, {1.0f, ui::black(26)});
    title::logo(p, cx, cy - 70.0f, 46.0f, s.width() * 0.84f, 0.3 + in.t);
    // The two texts come in one after the other: the host from 0.25 s to 0.65 s, the question from
    // 0.55 s to 0.95 s.
    ui::paint_text(p, cx, cy + 18.0f, ui::kCenter, net::web_host(), ui::bold(30), 0.0f,
                   times(ui::kAccent, (in.t - 0.25f) / 0.4f));
    ui::paint_text(p, cx, cy + 52.0f, ui::kCenterTop, lang::t("Can you do better?"), ui::proportional(21), 0.0f,
                   times(ui::kText, (in.t - 0.55f) / 0.4f));
    // Opens from black over 0.4 s. The condition keeps the alpha from going negative afterwards.
    if (in.t / 0.4f < 1.0f) fill_screen(p, s, ui::black((1.0f - in.t / 0.4f) * 255.0f));
  }
  watermark(ctx.painter({ui::Order::Foreground, "export-mark"}));
}

// Assumes that the rest goes at the average pace so far: a quarter done after 10 s leaves 0.75 *
// 10 / 0.25 = 30 s. Kind 1 shows this estimate, and needs more than 1 s and 8 % behind it, as the
// first values jump about; kind 0 shows none. Zero progress is kept out of the division.
CardState making_state(float progress, float elapsed) {
  CardState s;
  s.progress = progress;
  s.elapsed = elapsed;
  s.kind = elapsed > 1.0f && progress > 0.08f ? 1 : 0;
  s.seconds_left = progress > 0.0f ? (1.0f - progress) * elapsed / progress : 0.0f;
  return s;
}

// The total is the elapsed time plus the estimate, so it shifts as the estimate does: 10 s gone
// and 30 s left reads "00:10 / 00:40".
std::string timer_text(const CardState& s) {
  const std::string total = s.kind == 1 ? clock_text(s.elapsed + std::max(s.seconds_left, 0.0f)) : "--:--";
  return clock_text(s.elapsed) + " / " + total;
}

std::optional<std::string> seconds_left_text(const CardState& s) {
  if (s.kind != 1) return std::nullopt;
  // Rounded up and never below 1, so the text does not promise 0 s while work goes on: 12.3 gives
  // 13, 0.2 gives 1.
  const auto n = static_cast<std::uint32_t>(std::max(std::ceil(s.seconds_left), 1.0f));
  return lang::fill(lang::t("About {n} s left"), {{"n", n}});
}

std::string percent_text(const CardState& s) {
  return fmt::format("{} %", static_cast<int>(std::lround(clamp01(s.progress) * 100.0f)));
}

}  // namespace kor::video

namespace kor::export_ui {
namespace {

using ui::Color;
using ui::Painter;
using ui::Rect;
using ui::Vec2;
using namespace video;

bool button(ui::Area& area, ui::Id id, Rect r, std::string_view text, bool primary) {
  Painter& p = area.painter();
  // The region is asked for before painting, since its answer decides the colours. Keyboard focus
  // lights the button just as the pointer does.
  const ui::Response resp = area.region(id, r, ui::sense::kClickAndFocus);
  const bool lit = resp.hovered || resp.has_focus;
  if (primary) {
    p.fill_rect(r, 4.0f, lit ? ui::kAccentHover : ui::kAccent);
    ui::paint_text(p, (r.min_x + r.max_x) * 0.5f, (r.min_y + r.max_y) * 0.5f, ui::kCenter, text, ui::bold(17), 0.0f,
                   ui::kBadgeInk);
  } else {
    p.fill_rect(r, 4.0f, lit ? ui::kHighlightFill : ui::kButtonFill);
    p.stroke_rect(r, 4.0f, {1.0f, lit ? ui::kAccent : ui::kGreyBorder});
    ui::paint_text(p, (r.min_x + r.max_x) * 0.5f, (r.min_y + r.max_y) * 0.5f, ui::kCenter, text, ui::bold(16), 0.0f,
                   ui::kText);
  }
  return resp.clicked;
}

}  // namespace

// Returns the action and the height of the row, which the panel adds to its own. While the video
// is being made there is a single Cancel button; at kind 2 the width less a gap of 10 is halved,
// so 336 gives two buttons of 163.
std::pair<std::uint8_t, float> buttons(ui::Area& area, Vec2 at, float width, const CardState& s) {
  if (s.kind != 2) {
    const bool cancel = button(area, "export-cancel", Rect::from_size(at, {140.0f, 40.0f}), lang::t("Cancel"), false);
    return {cancel ? kCancelExport : kNoAction, 40.0f};
  }
  std::uint8_t action = kNoAction;
  const float w = (width - 10.0f) * 0.5f;
  if (button(area, "export-share", Rect::from_size(at, {w, 46.0f}), lang::t("Share video"), true)) action = kShareVideo;
  if (button(area, "export-save", Rect::from_size({at.x + w + 10.0f, at.y}, {w, 46.0f}), lang::t("Save video"), false))
    action = kSaveVideo;
  return {action, 46.0f};
}

bool close_button(ui::Area& area, Rect r) {
  const ui::Response resp = area.region("export-close", r, ui::sense::kClickAndFocus);
  ui::paint_text(area.painter(), (r.min_x + r.max_x) * 0.5f, (r.min_y + r.max_y) * 0.5f, ui::kCenter, lang::t("Close"),
                 ui::bold(16), 0.0f, resp.hovered || resp.has_focus ? ui::kText : kBracket);
  return resp.clicked;
}

// Lays out its rows from the area's position downwards, with `y` as the cursor. The distance
// covered is returned as the height, so a row added here must move `y` or the card will be too
// short for it.
std::pair<std::uint8_t, float> progress_panel(ui::Area& area, float width, const CardState& s, double time) {
  Painter& p = area.painter();
  const Vec2 at = area.pos();
  std::uint8_t action = kNoAction;
  const bool ready = s.kind == 2;
  float y = at.y;
  // Row 1: the light, "REC" and the timer.
  if (ready) {
    p.fill_rect(Rect::from_size({at.x, y + 4.5f}, {9.0f, 9.0f}), 0.0f, ui::kAccent);
  } else if (time - std::floor(time) < 0.7) {
    // Lit for the first 0.7 of every second: on at 12.5, off at 12.8.
    p.circle({at.x + 5.0f, y + 9.0f}, 5.0f, kRec);
  }
  ui::paint_text(p, at.x + 16.0f, y + 9.0f, ui::kLeftCenter, "REC", ui::bold(15), 0.0f, ready ? ui::kGreyEdge : ui::kText);
  if (!ready) ui::paint_text(p, at.x + width, y + 9.0f, ui::kRightCenter, timer_text(s), ui::proportional(15), 0.0f, kTimer);
  y += 18.0f + 16.0f;
  const Rect title = ui::paint_text(p, at.x, y, ui::kLeftTop, lang::t(ready ? "Your video is ready" : "Making your video"),
                                    ui::bold(24), 0.0f, ui::kText);
  // Continues from the bottom of the title as laid out, so the rows below follow its real height.
  y = title.max_y + 22.0f;
  // The track: base line, ticks denser to the right, the filled part and the playhead.
  const float base = y + 14.0f - 3.0f;
  p.line({at.x, base}, {at.x + width, base}, {1.0f, ui::kGaugeLine});
  for (int i = 0; i <= 24; ++i) {
    // The curve 1 - (1 - i/24)^2.2 crowds the ticks to the right: tick 12, the middle one, already
    // stands at 0.78 of the width. Every fourth tick is longer. The playhead does not use the
    // curve; it moves evenly with progress.
    const float x = at.x + (1.0f - std::pow(1.0f - static_cast<float>(i) / 24.0f, 2.2f)) * width;
    p.line({x, base}, {x, base - (i % 4 == 0 ? 6.0f : 3.0f)}, {1.0f, ui::kGaugeTick});
  }
  const float px = at.x + (ready ? 1.0f : clamp01(s.progress)) * width;
  p.line({at.x, base}, {px, base}, {2.0f, kTrackFill});
  p.line({px, base - 10.0f}, {px, base + 4.0f}, {2.0f, ui::kAccent});
  y += 14.0f + 8.0f;
  if (!ready) {
    if (const auto left = seconds_left_text(s))
      ui::paint_text(p, at.x, y + 9.0f, ui::kLeftCenter, *left, ui::proportional(14), 0.0f, kHint);
    ui::paint_text(p, at.x + width, y + 9.0f, ui::kRightCenter, percent_text(s), ui::proportional(14), 0.0f, kHint);
    y += 18.0f;
  }
  y += 18.0f;
  const auto [pressed, rows] = buttons(area, {at.x, y}, width, s);
  action = pressed;
  y += rows;
  if (ready) {
    y += 6.0f;
    // Comes after the share and save row, so a press here replaces the action from there.
    if (close_button(area, Rect::from_size({at.x + (width - 120.0f) * 0.5f, y}, {120.0f, 34.0f}))) action = kCloseCard;
    y += 34.0f;
  }
  return {action, y - at.y};
}

float progress_area(ui::Area& area, float card_width, float inset, const CardState& s, std::uint8_t& out) {
  // The inset is taken off on both sides: a card of 380 with 22 leaves 336 for the panel. `out` is
  // written on each call, with `kNoAction` when nothing was pressed.
  const auto [action, height] = progress_panel(area, card_width - 2.0f * inset, s, area.context().time());
  out = action;
  return height;
}

// The card height stored by `card_anim` in an earlier frame, or none before the first one.
std::optional<float> card_state(ui::Context& ctx, ui::Id id) { return ctx.memory().load<float>(id); }

void card_anim(ui::Context& ctx, ui::Id id, float height) { ctx.memory().store(id, height); }

// The panel is painted before its content, so its height has to be known before the content is
// laid out. The height from an earlier frame is used, or 220 the first time, and it is corrected
// at the end.
std::uint8_t card(ui::Context& ctx, ui::TextureId backdrop, const CardState& state) {
  const ui::LayerId layer{ui::Order::Foreground, "export-card"};
  Painter& p = ctx.painter(layer);
  const Rect s = ctx.screen_rect();
  if (backdrop != 0) p.image(backdrop, s, Rect{0, 0, 1, 1}, Color{205, 205, 205, 255});
  else p.fill_rect(s, 0.0f, kCardFloor);
  p.fill_rect(s, 0.0f, ui::black(40));
  const ui::Id height_id("export-card-h");
  const float w = std::min(s.width() - 48.0f, 380.0f);
  const float h = card_state(ctx, height_id).value_or(220.0f);
  const float cx = (s.min_x + s.max_x) * 0.5f, cy = (s.min_y + s.max_y) * 0.5f;
  const Rect panel{cx - w * 0.5f, cy - h * 0.5f, cx + w * 0.5f, cy + h * 0.5f};
  // A soft shadow 8 points down, 28 points wide.
  for (int i = 0; i < 7; ++i) {
    // Seven rectangles, grown by 14 points down to 2, are laid over each other. Each adds a
    // seventh of the darkness, so the shadow is deepest near the panel and thins out towards its
    // edge.
    const float g = 28.0f * static_cast<float>(7 - i) / 7.0f * 0.5f;
    p.fill_rect(Rect{panel.min_x, panel.min_y + 8.0f, panel.max_x, panel.max_y + 8.0f}.grown(g), g, ui::black(90.0f / 7.0f));
  }
  p.fill_rect(panel, 0.0f, kPanel);
  p.stroke_rect(panel, 0.0f, {1.0f, kPanelEdge});
  const ui::Stroke bracket{2.0f, kBracket};
  for (int corner = 0; corner < 4; ++corner) {
    // Odd corners are on the right, corners 2 and 3 at the bottom, and the arms point inwards:
    // corner 3 runs 18 points left and 18 up from a point 7 outside the panel.
    const float x = corner % 2 == 0 ? panel.min_x - 7.0f : panel.max_x + 7.0f;
    const float y = corner < 2 ? panel.min_y - 7.0f : panel.max_y + 7.0f;
    const float dx = corner % 2 == 0 ? 18.0f : -18.0f, dy = corner < 2 ? 18.0f : -18.0f;
    p.line({x, y}, {x + dx, y}, bracket);
    p.line({x, y}, {x, y + dy}, bracket);
  }
  // The content shares the card's layer, so its regions stand over the card.
  ui::Area content(ctx, layer.id, layer.order, {panel.min_x + 22.0f, panel.min_y + 22.0f});
  std::uint8_t action = kNoAction;
  const float height = progress_area(content, w, 22.0f, state, action);
  // 44 is the inset of 22 above and below. Content of 200 on the first frame stores 244 in place
  // of 220 and asks for another frame, in which the two agree. The tolerance of half a point keeps
  // small rounding differences from asking for repaints without end.
  if (std::abs(height + 44.0f - h) > 0.5f) {
    card_anim(ctx, height_id, height + 44.0f);
    ctx.request_repaint();
  }
  return action;
}

std::uint8_t card_closure(ui::Context& ctx, ui::TextureId backdrop, const video::Export& e) {
  const float elapsed = std::chrono::duration<float>(std::chrono::steady_clock::now() - e.started).count();
  return card(ctx, backdrop, making_state(video::progress(e), elapsed));
}

// Kind 2 makes the panel replace Cancel and the estimate with share, save and close.
std::uint8_t ready_card_closure(ui::Context& ctx, ui::TextureId backdrop) {
  CardState state;
  state.kind = 2;
  state.progress = 1.0f;
  return card(ctx, backdrop, state);
}

void score_line(debrief::Column& ui, const game::RunSummary& run, bool new_record, std::uint32_t best) {
  Painter& p = ui.painter();
  const float k = ui.k();
  const ui::GalleyRef points =
      ui::layout_job(p.layout(), ui::text_job(debrief::score_text(run.result.score), ui::bold(20 * k), 0, ui::kText));
  const Color shade = new_record ? ui::kAccent : kHint;
  const ui::GalleyRef record =
      ui::layout_job(p.layout(), ui::text_job(debrief::record_text(new_record, best), ui::proportional(14 * k), 0, shade));
  // The row is as high as the taller text, and both are placed up from its foot: with heights of
  // 24 and 17 the record starts 7 lower than the points.
  const float h = std::max(points->rect.height(), record->rect.height());
  const float gap = 14.0f * k;
  // The record beside the points, their feet on one line.
  ui.item(
      h,
      [&p, points, record, gap](Vec2 at) {
        const float foot = at.y + std::max(points->rect.height(), record->rect.height());
        p.text({at.x, foot - points->rect.height()}, points, ui::kText);
        p.text({at.x + ui::text_width(*points) + gap, foot - record->rect.height()}, record, ui::kText);
      },
      ui::text_width(*points) + gap + ui::text_width(*record));
}

void card_area(ui::Area& area, Rect rect, float fade, const game::RunSummary& run, bool new_record, std::uint32_t best) {
  Painter& p = area.painter();
  const float before = p.opacity();
  // Multiplied into the opacity already set, so an outer fade still applies, and put back at the
  // end for whoever paints next. A fade that is not finite leaves the opacity as it was.
  if (std::isfinite(fade)) p.set_opacity(before * clamp01(fade));
  debrief::Column column(p, 0.86f * rect.width());
  debrief::summary(column, run, new_record, best, 1.15f);
  // The column has its height only after `summary` has filled it, so it is centred on the area's
  // position here, as the last step.
  column.paint({area.pos().x - column.width() * 0.5f, area.pos().y - column.height() * 0.5f});
  p.set_opacity(before);
}

}  // namespace kor::export_ui

namespace kor::ui {

Response close_cross_button(Area& area, Id id, Rect r) {
  Painter& p = area.painter();
  const Response resp = area.region(id, r, sense::kClick);
  // Disc and cross are measured by the width alone, so the rectangle is expected to be square: a
  // width of 40 gives a radius of 20 and arms reaching 7.2 from the centre. The whole rectangle
  // takes the click, corners outside the disc included.
  const float size = r.width();
  p.circle(r.center(), size / 2, black(70));
  const Color cross = scale(kText, resp.hovered || resp.pressed ? 1.0f : 0.85f);
  const Vec2 c = r.center();
  const float arm = 0.18f * size;
  p.line({c.x - arm, c.y - arm}, {c.x + arm, c.y + arm}, Stroke{2.2f, cross});
  p.line({c.x - arm, c.y + arm}, {c.x + arm, c.y - arm}, Stroke{2.2f, cross});
  return resp;
}

}  // namespace kor::ui
