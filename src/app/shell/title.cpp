#include "app/shell/title.h"

#include <imgui.h>

#include <algorithm>
#include <string>

#include "app/lang/lang.h"
#include "app/match/game.h"

namespace kor::app::title {
namespace {

constexpr float kCellHeight = 30.0f, kCellGap = 12.0f, kRowPitch = 40.0f;

ImU32 rgba(int r, int g, int b, int a) { return IM_COL32(r, g, b, a); }
ImVec4 colour(int r, int g, int b, int a) { return ImGui::ColorConvertU32ToFloat4(rgba(r, g, b, a)); }

// A window over the whole screen that draws nothing of its own, for widgets placed by hand.
bool begin_layer(const char* id, float width, float height) {
  ImGui::SetNextWindowPos(ImVec2(0.0f, 0.0f));
  ImGui::SetNextWindowSize(ImVec2(width, height));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0.0f, 0.0f));
  const bool open = ImGui::Begin(id, nullptr,
                                 ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoBackground |
                                     ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings |
                                     ImGuiWindowFlags_NoBringToFrontOnFocus | ImGuiWindowFlags_NoScrollWithMouse);
  ImGui::PopStyleVar();
  return open;
}

bool button_at(const Rect& r, const std::string& label) {
  ImGui::SetCursorScreenPos(ImVec2(r.left, r.top));
  return ImGui::Button(label.c_str(), ImVec2(r.right - r.left, r.bottom - r.top));
}

}  // namespace

std::vector<Cell> map_cells(float centre_x, float reference_y, float max_cell_width, float available_width,
                            bool desktop, bool tv) {
  const std::size_t n = kEntries.size();
  const float limit = (available_width - 96.0f) / static_cast<float>(n);
  std::size_t columns = std::min(limit, max_cell_width) >= 92.0f && !(desktop && tv) ? n : 5;
  const float width = std::min(
      (available_width - kCellGap * static_cast<float>(columns - 1)) / static_cast<float>(columns), max_cell_width);
  const std::size_t rows = (n + columns - 1) / columns;
  const std::size_t r0 = desktop ? rows - 1 : 0;
  std::vector<Cell> cells;
  cells.reserve(n);
  for (std::size_t i = 0; i < n; ++i) {
    const std::size_t row = i / columns, column = i % columns;
    const std::size_t in_row = std::min(columns, n - row * columns);
    const float row_width = static_cast<float>(in_row) * width + kCellGap * static_cast<float>(in_row - 1);
    const float left = centre_x - row_width * 0.5f + static_cast<float>(column) * (width + kCellGap);
    const float top = reference_y - 15.0f + (static_cast<float>(row) - static_cast<float>(r0)) * kRowPitch;
    cells.push_back({Rect{left, top, left + width, top + kCellHeight}, kEntries[i].first});
  }
  return cells;
}

std::uint8_t selected(const game::Game& g) {
  if (g.tutorial_chosen) return kTutorial;
  if (g.queued_map != 255) return g.queued_map;
  if (g.prebuild) return g.prebuild_map;
  return static_cast<std::uint8_t>(g.world.map());
}

Rect start_button(float width, float height) {
  const float cy = height - std::max(40.0f, std::min(106.0f, 0.3f * height));
  return {0.5f * width - 110.0f, cy - 25.0f, 0.5f * width + 110.0f, cy + 25.0f};
}

