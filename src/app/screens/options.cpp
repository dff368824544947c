/*
 * Lays out and paints the options panel, on the title and in the pause menu, and reports what is
 * pressed as actions for the caller to carry out. `screen` settles the page, has `geometry` work
 * out every size, then paints the header and one page: the main page's rows, the volume slider or
 * a grid of cards. The geometry counts rows and cards on its own, so it must stay in step with
 * what the pages paint. A small record in the context's memory carries the main page's focus from
 * frame to frame, and `row_step` moves the focus by arrow keys.
 */
#include "app/screens/options.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "app/hud/pad_glyphs.h"
#include "app/lang/lang.h"
#include "app/lang/prompts.h"
#include "app/perf/quality.h"
#include "app/screens/title.h"
#include "app/settings/aim.h"
#include "app/settings/state_records.h"
#include "app/ui/choice_card.h"
#include "app/ui/painter.h"
#include "app/ui/text_layout.h"
#include "render/look.h"

namespace kor::options {
namespace {

using screens::Color;
using screens::Vec2;
using app::OptionKind;
using app::OptionsAction;

constexpr Color kWhite = ui::kText, kAccent = ui::kAccent;
const Color kLabel = ui::scale(kAccent, 0.9f), kTrackFill = ui::scale(kAccent, 0.85f),
            kLitTick = ui::scale(kAccent, 0.7f), kGrey = ui::scale(kWhite, 0.5f), kMailGrey = ui::scale(kWhite, 0.55f),
            kZeroGrey = ui::scale(kWhite, 0.6f), kKnobEdge = ui::scale(kWhite, 0.85f), kBoxText = ui::scale(kWhite, 0.4f);
constexpr Color kRowLine{24, 25, 25, 26}, kHeaderLine{52, 54, 54, 56}, kDimTick{83, 86, 86, 89},
                kTrack{38, 39, 40, 41}, kBoxEdge{43, 44, 44, 46};
// A translation key. The text's wrapped height feeds the geometry, so `screen` measures it before
// the panel is laid out.
constexpr std::string_view kContactText = "An idea, a bug, a word? Write to me!";

OptionsAction act(OptionKind k) {
  OptionsAction a;
  a.kind = k;
  return a;
}
OptionsAction act(OptionKind k, std::uint8_t value, bool flag = false) {
  OptionsAction a = act(k);
  a.value = value;
  a.flag = flag;
  return a;
}

// One choice on a card page. The texts are copies, so a card does not depend on the strings it was
// built from.
struct Card {
  OptionsAction action;
  std::string title, subtitle;
  bool full = false;  // spans the inner width; else a grid item
  bool current = false;
};

// 0 reads as the word for off, 70 as "70%".
std::string volume_text(std::uint8_t v) {
  return v == 0 ? std::string(lang::t("Off")) : lang::fill(lang::t("{n}%"), {{"n", std::uint32_t{v}}});
}

// An unknown page number falls back to the main page, which also keeps the lookup in the seven
// titles within range.
std::uint8_t page_of(const View& v) { return v.page > 6 ? kMain : v.page; }

// The cards in the order `card_page` places them. `geometry_as` counts the full-width and grid
// cards of each page separately, so a card added or removed here needs its count changed there, or
// the panel's height no longer matches.
std::vector<Card> cards_of(const View& v, const Context& c, bool from_pause) {
  std::vector<Card> cards;
  auto add = [&](OptionsAction a, std::string_view title, std::string_view sub, bool full, bool current) {
    cards.push_back({a, std::string(title), std::string(sub), full, current});
  };
  switch (page_of(v)) {
    case kGraphics: {
      // Its `quality` is left as it comes, whereas each preset below sets its own index.
      OptionsAction automatic = act(OptionKind::Quality);
      add(automatic, lang::t("Automatic"), c.auto_line, true, !c.manual);
      for (std::uint64_t i = 0; i < render::kPresetCount; ++i) {
        OptionsAction a = act(OptionKind::Quality);
        a.quality = i;
        add(a, quality::name(i), {}, false, c.manual && i == c.manual_preset);
      }
      // Left out of the pause menu, as on the main page's row; `geometry_as` counts one full card
      // there instead of two.
      if (!from_pause)
        add(act(OptionKind::Calibrate), lang::t("CALIBRATE"), lang::t("Measures this device to pick the quality"), true,
            false);
      break;
    }
    case kDeveloper:
      // This page's texts do not go through `lang::t`, so they stay in English in every language.
      add(act(OptionKind::DevOff), "TURN OFF DEVELOPER MODE", "Hides the developer menu and buttons", true, false);
      add(act(OptionKind::GpuSmoke), c.gpu_smoke ? "GPU SMOKE: ON" : "GPU SMOKE: OFF",
          c.smoke_hidden ? "Not drawn at VERY LOW quality: pick another" : "Prototype: smoke simulated on the GPU (costly)",
          true, c.gpu_smoke);
      add(act(OptionKind::Progress), v.progress ? "PROGRESS: ON" : "PROGRESS: OFF",
          "v2.0 slice: contracts, stars and salvage (#174)", true, v.progress);
      add(act(OptionKind::MechModel), v.textured_mech ? "TEXTURED MECH: ON" : "TEXTURED MECH: OFF",
          "Prototype: the mechs drawn from a textured model (#196)", true, v.textured_mech);
      break;
    case kCamera: {
      // An unknown style counts as 2, the same fallback as the main page's CAMERA row, so both
      // show the same choice.
      const std::uint8_t style = v.camera_style > 3 ? 2 : v.camera_style;
      for (const std::uint8_t s : {2, 0, 3})
        add(act(OptionKind::Drone, s), lang::camera_mode_name(s), lang::camera_mode_blurb(s), s == 2, style == s);
      break;
    }
    case kAim:
      // A connected pad takes the page over: its two aim modes and the assist switch. Without one,
      // the two modes of the other aim setting are offered, one card fewer, which `geometry_as`
      // allows for.
      if (v.pad_connected) {
        add(act(OptionKind::PadAimPick, 0, false), aim::pad_label(false), aim::pad_description(false), true,
            !v.pad_manual);
        add(act(OptionKind::PadAimPick, 1, true), aim::pad_label(true), aim::pad_description(true), false, v.pad_manual);
        add(act(OptionKind::PadAssist), aim::assist_label(v.pad_assist), aim::assist_hint(), false, v.pad_assist);
      } else {
        add(act(OptionKind::AimPick, 0, false), aim::mode_label(false), aim::mode_description(false), true, !v.aim_free);
        add(act(OptionKind::AimPick, 1, true), aim::mode_label(true), aim::mode_description(true), false, v.aim_free);
      }
      break;
    case kLanguage: {
      // Current as long as no language was picked. A language below is marked only when it was
      // picked by hand, even if the automatic choice happens to be the same one.
      add(act(OptionKind::Pick), lang::t("Automatic (system)"), v.system_language, true, !v.language_chosen);
      for (const std::uint8_t l : v.menu_languages) {
        OptionsAction a = act(OptionKind::Pick);
        a.lang = l;
        add(a, lang::table(static_cast<lang::Lang>(l)).name, {}, false, v.language_chosen && v.language == l);
      }
      break;
    }
    default:
      break;
  }
  return cards;
}

// "Velmora {}" with the build number.
std::string version_text() {
  // The number goes in by search and replace, not by formatting, so a translation without "{}" is
  // shown as it is rather than failing.
  std::string text(lang::t("Velmora {}"));
  if (const auto at = text.find("{}"); at != std::string::npos)
    text.replace(at, 2, fmt::format("{}", settings::kBuildNumber));
  return text;
}

// The page's rows: full-width rows plus the grid's, the developer page one taller than its cards.
std::uint32_t card_rows(std::uint8_t page, std::size_t full, std::size_t n, std::uint32_t columns) {
  // Rounds up: five cards in three columns take (5 + 2) / 3 = 2 rows, and no cards take none.
  // `columns` must be at least 1, which the clamp in `geometry_as` ensures.
  const auto grid = static_cast<std::uint32_t>((n + columns - 1) / columns);
  return static_cast<std::uint32_t>(full) + grid + (page == kDeveloper ? 1u : 0u);
}

}  // namespace

// Declared ahead for `geometry`, which may lay the same page out twice.
Geometry geometry_as(const Layout& in, bool compact);

// Comes down to two cases: a pad is connected, or the game is in touch mode and not on a TV.
bool aim_row_shown(bool touch_mode, bool tv, bool pad_connected) {
  return (touch_mode && (!tv || pad_connected)) || (!touch_mode && pad_connected);
}

// The button an arrow leads to, with direction 0 down, 1 left, 2 right and 3 up. At the edge of
// the panel it returns `from`, so the focus stays put; it returns nothing when `from` is not among
// the buttons or the direction is unknown.
std::optional<ui::Id> row_step(std::span<const std::pair<ui::Id, Rect>> buttons, ui::Id from, std::uint8_t direction) {
  const auto at = std::find_if(buttons.begin(), buttons.end(), [&](const auto& b) { return b.first == from; });
  if (at == buttons.end() || direction > 3) return std::nullopt;
  // Two buttons share a row when they overlap by at least half the height of the lower one. Two 34
  // high with tops at 100 and 110 overlap by 24 and do; with tops at 100 and 142 they do not.
  const auto same_row = [](const Rect& a, const Rect& b) {
    const float overlap = std::min(a.max_y, b.max_y) - std::max(a.min_y, b.min_y);
    return overlap >= 0.5f * std::min(a.height(), b.height());
  };
  // Rows top to bottom, each left to right.
  std::vector<std::pair<ui::Id, Rect>> order(buttons.begin(), buttons.end());
  // Sorted by height first, so that each button need only be compared with the last row begun.
  std::stable_sort(order.begin(), order.end(), [](const auto& a, const auto& b) { return a.second.center().y < b.second.center().y; });
  std::vector<std::vector<std::pair<ui::Id, Rect>>> rows;
  for (const auto& b : order) {
    // Compared with the row's first button, not its latest, so a staircase of buttons cannot chain
    // into a single row.
    if (rows.empty() || !same_row(rows.back().front().second, b.second)) rows.emplace_back();
    rows.back().push_back(b);
  }
  for (auto& row : rows)
    std::stable_sort(row.begin(), row.end(), [](const auto& a, const auto& b) { return a.second.center().x < b.second.center().x; });
  // `from` was found above, so the loop is bound to set both to its place.
  std::size_t r = 0, k = 0;
  for (std::size_t i = 0; i < rows.size(); ++i)
    for (std::size_t j = 0; j < rows[i].size(); ++j)
      if (rows[i][j].first == from) r = i, k = j;
  const Rect& here = rows[r][k].second;
  switch (direction) {
    case 1: return rows[r][k == 0 ? 0 : k - 1].first;
    case 2: return rows[r][std::min(k + 1, rows[r].size() - 1)].first;
    default: {
      const bool down = direction == 0;
      if (down ? r + 1 >= rows.size() : r == 0) return from;
      const auto& next = rows[down ? r + 1 : r - 1];
      // Of two equally near, the first wins, which is the left one since the rows are sorted.
      const auto nearest = std::min_element(next.begin(), next.end(), [&](const auto& a, const auto& b) {
        return std::abs(a.second.center().x - here.center().x) < std::abs(b.second.center().x - here.center().x);
      });
      return nearest->first;
    }
  }
}

// Snaps to steps of 10. On a track from 100 to 300, x = 147 gives t = 0.235 and 20, x = 151 gives
// 30. Beyond the ends it stays at 0 or 100, and the lower bound of 1 on the width avoids a
// division by zero.
std::uint8_t volume_from_x(float left, float right, float x) {
  const float t = std::clamp((x - left) / std::max(right - left, 1.0f), 0.0f, 1.0f);
  return static_cast<std::uint8_t>(std::clamp(std::round(t * 10.0f) * 10.0f, 0.0f, 255.0f));
}

// Beside the text a wide panel keeps 154 points: the 140 of its buttons and a gap of 14. A narrow
// one has its buttons below the text.
float contact_wrap(const Geometry& g) { return g.narrow ? g.inner_width : g.inner_width - 154.0f; }

Geometry geometry(const Layout& in) {
  // A roomy panel taller than the screen would hide its last rows: it closes up instead.
  Geometry g = geometry_as(in, in.height < 460.0f || in.tv);
  // The 16 points are the margin of 8 that `panel_top` keeps at the least above the panel, and as
  // much below.
  if (!g.compact && g.panel_height > in.height - 16.0f) g = geometry_as(in, true);
  return g;
}

// Sizes for one form, roomy or compact. Header, rows and blocks are summed into the panel's
// height, which then decides the logo and the panel's top, so those two come last.
Geometry geometry_as(const Layout& in, bool compact) {
  Geometry g;
  const float W = in.width, H = in.height;
  g.compact = compact;
  g.narrow = W < 520.0f;
  g.panel_width = std::min(W - 28.0f, g.compact ? 700.0f : 640.0f);
  g.header = g.compact ? 52.0f : 58.0f;
  g.row_height = g.compact ? 54.0f : 74.0f;
  g.pad = g.narrow ? 18.0f : 26.0f;
  g.inner_width = g.panel_width - 2.0f * g.pad;
  g.button_width = g.narrow ? 124.0f : 140.0f;
  g.card_height = g.compact ? 48.0f : 56.0f;
  // From the top of one card to the top of the next: its height and a gap of 16.
  g.pitch = g.card_height + 16.0f;
  g.content_pad = g.compact ? 22.0f : 28.0f;
  const std::uint8_t page = in.page > 6 ? kMain : in.page;

  if (page == kMain) {
    // The 70 points around the text are those of `main_page`: 32 above it, 13 down to the
    // address's centre and 25 below that. A narrow panel adds 54 for the row of buttons under the
    // address.
    const float block = in.contact_text_height + 70.0f;
    g.contact_block = g.narrow ? block + 54.0f : std::max(block, g.compact ? 90.0f : 106.0f);
    g.strip = g.narrow ? (g.compact ? 44.0f : 50.0f) : 0.0f;
    const bool aim = aim_row_shown(in.touch_mode, in.tv, in.pad_connected);
    // The five are GRAPHICS, SOUND, CAMERA, LANGUAGE and VERSION. Outside the pause menu A BUG?
    // makes six and DEVELOPER seven; AIM comes on top. `main_page` has to paint exactly these.
    g.rows = (in.from_pause ? 5u : in.developer ? 7u : 6u) + (aim ? 1u : 0u);
    // The rows share what the fixed parts leave, between a ceiling of 54 and a floor that is lower
    // when the AIM row adds one more.
    if (g.compact)
      g.row_height = std::min(54.0f, std::max((H - 16.0f - g.header - g.contact_block - g.strip) /
                                                  static_cast<float>(g.rows),
                                              aim ? 38.0f : 44.0f));
    g.panel_height = static_cast<float>(g.rows) * g.row_height + g.header + g.contact_block + g.strip;
    // Still taller than the screen: the contact block folds into a row, and the rows close up
    // as far as their two lines allow, so that VERSION stays on the screen.
    if (g.compact && !g.narrow && g.panel_height > H - 16.0f) {
      // For example, a height of 420 with six rows, no AIM and a contact block of 100: the rows
      // stop at their floor of 44 and the panel takes 416, over the 404 allowed. Folded, seven
      // rows could have 50 each but may not grow again, so they stay at 44 and the panel takes
      // 360.
      g.contact_row = true;
      const float rows = static_cast<float>(g.rows + 1);
      g.row_height = std::clamp((H - 16.0f - g.header) / rows, 38.0f, g.row_height);
      g.contact_block = g.row_height;
      g.panel_height = rows * g.row_height + g.header;
    }
  } else if (page == kSound) {
    // The same three heights as in `sound_page`; change them together.
    const float content = g.narrow ? 112.0f : g.compact ? 66.0f : 84.0f;
    g.panel_height = g.header + 2.0f * g.content_pad + content;
  } else {
    // Full-width cards and grid cards, as `cards_of` makes them for the page.
    std::size_t full = 0, n = 0;
    switch (page) {
      case kGraphics: full = in.from_pause ? 1 : 2, n = 5; break;
      case kDeveloper: full = 4, n = 0; break;
      case kCamera: full = 1, n = 2; break;
      case kAim: full = 1, n = in.pad_connected ? 2 : 1; break;
      case kLanguage: full = 1, n = in.languages; break;
      default: break;
    }
    // As many columns as leave each card at least 170 wide with gaps of 16, but no more than there
    // are cards. An inner width of 588 gives 604 / 186, so 3 columns.
    g.columns = static_cast<std::uint32_t>(
        std::clamp(std::floor((g.inner_width + 16.0f) / 186.0f), 1.0f, static_cast<float>(std::max<std::size_t>(n, 1))));
    g.rows = card_rows(page, full, n, g.columns);
    // The last row has no gap under it, hence the 16 taken off.
    g.panel_height = g.header + 2.0f * g.content_pad + static_cast<float>(g.rows) * g.pitch - 16.0f;
  }
  // The logo needs more than 190 points to spare and is bounded by width, spare height and 64. It
  // takes 2.2 times its size above the panel, and the two are centred together: with 414 to spare
  // and a logo of 64 the panel starts at 277.4.
  if (!in.from_pause && H - g.panel_height > 190.0f)
    g.logo = std::min({0.085f * W, 0.22f * (H - g.panel_height), 64.0f});
  g.panel_top = std::max((H - g.panel_height - 2.2f * g.logo) * 0.5f, 8.0f) + 2.2f * g.logo;
  return g;
}

std::string mail_link() { return fmt::format("mailto:{}?subject=Velmora", kContactAddress); }

namespace {

// One frame of the panel: the geometry in screen points and the painter.
struct Panel {
  // References to the objects of the current frame: a Panel is built inside `screen` and must not
  // outlive the call.
  ui::Context& ctx;
  ui::Painter& p;
  const Frame& f;
  const View& v;
  screens::Collector& out;
  Geometry g;
  Rect rect;
  float inner_left = 0, inner_right = 0;

