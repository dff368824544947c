// The short centred lines near the top: the wave counter, the countdown or the contract's
// objective, the storm lines, the tunnel line, the row kept for the lock-on warning and the UI
// pass's banner. Each searches downwards for a row that covers nothing drawn before it; the
// counter keeps a width measured over sample texts, so it does not jitter as its numbers change.
#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "app/hud/contract_marks.h"
#include "app/hud/hud_frame.h"
#include "app/lang/lang.h"
#include "app/match/game.h"
#include "app/match/objective_text.h"
#include "app/ui/text_layout.h"
#include "sim/core/world.h"
#include "sim/maps/canyon.h"
#include "sim/weather/storm_view.h"

namespace kor::hud {
namespace {

constexpr std::uint32_t kWaves = 5;
constexpr Color kTunnel{41, 207, 193, 230};

Vec2 measure(ui::Painter& p, std::string_view text, ui::Font font) {
  const ui::GalleyRef g = ui::layout_text(p.layout(), text, font, {});
  return {g->rect.width(), g->rect.height()};
}

Vec2 largest(Vec2 a, Vec2 b) { return {std::max(a.x, b.x), std::max(a.y, b.y)}; }

Rect box_at(float x, float y, Vec2 size) {
  return {x - 0.5f * size.x, y - 0.5f * size.y, x + 0.5f * size.x, y + 0.5f * size.y};
}

// The first row at or below `pref` whose box of the reserved size (with its margin) covers
// nothing of the avoid list; the preferred row when none fits.
std::optional<float> free_line(const Frame& f, float pref, Vec2 reserved) {
  const auto row = free_row(0, 400, f.lay.centre.x, pref, {reserved.x + 16, reserved.y + 4}, pref,
                            f.lay.screen.max_y, f.avoid);
  if (!row) return std::nullopt;
  return row->point.y;
}

void advance(Frame& f, float y) { f.next_free_line = std::max(f.next_free_line, y + 1.9f * f.lay.fs); }

// A line of the counter's kind: the avoid box is the reserved width by the drawn height.
void counter_line(Frame& f, std::string_view text, Color color, Vec2 reserved) {
  const float y = free_line(f, f.lay.y0, reserved).value_or(f.lay.y0);
  const Rect drawn = outlined_text_std(f.p, {f.lay.centre.x, y}, ui::kCenter, text, bold_font(f.lay.fs), color);
  f.avoid.push_back(box_at(f.lay.centre.x, y, {reserved.x + 16, drawn.height()}));
  f.keep_out.push_back(drawn.grown(3));
  advance(f, y);
}

// A storm or tunnel line under the lines before it.
void alert_line(Frame& f, std::string_view text, Color color, Vec2 reserved) {
  const float pref = f.next_free_line;
  const float y = free_line(f, pref, reserved).value_or(pref);
  outlined_text_std(f.p, {f.lay.centre.x, y}, ui::kCenter, text, bold_font(f.lay.fs), color);
  f.avoid.push_back(box_at(f.lay.centre.x, y, {reserved.x + 16, reserved.y + 4}));
  f.keep_out.push_back(box_at(f.lay.centre.x, y, reserved).grown(3));
  advance(f, y);
}

void counter(Frame& f) {
  const World& w = f.g.world;
  const ui::Font font = bold_font(f.lay.fs);
  const bool running = w.run_phase == RunPhase::Countdown || w.run_phase == RunPhase::Wave;
  if (const auto objective = contracts::objective_text(f.g)) {
    if (!running) return;
    contracts::hud_zone_ring(f.p, f.g, f.width, f.height, f.scale);
    counter_line(f, objective->text, objective->color, measure(f.p, objective->text, font));
    return;
  }
  if (!running) return;
  auto contacts = [&](std::uint32_t n) {
    return lang::fill(lang::tn("Wave {w}/{of} · {n} contact", "Wave {w}/{of} · {n} contacts", n),
                      {{"w", w.wave}, {"of", kWaves}, {"n", n}});
  };
  std::string line;
  Color color = kTeal;
  if (w.run_phase == RunPhase::Countdown) {
    line = wave_timer(w.wave, kWaves, w.wave_countdown);
    color = kLightGrey;
  } else {
    line = contacts(w.count_alive_listed());
  }
  Vec2 reserved = measure(f.p, line, font);
  reserved = largest(reserved, measure(f.p, wave_timer(w.wave, kWaves, 88), font));
  reserved = largest(reserved, measure(f.p, contacts(1), font));
  reserved = largest(reserved, measure(f.p, contacts(8), font));
  counter_line(f, line, color, reserved);
}

void weather(Frame& f) {
  const World& w = f.g.world;
  const StormFront* front = w.weather_front();
  if (!front || !front->active()) return;
  const Vec3 pos = w.player().pos;
  const auto t = static_cast<float>(w.time + w.tick_accumulator);
  const float s = (t - front->start_time) * StormFront::kSpeed + front->offset;
  const float d = StormFront::axis_position(pos.x, pos.z);
  const float depth = std::clamp((s - d) / 28.0f, 0.0f, 1.0f) - std::clamp((s - front->band_width - d) / 28.0f, 0.0f, 1.0f);
  if (!(depth > 0.2f)) return;
  const float a = std::min(1.0f, (depth - 0.2f) / 0.2f);
  const std::string_view tmpl =
      lang::t(w.ice ? "Blizzard · close in: lock-on {m} m" : "Sandstorm · close in: lock-on {m} m");
  const auto m = static_cast<std::uint32_t>(std::lround((1.0f - 0.55f * depth) * 70.0f));
  const ui::Font font = bold_font(f.lay.fs);
  alert_line(f, lang::fill(tmpl, {{"m", m}}), scale(kWarningRed, a), measure(f.p, lang::fill(tmpl, {{"m", "888"}}), font));
  if (desert::storm_hud_state(w)) {
    const std::string_view lost = lang::t("They've lost you in the storm");
    alert_line(f, lost, scale(kTeal, 0.8f * a), measure(f.p, lost, font));
  }
}

void tunnel(Frame& f) {
  const World& w = f.g.world;
  const Mech& player = w.player();
  if (!w.canyon || !player.alive || !canyon::in_hideout(player.pos)) return;
  const std::string_view text = lang::t("In the tunnel · out of sight");
  alert_line(f, text, kTunnel, measure(f.p, text, bold_font(f.lay.fs)));
}

}  // namespace

void alert_lines(Frame& f) {
  counter(f);
  weather(f);
  tunnel(f);

  // The row the status lines put their lock-on warning on.
  const Vec2 lock = measure(f.p, lang::fill(lang::t("Lock-on ×{n}"), {{"n", 2}}), bold_font(f.lay.fs + 1));
  if (const auto y = free_line(f, f.next_free_line, lock)) f.next_free_line = *y;

  if (f.in.banner) {
    const ui::Font font = bold_font(f.lay.fs + 2);
    const float pref = f.lay.top + 40;
    const float y = free_line(f, pref, measure(f.p, *f.in.banner, font)).value_or(pref);
    const Color c = scale(kWhite, 2.0f * std::min(0.5f, std::max(0.0f, f.in.banner_alpha)));
    f.keep_out.push_back(outlined_text_std(f.p, {f.lay.centre.x, y}, ui::kCenter, *f.in.banner, font, c).grown(3));
  }

  for (const Mech& m : f.g.world.mechs)
    if (locking(m)) {
      f.keep_out.push_back(box_at(f.lay.centre.x, f.next_free_line, lock).grown(3));
      break;
    }
}

}  // namespace kor::hud
