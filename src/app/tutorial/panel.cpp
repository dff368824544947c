/*
 * Lays out and paints the tutorial panel for the current lesson: a numbered header, one
 * instruction and a small picture of the input to use, with a skip button once the lesson has run
 * for a minute. The panel function drives it all: it takes the texts first, reserves room with the
 * width that glyph_width gives, then hands the centre of that room to the drawer for the control
 * scheme. Widths and drawers are kept apart, so a change to a glyph's size has to be made in both.
 * Nothing is stored between frames; the pulse comes from the time passed in, and the rectangles go
 * back in the result.
 */
#include "app/tutorial/panel.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "app/hud/pad_glyphs.h"
#include "app/lang/lang.h"
#include "app/screens/legends.h"
#include "app/ui/kit.h"
#include "app/ui/painter.h"
#include "app/ui/text_layout.h"

namespace kor::tutorial {
namespace {

constexpr ui::Color kAccent{46, 230, 214, 255}, kWhite{238, 246, 247, 255}, kPanelFill{0, 0, 0, 130},
    kPanelEdge{21, 104, 96, 115}, kSkipText{190, 197, 198, 204}, kSkipFill{0, 0, 0, 110}, kSkipLine{143, 148, 148, 153};

// Number 0 marks a lesson that has no step, for which neither header nor glyph room is given. The
// label is the untranslated text, looked up when the header is built.
struct Step {
  std::uint8_t number = 0;
  std::string_view label;
};

// Walk and Run share step 1, and Jump and Jet share step 6, so eight lessons count up to the 6
// written out in panel_header.
Step step_of(Lesson l) {
  switch (l) {
    case Lesson::Walk: return {1, "WALK"};
    case Lesson::Run: return {1, "RUN"};
    case Lesson::Aim: return {2, "AIM"};
    case Lesson::Fire: return {3, "FIRE"};
    case Lesson::Salvo: return {4, "SALVO"};
    case Lesson::Dodge: return {5, "DODGE"};
    case Lesson::Jump:
    case Lesson::Jet: return {6, "FLY"};
    default: return {};
  }
}

// The TV remote's clickpad: a ring with its centre, and the gesture marked on it (0 click the
// centre, 1 slide, 2 flick sideways, 3 click the ring, 4 play/pause).
void remote_glyph(ui::Painter& p, ui::Vec2 c, float size, std::uint8_t gesture, ui::Color colour) {
  const ui::Stroke s{1.5f, colour};
  p.circle(c, size, {}, s);
  switch (gesture) {
    case 0: p.circle(c, size * 0.4f, colour); break;
    case 1:
      p.circle(c, size * 0.3f, {}, s);
      p.line({c.x, c.y + size * 0.6f}, {c.x, c.y - size * 0.6f}, s);
      p.line({c.x - size * 0.25f, c.y - size * 0.35f}, {c.x, c.y - size * 0.6f}, s);
      p.line({c.x + size * 0.25f, c.y - size * 0.35f}, {c.x, c.y - size * 0.6f}, s);
      break;
    case 2:
      p.circle(c, size * 0.3f, {}, s);
      // The two arrowheads are mirrored by d: at size 14 each tip lies 10.5 from the centre and
      // its arms start at 6.3.
      for (const float d : {-1.0f, 1.0f}) {
        const float tip = c.x + d * size * 0.75f, back = c.x + d * size * 0.45f;
        p.line({back, c.y - size * 0.25f}, {tip, c.y}, s);
        p.line({back, c.y + size * 0.25f}, {tip, c.y}, s);
      }
      break;
    case 3: p.circle(c, size * 0.75f, {}, {2.5f, colour}); break;
    default: {
      const std::array<ui::Vec2, 3> play = {ui::Vec2{c.x - size * 0.45f, c.y - size * 0.4f},
                                            {c.x - size * 0.45f, c.y + size * 0.4f},
                                            {c.x + size * 0.05f, c.y}};
      p.path(play, true, colour, {});
      p.line({c.x + size * 0.25f, c.y - size * 0.4f}, {c.x + size * 0.25f, c.y + size * 0.4f}, s);
      p.line({c.x + size * 0.5f, c.y - size * 0.4f}, {c.x + size * 0.5f, c.y + size * 0.4f}, s);
      break;
    }
  }
}

void key_cap(ui::Painter& p, float cx, float cy, float w, float h, std::string_view text, bool lit) {
  ui::Rect r{cx - w / 2, cy - h / 2, cx + w / 2, cy + h / 2};
  ui::paint_button(p, r, text, lit, 10);
}

void keys_glyph(ui::Painter& p, Lesson l, ui::Vec2 c, bool lit, double time) {
  switch (l) {
    case Lesson::Walk:
    case Lesson::Run: {
      std::vector<std::string> keys;
      const std::string all = move_keys();
      // Splits on single spaces. After the last word find gives npos, which min turns into the
      // text's length, so that word is still taken and the next start lies past the end. An empty
      // text gives one blank key.
      for (std::size_t at = 0; at <= all.size();) {
        const std::size_t space = std::min(all.find(' ', at), all.size());
        keys.push_back(all.substr(at, space - at));
        at = space + 1;
      }
      // The first key sits above, the next three below it at -25, 0 and +25. With caps 22 wide and
      // high the block measures 72 by 46, inside the 88 that glyph_width reserves and the panel's
      // least height of 48.
      for (std::size_t i = 0; i < keys.size() && i < 4; ++i) {
        if (i == 0)
          key_cap(p, c.x, c.y - 12, 22, 22, keys[0], lit);
        else
          key_cap(p, c.x + (static_cast<float>(i) - 2) * 25, c.y + 12, 22, 22, keys[i], lit);
      }
      break;
    }
    case Lesson::Aim: ui::paint_mouse_glyph(p, c.x, c.y, 22, 2, true, time); break;
    case Lesson::Fire: ui::paint_mouse_glyph(p, c.x, c.y, 22, lit ? 1 : 2, false, time); break;
    case Lesson::Salvo:
      ui::paint_mouse_glyph(p, c.x - 20, c.y, 22, lit ? 0 : 2, false, time);
      key_cap(p, c.x + 20, c.y, 24, 22, "E", lit);
      break;
    case Lesson::Dodge: key_cap(p, c.x, c.y, 72, 22, lang::t("SPACE"), lit); break;
    case Lesson::Jump:
    case Lesson::Jet: key_cap(p, c.x, c.y, 58, 22, lang::t("SHIFT"), lit); break;
    default: break;
  }
}

void pad_glyph(ui::Painter& p, Lesson l, ui::Vec2 c, bool lit, const PanelInput& in) {
  const std::uint8_t family = onboard::pad_family(in.pad_family);
  // Walk and Run keep this id; the other lessons replace it below.
  std::uint8_t id = 9;
  switch (l) {
    case Lesson::Aim:
      // Without manual aim a wide chip takes the place of the single glyph, hence the early return
      // and the separate width in glyph_width.
      if (!in.aim.pad_manual) {
        (void)onboard::glyph_chip(p, c.x, c.y, 26, 4, 5, family, lit);
        return;
      }
      id = 10;
      break;
    case Lesson::Fire: id = 7; break;
    case Lesson::Salvo: id = 6; break;
    case Lesson::Dodge: id = 0; break;
    case Lesson::Jump:
    case Lesson::Jet: id = 1; break;
    default: break;
  }
  (void)onboard::pad_glyph(p, c.x, c.y, 26, id, family, lit, 1.0f);
}

std::uint8_t remote_gesture(Lesson l) {
  switch (l) {
    case Lesson::Walk:
    case Lesson::Run: return 1;
    case Lesson::Aim: return 2;
    case Lesson::Dodge: return 3;
    case Lesson::Jump:
    case Lesson::Jet: return 4;
    // Fire and Salvo end here, as a click of the centre.
    default: return 0;
  }
}

}  // namespace

// Fire gives "3/6 · FIRE". An empty result tells the panel to draw nothing.
std::string panel_header(Lesson l) {
  const Step s = step_of(l);
  if (s.number == 0) return {};
  return fmt::format("{}/6  \u00b7  {}", s.number, lang::t(s.label));
}

// The meaning of variant depends on the lesson: Aim and Jet use 0 for their first half and
// anything else for the second, while Dodge prints it as the count out of 2.
std::string panel_instruction(Lesson l, std::uint8_t variant, ControlScheme s, AimModes aim) {
  using lang::t;
  switch (l) {
    case Lesson::Walk: return std::string(t("Walk to the ring"));
    // The keys are WALK's: the line under says what makes it a run.
    case Lesson::Run: return fmt::format("{}\n{}", t("Run to the next ring"), input_hint(Hint::RunFurther, s));
    case Lesson::Aim: {
      if (variant == 0) return std::string(t("Aim at the left dummy"));
      // Keys always aim by hand, a pad or touch only in the matching mode, and the remote never
      // does, so it is told to switch.
      const bool by_hand = s == ControlScheme::Keys || (s == ControlScheme::Pad && aim.pad_manual) ||
                           (s == ControlScheme::Touch && aim.desktop_free);
      return std::string(t(by_hand ? "Aim at the right dummy" : "Switch to the right dummy"));
    }
    case Lesson::Fire: return std::string(t("Bring down the dummy in front"));
    case Lesson::Salvo: return std::string(t("Hit the group with a salvo"));
    case Lesson::Dodge: return lang::fill(t("Dodge out of the red circle \u00b7 {n}/{of}"), {{"n", variant}, {"of", 2}});
    case Lesson::Jump: return std::string(t("Jump"));
    case Lesson::Jet: return std::string(t(variant == 0 ? "Fly through the ring" : "Land on the pad"));
    default: return {};
  }
}

// Zero means no glyph, and the panel then drops the gap and the least height too. For single key
// caps the width is the cap plus 2 on either side: 76 for Dodge's 72.
float glyph_width(ControlScheme s, Lesson l, AimModes aim, std::uint8_t pad_family) {
  if (step_of(l).number == 0) return 0;
  switch (s) {
    case ControlScheme::Touch: return 0;
    case ControlScheme::Keys:
      switch (l) {
        case Lesson::Walk:
        case Lesson::Run: return 88;
        case Lesson::Aim:
        case Lesson::Fire: return 30;
        case Lesson::Salvo: return 70;
        case Lesson::Dodge: return 76;
        default: return 62;
      }
    case ControlScheme::Pad: {
      const float chip = onboard::pad_family(pad_family) == 3 ? 32.5f : 40.3f;
      switch (l) {
        case Lesson::Aim: return aim.pad_manual ? 26.0f : 6.5f + 2 * chip;
        case Lesson::Fire:
        case Lesson::Salvo: return 40.3f;
        default: return 26;
      }
    }
    case ControlScheme::Remote: return 36;
  }
  // Reached only by a value outside the listed schemes.
  return 0;
}

// With no state, or a lesson without a step, the result is an empty rectangle at x, y and nothing
// is painted.
TutorialPanelResult panel(ui::Painter& p, const PanelInput& in, float x, float y, float max_width, double time) {
  TutorialPanelResult out;
  out.panel = {x, y, x, y};
  if (!in.state) return out;
  const TutorialState& st = *in.state;
  const std::string header = panel_header(st.lesson);
  if (header.empty()) return out;

  const float w = glyph_width(in.scheme, st.lesson, in.aim, in.pad_family);
  const float g = w > 0 ? w + 10 : 0;
  const ui::GalleyRef head = ui::layout_text(p.layout(), header, ui::bold(13), kAccent);
  // The 20 is the padding of 10 on each side. The text keeps at least 80, so with max_width 150
  // and g 98 it wraps at 80, not 32, and the panel may grow past max_width.
  const ui::GalleyRef body = ui::layout_text_wrapped(p.layout(), panel_instruction(st.lesson, st.variant, in.scheme, in.aim),
                                                     ui::proportional(13), kWhite, std::max(max_width - 20 - g, 80.0f));
  const float hh = head->rect.height();
  const float width = std::max(head->rect.width(), body->rect.width()) + g + 20;
  // The 14 is 6 above the header, 2 between the texts and 6 below.
  const float height = std::max(hh + body->rect.height() + 14, w > 0 ? 48.0f : 0.0f);
  out.panel = {x, y, x + width, y + height};
  p.fill_rect(out.panel, 3, kPanelFill);
  p.stroke_rect(out.panel, 3, {1.0f, kPanelEdge});
  p.text({x + 10, y + 6}, head, kAccent);
  p.text({x + 10, y + 6 + hh + 2}, body, kWhite);

  if (w > 0) {
    const ui::Vec2 c{out.panel.max_x - 10 - w / 2, (out.panel.min_y + out.panel.max_y) / 2};
    // j caps the brightness and k sets the speed of the pulse, both higher while the hint is
    // active.
    float j = st.hint_active ? 0.85f : 0.45f, k = st.hint_active ? 7.0f : 3.5f;
    // An incoming shell speeds up the pulse even without the hint, and raises the cap from 0.45 to
    // 0.6, just enough to light the glyph at each peak.
    if (st.lesson == Lesson::Dodge && in.shell_incoming) {
      j += 0.15f;
      k = 7.0f;
    }
    // The sine is mapped to 0.35..1 and then scaled by j. Without a hint b peaks at 0.45, under
    // the 0.55 threshold, so the glyph stays unlit; with one it swings between about 0.3 and 0.85
    // and blinks.
    const float b = ((std::sin(k * static_cast<float>(time)) * 0.5f + 0.5f) * 0.65f + 0.35f) * j;
    const bool lit = b > 0.55f;
    switch (in.scheme) {
      case ControlScheme::Keys: keys_glyph(p, st.lesson, c, lit, time); break;
      case ControlScheme::Pad: pad_glyph(p, st.lesson, c, lit, in); break;
      case ControlScheme::Remote: remote_glyph(p, c, 14, remote_gesture(st.lesson), lit ? kAccent : kWhite); break;
      case ControlScheme::Touch: break;
    }
  }

  // Placed from the panel's final lower edge, so it has to follow the layout above. The button is
  // only painted here; skip and skip_rect report that it is up and where.
  if (st.lesson_time >= 60.0f) {
    const ui::GalleyRef skip = ui::layout_text(p.layout(), lang::t("Skip this step"), ui::proportional(14), kSkipText);
    const float tw = skip->rect.width(), th = skip->rect.height();
    out.skip = true;
    out.skip_rect = {x, out.panel.max_y + 6, x + tw + 20, out.panel.max_y + 6 + th + 12};
    p.fill_rect(out.skip_rect, 2, kSkipFill);
    const ui::Vec2 at{out.skip_rect.center().x - tw / 2, out.skip_rect.center().y - th / 2};
    p.text(at, skip, kSkipText);
    p.line({at.x, at.y + th}, {at.x + tw, at.y + th}, {1.0f, kSkipLine});
  }
  return out;
}

}  // namespace kor::tutorial