  // Registers the rect as a button for the action. The result only tells how to paint it; a press
  // goes to `out`.
  bool button(Rect r, const OptionsAction& a) { return title::act_button(ctx, r, a, f.touch_mode, f.lights, out); }

  // The button is made before it is painted, because its look depends on the hover state.
  void list_button(Rect r, std::string_view label, std::uint8_t glyph, const OptionsAction& a, float fade = 1.0f) {
    const bool hover = button(r, a);
    ui::paint_list_row(p, r, label, glyph, hover, fade);
  }

  void row_title(float y, std::string_view text) {
    p.fill_rect({inner_left, y - 2.5f, inner_left + 5.0f, y + 2.5f}, 0, kAccent);
    ui::paint_text(p, inner_left + 12.0f, y, ui::kLeftCenter, text, ui::bold(11.5f), 2.5f, kLabel);
  }

  // The value, shrunk to the room left of the buttons.
  void value_text(float y, std::string_view text, float room) {
    float size = 16.5f;
    // Measured at full size, then scaled: 200 wide in a room of 150 gives 12.4 points. Below 10.5
    // it shrinks no further, so that it stays readable.
    const ui::GalleyRef gal = ui::layout_job(p.layout(), ui::text_job(text, ui::bold(size), 0, kWhite));
    if (gal->rect.width() > room && gal->rect.width() > 0) size = std::max(room * 16.5f / gal->rect.width(), 10.5f);
    ui::paint_text(p, inner_left, y, ui::kLeftCenter, text, ui::bold(size), 0, kWhite);
  }

