// The player's own numbers: rockets, dodge, speed and hull with its bar and damage diagram, and
// the targets destroyed; a column at the bottom right on the desktop, a short block at the top
// right with the touch controls (whose buttons carry the rocket and dodge state). In the
// training each readout waits until its lesson comes. Every readout leaves a tour anchor, and the
// minimap is placed here too.
#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "app/hud/hud_frame.h"
#include "app/hud/mech_marks.h"
#include "app/hud/minimap.h"
#include "app/hud/pad_glyphs.h"
#include "app/lang/lang.h"
#include "app/match/game.h"
#include "app/tutorial/tutorial.h"
#include "sim/core/tutorial.h"
#include "sim/core/world.h"

namespace kor::hud {
namespace {

// The values index kBit and kFrom in revealed, so both arrays must keep this order. They are not
// the anchor tags, which are written as plain numbers: rockets are 3 here but carry tag 4.
enum Readout : std::uint8_t { kHull, kSpeed, kMinimap, kRockets, kDodge };

// Whether the training has shown the readout: the co-pilot introduced it, or its lesson came;
// always outside the training.
bool revealed(const Frame& f, Readout r) {
  const auto& t = f.g.world.tutorial;
  if (!t) return true;
  constexpr std::uint16_t kBit[] = {tutorial::tour::kHull, tutorial::tour::kSpeed, tutorial::tour::kMap,
                                    tutorial::tour::kRockets, tutorial::tour::kDodge};
  if (f.g.tutorial && (f.g.tutorial->tour_flags & kBit[r]) != 0) return true;
  constexpr TutorialStage kFrom[] = {TutorialStage::Walk, TutorialStage::Aim, TutorialStage::Fire,
                                     TutorialStage::Dodge, TutorialStage::Jump};
  // The app's lesson wins over the world's stage when both exist. Stages compare as numbers, so a
  // readout stays shown in every stage declared after its own.
  const auto lesson = f.g.tutorial ? static_cast<std::uint8_t>(f.g.tutorial->lesson) : static_cast<std::uint8_t>(t->stage);
  return lesson >= static_cast<std::uint8_t>(kFrom[r]);
}

struct Line {
  std::string text;
  Color color;
};

bool upright(const Mech& m) { return m.fall == MechFall::Standing; }

Line rockets_line(const Mech& m) {
  // The first match wins: a destroyed part 1 outranks a fall, and a fall outranks the cooldown, so
  // a fallen mech shows no countdown.
  if (m.part_health[1] <= 0) return {std::string(lang::t("Rockets lost")), kWarningRed};
  if (!upright(m)) return {std::string(lang::t("Rockets offline")), kWarningRed};
  if (m.rocket_cooldown > 0) return {lang::fill(lang::t("Rockets {t} s"), {{"t", tenths(m.rocket_cooldown)}}), kDimGrey};
  return {std::string(lang::t("Rockets ready")), kTeal};
}

float dodge_timer(const Mech& m) {
  // This chassis keeps two dodge timers and the shorter one counts: 3.0 and 1.2 show 1.2 s, and
  // one at zero is enough to read as ready.
  return m.legs == Legs::StriderMk2 ? std::min(m.dodge_cooldown, m.dodge_cooldown_b) : m.dodge_cooldown;
}

Line dodge_line(const Mech& m) {
  if (m.part_health[2] <= 0 || m.part_health[3] <= 0) return {std::string(lang::t("Dodge lost")), kWarningRed};
  if (m.overheat_timer > 0 || !upright(m)) return {std::string(lang::t("Dodge offline")), kWarningRed};
  if (const float t = dodge_timer(m); t > 0) return {lang::fill(lang::t("Dodge {t} s"), {{"t", tenths(t)}}), kDimGrey};
  return {std::string(lang::t("Dodge ready")), kTeal};
}

std::string speed_text(const Mech& m) {
  // Only horizontal velocity counts, so a drop straight down reads 0. With x 6 and z 8 the length
  // is 10 m/s, which gives 36 km/h.
  return fmt::format("{} km/h", whole(std::hypot(m.vel.x, m.vel.z) * 3.6f));
}

std::string targets_text(std::uint32_t n) {
  return lang::fill(lang::tn("{n} target", "{n} targets", n), {{"n", n}});
}

// The column grows upward from yb in steps of one line height. Each readout has a fixed slot, so
// one not yet revealed leaves a gap instead of moving the others.
void desktop(Frame& f, const Mech& m, float hf) {
  const Layout& l = f.lay;
  const float fs = l.fs, yb = l.bottom - 10, x = l.right_text;
  const ui::Font font = ui::proportional(fs);
  const std::uint8_t family = f.in.pad_family != 0 ? onboard::pad_family(f.in.pad_family) : onboard::kNoPad;
  const float chip = 1.15f * fs;
  // What the column drew, a rect for each part: the captions and the rows under the mech keep off them.
  std::vector<Rect> drawn;
  // The text is drawn first because its measured left edge places the glyph. With fs 16, a chip
  // 18.4 wide has its centre 7.2 + 9.2 = 16.4 points left of the text. The united rect goes to the
  // anchor and to the keep-off list, so both cover the glyph too.
  auto chipped = [&](Line line, float y, std::uint8_t glyph, float chip_width, std::uint8_t tag) {
    Rect r = outlined_text_std(f.p, {x, y}, ui::kRightBottom, line.text, font, line.color);
    if (family != onboard::kNoPad) {
      const float cx = r.min_x - 0.45f * fs - 0.5f * chip_width;
      r = r.united(onboard::pad_glyph(f.p, cx, r.center().y, chip, glyph, family, false, 1.0f));
    }
    f.anchors.push_back({tag, r});
    drawn.push_back(r);
  };
  if (revealed(f, kRockets)) chipped(rockets_line(m), yb, 6, 1.55f * chip, 4);
  if (revealed(f, kDodge)) chipped(dodge_line(m), yb - l.lh, 0, chip, 5);
  if (revealed(f, kSpeed)) {
    f.anchors.push_back({1, outlined_text_std(f.p, {x, yb - 2 * l.lh}, ui::kRightBottom, speed_text(m), font, kWhite)});
    drawn.push_back(f.anchors.back().rect);
  }
  if (revealed(f, kHull)) {
    const float yh = yb - 3 * l.lh, x0 = l.right_text - 150;
    f.p.fill_rect({x0, yh - 2, x0 + 150, yh + 2}, 0, kBarTrack);
    f.p.fill_rect({x0, yh - 2, x0 + 150 * hf, yh + 2}, 0, hf < 0.35f ? kRedDot : kWhite);
    part_diagram(f.p, m, x0 - 17, yh - 4, 4);
    const Rect text = outlined_text_std(f.p, {x, yh - 8}, ui::kRightBottom,
                                        lang::fill(lang::t("Hull {pct} %"), {{"pct", whole(100 * hf)}}), font, kWhite);
    // The anchor is one rect round diagram, bar and text, while drawn gets the three apart, so
    // other texts may still use the empty space between them.
    f.anchors.push_back({0, {x0 - 33, text.min_y, l.right_text, yh + 2}});
    drawn.insert(drawn.end(), {text, {x0, yh - 2, x0 + 150, yh + 2}, part_diagram_rect(x0 - 17, yh - 4, 4)});
  }
  if (!f.tutorial && f.g.world.robots_destroyed != 0)
    drawn.push_back(outlined_text_std(f.p, {x, yb - 4 * l.lh - 8}, ui::kRightBottom,
                                      targets_text(f.g.world.robots_destroyed), font, kTeal));
  f.placed.insert(f.placed.end(), drawn.begin(), drawn.end());
}

void touch(Frame& f, const Mech& m, float hf) {
  const Layout& l = f.lay;
  const ui::Font font = ui::proportional(l.fs);
  const float x = l.right_text, ya = l.y0 + 1.1f * l.lh, top = ya - 0.5f * l.lh;
  if (revealed(f, kHull)) {
    const Color warn = hf < 0.35f ? kWarningRed : kWhite;
    outlined_text_std(f.p, {x, ya}, ui::kRightCenter, lang::fill(lang::t("Hull {pct} %"), {{"pct", whole(100 * hf)}}),
                      font, warn);
    const float y = ya + 0.55f * l.lh, x0 = l.right_text - 96;
    f.p.fill_rect({x0, y, x0 + 96, y + 3}, 0, kBarTrack);
    f.p.fill_rect({x0, y, x0 + 96 * hf, y + 3}, 0, hf < 0.35f ? kRedDot : kWhite);
    part_diagram(f.p, m, x0 - 18, ya + 0.2f * l.lh, 3.2f);
    f.anchors.push_back({0, {x0 - 30.16f, top, l.right_text, ya + 0.75f * l.lh}});
  }
  if (revealed(f, kSpeed))
    f.anchors.push_back({1, outlined_text_std(f.p, {x, ya + 1.25f * l.lh}, ui::kRightCenter, speed_text(m), font, kWhite)});
  float bottom = ya + 1.75f * l.lh;
  if (!f.tutorial) {
    if (f.g.world.robots_destroyed != 0)
      outlined_text_std(f.p, {x, ya + 2.25f * l.lh}, ui::kRightCenter, targets_text(f.g.world.robots_destroyed), font,
                        kTeal);
    // The row is reserved even with no target destroyed yet, so the block keeps its height when
    // the first count appears.
    bottom = ya + 2.75f * l.lh;
  }
  // The whole block is reserved at once, even where the training still hides a readout. Its left
  // edge is the hull anchor's: 96 for the bar plus 30.16 for the diagram.
  if (bottom > top) f.placed.push_back({l.right_text - 126.16f, top, l.right, bottom});
}

}  // namespace

void readouts(Frame& f) {
  const Mech& m = f.g.world.player();
  // A dead mech or a hull_max of zero reads as 0, which also avoids the division; a hull above its
  // maximum reads as full.
  const float hf = m.alive && m.hull_max > 0 ? std::clamp(m.hull / m.hull_max, 0.0f, 1.0f) : 0.0f;
  if (f.in.touch_ui) touch(f, m, hf);
  else desktop(f, m, hf);
}

void place_minimap(Frame& f) {
  const std::optional<Rect>& panel = f.tutorial_panel;
  if (!revealed(f, kMinimap)) return;
  const Layout& l = f.lay;
  const float left = l.left + l.ox;
  if (f.in.touch_ui) {
    // The map hangs below the tutorial panel, so that panel has to be laid out before this runs;
    // without one it starts 8 points under l.y0 + l.fs.
    const float top = (panel && panel->height() > 0 ? panel->max_y : l.y0 + l.fs) + 8;
    minimap(f.textures, f.p, f.g, f.in, left, top + 84, 84);
    f.placed.push_back({l.left, top, l.left + l.ox + 84, top + 84});
    f.anchors.push_back({2, {left, top, left + 84, top + 84}});
    return;
  }
  const float bottom = l.bottom - 10 - 2.8f * l.fs - 10;
  // On a short screen the map gets smaller rather than climb over the REC line.
  const float side = std::min(l.narrow ? 96.0f : 138.0f, bottom - (l.y0 + l.fs + 8));
  // A short screen can even make side negative: with fs 16, l.y0 40 and l.bottom 120, bottom is
  // 55.2 and side -8.8. Then no map is drawn, and no anchor or reserved rect is left.
  if (side < 32) return;
  minimap(f.textures, f.p, f.g, f.in, left, bottom, side);
  f.anchors.push_back({2, {left, bottom - side, left + side, bottom}});
  f.placed.push_back({left, bottom - side, left + side, bottom});
}

}  // namespace kor::hud
