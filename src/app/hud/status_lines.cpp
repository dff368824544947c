// The player-centred layer: small bars with a line under each for the mech's condition, the jet
// pack, the port's stealth and the wind farm's wind; the kick prompt over the mech a kick would
// hit; the lock-on ring, boxes and banner; the tethered banner. Everything is derived from the
// game of this frame; the pulses run on the REC clock.
#include <algorithm>
#include <cmath>
#include <numbers>

#include <fmt/format.h>

#include "app/hud/hud.h"
#include "app/hud/hud_frame.h"
#include "app/hud/mech_marks.h"
#include "app/hud/world_marks.h"
#include "app/lang/lang.h"
#include "app/match/game.h"
#include "sim/combat/kick.h"
#include "sim/core/world.h"
#include "sim/weather/weather.h"

namespace kor::hud {
namespace {

constexpr Color kHiddenGrey{179, 185, 185, 191};
constexpr Color kFloodlit{41, 207, 193, 230};
constexpr Color kCalmWind{190, 197, 198, 204};
constexpr Color kKickWaiting{119, 123, 124, 128};
constexpr Color kTetherOrange{255, 138, 92, 255};

// The rows run through the same code twice: status_rows sets measured to collect their rects, and
// status_lines leaves it null to paint. A new kind of mark in the stack must handle both, or it
// would be painted while measuring and not be kept clear of other texts.
struct Lines {
  ui::Painter& p;
  double clock;
  float fs;
  std::vector<Rect>* measured = nullptr;  // set: each row's rects are kept here and nothing is painted
  ui::Font small() const { return ui::proportional(fs - 2); }
  ui::Font banner() const { return bold_font(fs + 1); }
  Color pulsed(Color c, float w, float a, float b) const { return scale(c, pulse(clock, w, a, b)); }