  void row_line(float y) { p.line({inner_left, y}, {inner_right, y}, {1.0f, kRowLine}); }

  struct RowSpec {
    // Views, not copies: whatever text they point to has to live until `row` has painted it.
    std::string_view title, value, blurb, label;
    std::uint8_t glyph = 0;
    OptionsAction action;
    std::optional<std::pair<std::string_view, OptionsAction>> second;  // label with glyph 0
    std::uint8_t second_glyph = 0;
  };
  static RowSpec spec(std::string_view title, std::string_view value, std::string_view blurb, std::string_view label,
                      std::uint8_t glyph, const OptionsAction& action) {
    RowSpec r;
    r.title = title;
    r.value = value;
    r.blurb = blurb;
    r.label = label;
    r.glyph = glyph;
    r.action = action;
    return r;
  }
  // Paints one row around its centre line. A roomy row has three lines of text, at -20, +1 and
  // +21; a compact one has title and value only, at -13 and +9, and drops the blurb.
  void row(float top, const RowSpec& r) {
    const float c = top + g.row_height * 0.5f;
    const bool roomy = !g.compact;
    const float ty = roomy ? c - 20.0f : c - 13.0f, vy = roomy ? c + 1.0f : c + 9.0f;
    // What the value must leave free. With 140-point buttons and an inner width of 588, two
    // buttons leave it 588 - 290 - 14 = 284.
    const float buttons = r.second ? 2.0f * g.button_width + 10.0f : g.button_width;
    row_title(ty, r.title);
    value_text(vy, r.value, g.inner_width - buttons - 14.0f);
    if (roomy && !r.blurb.empty())
      ui::paint_text(p, inner_left, c + 21.0f, ui::kLeftCenter, r.blurb, ui::proportional(12.5f), 0, kGrey);
    // In a roomy row the buttons are centred between title and value, halfway from -20 to +1, and
    // leave the blurb's line alone.
    const float by = roomy ? c - 9.5f : c;
    const Rect b{inner_right - g.button_width, by - 17.0f, inner_right, by + 17.0f};
    // Made left to right, the order Tab walks them in.
    if (r.second) list_button(b.translated({-(g.button_width + 10.0f), 0}), r.second->first, r.second_glyph, r.second->second);
    list_button(b, r.label, r.glyph, r.action);
    row_line(top + g.row_height);
  }
};

// The title, BACK with a hint of the key that does the same, and the line that closes the header.
void header(Panel& P, std::string_view title_text) {
  ui::Painter& p = P.p;
  const float ty = P.rect.min_y + P.g.header * 0.5f - 2.0f;
  const ui::Font title_font = ui::display(P.g.narrow ? 17.0f : 20.0f);
  ui::paint_text(p, P.inner_left, ty, ui::kLeftCenter, title_text, title_font, 3.0f, kWhite);
  const Rect back{P.inner_right - 112.0f, ty - 16.0f, P.inner_right, ty + 16.0f};
  P.list_button(back, lang::t("BACK"), 1, act(OptionKind::Back));
  // The hint left of BACK, only where it clears the title (a narrow panel has no room for both).
  const float title_right =
      P.inner_left + ui::layout_job(p.layout(), ui::text_job(title_text, title_font, 3.0f, kWhite))->rect.width();
  // The title's width varies with the language, so this is tested against its measured end, 8
  // points of air included.
  const auto clears = [&](float left) { return left >= title_right + 8.0f; };
  // With a pad the hint is its back button's glyph, in a slot ending 10 left of BACK.
  if (P.v.pad_family != 0) {
    // The slot is the glyph's width: 24, or 1.35 times that for the families with a wider glyph.
    const std::uint8_t family = onboard::pad_family(P.v.pad_family);
    const float slot = family == 3 ? 24.0f : 32.4f;
    if (clears(back.min_x - 10.0f - slot))
      (void)onboard::pad_glyph(p, back.min_x - 10.0f - slot * 0.5f, ty, 24.0f, 8, family, false, 1.0f);
  } else if (P.v.tv) {
    if (clears(back.min_x - 36.0f)) ui::paint_icon_badge(p, back.min_x - 24.0f, ty, 12.0f, 5, kWhite);
  } else if (!P.f.touch_mode) {
    // Reached with no pad and no TV, so the key shown is the keyboard's. Touch mode gets no hint.
    Rect cap{back.min_x - 10.0f - 42.0f, ty - 11.0f, back.min_x - 10.0f, ty + 11.0f};
    if (clears(cap.min_x)) ui::paint_button(p, cap, lang::t("ESC"), false, 10.0f);
  }
  const float ly = P.rect.min_y + P.g.header;
  if (P.g.logo > 0) p.line({P.inner_left, ly}, {P.inner_right, ly}, {1.0f, kHeaderLine});
  else ui::paint_gauge_scale(p, P.inner_left, P.inner_right, ly, P.f.time);
}

// Paints the rows from the top down, `top` moving on by the height of each. The panel's height was
// fixed beforehand from the row count, so each condition that shows or hides a row here must match
// the one in `geometry_as`.
void main_page(Panel& P, const Context& c) {
  ui::Painter& p = P.p;
  const View& v = P.v;
  const Geometry& g = P.g;
  const bool wide = !g.narrow;
  float top = P.rect.min_y + g.header;

  // GRAPHICS
  {
    Panel::RowSpec r;
    r.title = lang::t("GRAPHICS");
    r.value = c.quality_line;
    r.blurb = c.manual                       ? lang::t("Chosen here, over the calibration")
              : (g.narrow || P.f.from_pause) ? lang::t("Picked for this device, or by hand")
                                             : lang::t("Measures this device to pick the quality");
    // Room for both buttons. Otherwise CHOOSE alone remains, and outside the pause menu the
    // calibration is still reached through the page it opens.
    if (wide && !P.f.from_pause) {
      r.label = lang::t("CALIBRATE");
      r.glyph = 2;
      r.action = act(OptionKind::Calibrate);
      r.second = std::pair{lang::t("CHOOSE"), act(OptionKind::Graphics)};
      r.second_glyph = 0;
    } else {
      r.label = lang::t("CHOOSE");
      r.glyph = 0;
      r.action = act(OptionKind::Graphics);
    }
    P.row(top, r);
    top += g.row_height;
  }
  // Held in a variable because the row only keeps a view of it.
  const std::string volume = volume_text(v.volume);
  P.row(top, Panel::spec(lang::t("SOUND"), volume, lang::t("The sound effects’ volume"), lang::t("CHANGE"), 6, act(OptionKind::Sound)));
  top += g.row_height;
  const std::uint8_t style = v.camera_style > 3 ? 2 : v.camera_style;
  P.row(top, Panel::spec(lang::t("CAMERA"), lang::camera_mode_name(style), lang::camera_mode_blurb(style), lang::t("CHANGE"), 7,
              act(OptionKind::Camera)));
  top += g.row_height;
  // Asked with the same three values that `screen` puts in the Layout, so the row is there exactly
  // when it was counted.
  if (aim_row_shown(P.f.touch_mode, v.tv, v.pad_connected)) {
    Panel::RowSpec r = Panel::spec(lang::t("AIM"), {}, {}, lang::t("CHANGE"), 8, act(OptionKind::Aim));
    if (v.pad_connected) {
      r.value = aim::pad_label(v.pad_manual);
      r.blurb = aim::pad_description(v.pad_manual);
    } else {
      r.value = aim::mode_label(v.aim_free);
      r.blurb = aim::mode_description(v.aim_free);
    }
    P.row(top, r);
    top += g.row_height;
  }
  P.row(top, Panel::spec(lang::t("LANGUAGE"), lang::table(static_cast<lang::Lang>(v.language)).name,
              lang::t(v.language_chosen ? "Chosen here, over the system’s" : "Follows the system’s language"),
              lang::t("CHANGE"), 5, act(OptionKind::Languages)));
  top += g.row_height;
  // The rows that the count adds outside the pause menu.
  if (!P.f.from_pause) {
    P.row(top, Panel::spec(lang::t("A BUG?"), lang::t("Tell me what went wrong"), lang::t("Your words, a picture of the game and its log"),
                lang::t("REPORT"), 4, act(OptionKind::Bug)));
    top += g.row_height;
    if (v.developer) {
      P.row(top, Panel::spec("DEVELOPER", "Developer mode is on", "Tools to test the game, here and in the pause menu", lang::t("OPEN"),
                  0, act(OptionKind::Developer)));
      top += g.row_height;
    }
  }

  // Contact block.
  if (g.contact_row) {
    // The folded form: the invitation is dropped and the address becomes the row's value, with
    // both buttons side by side.
    Panel::RowSpec r = Panel::spec(lang::t("CONTACT"), kContactAddress, {}, lang::t("WEBSITE"), 3, act(OptionKind::Site));
    r.second = std::pair{lang::t("EMAIL"), act(OptionKind::Mail)};
    r.second_glyph = 4;
    P.row(top, r);
    top += g.contact_block;
  } else {
    P.row_title(top + 19.0f, lang::t("CONTACT"));
    // Font size and wrap width must be those `screen` measured with, or the address and buttons
    // below no longer fit the block.
    const ui::GalleyRef text = ui::layout_text_wrapped(p.layout(), lang::t(kContactText),
                                                       ui::bold(g.narrow ? 18.0f : 19.5f), kWhite, contact_wrap(g));
    p.text({P.inner_left, top + 32.0f}, text, kWhite);
    const float address_y = top + 32.0f + text->rect.height() + 13.0f;
    ui::paint_text(p, P.inner_left, address_y, ui::kLeftCenter, kContactAddress, ui::proportional(14.0f), 0, kMailGrey);
    if (g.narrow) {
      const float bw = (g.inner_width - 12.0f) * 0.5f, by = address_y + 22.0f;
      P.list_button({P.inner_left, by, P.inner_left + bw, by + 36.0f}, lang::t("EMAIL"), 4, act(OptionKind::Mail));
      P.list_button({P.inner_right - bw, by, P.inner_right, by + 36.0f}, lang::t("WEBSITE"), 3, act(OptionKind::Site));
    } else {
      // Two buttons 34 high, their centres 21 above and below the block's middle, which leaves 8
      // between them.
      const float mid = top + g.contact_block * 0.5f;
      const Rect mail{P.inner_right - g.button_width, mid - 21.0f - 17.0f, P.inner_right, mid - 21.0f + 17.0f};
      P.list_button(mail, lang::t("EMAIL"), 4, act(OptionKind::Mail));
      P.list_button(mail.translated({0, 42.0f}), lang::t("WEBSITE"), 3, act(OptionKind::Site));
    }
    top += g.contact_block;
    P.row_line(top);
  }

  // VERSION row.
  {
    // Painted by hand rather than through `row`: its text is itself a button, and its right side
    // depends on the state of the update check.
    const float cy = top + g.row_height * 0.5f;
    const bool roomy = !g.compact;
    const float ty = roomy ? cy - 20.0f : cy - 13.0f, vy = roomy ? cy + 1.0f : cy + 9.0f;
    P.row_title(ty, lang::t("VERSION"));
    const std::string version = version_text();
    const Rect vt = ui::paint_text(p, P.inner_left, vy, ui::kLeftCenter, version, ui::bold(16.5f), 0, kWhite);
    // The text with some margin, at least 120 wide, but stopping short of the two buttons: at an
    // inner width of 588, no more than 278.
    const float vw = std::min(g.inner_width - 2.0f * g.button_width - 30.0f, std::max(vt.width() + 24.0f, 120.0f));
    (void)P.button({P.inner_left, top, P.inner_left + vw, top + g.row_height}, act(OptionKind::Version));
    if (roomy) {
      if (v.update_available)
        ui::paint_text(p, P.inner_left, cy + 21.0f, ui::kLeftCenter, title::update_banner(v.update_build),
                       ui::proportional(12.5f), 0, kAccent);
      else if (v.update_checked)
        ui::paint_text(p, P.inner_left, cy + 21.0f, ui::kLeftCenter, lang::t("Up to date"), ui::proportional(12.5f), 0,
                       kGrey);
    }
    const float by = roomy ? cy - 9.5f : cy;
    // The left edge of the UPDATE button or of the box in its place. UPDATE may grow with a long
    // translation, and LEGAL then moves left with it.
    const float right_left =
        P.inner_right - (v.update_available ? std::max(ui::list_row_width(p, lang::t("UPDATE")), g.button_width)
                                            : g.button_width);
    // LEGAL left of UPDATE, made first for Tab's reading order.
    if (!g.narrow) {
      const float w = std::max(ui::list_row_width(p, lang::t("LEGAL")), g.button_width);
      P.list_button({right_left - 10.0f - w, by - 17.0f, right_left - 10.0f, by + 17.0f}, lang::t("LEGAL"), 3,
                    act(OptionKind::Legal), 0.6f);
    }
    if (v.update_available) {
      OptionsAction u = act(OptionKind::Update);
      u.flag = false;
      P.list_button({right_left, by - 17.0f, P.inner_right, by + 17.0f}, lang::t("UPDATE"), 3, u);
    } else if (v.update_checked) {
      const Rect box{right_left, by - 17.0f, P.inner_right, by + 17.0f};
      p.stroke_rect(box, 2, {1.0f, kBoxEdge});
      const std::string_view up = lang::t("UP TO DATE");
      const ui::GalleyRef gal = ui::layout_job(p.layout(), ui::text_job(up, ui::bold(12.0f), 1.5f, kBoxText));
      // Shrinks a long translation into the box less 16 points: at a button width of 140, a text
      // 155 wide goes from 12 down to 9.6 points.
      const float size = gal->rect.width() > 0 ? std::min(12.0f, (g.button_width - 16.0f) * 12.0f / gal->rect.width()) : 12.0f;
      ui::paint_text(p, box.center().x, box.center().y, ui::kCenter, up, ui::bold(size), 1.5f, kBoxText);
    }
    top += g.row_height;
    if (g.narrow) {
      p.line({P.inner_left, top}, {P.inner_right, top}, {1.0f, kHeaderLine});
      // A narrow panel has no room for LEGAL in the VERSION row, so it stands in this extra strip,
      // beside a second button for the version.
      const float sy = top + g.strip * 0.5f;
      const std::string caps = fmt::format("VELMORA {}", settings::kBuildNumber);
      const Rect t = ui::paint_text(p, P.inner_left, sy, ui::kLeftCenter, caps, ui::bold(12.0f), 2.0f, kGrey);
      (void)P.button(t.grown(10.0f, 12.0f), act(OptionKind::Version));
      const float w = ui::list_row_width(p, lang::t("LEGAL"));
      P.list_button({P.inner_right - w, sy - 14.0f, P.inner_right, sy + 14.0f}, lang::t("LEGAL"), 3, act(OptionKind::Legal),
                    0.6f);
    }
  }
}

// Places the cards in order, full-width ones on rows of their own and the rest in a grid. With
// three columns and five presets, Automatic takes row 0, the presets rows 1 and 2, and CALIBRATE
// row 3.
void card_page(Panel& P, const Context& c) {
  const std::vector<Card> cards = cards_of(P.v, c, P.f.from_pause);
  const Geometry& g = P.g;
  const float top = P.rect.min_y + g.header + g.content_pad;
  // The columns share the width left by the gaps: 588 in three columns gives (588 - 32) / 3, about
  // 185.
  const float card_w = (g.inner_width - 16.0f * static_cast<float>(g.columns - 1)) / static_cast<float>(g.columns);
  std::uint32_t row = 0, column = 0;
  bool in_grid = false;
  for (const Card& card : cards) {
    Rect r;
    if (card.full) {
      // A grid row begun but not filled is closed first, or the full card would cover it.
      if (in_grid) {
        ++row;
        column = 0;
        in_grid = false;
      }
      r = {P.inner_left, top + static_cast<float>(row) * g.pitch, P.inner_right,
           top + static_cast<float>(row) * g.pitch + g.card_height};
      ++row;
    } else {
      in_grid = true;
      const float x = P.inner_left + static_cast<float>(column) * (card_w + 16.0f);
      r = {x, top + static_cast<float>(row) * g.pitch, x + card_w, top + static_cast<float>(row) * g.pitch + g.card_height};
      // A row just filled has already moved on, so the flag is cleared; otherwise a full card next
      // would skip an empty row.
      if (++column == g.columns) {
        column = 0;
        ++row;
        in_grid = false;
      }
    }
    const bool hover = P.button(r, card.action);
    garage::choice_card(P.p, r, card.title, card.subtitle, hover, card.current, g.compact ? 0.9f : 1.0f, 1.0f);
  }
}

}  // namespace

// Makes the whole of `hit` the slider, not just its knob. `active` tells whether it is being
// dragged; `action` is set only when there is a volume to report and otherwise left as it was.
void volume_slider(ui::Context& ctx, Rect hit, float track_left, float track_right, bool& active,
                   std::uint8_t level, std::optional<OptionsAction>& action) {
  const ui::LayerId layer{ui::Order::Middle, "title-volume"};
  const ui::Response r = ctx.region(layer, "title-volume", hit, ui::sense::kClick | ui::sense::kDrag);
  active = r.dragging && !r.drag_stopped;  // the primary button is held since it went down on it
  if (active || r.hovered) ctx.set_cursor(ui::Cursor::PointingHand);
  const auto at = ctx.pointer().pos;
  if (!at) return;
  const std::uint8_t to = volume_from_x(track_left, track_right, at->x);
  // The flag marks the end of a change. Release or click is reported even when the level is the
  // same, so the caller always gets a closing action, while a drag reports only a step that
  // differs from `level`.
  if (r.clicked || r.drag_stopped) action = act(OptionKind::Volume, to, true);
  else if (r.dragging && to != level) action = act(OptionKind::Volume, to, false);
}

namespace {

void sound_page(Panel& P) {
  ui::Painter& p = P.p;
  const Geometry& g = P.g;
  const View& v = P.v;
  const bool touch = P.f.touch_mode;
  const float t = P.rect.min_y + g.header + g.content_pad;
  const float content = g.narrow ? 112.0f : g.compact ? 66.0f : 84.0f;
  // Half the knob's width and its full height, both larger for a finger.
  const float k = touch ? 15.0f : 11.0f, knob_h = touch ? 46.0f : 36.0f;
  const ui::Font big = ui::display(touch ? 24.0f : 26.0f);
  const std::string value = volume_text(v.volume);
  float value_y = 0, track_y = 0, column = 0;
  if (g.narrow) {
    value_y = t + 16.0f;
    track_y = t + 62.0f;
  } else {
    // On a wide panel the value stands right of the track. Its column is as wide as the wider of
    // "Off" and "100%", so the track keeps its length, and the knob its scale, while the value
    // changes.
    value_y = track_y = t + 0.42f * content;
    const float off = ui::layout_job(p.layout(), ui::text_job(lang::t("Off"), big, 0, kWhite))->rect.width();
    const float full = ui::layout_job(p.layout(), ui::text_job(volume_text(100), big, 0, kWhite))->rect.width();
    column = std::max(off, full) + 30.0f;
  }
  ui::paint_text(p, P.inner_right, value_y, ui::kRightCenter, value, big, 0, v.volume > 0 ? kAccent : kZeroGrey);
  // Drawn in by half a knob at each end, so that the knob stays inside the panel's margins at 0
  // and at 100.
  const float x0 = P.inner_left + k, x1 = P.inner_right - column - k;
  const float xk = x0 + static_cast<float>(v.volume) * (x1 - x0) / 100.0f;
  const Rect track{x0, track_y - 3.0f, x1, track_y + 3.0f};
  p.fill_rect(track, 1, kTrack);
  p.fill_rect({x0, track.min_y, xk, track.max_y}, 1, kTrackFill);
  // Eleven ticks, one for each step of 10, longer at 0, 50 and 100.
  for (int i = 0; i <= 10; ++i) {
    const float x = x0 + static_cast<float>(i) * (x1 - x0) / 10.0f;
    const float len = i % 5 == 0 ? 19.0f : 14.0f;
    // The half point of tolerance keeps the tick under the knob lit despite rounding.
    p.line({x, track.max_y + 9.0f}, {x, track.max_y + len}, {1.2f, x <= xk + 0.5f ? kLitTick : kDimTick});
  }
  const float ly = track.max_y + (touch ? 32.0f : 30.0f);
  ui::paint_text(p, x0, ly, ui::kCenter, lang::t("Off"), ui::proportional(12.5f), 0, kGrey);
  ui::paint_text(p, x1, ly, ui::kCenter, volume_text(100), ui::proportional(12.5f), 0, kGrey);

  // The full height of the content and half a knob beyond each end of the track, without the
  // value's column.
  const Rect hit{P.inner_left, t, x1 + k, t + content};
  bool active = false;
  if (touch) {
    // In touch mode the slider is only handed on as a target, and the caller has to turn touches
    // into volumes. `active` then stays false and the knob keeps its plain edge.
    P.out.volume = screens::VolumeTarget{screens::app_rect(hit), x0, x1};
  } else {
    volume_slider(P.ctx, hit, x0, x1, active, v.volume, P.out.action);
  }
  const Color edge = active ? kAccent : kKnobEdge;
  const Rect knob{xk - k, track_y - knob_h * 0.5f, xk + k, track_y + knob_h * 0.5f};
  p.rect(knob, ui::Radii(3), ui::black(220), {1.6f, edge}, ui::StrokePlace::Inside);
  ui::paint_corners(p, knob.grown(3), 6, {1.4f, kTrackFill});
  for (const float dx : {-4.0f, 0.0f, 4.0f})
    p.line({xk + dx, track_y - 0.2f * knob_h}, {xk + dx, track_y + 0.2f * knob_h}, {1.2f, ui::scale(edge, 0.8f)});
}

// The main page's focus on its last frame, kept while a page opened from it (or a screen in the
// options' place) is up: closing the page gives the focus back to the button that opened it.
struct Return {
  std::uint64_t frame = 0;  // the last frame drawn
  std::uint8_t page = kMain;
  // Empty when nothing had the focus, in which case nothing is given back.
  std::optional<ui::Id> focus;
};
const ui::Id kReturnId("options-return");
constexpr std::uint8_t kAside = 255;  // the page of a frame that drew another screen instead

}  // namespace

// To be called on each frame that shows another screen in the options' place. It keeps the saved
// focus and the frame count going; one frame missed, and `screen` no longer takes the return for a
// continuation.
void stand_aside(ui::Context& ctx) {
  Return back = ctx.memory().load<Return>(kReturnId).value_or(Return{});
  back.frame = ctx.frame();
  back.page = kAside;
  ctx.memory().store(kReturnId, back);
}

void screen(ui::Context& ctx, ui::Painter& p, const Frame& f, const Context& c, const View& v,
            screens::Collector& out) {
  const std::uint8_t page = page_of(v);
  Return back = ctx.memory().load<Return>(kReturnId).value_or(Return{});
  // Only a return from another page on the very next frame counts: a language page at frame 500
  // and the main page at 501 gives the focus back, whereas options opened afresh at frame 900
  // start without it.
  if (page == kMain && back.page != kMain && back.frame + 1 == ctx.frame() && back.focus)
    ctx.request_focus(*back.focus);
  // Noted on the main page alone, so the other pages carry its last focus along untouched.
  if (page == kMain) back.focus = ctx.focused_id();
  back.frame = ctx.frame();
  back.page = page;
  ctx.memory().store(kReturnId, back);
  p.fill_rect(f.screen, 0, ui::black(90));
  Layout in;
  in.width = f.content.width();
  in.height = f.content.height();
  in.tv = v.tv;
  in.touch_mode = f.touch_mode;
  in.from_pause = f.from_pause;
  in.pad_connected = v.pad_connected;
  in.developer = v.developer;
  in.page = page;
  in.languages = v.menu_languages.size();
  if (page == kMain) {
    Geometry g0 = geometry(in);  // for the wrap width, which the text height does not change
    in.contact_text_height = ui::layout_text_wrapped(p.layout(), lang::t(kContactText), ui::bold(g0.narrow ? 18.0f : 19.5f),
                                                     ui::kText, contact_wrap(g0))
                                 ->rect.height();
  }
  // The rects are filled in next, since they follow from the geometry computed here.
  Panel P{ctx, p, f, v, out, geometry(in), {}};
  const float cx = f.content.center().x;
  P.rect = {cx - P.g.panel_width * 0.5f, f.content.min_y + P.g.panel_top, cx + P.g.panel_width * 0.5f,
            f.content.min_y + P.g.panel_top + P.g.panel_height};
  P.inner_left = P.rect.min_x + P.g.pad;
  P.inner_right = P.rect.max_x - P.g.pad;
  if (P.g.logo > 0)
    title::logo(p, cx, P.rect.min_y - 1.3f * P.g.logo, P.g.logo, 0.86f * f.content.width(), f.time);
  p.rect(P.rect, ui::Radii(3), ui::black(165), {1.0f, kTrack}, ui::StrokePlace::Inside);
  ui::paint_corners(p, P.rect.grown(4), 16, {1.6f, kLabel});

  // Indexed by page number, so the order must be that of the pages.
  static constexpr std::string_view kTitles[7] = {"OPTIONS", "LANGUAGE", "GRAPHICS", "DEVELOPER", "SOUND", "CAMERA", "AIM"};
  // The collector may already hold buttons; those from here on, BACK included, are the panel's
  // own.
  const std::size_t first = out.acts.size();
  header(P, page == kDeveloper ? kTitles[page] : lang::t(kTitles[page]));
  switch (page) {
    case kMain: main_page(P, c); break;
    case kSound: sound_page(P); break;
    default: card_page(P, c); break;
  }
  // The arrows walk the panel row by row, where the nearest button in a cone would pass over a
  // row whose only button stands farther across than the rows' pitch.
  std::vector<std::pair<ui::Id, Rect>> buttons;
  // A button the context has no rect for cannot be placed in a row and is left out.
  for (std::size_t i = first; i < out.acts.size(); ++i)
    if (const auto r = ctx.rect_of(out.acts[i].second)) buttons.emplace_back(out.acts[i].second, *r);
  // The list moves into the closure, which is kept by the context while the local one ends with
  // this call. With nothing focused it returns nothing.
  if (!buttons.empty())
    ctx.set_arrow_step([buttons = std::move(buttons)](std::optional<ui::Id> focused, std::uint8_t direction) {
      return focused ? row_step(buttons, *focused, direction) : std::nullopt;
    });
}

}  // namespace kor::options

namespace kor::pause {

// The same panel over the pause menu, on a layer of its own: dimmed screen and backdrop first,
// then the panel, and the scan lines last so that they run over it all.
screens::Collector options_panel(ui::Context& ctx, bool touch_mode, screens::Margins margins,
                                 const options::Context& context, const options::View& view, screens::Lights lights) {
  screens::Collector out;
  ui::Painter& p = ctx.painter({ui::Order::Middle, "pause-options"});
  const screens::Rect s = ctx.screen_rect();
  p.fill_rect(s, 0, ui::black(110));
  ui::paint_backdrop(p, s);
  // The time is fixed at 6, so whatever the panel animates by it stands still here; `true` marks
  // the pause menu, which takes away the logo and the rows that belong to the title.
  const options::Frame f{s, screens::content_of(s, margins), touch_mode, 6.0, true, lights};
  options::screen(ctx, p, f, context, view, out);
  screens::scan_lines(p, s);
  return out;
}

}  // namespace kor::pause
