/*
 * Paints the control legends and the mouse pictogram. Each legend function lists its entries and
 * passes a callback that paints one picture to the shared `legend` template, which picks the grid,
 * paints the band, names, hints and separators, and returns the centre y of the footer line. The
 * caller then paints its own footer on that line and returns where it ends. Nearly every size is a
 * multiple of the unit `u`, so a legend grows and shrinks as a whole.
 */
#include "app/screens/legends.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "app/hud/pad_glyphs.h"
#include "app/lang/lang.h"
#include "app/ui/kit.h"
#include "app/ui/text.h"
#include "app/ui/text_layout.h"
#include "base/utf8.h"

namespace kor::title {
namespace {

using ui::Color;
using ui::Rect;
using ui::Vec2;

constexpr Color kT = ui::kText;
const Color kT12 = ui::scale(kT, 0.12f), kT35 = ui::scale(kT, 0.35f), kT45 = ui::scale(kT, 0.45f),
            kT50 = ui::scale(kT, 0.5f), kT60 = ui::scale(kT, 0.6f), kT80 = ui::scale(kT, 0.8f);

// Both are translation keys, looked up as they are painted; an empty hint paints nothing.
struct Entry {
  std::string_view name, hint;
};

// The band, the names, hints and separators of a legend; `picture` paints entry i at its centre.
template <class Picture>
float legend(ui::Painter& p, float cx, float top, float u, float available, std::span<const Entry> entries,
             bool remote, Picture&& picture) {
  const auto n = static_cast<std::uint32_t>(entries.size());
  const LegendGrid grid = legend_grid(n, u, available);
  // Painted first, so that it lies under the pictures. It runs from -1 to 100000 to cross the
  // whole screen whatever `cx` is; one row makes it end at top + 4 u, two rows at top + 7.8 u.
  p.fill_rect({-1.0f, top - 0.4f * u, 100000.0f, top + static_cast<float>(grid.rows) * 3.8f * u + 0.2f * u}, 0,
              ui::black(90));
  for (std::uint32_t i = 0; i < n; ++i) {
    const std::uint32_t r = i / grid.per_row, c = i % grid.per_row;
    // The last row may be short: seven entries at four per row give k = 4, then 3. Each row is
    // centred on `cx` by its own count, so the three cells stand centred under the four.
    const std::uint32_t k = std::min(grid.per_row, n - r * grid.per_row);
    const float left = cx - static_cast<float>(k) * 4.4f * u * 0.5f + static_cast<float>(c) * 4.4f * u;
    const float x = left + 2.2f * u, yr = top + static_cast<float>(r) * 3.8f * u;
    picture(i, x, yr + (remote ? 1.3f : 1.35f) * u);
    const float name_y = yr + (remote ? 2.75f : 2.95f) * u;
    const std::string_view name = lang::t(entries[i].name);
    ui::paint_text(p, x, name_y, ui::kCenter, name, ui::bold((remote ? 0.55f : 0.46f) * u), 2.5f, kT);
    if (!entries[i].hint.empty())
      ui::paint_text(p, x, name_y + (remote ? 0.6f : 0.45f) * u, ui::kCenter, lang::t(entries[i].hint),
                     ui::proportional((remote ? 0.48f : 0.36f) * u), 0, remote ? kT60 : kT50);
    // A separator stands on a cell's left edge, so the first cell of a row has none.
    if (c > 0) p.line({left, yr + 0.3f * u}, {left, yr + 3.3f * u}, {1.0f, kT12});
  }
  // The footer's centre, not its top: 0.55 u below the band's lower edge.
  return top + static_cast<float>(grid.rows) * 3.8f * u + 0.75f * u;
}

// Lays the text out without painting it. The font must be the one the text is then painted with,
// or the centring goes wrong.
float text_width(ui::Painter& p, std::string_view text, ui::Font font) {
  const ui::TextJob job = ui::text_job(text, font, 0, kT);
  return ui::layout_job(p.layout(), job)->rect.width();
}

void key_cap(ui::Painter& p, float x, float y, float w, float h, std::string_view name, float u) {
  Rect r{x - w * 0.5f, y - h * 0.5f, x + w * 0.5f, y + h * 0.5f};
  ui::paint_button(p, r, name, false, 0.42f * u);
}

// Counts characters rather than bytes, as a translated key name may hold letters of several bytes.
std::size_t code_points(std::string_view s) { return ui::decode_utf8(s).size(); }

}  // namespace

// Seven entries need 30.8 u: at a unit of 20 that is 616 points, and anything narrower breaks into
// two rows. Two rows of four hold eight cells at most, so a longer legend needs another rule here.
LegendGrid legend_grid(std::uint32_t entries, float unit, float available) {
  if (available >= static_cast<float>(entries) * 4.4f * unit) return {entries, 1};
  return {entries == 6 ? 3u : 4u, 2};
}

float legend_gamepad(ui::Painter& p, float cx, float top, float u, float available, std::uint8_t family,
                     bool pad_manual) {
  // Entry i, its button in `kButtons` and the test for cell 1 below go together: reordering one
  // means reordering the others.
  const Entry entries[7] = {{"WALK", {}},
                            {pad_manual ? "AIM" : "TARGET", {}},
                            {"CANNON", "hold"},
                            {"SALVO", {}},
                            {"DODGE", {}},
                            {"KICK", "up close"},
                            {"FLY", "hold: jet pack"}};
  // Left stick, right stick or the shoulder pair, the triggers, then A, Y and B.
  static constexpr std::uint8_t kButtons[7] = {9, 10, 7, 6, 0, 3, 1};
  // Without manual aim, cell 1 shows a chip of two buttons in place of its `kButtons` glyph.
  const float yf = legend(p, cx, top, u, available, entries, false, [&](std::uint32_t i, float x, float y) {
    if (i == 1 && !pad_manual) (void)onboard::glyph_chip(p, x, y, 1.1f * u, 4, 5, family, false);
    else (void)onboard::pad_glyph(p, x, y, 1.1f * u, kButtons[i], family, false, 1.0f);
  });
  // Family 3 has a pause glyph as wide as it is high; the others take 1.35 times the height.
  // Glyph, 6-point gap and word are centred as one piece.
  const float g = 0.62f * u, gw = family == 3 ? g : 1.35f * g;
  const std::string_view pause = lang::t("pause");
  const float w = text_width(p, pause, ui::proportional(0.38f * u));
  const float x0 = cx - (gw + 6.0f + w) * 0.5f;
  (void)onboard::pad_glyph(p, x0 + gw * 0.5f, yf, g, 8, family, false, 0.8f);
  ui::paint_text(p, x0 + gw + 6.0f, yf, ui::kLeftCenter, pause, ui::proportional(0.38f * u), 0, kT45);
  return yf + 0.62f * u;
}

std::array<Shortcut, 4> keyboard_shortcuts() {
  // F1 opens the settings window on every screen; Tab does only in a run, and walks the focus in
  // the menus.
  return {{{"F", lang::t("full screen")}, {"H", lang::t("hide HUD")}, {"F1", lang::t("settings")},
           {lang::t("ESC"), lang::t("pause")}}};
}

float legend_keyboard(ui::Painter& p, float cx, float top, float u, float available, double time) {
  // The order is that of the switch below, which picks each picture by index.
  static constexpr Entry kEntries[7] = {{"WALK", "or ZQSD"}, {"AIM", {}},   {"CANNON", "hold"},       {"SALVO", {}},
                                        {"DODGE", {}},       {"KICK", "up close"}, {"FLY", "hold: jet pack"}};
  const float yf = legend(p, cx, top, u, available, kEntries, false, [&](std::uint32_t i, float x, float y) {
    switch (i) {
      case 0: {
        // A translation may name other keys, such as ZQSD, in the order up, left, down, right.
        // Unless it has exactly four characters it is dropped for WASD, since the loop reads four
        // letters.
        std::string_view keys = lang::tc("keyboard", "WASD");
        if (code_points(keys) != 4) keys = "WASD";
        const std::u32string letters = ui::decode_utf8(keys);
        const Vec2 at[4] = {{x, y - 0.59f * u}, {x - 1.18f * u, y + 0.59f * u}, {x, y + 0.59f * u}, {x + 1.18f * u, y + 0.59f * u}};
        for (std::size_t k = 0; k < 4; ++k) {
          std::string one;
          append_utf8(one, letters[k]);
          key_cap(p, at[k].x, at[k].y, u, u, one, u);
        }
        break;
      }
      case 1: ui::paint_mouse_glyph(p, x, y, 0.8f * u, 2, true, time); break;
      case 2: ui::paint_mouse_glyph(p, x, y, u, 1, false, time); break;
      case 3: {
        const std::string_view word = lang::t("or");
        const ui::Font font = ui::proportional(0.4f * u);
        const float w = text_width(p, word, font);
        // With e = 0 the gap between mouse and key cap is 0.775 u. A word that needs more, with
        // 0.24 u of air, pushes both outwards by half the excess: a word 0.735 u wide gives e =
        // 0.1 u.
        const float e = std::max(w + 0.24f * u - 0.775f * u, 0.0f) * 0.5f;
        const float mouse_x = x - 0.75f * u - e, cap_x = x + 1.15f * u + e;
        ui::paint_mouse_glyph(p, mouse_x, y, u, 0, false, time);
        key_cap(p, cap_x, y, u, u, "E", u);
        const float between = ((mouse_x + 0.625f * u) + (cap_x - 0.5f * u)) * 0.5f;
        ui::paint_text(p, between, y, ui::kCenter, word, font, 0, kT50);
        break;
      }
      case 4: key_cap(p, x, y, 3.4f * u, u, lang::t("SPACE"), u); break;
      case 5: key_cap(p, x, y, u, u, lang::tc("keyboard", "Q"), u); break;
      default: key_cap(p, x, y, 2.2f * u, u, lang::t("SHIFT"), u); break;
    }
  });

  const std::array<Shortcut, 4> pairs = keyboard_shortcuts();
  const float h = 0.62f * u;
  // Starts with the three gaps between the four pairs; the loop adds the pairs themselves, so that
  // the row can be centred before anything is painted.
  float chips[4], labels[4], row = 3.0f * 0.7f * u;
  for (int i = 0; i < 4; ++i) {
    // Never narrower than high, so a one-letter key gets a square chip.
    chips[i] = std::max(text_width(p, pairs[i].key, ui::bold(0.36f * u)) + 0.5f * h, h);
    labels[i] = text_width(p, pairs[i].label, ui::proportional(0.378f * u));
    row += chips[i] + 6.0f + labels[i];
  }
  float x = cx - row * 0.5f;
  for (int i = 0; i < 4; ++i) {
    const Rect chip{x, yf - h * 0.5f, x + chips[i], yf + h * 0.5f};
    p.stroke_rect(chip, 3, {1.0f, kT35});
    ui::paint_text(p, chip.center().x, yf, ui::kCenter, pairs[i].key, ui::bold(0.36f * u), 0, kT60);
    ui::paint_text(p, x + chips[i] + 6.0f, yf, ui::kLeftCenter, pairs[i].label, ui::proportional(0.378f * u), 0, kT45);
    x += chips[i] + 6.0f + labels[i] + 0.7f * u;
  }
  return yf + 0.62f * u;
}

float legend_remote(ui::Painter& p, float cx, float top, float u, float available) {
  static constexpr Entry kEntries[6] = {{"WALK", {}},   {"TARGET", "flick"},         {"CANNON", "hold"},
                                        {"SALVO", "double-click"}, {"DODGE", "click the ring"}, {"FLY", {}}};
  // One badge per entry, in the same order. CANNON and SALVO share a badge and differ by their
  // hints.
  static constexpr std::uint8_t kBadges[6] = {1, 2, 0, 0, 3, 4};
  const float yf = legend(p, cx, top, u, available, kEntries, true, [&](std::uint32_t i, float x, float y) {
    ui::paint_icon_badge(p, x, y, 0.8f * u, kBadges[i], kT);
  });
  // Half the badge's width, hence the 2 s in the sums below.
  const float s = 0.48f * u;
  const std::string_view pause = lang::t("pause");
  const float w = text_width(p, pause, ui::proportional(0.48f * u));
  const float x0 = cx - (2.0f * s + 6.0f + w) * 0.5f;
  ui::paint_icon_badge(p, x0 + s, yf, s, 5, kT80);
  ui::paint_text(p, x0 + 2.0f * s + 6.0f, yf, ui::kLeftCenter, pause, ui::proportional(0.48f * u), 0, kT60);
  return yf + 0.48f * u;
}

}  // namespace kor::title