  // A bar of 64 points centred on x at y, on a dark plate one point larger.
  void bar(float x, float y, float fill, Color c, float h = 4) const {
    const Rect r{x - 32, y - 0.5f * h, x + 32, y + 0.5f * h};
    if (measured) return measured->push_back(r.grown(1));
    p.fill_rect(r.grown(1), 1, {0, 0, 0, 90});
    // fill is in points, not a share: a heat of 1.2 asks for 76.8 and is cut to 64. The measured
    // plate has the full width whatever the fill.
    if (fill > 0) p.fill_rect({r.min_x, r.min_y, r.min_x + std::min(fill, 64.0f), r.max_y}, 0, c);
  }
  Rect text(Vec2 at, std::string_view s, ui::Font font, Color c, ui::Anchor anchor = ui::kCenter) const {
    if (!measured) return outlined_text_std(p, at, anchor, s, font, c);
    const Rect r = text_rect(p.layout(), at, anchor, s, font);
    measured->push_back(r);
    return r;
  }
  void line(Vec2 a, Vec2 b, ui::Stroke s) const {
    if (!measured) return p.line(a, b, s);
    measured->push_back(Rect::around({a, b}).grown(0.5f * s.width));
  }
};

bool upright_heat(const Mech& m) { return m.heat > 0.02f || m.overheat_timer > 0.0f; }

bool jet_row(const World& w, const Mech& m) { return w.jet_option != 0 && m.fuel < 0.999f && m.fall == MechFall::Standing; }

// The port's sighting of the mech, when it has one.
const PortSighting* sighting(const World& w, const Mech& m) {
  // Null covers two cases: a world without a port, and a mech the port has no entry for.
  // stealth_row draws nothing in either, and may use *w.port once it has an entry.
  if (!w.port) return nullptr;
  const auto id = static_cast<std::uint32_t>(m.id);
  const auto own = std::find_if(w.port->sightings.begin(), w.port->sightings.end(),
                                [&](const PortSighting& s) { return s.id == id; });
  return own == w.port->sightings.end() ? nullptr : &*own;
}

void condition_rows(const Lines& l, const World& w, const Mech& m, Vec2 a) {
  // Row 1: knocked down, getting up, or heat.
  switch (m.fall) {
    case MechFall::Falling:
      l.bar(a.x, a.y + 22, 0, {});
      l.text({a.x, a.y + 33}, lang::t("Knocked down · weapons off"), l.small(), l.pulsed(kRedDot, 10, 0.6f, 0.4f));
      break;
    case MechFall::Rising:
      l.bar(a.x, a.y + 22, 64.0f * std::min(m.rise_time / 1.1f, 1.0f), kTeal);
      l.text({a.x, a.y + 33}, lang::t("Getting up"), l.small(), kTeal);
      break;
    case MechFall::Standing:
      if (upright_heat(m)) {
        std::string s;
        // A shock renames the row, but both labels count down overheat_timer, and the red pulse
        // below follows that timer too.
        if (m.shock_timer > 0.0f) s = lang::fill(lang::t("EMP {t} s"), {{"t", tenths(m.overheat_timer)}});
        else if (m.overheat_timer > 0.0f) s = lang::fill(lang::t("Overheat {t} s"), {{"t", tenths(m.overheat_timer)}});
        else s = lang::fill(lang::t("Heat {pct} %"), {{"pct", whole(100.0f * m.heat)}});
        const Color c = m.overheat_timer > 0.0f ? l.pulsed(kRedDot, 10, 0.6f, 0.4f)
                        : m.heat > 0.7f         ? kWarningRed
                                                : kLightGrey;
        l.bar(a.x, a.y + 22, 64.0f * m.heat, c);
        l.text({a.x, a.y + 33}, s, l.small(), c);
      }
      break;
  }

  // Row 2: the jet pack.
  if (jet_row(w, m)) {
    // jet_row needs a standing mech, so the fall texts cannot be in the first slot here; only a
    // heat row pushes this one down from 22 to 48.
    const float y = upright_heat(m) ? a.y + 48 : a.y + 22;
    const Color c = m.thrusting ? kTeal : m.fuel < 0.2f ? kWarningRed : kLightGrey;
    l.bar(a.x, y, 64.0f * m.fuel, c);
    l.text({a.x, y + 11}, lang::fill(lang::t("Jet pack {pct} %"), {{"pct", whole(100.0f * m.fuel)}}), l.small(), c);
  }
}

void stealth_row(const Lines& l, const World& w, const Mech& m, Vec2 a) {
  const PortSighting* own = sighting(w, m);
  if (!own) return;
  const Port& port = *w.port;
  // One running alert is enough to be spotted, whatever its id; hidden means that no timer is
  // above zero, which an empty list meets too.
  const bool hidden = std::none_of(port.alerts.begin(), port.alerts.end(), [](const IdTimer& t) { return t.value > 0; });
  const Color c = hidden ? kHiddenGrey : l.pulsed(kWarningRed, 6, 0.75f, 0.25f);
  // The bar shows from how far off the mech can be seen, so a longer one is worse: 50 m fills 25.6
  // points, and 125 m or more fills it.
  l.bar(a.x, a.y + 48, 64.0f * std::clamp(own->range / 125.0f, 0.0f, 1.0f), c, 3);
  const std::string text = hidden ? lang::fill(lang::t("Hidden · seen within {d} m"), {{"d", whole(own->range)}})
                                  : std::string(lang::t("Spotted · break line of sight"));
  l.text({a.x, a.y + 58.5f}, text, l.small(), c);
  if (own->light > 0.3f) l.text({a.x, a.y + 58.5f + l.fs}, lang::t("Floodlit"), l.small(), kFloodlit);
}

void wind_row(const Lines& l, const World& w, const Mech& m, Vec2 a, const Projector& project) {
  if (!w.farm) return;
  const glm::vec2 v = weather::wind_vector(m.pos.x, m.pos.z, w.time);
  const float s = std::hypot(v.x, v.y);
  // The floor keeps a dead calm from dividing by zero. d is then zero, both projected points
  // coincide and the arrow has no length, while the text is still drawn.
  const glm::vec2 d = v / std::max(s, 0.001f);
  // The wind lies in the ground plane, so a point 6 downwind is projected too; the difference
  // gives the direction as seen on the screen, whichever way the camera looks.
  const auto from = project(m.pos), to = project(m.pos + Vec3{6 * d.x, 0, 6 * d.y});
  if (!from || !to) return;
  Vec2 u = *to - *from;
  const float len = std::hypot(u.x, u.y);
  if (len > 0) u = u * (1.0f / len);
  if (!std::isfinite(u.x) || !std::isfinite(u.y)) return;
  const Color c = s > 15.0f ? kTeal : kCalmWind;
  const Vec2 centre{a.x - 34, a.y + 48}, tip = centre + u * 9, n{-u.y, u.x};
  l.line(centre - u * 9, tip, {1.6f, c});
  l.line(tip, tip - u * 5 + n * 3.5f, {1.6f, c});
  l.line(tip, tip - u * 5 - n * 3.5f, {1.6f, c});
  l.text({a.x - 20, a.y + 48}, lang::fill(lang::t("Wind {n} m/s"), {{"n", whole(s)}}), l.small(), c, ui::kLeftCenter);
}

// The stack of rows hanging from the anchor.
void stack(const Lines& l, const World& w, const Mech& m, Vec2 a, const Projector& project) {
  // The rows may use a only as an offset: status_rows measures with a at {0, 0} and shifts the
  // rects later, so a layout that depended on the absolute place would be kept clear in the wrong
  // spot.
  condition_rows(l, w, m, a);
  stealth_row(l, w, m, a);
  wind_row(l, w, m, a, project);
}

}  // namespace

bool kick_ready(const Mech& m) {
  // The same gates as the kick itself in the mech step.
  return m.alive && m.fall == MechFall::Standing && m.kick_phase == 2 && m.kick_cooldown <= 0.0f &&
         m.dodge_time <= 0.0f && m.dodge_burn <= 0.0f && m.stun_timer <= 0.0f && !m.airborne &&
         m.part_health[2] > 0.0f && m.part_health[3] > 0.0f;
}

namespace {

void kick_prompt(const Lines& l, const game::Game& g, const Projector& project) {
  const World& w = g.world;
  const auto target = kick::player_target(w);
  if (!target || target->index >= w.mechs.size()) return;
  const Mech& t = w.mechs[target->index];
  const auto at = project(t.pos + Vec3{0, 9 * t.size, 0});
  if (!at) return;
  const std::string text =
      g.touch_controls ? std::string(lang::t("Kick"))
                       : lang::fill(lang::t("{key} · Kick"), {{"key", lang::tc("keyboard", "Q")}});
  // The prompt shows whenever there is a target in view; readiness changes only its colour.
  l.text({at->x, at->y - 18}, text, l.banner(), kick_ready(w.player()) ? kTeal : kKickWaiting);
}

// Whether it drew its banner.
bool lock_warning(const Lines& l, const World& w, const Projector& project, float centre_x, float row) {
  float most = 0;
  std::uint32_t sources = 0;
  for (const Mech& m : w.mechs)
    if (const auto b = locking(m)) {
      most = std::max(most, *b);
      ++sources;
    }
  if (sources == 0) return false;
  // The lock furthest along drives both pulse and ring: at 0 the rate is 10 and the radius 70, at
  // 0.5 they are 20 and 49, at 1 they are 30 and 28.
  const Color c = l.pulsed(kRedDot, 20 * most + 10, 0.55f, 0.45f);
  if (const auto b = project(w.player().body_point())) {
    const float r = 70 - 42 * most;
    l.p.circle(*b, r, {}, {2, c});
    const float k = std::numbers::sqrt2_v<float> / 2;
    const Vec2 diagonals[4] = {{k, k}, {-k, k}, {k, -k}, {-k, -k}};
    for (const Vec2 d : diagonals) l.p.line(*b + d * (r - 6), *b + d * (r + 6), {2, c});
  }
  for (const Mech& m : w.mechs)
    if (locking(m))
      if (const auto at = project(m.pos + Vec3{0, 5, 0}))
        l.p.rect({at->x - 17, at->y - 20, at->x + 17, at->y + 20}, 0, {}, {1.5f, c}, ui::StrokePlace::Middle);
  const std::string text =
      sources == 1 ? std::string(lang::t("Lock-on")) : lang::fill(lang::t("Lock-on ×{n}"), {{"n", sources}});
  l.text({centre_x, row}, text, l.banner(), c);
  return true;
}

void tethered(const Lines& l, const game::Game& g, std::uint32_t width, std::uint32_t height, float scale_,
              float centre_x, float row, bool lock_banner) {
  const World& w = g.world;
  if (w.tether_wires.empty()) return;
  const std::string text =
      lang::fill(lang::t("Tethered ×{n} · dash"), {{"n", static_cast<std::uint64_t>(w.tether_wires.size())}});
  const ui::GalleyRef galley = ui::layout_text(l.p.layout(), text, l.banner(), {});
  const float tw = galley->rect.width(), th = galley->rect.height();
  const float x = centre_x;
  float y = row + (lock_banner ? l.fs + 10 : 0);
  // The margins of 14 and 12 leave room for the marker round its centre. If the two would meet,
  // the banner goes below it: a marker at y 100 and a text 16 high give 100 + 12 + 8 = 120.
  if (const auto marker = mech_screen_pos(g, width, height, scale_);
      marker && std::abs(marker->x - x) < 0.5f * tw + 14 && std::abs(marker->y - y) < 0.5f * th + 12)
    y = marker->y + 12 + 0.5f * th;
  l.text({x, y}, text, l.banner(), l.pulsed(kTetherOrange, 6, 0.7f, 0.3f));
}

}  // namespace

// rows are offsets from the anchor, while keep_off and frame are screen rects. Places are tried in
// turn: the one asked for, the nearest within 48 points sideways, the nearest anywhere in the
// frame, and last the one asked for even if it covers something.
Vec2 status_anchor(Vec2 a, std::span<const Rect> rows, const StatusRoom& room) {
  if (rows.empty()) return a;
  Rect all = rows.front();
  for (const Rect& r : rows) all = all.united(r);
  // Only the height is clamped here. For a stack taller than the frame the outer max wins, so its
  // top stays in. With rows reaching 60 below the anchor and a frame ending at 600, a.y moves from
  // 580 to 540.
  if (room.frame) a.y = std::max(std::min(a.y, room.frame->max_y - all.max_y), room.frame->min_y - all.min_y);
  const auto fits_down = [&](float y) {
    return !room.frame || !(y + all.min_y < room.frame->min_y || y + all.max_y > room.frame->max_y);
  };
  const auto fits_across = [&](float x) {
    return !room.frame || !(x + all.min_x < room.frame->min_x || x + all.max_x > room.frame->max_x);
  };
  const auto clear = [&](Vec2 at) {
    if (!fits_down(at.y)) return false;
    for (const Rect& r : rows)
      for (const Rect& k : room.keep_off)
        if (r.translated(at).overlaps(k)) return false;
    return true;
  };
  if (clear(a)) return a;
  // The nearest place where every row just clears the rects it would cover, up or down and no more
  // than `aside` sideways; `across`: with the stack kept inside the frame from side to side too.
  // 48 points aside the stack still reads as the mech's.
  constexpr float kGap = 2, kAside = 48;
  const auto nearest = [&](float aside, bool across) -> std::optional<Vec2> {
    // The nearest free place keeps a coordinate of a or has a row just beside a rect, so only such
    // values are collected and tried against each other.
    std::vector<float> xs{a.x}, ys{a.y};
    for (const Rect& r : rows)
      for (const Rect& k : room.keep_off) {
        // For a rect starting at x 100 and a row reaching 32 right of the anchor, the place left
        // of it is 100 - 32 - 2 = 66.
        for (const float x : {k.min_x - r.max_x - kGap, k.max_x - r.min_x + kGap})
          if (std::abs(x - a.x) <= aside) xs.push_back(x);
        ys.push_back(k.min_y - r.max_y - kGap);
        ys.push_back(k.max_y - r.min_y + kGap);
      }
    if (room.frame && across) {
      xs.push_back(room.frame->min_x - all.min_x);
      xs.push_back(room.frame->max_x - all.max_x);
    }
    // The height must fit the frame in both passes, the width only when across is set, so in the
    // first pass the stack may hang over the side of the screen with its mech.
    std::erase_if(ys, [&](float y) { return !fits_down(y); });
    if (across) std::erase_if(xs, [&](float x) { return !fits_across(x); });
    // Nearest first: each row of places is searched only as far as a better place can lie.
    const auto by_distance = [](std::vector<float>& v, float from) {
      std::stable_sort(v.begin(), v.end(), [&](float p, float q) { return std::abs(p - from) < std::abs(q - from); });
    };
    by_distance(xs, a.x);
    by_distance(ys, a.y);
    std::optional<Vec2> best;
    float best_d = 0;
    std::vector<std::pair<const Rect*, const Rect*>> level;  // the rows and rects that meet at one y
    for (const float y : ys) {
      const float dy = (y - a.y) * (y - a.y);
      // ys is sorted by distance, so once dy alone is no better than the best place, no later y
      // can win.
      if (best && dy >= best_d) break;
      level.clear();
      // Only pairs that meet at this height can block an x, so they are picked once per y.
      // Touching edges count here, so the list may hold a pair too many but does not miss one.
      for (const Rect& r : rows)
        for (const Rect& k : room.keep_off)
          if (k.min_y <= r.max_y + y && k.max_y >= r.min_y + y) level.push_back({&r, &k});
      for (const float x : xs) {
        const float d = dy + (x - a.x) * (x - a.x);
        if (best && d >= best_d) break;
        const bool free = std::none_of(level.begin(), level.end(),
                                       [&](const auto& rk) { return rk.first->translated({x, y}).overlaps(*rk.second); });
        if (free) {
          best = Vec2{x, y}, best_d = d;
          break;
        }
      }
    }
    return best;
  };
  if (const auto near = nearest(kAside, false)) return *near;
  // A screen too crowded round the mech for that (a small one, with darts on its edge): the
  // nearest clear place on it, however far aside.
  return nearest(INFINITY, true).value_or(a);
}

std::optional<StatusRows> status_rows(ui::Painter& p, const game::Game& g, std::uint32_t width, std::uint32_t height,
                                      float scale_, float text_size, const StatusRoom& room) {
  const World& w = g.world;
  if (w.mechs.empty() || !w.player().alive) return std::nullopt;
  const Mech& m = w.player();
  const Projector project(g, width, height, scale_);
  std::optional<Vec2> anchor;
  // In the cockpit the rows hang from a fixed point 60 below the centre of the clip; otherwise a
  // mech that cannot be projected gives no anchor, and so no rows.
  if (g.drone.cockpit) anchor = p.clip().center() + Vec2{0, 60};
  else anchor = project(m.pos);
  if (!anchor) return std::nullopt;
  // The rows hang from the mech's feet: kept on the screen and off the HUD's other texts.
  StatusRows rows;
  stack({p, g.rec_clock, text_size, &rows.rects}, w, m, {0, 0}, project);
  rows.anchor = status_anchor(*anchor, rows.rects, room);
  // status_anchor wants offsets, so the rects move to screen coordinates only after it has run;
  // the caller gets them together with the anchor they belong to.
  for (Rect& r : rows.rects) r = r.translated(rows.anchor);
  return rows;
}

void status_lines(ui::Painter& p, const game::Game& g, std::uint32_t width, std::uint32_t height, float scale_,
                  float text_size, float banner_row, const std::optional<StatusRows>& rows) {
  const World& w = g.world;
  if (w.mechs.empty() || !w.player().alive) return;
  const Mech& m = w.player();
  const Lines l{p, g.rec_clock, text_size};
  const Projector project(g, width, height, scale_);
  const Rect clip = p.clip();
  // Without rows only the stack is left out; the marks, prompt and banners below need no anchor.
  // The rows are built again from g, so they match the measured rects only if both calls see the
  // same game state and text size.
  if (rows) stack(l, w, m, rows->anchor, project);
  world_marks(p, g, project, width, height, scale_);
  kick_prompt(l, g, project);
  // lock_warning has to run before tethered: its result moves the second banner down, as both
  // start from banner_row.
  const bool lock_banner = lock_warning(l, w, project, clip.center().x, banner_row);
  tethered(l, g, width, height, scale_, clip.center().x, banner_row, lock_banner);
  target_marks(p, g, project, width, height, scale_, text_size);
  hit_popups(p, g, project, text_size);
}

}  // namespace kor::hud
