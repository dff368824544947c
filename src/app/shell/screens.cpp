// The panels the UI pass draws over the world for now: the title's maps and START, the card of a
// finished tutorial, the pause panel and the options with their graphics, language and sound
// pages, painted with the game's fonts through the UI toolkit's painter. Each row is a region
// that the pointer, the keyboard focus (Tab, arrows, Enter) and a pad's directions reach, and a
// tap target for touches, which the toolkit does not see.
#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "app/hud/training_complete.h"
#include "app/lang/choice.h"
#include "app/lang/lang.h"
#include "app/match/game.h"
#include "app/perf/quality.h"
#include "app/settings/look_text.h"
#include "app/settings/switches.h"
#include "app/settings/volume.h"
#include "app/shell/app.h"
#include "app/shell/env.h"
#include "app/shell/title.h"
#include "app/ui/context.h"
#include "app/ui/kit.h"
#include "app/ui/painter.h"
#include "app/ui/text_layout.h"
#include "app/ui/ui.h"
#include "app/telemetry/consent_screen.h"

namespace kor::app {
namespace {

constexpr float kRowWidth = 240.0f, kRowHeight = 30.0f, kGap = 8.0f, kPad = 22.0f;
constexpr ui::Color kPanelFill{0, 0, 0, 200}, kPanelEdge{28, 138, 128, 153};

Rect app_rect(const ui::Rect& r) { return {r.min_x, r.min_y, r.max_x, r.max_y}; }

// A centred panel laid out top to bottom: the heading, text lines, rows and a slider.
class Panel {
 public:
  Panel(ui::Context& ctx, ui::Id id, bool focus_lights) : ctx_(ctx), id_(id), focus_lights_(focus_lights) {}

  void heading(std::string_view text) { items_.push_back({Item::Heading, std::string(text)}); }
  void line(std::string_view text) { items_.push_back({Item::Line, std::string(text)}); }
  // A row: its label, pictogram and whether it shows the setting in force.
  void row(std::string_view text, std::uint8_t pictogram, bool current, std::uint64_t key) {
    items_.push_back({Item::Row, std::string(text), pictogram, current, key});
  }
  void slider(std::string_view text, float value) { items_.push_back({Item::Slider, std::string(text), 0, false, 0, value}); }

  struct Row {
    ui::Rect rect;
    std::uint64_t key = 0;
    bool clicked = false;
  };
  struct Slider {
    ui::Rect rect;
    float track_left = 0, track_right = 0;
    std::optional<float> x;  // the pointer's x while it presses or drags the track
    bool done = false;
  };

  // Lays the items out in the middle of the screen and paints them.
  void paint(std::vector<Row>& rows, std::optional<Slider>& slider) {
    ui::Painter& p = ctx_.painter({ui::Order::Foreground, id_});
    ui::TextLayout& text = p.layout();
    const ui::Rect screen = ctx_.screen_rect();
    // On a short screen the rows close up before they leave it.
    float h = 0;
    for (int pass = 0; pass < 2; ++pass) {
      h = 2 * pad_ - gap_;
      for (const Item& it : items_) h += height(it, text) + gap_;
      if (h <= screen.height() - 8) break;
      row_h_ = 22, gap_ = 3, pad_ = 10;
    }
    const float w = kRowWidth + 2 * pad_;
    const ui::Vec2 c = screen.center();
    const ui::Rect frame{std::round(c.x - w * 0.5f), std::round(c.y - h * 0.5f), std::round(c.x + w * 0.5f),
                         std::round(c.y + h * 0.5f)};
    p.fill_rect(screen, 0, ui::kBackdrop);
    p.rect(frame, ui::Radii(4), kPanelFill, {1.0f, kPanelEdge}, ui::StrokePlace::Inside);
    ui::paint_corners(p, frame.grown(3), 7, {1.4f, ui::scale(ui::kAccent, 0.8f)});
    float y = frame.min_y + pad_;
    const float x0 = frame.min_x + pad_;
    for (const Item& it : items_) {
      const float ih = height(it, text);
      const ui::Rect r{x0, y, x0 + kRowWidth, y + ih};
      switch (it.kind) {
        case Item::Heading:
          ui::paint_text(p, r.center().x, r.center().y, ui::kCenter, it.text, ui::display(20), 2.0f, ui::kAccent);
          ui::paint_gauge_scale(p, r.min_x + 20, r.max_x - 20, r.max_y, ctx_.time());
          break;
        case Item::Line:
          ui::paint_text(p, r.center().x, r.center().y, ui::kCenter, it.text, ui::proportional(14), 0, ui::kText);
          break;
        case Item::Row: {
          const ui::Response resp = ctx_.region({ui::Order::Foreground, id_}, id_.with(it.key), r, ui::sense::kClickAndFocus);
          const bool lit = resp.hovered || (resp.has_focus && focus_lights_);
          if (resp.hovered) ctx_.set_cursor(ui::Cursor::PointingHand);
          ui::paint_list_row(p, r, it.text, it.pictogram, lit || it.current, 1.0f);
          rows.push_back({r, it.key, resp.clicked});
          break;
        }
        case Item::Slider: {
          const ui::Response resp = ctx_.region({ui::Order::Foreground, id_}, id_.with("slider"), r,
                                                ui::sense::kDrag | ui::sense::kFocus);
          const float left = r.min_x + 12, right = r.max_x - 12, my = r.center().y + 6;
          Slider s{r, left, right, {}, resp.drag_stopped};
          if (resp.drag_started || resp.dragging) s.x = ctx_.pointer().pos ? ctx_.pointer().pos->x : left;
          const float k = std::clamp(it.value, 0.0f, 1.0f);
          const bool lit = resp.hovered || resp.dragging || (resp.has_focus && focus_lights_);
          if (resp.hovered) ctx_.set_cursor(resp.dragging ? ui::Cursor::Grabbing : ui::Cursor::Grab);
          ui::paint_text(p, r.center().x, r.min_y + 8, ui::kCenter, it.text, ui::bold(13), 1.0f, ui::kText);
          p.line({left, my}, {right, my}, {3.0f, ui::kGaugeTick});
          p.line({left, my}, {left + (right - left) * k, my}, {3.0f, ui::kAccent});
          p.circle({left + (right - left) * k, my}, 6.5f, lit ? ui::kAccentHover : ui::kAccent);
          slider = s;
          break;
        }
      }
      y += ih + gap_;
    }
  }