namespace kor::ui {

void paint_mouse_glyph(Painter& p, float x, float y, float s, std::uint8_t button, bool arrows, double time) {
  const Rect body{x - 0.625f * s, y - 0.925f * s, x + 0.625f * s, y + 0.925f * s};
  const float radius = std::clamp(std::trunc(0.6f * s), 0.0f, 255.0f);
  p.fill_rect(body, radius, black(170));
  const float ys = body.min_y + 0.42f * body.height();
  if (button < 2) {
    // The lit button is the whole rounded body painted again through a clip, so its outer corner
    // follows the outline. The clip must be popped before the outline is stroked.
    p.push_clip(button == 0 ? Rect{x, body.min_y, body.max_x, ys} : Rect{body.min_x, body.min_y, x, ys});
    p.fill_rect(body, radius, scale(kAccent, 0.85f));
    p.pop_clip();
  }
  p.stroke_rect(body, radius, {1.2f, scale(kText, 0.6f)});
  const Stroke split{1.0f, scale(kText, 0.45f)};
  p.line({body.min_x, ys}, {body.max_x, ys}, split);
  p.line({x, body.min_y}, {x, ys}, split);
  const float wy = body.min_y + 0.24f * body.height();
  p.fill_rect({x - 0.07f * s, wy - 0.15f * s, x + 0.07f * s, wy + 0.15f * s}, 3, scale(kText, 0.5f));
  if (!arrows) return;
  // The tips swing between 1.33 and 1.57 times `s` from the centre.
  const float d = s * (1.45f + 0.12f * static_cast<float>(std::sin(3.0 * time)));
  const Stroke a{1.8f, kAccent};
  const Vec2 dirs[4] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};
  for (const Vec2 dir : dirs) {
    const Vec2 tip{x + dir.x * d, y + dir.y * d};
    // Each arrowhead is two strokes from the tip to points 0.2 s behind it and 0.16 s to either
    // side; `side` is the direction turned by a quarter.
    const Vec2 back = tip - dir * (0.2f * s), side{-dir.y * 0.16f * s, dir.x * 0.16f * s};
    p.line(tip, back + side, a);
    p.line(tip, back - side, a);
  }
}

}  // namespace kor::ui