Choice screen(const game::Game& g, float width, float height, bool touch, TapTargets& taps) {
  Choice out;
  const Rect start = start_button(width, height);
  const std::uint8_t chosen = selected(g);
  const auto cells = touch ? map_cells(0.5f * width, 0.55f * height, 116.0f, 0.92f * width, false, false)
                           : map_cells(0.5f * width, start.top - 30.0f, 136.0f, 0.94f * width, true, false);
  if (touch) {
    // Touch draws no widgets: the shell's pointer logic takes the cells, a tap elsewhere starts.
    ImDrawList* draw = ImGui::GetBackgroundDrawList();
    for (const Cell& c : cells) {
      const bool lit = c.map == chosen;
      const ImVec2 a(c.rect.left, c.rect.top), b(c.rect.right, c.rect.bottom);
      if (lit) draw->AddRectFilled(a, b, rgba(41, 207, 193, 230), 2.0f);
      else draw->AddRect(a, b, rgba(190, 197, 198, 204), 2.0f, 0, 1.2f);
      const std::string label(lang::t(std::find_if(kEntries.begin(), kEntries.end(), [&](const auto& e) {
                                        return e.first == c.map;
                                      })->second));
      const ImVec2 size = ImGui::CalcTextSize(label.c_str());
      draw->AddText(ImVec2(0.5f * (a.x + b.x - size.x), 0.5f * (a.y + b.y - size.y)),
                    lit ? rgba(4, 19, 18, 255) : rgba(190, 197, 198, 204), label.c_str());
      taps.map_tiles.push_back({c.rect, c.map});
    }
    const std::string tap(lang::t("TAP TO START"));
    const ImVec2 size = ImGui::CalcTextSize(tap.c_str());
    draw->AddText(ImVec2(0.5f * (width - size.x), 0.5f * (start.top + start.bottom - size.y)),
                  rgba(46, 230, 214, 255), tap.c_str());
    return out;
  }

  if (begin_layer("##title", width, height)) {
    for (std::size_t i = 0; i < cells.size(); ++i) {
      const Cell& c = cells[i];
      const bool lit = c.map == chosen;
      ImGui::PushStyleColor(ImGuiCol_Button, lit ? colour(41, 207, 193, 230) : colour(0, 0, 0, 120));
      ImGui::PushStyleColor(ImGuiCol_ButtonHovered, lit ? colour(139, 245, 236, 255) : colour(0, 0, 0, 170));
      ImGui::PushStyleColor(ImGuiCol_ButtonActive, colour(139, 245, 236, 255));
      ImGui::PushStyleColor(ImGuiCol_Text, lit ? colour(4, 19, 18, 255) : colour(190, 197, 198, 204));
      if (button_at(c.rect, std::string(lang::t(kEntries[i].second)) + "##map")) out.map = c.map;
      ImGui::PopStyleColor(4);
    }
    ImGui::PushStyleColor(ImGuiCol_Button, colour(46, 230, 214, 255));
    ImGui::PushStyleColor(ImGuiCol_ButtonHovered, colour(139, 245, 236, 255));
    ImGui::PushStyleColor(ImGuiCol_Text, colour(4, 19, 18, 255));
    if (button_at(start, std::string(lang::t("START")) + "##start")) out.start = true;
    ImGui::PopStyleColor(3);
  }
  ImGui::End();
  return out;
}

std::uint8_t training_complete(const game::Game& g, float width, float height) {
  if (!g.tutorial_completed || !g.summary || g.end_delay > 0.0f) return 2;
  std::uint8_t choice = 2;
  ImGui::GetBackgroundDrawList()->AddRectFilled(ImVec2(0.0f, 0.0f), ImVec2(width, height), rgba(0, 0, 0, 160));
  ImGui::SetNextWindowPos(ImVec2(width * 0.5f, height * 0.5f), ImGuiCond_Always, ImVec2(0.5f, 0.5f));
  if (ImGui::Begin("##training", nullptr,
                   ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_AlwaysAutoResize |
                       ImGuiWindowFlags_NoSavedSettings)) {
    const float w = std::min(width - 40.0f, 340.0f);
    const std::string heading(lang::t("TRAINING COMPLETE"));
    ImGui::SetCursorPosX((ImGui::GetWindowSize().x - ImGui::CalcTextSize(heading.c_str()).x) * 0.5f);
    ImGui::TextUnformatted(heading.c_str());
    ImGui::Spacing();
    if (ImGui::Button(std::string(lang::t("FIRST OPERATION")).c_str(), ImVec2(w, 0.0f))) choice = 0;
    if (ImGui::Button(std::string(lang::t("Menu")).c_str(), ImVec2(w, 0.0f))) choice = 1;
  }
  ImGui::End();
  return choice;
}

}  // namespace kor::app::title