 private:
  struct Item {
    enum Kind { Heading, Line, Row, Slider } kind;
    std::string text;
    std::uint8_t pictogram = 0;
    bool current = false;
    std::uint64_t key = 0;
    float value = 0;
  };
  float height(const Item& it, ui::TextLayout& text) const {
    switch (it.kind) {
      case Item::Heading: return text.row_height(ui::display(20)) + 10;
      case Item::Line: return text.row_height(ui::proportional(14));
      case Item::Row: return row_h_;
      case Item::Slider: return 40;
    }
    return 0;
  }
  ui::Context& ctx_;
  ui::Id id_;
  bool focus_lights_;
  float row_h_ = kRowHeight, gap_ = kGap, pad_ = kPad;
  std::vector<Item> items_;
};

}  // namespace

App::OptionsTexts App::options_texts() const {
  OptionsTexts out;
  const bool calibrated = calibration_applies();
  const auto order = static_cast<quality::Order>(screen);
  std::string label;
  if (calibrated) {
    const quality::Pick p = quality::pick_for_fps(*tune.calib, target_fps, on_battery, order);
    label = quality::level_label(p.level, p.factor, order);
  }
  std::string name;
  std::string_view how;
  if (tune.manual) {
    name = std::string(quality::name(*tune.manual));
    how = "chosen";
  } else {
    if (calibrated) name = label;
    else if (const auto preset = render::Look::preset_index(tune.look)) name = std::string(quality::name(*preset));
    else name = std::string(lang::t("CUSTOM"));
    how = calibrated ? "calibrated" : "default";
  }
  const double held = 1.0 / (pacer.pace_period > 0 ? pacer.pace_period : pacer.display_period);
  out.quality = lang::fill(lang::t("{name} · {fps} FPS · {how}"),
                           {{"name", name}, {"fps", fmt::format("{:.0f}", held)}, {"how", lang::t(how)}});
  if (calibrated) {
    out.device = lang::fill(lang::t("Calibrated: {quality}"), {{"quality", label}});
  } else {
    const auto tier = gpu ? gpu->profile.start_preset : std::nullopt;
    out.device = lang::fill(lang::t("This device’s: {quality}"),
                            {{"quality", quality::name(tier && *tier < 3 ? *tier : 3)}});
  }
  out.automatic = !tune.manual;
  out.level = tune.manual.value_or(0);
  out.msaa = tune.look.msaa > 1;
  out.lite = tune.look.lite;
  return out;
}

App::UiResults App::draw_screens(float, float) {
  UiResults results;
  taps.pause_cards.clear();
  taps.option_rows.clear();
  taps.map_tiles.clear();
  volume_slider.valid = false;
  const bool run_active = game && game->run_active;
  const bool paused = run_active && game->paused;
  ui::Context& ctx = ui->context();
  const bool focus_lights = (ctx.window_focused() && !touch_ui) || kor::env::tv().on || input.pad_active;
  std::vector<Panel::Row> rows;
  std::optional<Panel::Slider> slider;

  // The consent question, over everything outside a run; nothing else reacts meanwhile.
  if (consent && !run_active && !calibration_request) {
    const consent::Frame frame{touch_ui, {}, kor::env::tv().on, input.pad_active};
    results.consent = consent::screen(*consent, ctx, frame);
    return results;
  }
  if (game && !run_active && !options_at_start) {
    const title::Choice choice = title::screen(ctx, *game, touch_ui, kor::env::tv().on, taps);
    results.start = choice.start;
    results.map = choice.map;
  }
  if (game && run_active && !paused)
    results.graduation = tutorial::complete_screen(ctx, *game, {kor::env::tv().on, input.pad_active});

  if (paused && !options_open) {
    Panel panel(ctx, "pause", focus_lights);
    panel.heading(lang::t("PAUSED"));
    panel.row(lang::t("RESUME"), 8, false, 0);
    panel.row(lang::t("OPTIONS"), 0, false, 1);
    if (game->world.tutorial) panel.row(lang::t("LEAVE TUTORIAL"), 1, false, 3);
    else panel.row(lang::t("QUIT"), 1, false, 2);
    panel.paint(rows, slider);
    for (const Panel::Row& r : rows) {
      const auto code = static_cast<std::uint8_t>(r.key);
      if (r.clicked) results.pause = {code, 0};
      taps.pause_cards.push_back({app_rect(r.rect), code, 0});
    }
  }

  // The options: over the pause panel, or from the title.
  if (!(options_open && paused) && !(options_at_start && !run_active)) return results;
  auto kind = [](OptionKind k) {
    OptionsAction a;
    a.kind = k;
    return a;
  };
  std::vector<OptionsAction> actions;
  Panel panel(ctx, ui::Id("options").with(options_page), focus_lights);  // rows of another page are others
  auto row = [&](std::string_view text, std::uint8_t pictogram, const OptionsAction& action, bool current = false) {
    panel.row(text, pictogram, current, actions.size());
    actions.push_back(action);
  };
  switch (options_page) {
    case 1: {
      panel.heading(lang::t("LANGUAGE"));
      row(lang::t("Automatic (system)"), 5, kind(OptionKind::Pick), !lang::has_choice());
      for (const lang::Lang l : lang::menu_entries()) {
        OptionsAction pick = kind(OptionKind::Pick);
        pick.lang = static_cast<std::uint8_t>(l);
        row(lang::table(l).name, 5, pick, lang::has_choice() && lang::current() == l);
      }
      break;
    }
    case 2: {
      panel.heading(lang::t("GRAPHICS"));
      const OptionsTexts texts = options_texts();
      panel.line(texts.quality);
      panel.line(texts.device);
      row(lang::t("Automatic"), 2, kind(OptionKind::Quality), texts.automatic);
      for (std::uint64_t k = 0; k < render::kPresetCount; ++k) {
        OptionsAction pick = kind(OptionKind::Quality);
        pick.quality = k;
        row(quality::name(k), 2, pick, !texts.automatic && texts.level == k);
      }
      break;
    }
    case 4:
      panel.heading(lang::t("SOUND"));
      panel.slider(fmt::format("{} %", volume::percent()), static_cast<float>(volume::percent()) / 100.0f);
      break;
    case 0:
      panel.heading(lang::t("OPTIONS"));
      row(lang::t("GRAPHICS"), 2, kind(OptionKind::Graphics));
      row(lang::t("LANGUAGE"), 5, kind(OptionKind::Languages));
      row(lang::t("SOUND"), 6, kind(OptionKind::Sound));
      break;
    case 5:
      panel.heading(lang::t("CAMERA"));
      break;
    case 6:
      panel.heading(lang::t("AIM"));
      break;
    default:
      break;
  }
  row(lang::t("BACK"), 1, kind(OptionKind::Back));
  rows.clear();
  panel.paint(rows, slider);
  for (const Panel::Row& r : rows) {
    const OptionsAction& action = actions[r.key];
    if (r.clicked) results.option = action;
    taps.option_rows.push_back({app_rect(r.rect), action});
  }
  if (slider) {
    volume_slider.valid = true;
    volume_slider.rect = app_rect(slider->rect);
    volume_slider.track_left = slider->track_left;
    volume_slider.track_right = slider->track_right;
    if (slider->x) {
      OptionsAction a = kind(OptionKind::Volume);
      a.value = slider_value(*slider->x, slider->track_left, slider->track_right);
      a.flag = slider->done;
      results.option = a;
    }
  }
  return results;
}

}  // namespace kor::app
