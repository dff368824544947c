/*
 * Draws the live tuning window with Dear ImGui, which rebuilds its widgets each frame and writes
 * edits straight into the fields it is given. settings_window opens the window and calls tabs,
 * which runs a section's panel while its header is open; larger panels are put together from
 * one-row panels. The lasting values live in the caller's Tune, while View is only read. Order
 * matters inside a panel: SameLine and hover refer to the widget made just before them, and
 * widgets further down already see an edit made above them in the same frame.
 */
#include "app/screens/settings_window.h"

#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <string_view>

#include <fmt/format.h>

#include "app/lang/lang.h"
#include "app/settings/tune.h"

namespace kor::settings {
namespace {

// The haptics of the last frames: the body as bars from the bottom, the pulses from the top and
// the sharpness as a line.
void haptics_plot(const std::vector<std::array<float, 3>>& history) {
  const float width = ImGui::GetContentRegionAvail().x, height = 70.0f;
  // The cursor is read before Dummy moves it on. Dummy reserves the 70 points in the window's
  // layout, because draw list calls take up no room there.
  const ImVec2 at = ImGui::GetCursorScreenPos();
  ImGui::Dummy(ImVec2(width, height));
  ImDrawList& d = *ImGui::GetWindowDrawList();
  const float left = at.x, top = at.y, bottom = at.y + height;
  d.AddRectFilled(at, ImVec2(left + width, bottom), IM_COL32(0, 0, 0, 120), 2.0f);
  std::vector<ImVec2> sharpness;
  sharpness.reserve(history.size());
  for (std::size_t n = 0; n < history.size(); ++n) {
    const auto [body, sharp, pulse] = history[n];
    // Dividing by 239 spreads 240 samples from edge to edge, sample 0 at the left and sample 239
    // at the right. A shorter history fills the plot from the left and leaves the rest empty.
    const float x = left + static_cast<float>(n) * width / 239.0f;
    d.AddLine(ImVec2(x, bottom), ImVec2(x, bottom - std::clamp(body, 0.0f, 1.0f) * height), IM_COL32(80, 140, 200, 255),
              width / 240.0f + 0.5f);
    // A pulse hangs from the top edge: 0.25 ends at 0.75 of the height, 17.5 points down out of
    // 70. Zero draws nothing.
    if (pulse > 0)
      d.AddLine(ImVec2(x, top), ImVec2(x, bottom - std::clamp(1.0f - pulse, 0.0f, 1.0f) * height),
                IM_COL32(240, 200, 80, 255), 1.5f);
    sharpness.emplace_back(x, bottom - std::clamp(sharp, 0.0f, 1.0f) * height);
  }
  if (sharpness.size() > 1)
    d.AddPolyline(sharpness.data(), static_cast<int>(sharpness.size()), IM_COL32(230, 90, 90, 255), ImDrawFlags_None,
                  1.0f);
}


// A translated label with a fixed id, so the widget keeps its state across languages.
std::string label(std::string_view english) { return fmt::format("{}##{}", lang::t(english), english); }
// The context goes into the translation lookup and into the id. Collapsing headers push no id of
// their own, so this also keeps the "light" buttons of trees and smoke apart while both sections
// are open.
std::string label_c(std::string_view context, std::string_view english) {
  return fmt::format("{}##{}.{}", lang::tc(context, english), context, english);
}

// AlwaysClamp holds values typed with Ctrl+click to lo..hi too, not just dragged ones.
void slider(std::string_view english, float& v, float lo, float hi, const char* format = "%.2f") {
  ImGui::SliderFloat(label(english).c_str(), &v, lo, hi, format, ImGuiSliderFlags_AlwaysClamp);
}
void slider_u(std::string_view english, std::uint32_t& v, int lo, int hi) {
  // SliderInt edits an int, so it works on a copy, and v is written when the slider reports a
  // change. The callers' lower bounds are above zero, so the cast back to unsigned keeps the
  // value.
  int i = static_cast<int>(v);
  if (ImGui::SliderInt(label(english).c_str(), &i, lo, hi, "%d", ImGuiSliderFlags_AlwaysClamp))
    v = static_cast<std::uint32_t>(i);
}
// A row of radio buttons, each (label, value).
template <std::size_t N>
void radios(std::uint32_t& field, const std::pair<std::string, std::uint32_t> (&choices)[N]) {
  for (std::size_t i = 0; i < N; ++i) {
    if (i) ImGui::SameLine();
    // The field takes the choice's value, not its index. A field that matches no choice leaves the
    // row unlit and keeps its value until a click.
    if (ImGui::RadioButton(choices[i].first.c_str(), field == choices[i].second)) field = choices[i].second;
  }
}
void hover(std::string_view text) {
  // This tests the item made last, so the call has to follow its widget directly. "%s" keeps a
  // percent sign in the text from being read as a format, and the copy supplies the ending zero
  // that a string_view may lack.
  if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", std::string(text).c_str());
}

}  // namespace

std::string adaptive_label(float s) {
  std::string text(lang::t("adaptive resolution"));
  if (s < 0.999f) text += fmt::format(" ({:.0f} %)", s * 100.0f);
  return text;
}

void sun_colour_panel(render::Look& look) {
  ImGui::ColorEdit3("##sun colour", look.sun_color.data(), ImGuiColorEditFlags_NoInputs);
  ImGui::SameLine();
  ImGui::TextUnformatted(std::string(lang::t("sun colour")).c_str());
}

void sun_panel(render::Look& look) {
  slider("sun elevation °", look.sun_elevation_deg, 2, 80, "%.1f");
  slider("azimuth °", look.sun_azimuth_deg, -180, 180, "%.1f");
  slider("intensity", look.sun_intensity, 0, 8);
  sun_colour_panel(look);
  // ImGui rounds a slider's value to what its format shows. With the default "%.2f" this range
  // would have just two positions, 0 and 0.01.
  slider("haze", look.fog_density, 0, 0.01f, "%.4f");
}

void exposure_panel(render::Look& look) {
  slider("exposure", look.exposure, 0.2f, 3);
  // renderer_panel has a second slider on this field that reaches 1.75. A value above 1 set there
  // stays until this slider is moved.
  slider("bloom", look.bloom, 0, 1);
}

void shot_panel(DroneTune& d) {
  ImGui::TextUnformatted(std::string(lang::t("Shot")).c_str());
  slider("high tilt °", d.pitch_high, 10, 85, "%.0f");
  slider("low tilt °", d.pitch_low, 5, 85, "%.0f");
  slider("distance m", d.distance, 20, 150, "%.0f");
  slider("max distance m", d.distance_max, 20, 250, "%.0f");
  slider("off the back °", d.slack, 0, 90, "%.0f");
  slider("mech height on screen", d.mech_y, -0.72f, 0.2f);
  slider("frame margin", d.margin, 0, 0.5f);
  slider("reach m", d.reach, 30, 250, "%.0f");
  ImGui::TextUnformatted(std::string(lang::t("Flight")).c_str());
  slider("turn °/s", d.turn_rate, 5, 180, "%.0f");
  slider("speed m/s", d.speed, 5, 80, "%.1f");
  slider("thrust m/s²", d.accel, 2, 60, "%.1f");
  slider("lag s", d.lag, 0.1f, 3);
  slider("wind ×", d.wind, 0, 4);
  if (ImGui::Button(label("Default drone").c_str())) d = DroneTune{};
}

void speed_panel(tune::MechTune& mechs) {
  slider("my speed km/h", mechs.player_kmh, 5, 130, "%.1f");
  slider("enemy speed km/h", mechs.enemy_kmh, 5, 130, "%.1f");
  if (ImGui::Button(label("Default speeds").c_str())) mechs = tune::MechTune{};
}

void grass_panel(render::Look& look, bool tufts_allowed) {
  std::pair<std::string, std::uint32_t> modes[3] = {{label("field"), 1}, {label("shells"), 2}, {label("tufts"), 0}};
  // Tufts stand last in the array, so a count of 2 drops them. If mode 0 is set while tufts are
  // not allowed, no button is lit.
  for (std::size_t i = 0; i < (tufts_allowed ? 3u : 2u); ++i) {
    if (i) ImGui::SameLine();
    if (ImGui::RadioButton(modes[i].first.c_str(), look.grass_mode == modes[i].second)) look.grass_mode = modes[i].second;
  }
}

void meadow_panel(render::Look& look, bool tufts_allowed) {
  grass_panel(look, tufts_allowed);
  // Tested after grass_panel has run, so a click there swaps the sliders in the same frame.
  if (look.grass_mode == 0) {
    slider_u("tufts ×1000", look.grass_k, 10, 600);
  } else {
    // Field and shells share meadow_steps under different labels, so switching between them
    // carries the number over.
    slider_u(look.grass_mode == 2 ? "layers" : "march step", look.meadow_steps, 2, 32);
    slider("height m", look.meadow_height, 0.1f, 1.2f);
  }
}

void trees_panel(render::Look& look) {
  ImGui::TextUnformatted(std::string(lang::t("detail")).c_str());
  ImGui::SameLine();
  const std::pair<std::string, std::uint32_t> trees[3] = {
      {label_c("tree detail", "light"), 0}, {label_c("tree detail", "medium"), 1}, {label("full"), 2}};
  radios(look.tree_detail, trees);
}

void trees_section(render::Look& look) { trees_panel(look); }

void frame_rate_panel(std::uint32_t& fps) {
  ImGui::TextUnformatted(std::string(lang::t("frame rate")).c_str());
  ImGui::SameLine();
  const std::pair<std::string, std::uint32_t> rates[4] = {{label("auto"), 0}, {"30##fps", 30}, {"60##fps", 60}, {label("max"), 1000}};
  for (std::size_t i = 0; i < 4; ++i) {
    if (i) ImGui::SameLine();
    if (ImGui::RadioButton(rates[i].first.c_str(), fps == rates[i].second)) fps = rates[i].second;
    // The tooltip has to be tied to "auto" while that button is still the last item, which a call
    // after the whole row could not do.
    if (i == 0) hover(lang::t("30 on phones and on battery, else 60"));
  }
}

void quality_panel(render::Look& look) {
  // Taken once before the row, so a click partway through does not move the highlight until the
  // next frame. Without a match the optional equals no index and the row ends in "(custom)".
  const std::optional<std::uint32_t> preset = render::Look::preset_index(look);
  for (std::uint32_t i = 0; i < 5; ++i) {
    if (i) ImGui::SameLine();
    // A Selectable without a width stretches over the rest of the row, so each one gets the width
    // of its translated text, measured without the "##" part.
    if (ImGui::Selectable(label(render::Look::kPresetNames[i]).c_str(), preset == i, 0, ImVec2(ImGui::CalcTextSize(std::string(lang::t(render::Look::kPresetNames[i])).c_str()).x, 0)))
      look = render::Look::for_quality(look, i);
  }
  if (!preset) {
    ImGui::SameLine();
    ImGui::TextUnformatted(std::string(lang::t("(custom)")).c_str());
  }
}

void antialias_panel(render::Look& look) {
  ImGui::TextUnformatted("MSAA");
  ImGui::SameLine();
  const std::pair<std::string, std::uint32_t> msaa[2] = {{label("off"), 1}, {"4×##msaa", 4}};
  radios(look.msaa, msaa);
}

void shadow_panel(render::Look& look) {
  ImGui::TextUnformatted(std::string(lang::t("shadow map")).c_str());
  ImGui::SameLine();
  const std::pair<std::string, std::uint32_t> sizes[3] = {{"1024##shadow", 1024}, {"2048##shadow", 2048}, {"4096##shadow", 4096}};
  radios(look.shadow_size, sizes);
}

void smoke_panel(render::Look& look) {
  ImGui::TextUnformatted(std::string(lang::t("smoke")).c_str());
  ImGui::SameLine();
  const std::pair<std::string, std::uint32_t> smoke[3] = {
      {label_c("smoke detail", "light"), 0}, {label("detailed"), 1}, {label_c("smoke detail", "volumetric"), 2}};
  radios(look.smoke_detail, smoke);
}

void renderer_panel(tune::Tune& tune, const View& v) {
  render::Look& look = tune.look;
  ImGui::TextUnformatted(v.status.c_str());
  frame_rate_panel(tune.fps);
  // A click here can replace the whole look. The rows below use the same reference and show the
  // preset's values at once.
  quality_panel(look);
  ImGui::Checkbox(label("plain renderer").c_str(), &look.lite);
  hover(lang::t("for weak GPUs: plain ground, no grass, distant trees as blobs, no bloom"));
  slider("render scale", look.render_scale, 0.25f, 2);
  ImGui::Checkbox((adaptive_label(v.adaptive_scale) + "##adaptive").c_str(), &look.adaptive);
  hover(lang::t("lowers the scale while frames run late"));
  if (v.msaa_allowed) antialias_panel(look);
  slider("detail reach (trees)", look.lod_distance, 0.3f, 3);
  if (v.shadows_shown) {
    slider_u("shadows: taps", look.shadow_taps, 1, 12);
    slider_u("… far off", look.shadow_taps_far, 1, 12);
    shadow_panel(look);
  }
  smoke_panel(look);
  ImGui::Checkbox("GPU smoke (prototype)", &look.gpu_smoke);
  hover("#152: the smoke simulated and ray-marched on the GPU");
  slider("bloom (0: off)", look.bloom, 0, 1.75f);
}

void haptics_panel(bool& haptics_off, const View& v) {
  // The stored flag is the opposite of the checkbox, so the box edits a local that is written back
  // inverted on a click.
  bool on = !haptics_off;
  if (ImGui::Checkbox(label(v.can_vibrate ? "vibration" : "vibration (not on this device)").c_str(), &on))
    haptics_off = !on;
  haptics_plot(v.haptics);
  ImGui::TextUnformatted(label("blue: body \u00B7 red: sharpness \u00B7 yellow: pulses").c_str());
}

void tabs(tune::Tune& tune, const View& v) {
  ImGui::TextUnformatted(
      lang::fill(lang::t("{ms} ms · {fps} fps"), {{"ms", fmt::format("{:.1f}", v.ms)}, {"fps", fmt::format("{:.0f}", v.fps)}})
          .c_str());
  if (v.note) ImGui::TextUnformatted(v.note->c_str());
  render::Look& look = tune.look;
  if (ImGui::CollapsingHeader(label("Light").c_str())) sun_panel(look);
  if (ImGui::CollapsingHeader(label("Camera").c_str())) exposure_panel(look);
  if (ImGui::CollapsingHeader(label("Drone").c_str())) shot_panel(tune.drone);
  if (ImGui::CollapsingHeader(label("Mechs").c_str())) speed_panel(tune.mechs);
  if (ImGui::CollapsingHeader(label("Grass").c_str())) meadow_panel(look, v.tufts_allowed);
  if (ImGui::CollapsingHeader(label("Trees").c_str())) trees_section(look);
  if (ImGui::CollapsingHeader(label("Quality").c_str())) renderer_panel(tune, v);
  if (ImGui::CollapsingHeader(label("Haptics").c_str())) haptics_panel(tune.haptics_off, v);
  // This resets the whole record, frame rate and haptics switch included. The sections above have
  // already been drawn, so they show the defaults from the next frame on.
  if (ImGui::Button(label("Defaults").c_str())) tune = tune::Tune{};
}

void shader_error_text(const std::string& text) {
  ImGui::PushStyleColor(ImGuiCol_Text, ImVec4(1.0f, 107.0f / 255.0f, 94.0f / 255.0f, 1.0f));
  // Printed raw, so percent signs in the error text do no harm. The pop must match the push, or
  // later widgets turn red as well.
  ImGui::TextUnformatted(text.c_str());
  ImGui::PopStyleColor();
}

void shader_error_window(const std::string& text) {
  ImGui::SetNextWindowPos(ImVec2(340, 60), ImGuiCond_FirstUseEver);
  if (ImGui::Begin(label("Shader error").c_str())) shader_error_text(text);
  // ImGui wants End after each Begin, even when Begin returns false for a collapsed window.
  ImGui::End();
}

}  // namespace kor::settings

namespace kor::ui {

void settings_window(tune::Tune& tune, const settings::View& v, const std::optional<std::string>& shader_error) {
  ImGui::SetNextWindowPos(ImVec2(16, 60), ImGuiCond_FirstUseEver);
  // A height of 0 fits the window to its content. FirstUseEver gives way to a size ImGui has
  // already saved.
  ImGui::SetNextWindowSize(ImVec2(300, 0), ImGuiCond_FirstUseEver);
  if (ImGui::Begin(settings::label("Settings").c_str())) settings::tabs(tune, v);
  ImGui::End();
  if (shader_error) settings::shader_error_window(*shader_error);
}

}  // namespace kor::ui
