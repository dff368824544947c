// The windows the UI pass draws over the world for now: the title's START and maps, the pause
// panel and the options with their graphics, language and sound pages. Each row is also a tap
// target for touches, which the toolkit does not see; a mouse click is the toolkit's.
#include <imgui.h>

#include <cmath>

#include <fmt/format.h>

#include "app/lang/choice.h"
#include "app/lang/lang.h"
#include "app/match/game.h"
#include "app/perf/quality.h"
#include "app/settings/look_text.h"
#include "app/settings/volume.h"
#include "app/shell/app.h"
#include "app/shell/env.h"
#include "app/shell/title.h"

namespace kor::app {
namespace {

constexpr ImGuiWindowFlags kPanel = ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoMove |
                                    ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoCollapse |
                                    ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoSavedSettings;
constexpr float kRowWidth = 220.0f;

Rect item_rect() {
  const ImVec2 a = ImGui::GetItemRectMin(), b = ImGui::GetItemRectMax();
  return {a.x, a.y, b.x, b.y};
}

void begin_panel(const char* id, float width, float height) {
  ImGui::SetNextWindowPos(ImVec2(width * 0.5f, height * 0.5f), ImGuiCond_Always, ImVec2(0.5f, 0.5f));
  ImGui::Begin(id, nullptr, kPanel);
}

void heading(std::string_view text) {
  const std::string t(text);
  ImGui::SetCursorPosX((ImGui::GetWindowSize().x - ImGui::CalcTextSize(t.c_str()).x) * 0.5f);
  ImGui::TextUnformatted(t.c_str());
  ImGui::Spacing();
}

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

App::UiResults App::draw_screens(float width, float height) {
  UiResults results;
  taps.pause_cards.clear();
  taps.option_rows.clear();
  taps.map_tiles.clear();
  volume_slider.valid = false;
  const bool run_active = game && game->run_active;
  const bool paused = run_active && game->paused;

  if (game && !run_active && !options_at_start) {
    const title::Choice choice = title::screen(*game, width, height, touch_ui, taps);
    results.start = choice.start;
    results.map = choice.map;
  }
  if (game && run_active && !paused) results.graduation = title::training_complete(*game, width, height);

  if (paused && !options_open) {
    begin_panel("##pause", width, height);
    heading(lang::t("PAUSED"));
    auto card = [&](std::string_view text, std::uint8_t code) {
      if (ImGui::Button(std::string(text).c_str(), ImVec2(kRowWidth, 0))) results.pause = {code, 0};
      taps.pause_cards.push_back({item_rect(), code, 0});
    };
    card(lang::t("RESUME"), 0);
    card(lang::t("OPTIONS"), 1);
    if (game->world.tutorial) card(lang::t("LEAVE TUTORIAL"), 3);
    else card(lang::t("QUIT"), 2);
    ImGui::End();
  }

  // The options: over the pause panel, or from the title.
  if (!(options_open && paused) && !(options_at_start && !run_active)) return results;
  begin_panel("##options", width, height);
  auto row = [&](std::string_view text, const OptionsAction& action, bool lit = false) {
    if (lit) ImGui::PushStyleColor(ImGuiCol_Button, ImGui::GetStyleColorVec4(ImGuiCol_ButtonActive));
    if (ImGui::Button(std::string(text).c_str(), ImVec2(kRowWidth, 0))) results.option = action;
    if (lit) ImGui::PopStyleColor();
    taps.option_rows.push_back({item_rect(), action});
  };
  auto kind = [](OptionKind k) {
    OptionsAction a;
    a.kind = k;
    return a;
  };
  switch (options_page) {
    case 1: {
      heading(lang::t("LANGUAGE"));
      OptionsAction follow = kind(OptionKind::Pick);
      row(lang::t("Automatic (system)"), follow, !lang::has_choice());
      for (const lang::Lang l : lang::menu_entries()) {
        OptionsAction pick = kind(OptionKind::Pick);
        pick.lang = static_cast<std::uint8_t>(l);
        row(lang::table(l).name, pick, lang::has_choice() && lang::current() == l);
      }
      break;
    }
    case 2: {
      heading(lang::t("GRAPHICS"));
      const OptionsTexts texts = options_texts();
      ImGui::TextUnformatted(texts.quality.c_str());
      ImGui::TextUnformatted(texts.device.c_str());
      ImGui::Spacing();
      row(lang::t("Automatic"), kind(OptionKind::Quality), texts.automatic);
      for (std::uint64_t k = 0; k < render::kPresetCount; ++k) {
        OptionsAction pick = kind(OptionKind::Quality);
        pick.quality = k;
        row(quality::name(k), pick, !texts.automatic && texts.level == k);
      }
      break;
    }
    case 4: {
      heading(lang::t("SOUND"));
      int tenths = volume::percent() / 10;
      ImGui::SetNextItemWidth(kRowWidth);
      // The shown text holds no conversion: the toolkit would round the value through it.
      const bool moved = ImGui::SliderInt("##volume", &tenths, 0, 10, fmt::format("{} %%", tenths * 10).c_str(),
                                          ImGuiSliderFlags_NoRoundToFormat | ImGuiSliderFlags_NoInput);
      const Rect r = item_rect();
      const float grab = ImGui::GetStyle().GrabMinSize * 0.5f + ImGui::GetStyle().FramePadding.x;
      volume_slider.valid = true;
      volume_slider.rect = r;
      volume_slider.track_left = r.left + grab;
      volume_slider.track_right = r.right - grab;
      const bool done = ImGui::IsItemDeactivatedAfterEdit();
      if (moved || done) {
        OptionsAction a = kind(OptionKind::Volume);
        a.value = static_cast<std::uint8_t>(tenths * 10);
        a.flag = done;
        results.option = a;
      }
      break;
    }
    case 0:
      heading(lang::t("OPTIONS"));
      row(lang::t("GRAPHICS"), kind(OptionKind::Graphics));
      row(lang::t("LANGUAGE"), kind(OptionKind::Languages));
      row(lang::t("SOUND"), kind(OptionKind::Sound));
      break;
    case 5:
      heading(lang::t("CAMERA"));
      break;
    case 6:
      heading(lang::t("AIM"));
      break;
    default:
      break;
  }
  ImGui::Spacing();
  row(lang::t("BACK"), kind(OptionKind::Back));
  ImGui::End();
  return results;
}

}  // namespace kor::app
