/*
 * Turns raw pad reports into PadState snapshots, and those into menu codes and game actions.
 * pad_state normalises one pad, pads_changed compares a new set with the snapshots stored in the
 * PadMapper, and map_pads finds presses by comparing the same two and then stores the new set.
 * Pads are matched by their position in the vector, so the order must stay stable between calls.
 * keep_presses and rumble_of stand apart and hold no state.
 */
#include "app/input/gamepad.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>

namespace kor::gamepad {
namespace {

constexpr float kDead = 0.2f;
// Each pair is a latch with a gap: it sets at the first value and clears only below the second, so
// a stick wavering around 0.5 gives one step, not many.
constexpr float kNavOn = 0.5f, kNavOff = 0.25f;
constexpr float kFlickOn = 0.7f, kFlickOff = 0.3f;
constexpr float kTrigger = 0.3f;
constexpr float kAxisChange = 0.02f;

float clamp1(float v) { return std::clamp(v, -1.0f, 1.0f); }

float dpad_axis(bool plus, bool minus, float axis) {
  // Buttons override the axis. Both held at once cancel to 0, without falling back to the axis.
  if (plus || minus) return (plus ? 1.0f : 0.0f) - (minus ? 1.0f : 0.0f);
  return clamp1(axis);
}

std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

float parse_or_zero(std::string_view s) {
  s = trim(s);
  float v = 0.0f;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  // The whole trimmed text has to be one finite number: "0.5x", "inf", an empty string and "+0.5"
  // all give 0, the last because from_chars takes no leading plus.
  if (ec != std::errc{} || end != s.data() + s.size() || !std::isfinite(v)) return 0.0f;
  return v;
}

// The stick past its dead zone, rescaled so the edge of the zone is zero.
std::array<float, 2> dead_zone(float x, float y) {
  const float l = std::hypot(x, y);
  // Written as a negation so that a NaN length also gives a centred stick.
  if (!(l >= kDead)) return {0.0f, 0.0f};
  // A length of 0.6 becomes (0.6 - 0.2) / 0.8 = 0.5 with its direction kept. Corners longer than 1
  // are capped at length 1.
  const float scaled = std::min((l - kDead) / (1.0f - kDead), 1.0f) / l;
  return {x * scaled, y * scaled};
}

bool any_button(const PadState& p) {
  return p.south || p.east || p.west || p.north || p.left_shoulder || p.right_shoulder || p.left_trigger ||
         p.right_trigger || p.start;
}

bool used(const PadState& p) {
  if (!p.connected) return false;
  const float axes[] = {p.left_x, p.left_y, p.right_x, p.right_y};
  for (float a : axes)
    if (std::abs(a) > kDead) return true;
  return p.dpad_x != 0.0f || p.dpad_y != 0.0f || any_button(p);
}

// NaN counts as a change, since a plain comparison with it would be false and hide it.
bool differs(float a, float b) { return std::isnan(a) || std::isnan(b) || std::abs(a - b) >= kAxisChange; }

}  // namespace

PadFamily family_of(std::optional<std::uint16_t> vendor, std::string_view name) {
  // A known vendor id settles the family before the name is read; an id outside these three still
  // falls through to the name.
  if (vendor) {
    if (*vendor == 0x045E) return PadFamily::Xbox;
    if (*vendor == 0x054C) return PadFamily::PlayStation;
    if (*vendor == 0x057E) return PadFamily::Nintendo;
  }
  const std::string n = lower(name);
  auto has = [&](std::string_view w) { return n.find(w) != std::string::npos; };
  for (std::string_view w : {"xbox", "x-box", "xinput"})
    if (has(w)) return PadFamily::Xbox;
  for (std::string_view w : {"playstation", "dualsense", "dualshock", "ps4", "ps5", "sony"})
    if (has(w)) return PadFamily::PlayStation;
  for (std::string_view w : {"nintendo", "pro controller", "joy-con"})
    if (has(w)) return PadFamily::Nintendo;
  return PadFamily::Unknown;
}

PadState pad_state(const RawPad& r) {
  PadState p;
  p.dpad_x = dpad_axis(r.dpad_right, r.dpad_left, r.dpad_axis_x);
  p.dpad_y = dpad_axis(r.dpad_up, r.dpad_down, r.dpad_axis_y);
  // A d-pad button held wins over the stick on its axis.
  p.left_x = r.dpad_left || r.dpad_right ? dpad_axis(r.dpad_right, r.dpad_left, 0.0f) : clamp1(r.left_x);
  p.left_y = r.dpad_up || r.dpad_down ? dpad_axis(r.dpad_up, r.dpad_down, 0.0f) : clamp1(r.left_y);
  p.right_x = clamp1(r.right_x);
  p.right_y = clamp1(r.right_y);
  p.family = family_of(r.vendor, r.name);
  p.connected = 1;
  p.south = r.south;
  p.east = r.east;
  p.west = r.west;
  p.north = r.north;
  p.left_shoulder = r.left_shoulder;
  p.right_shoulder = r.right_shoulder;
  // When an analog value is reported it alone decides, and the digital flag is ignored. Exactly
  // 0.3 is not yet a pull.
  p.left_trigger = r.left_trigger_value ? *r.left_trigger_value > kTrigger : r.left_trigger;
  p.right_trigger = r.right_trigger_value ? *r.right_trigger_value > kTrigger : r.right_trigger;
  p.start = r.start;
  return p;
}

PadState virtual_pad(std::string_view value, std::optional<std::string_view> family) {
  PadState p;
  if (value == "used") {
    // Just over the 0.2 dead zone, so used() reports the pad while the rescaled stick stays near
    // zero.
    p.right_x = 0.21f;
  } else {
    // "0.5,-0.2,9" gives x = 0.5 and y = -0.2 and ignores the rest. Without a comma the whole text
    // is x and y stays 0.
    const std::size_t comma = value.find(',');
    p.right_x = parse_or_zero(value.substr(0, comma));
    if (comma != std::string_view::npos) {
      std::string_view rest = value.substr(comma + 1);
      p.right_y = parse_or_zero(rest.substr(0, rest.find(',')));
    }
  }
  p.family = PadFamily::Xbox;
  if (family) {
    if (*family == "ps" || *family == "playstation") p.family = PadFamily::PlayStation;
    else if (*family == "switch" || *family == "nintendo") p.family = PadFamily::Nintendo;
  }
  p.connected = 1;
  return p;
}

bool pads_changed(const PadMapper& m, const std::vector<PadState>& pads) {
  if (pads.size() != m.pads.size()) return true;
  for (std::size_t i = 0; i < pads.size(); ++i) {
    const PadState& a = pads[i];
    // The comparison is with the last mapped state, so slow drift adds up to a change as long as
    // no mapping happens in between.
    const PadState& b = m.pads[i].previous;
    if (differs(a.dpad_x, b.dpad_x) || differs(a.dpad_y, b.dpad_y) || differs(a.left_x, b.left_x) ||
        differs(a.left_y, b.left_y) || differs(a.right_x, b.right_x) || differs(a.right_y, b.right_y))
      return true;
    if (a.family != b.family || a.connected != b.connected || a.south != b.south || a.east != b.east ||
        a.west != b.west || a.north != b.north || a.left_shoulder != b.left_shoulder ||
        a.right_shoulder != b.right_shoulder || a.left_trigger != b.left_trigger ||
        a.right_trigger != b.right_trigger || a.start != b.start)
      return true;
  }
  return false;
}

Mapped map_pads(PadMapper& m, const std::vector<PadState>& pads, float /*dt*/, bool playing) {
  Mapped out;
  // A new pad starts with a blank record, so a button already down on it counts as a fresh press.
  // Records beyond the new count are dropped.
  m.pads.resize(pads.size());
  m.had_pads = !pads.empty();
  m.connected = std::any_of(pads.begin(), pads.end(), [](const PadState& p) { return p.connected != 0; });
  m.pad_used = std::any_of(pads.begin(), pads.end(), used);

  const PadState* first_connected = nullptr;
  for (const PadState& p : pads)
    if (p.connected) {
      first_connected = &p;
      break;
    }
  m.menu_right_x = (!playing && first_connected != nullptr) ? first_connected->right_x : 0.0f;
  // The first pad in use sets the family. Otherwise the remembered one stays, and a merely
  // connected pad fills it only while it is empty.
  if (const auto u = std::find_if(pads.begin(), pads.end(), used); u != pads.end()) m.family_in_use = u->family;
  else if (!m.family_in_use && first_connected != nullptr) m.family_in_use = first_connected->family;

  input::Actions a{};
  bool have_stick = false;
  float stick_len = 0.0f;
  std::array<float, 2> look2{};
  for (std::size_t i = 0; i < pads.size(); ++i) {
    const PadState& p = pads[i];
    PadRecord& rec = m.pads[i];
    const PadState& was = rec.previous;

    // Menu navigation: the d-pad, else the left stick, latched until it comes back.
    float nx = p.dpad_x, ny = p.dpad_y;
    if (nx == 0.0f && ny == 0.0f) {
      nx = p.left_x;
      ny = p.left_y;
    }
    const float mag = std::max(std::abs(nx), std::abs(ny));
    if (mag >= kNavOn && !rec.nav_latched) {
      // The latch is set during play too, so a stick still held when a menu opens sends no code
      // until it has come back.
      rec.nav_latched = true;
      if (!playing) {
        // An exact diagonal goes to the vertical direction.
        if (std::abs(nx) > std::abs(ny)) out.codes.push_back(nx > 0.0f ? MenuCode::Right : MenuCode::Left);
        else out.codes.push_back(ny > 0.0f ? MenuCode::Up : MenuCode::Down);
      }
    } else if (mag < kNavOff) {
      rec.nav_latched = false;
    }
    if (!playing && p.connected && p.south && !was.south) out.codes.push_back(MenuCode::Confirm);
    if (p.start && !was.start) out.codes.push_back(MenuCode::Start);

    if (playing && p.connected) {
      std::array<float, 2> stick = dead_zone(p.left_x, p.left_y);
      // Pads report up as positive, while the action stick has up as negative, as touch
      // coordinates do.
      stick[1] = -stick[1];
      if (stick[0] == 0.0f && stick[1] == 0.0f) stick = {clamp1(p.dpad_x), -clamp1(p.dpad_y)};
      const float len = std::hypot(stick[0], stick[1]);
      // With several pads the longest deflection wins. Their sticks are not added together.
      if (!have_stick || len > stick_len) {
        a.stick = stick;
        stick_len = len;
        have_stick = true;
      }
      if (p.right_trigger) a.bits |= input::kBitAim;
      if (p.left_trigger) a.bits |= input::kBitSalvo;
      if (p.south) a.bits |= input::kBitDodge;
      // The bit marks only the moment of the press, while fly below stays set for as long as the
      // button is held.
      if (p.east && !was.east) a.bits |= input::kBitFly;
      if (p.east) a.fly = 1;
      if (p.north) a.kick = 1;
      std::int8_t swipe = 0;
      if (m.manual_aim) {
        const auto r = dead_zone(p.right_x, p.right_y);
        // Squares the deflection but keeps its sign, for finer control near the centre: 0.5 gives
        // 0.25 and -0.5 gives -0.25.
        look2[0] += r[0] * std::abs(r[0]);
        look2[1] += r[1] * std::abs(r[1]);
        if (p.left_shoulder && !was.left_shoulder) a.pad_flag = 1;
      } else {
        const float rm = std::max(std::abs(p.right_x), std::abs(p.right_y));
        if (p.left_shoulder && !was.left_shoulder) {
          swipe = -1;
        } else if (p.right_shoulder && !was.right_shoulder) {
          swipe = 1;
        } else if (rm >= kFlickOn && std::abs(p.right_x) > std::abs(p.right_y) && !rec.flick_latched) {
          swipe = p.right_x > 0.0f ? 1 : -1;
          rec.flick_latched = true;
        }
        if (rm < kFlickOff) rec.flick_latched = false;
      }
      // The first pad with a target step wins, so two pads cannot cancel each other.
      if (a.swipe == 0) a.swipe = swipe;
    }
    // This must stay last: was refers to this same record, so an earlier store would erase every
    // press edge.
    rec.previous = p;
  }
  if (pads.empty()) return out;
  a.look2 = {std::clamp(look2[0], -1.0f, 1.0f), std::clamp(look2[1], -1.0f, 1.0f)};
  a.look = {0.0f, 0.0f};
  a.pad_code = 0;
  a.pad_right = {pads.back().right_x, pads.back().right_y};
  a.pad_marker = 1;
  a.select_flag = 0;
  out.actions = a;
  return out;
}

input::Actions keep_presses(const input::Actions& unread, input::Actions next) {
  // Only the press bit is carried over. Held bits come from the newer record, so a released
  // trigger is not prolonged.
  next.bits |= unread.bits & input::kBitFly;
  next.pad_flag |= unread.pad_flag;
  if (next.swipe == 0) next.swipe = unread.swipe;
  return next;
}

std::optional<Rumble> rumble_of(float strength, std::uint32_t duration_ms) {
  // Negated so that a NaN strength is refused. Refusing a zero duration also keeps the unsigned
  // subtraction below from wrapping.
  if (!(strength > 0.0f) || duration_ms == 0) return std::nullopt;
  const float m = std::clamp(strength * 65535.0f, 0.0f, 65535.0f);
  // Rounds up to whole ticks: 50 ms gives 1, 51 gives 2 and 120 gives 3.
  return Rumble{static_cast<std::uint16_t>(m), (duration_ms - 1) / 50 + 1};
}

}  // namespace kor::gamepad
