/*
 * Collects key and touch events in an InputState and turns them into one Actions record.
 * touch_event stores each finger with a mode and sets one-shot flags for things that may begin and
 * end between two updates; touch_gestures then ages the fingers, reads their modes, clears those
 * flags and merges the pad's record. Events therefore have to arrive before the touch_gestures
 * call that should see them.
 */
#include "app/input/input.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace kor::input {
namespace {

// Kept squared so that it compares with a squared distance without a root.
constexpr float kTargetReach2 = 38.0f * 38.0f;
constexpr float kTapAge = 0.3f, kTapTravel = 16.0f;
constexpr float kStickDead = 0.14f;
constexpr float kSwipeTime = 0.3f, kSwipeStep = 2.5f, kSwipeCooldown = 0.35f, kSwipeReach = 38.0f;
constexpr float kReanchor = 0.2f;
constexpr float kSplit = 0.45f;

float dist(Point a, Point b) { return std::hypot(a[0] - b[0], a[1] - b[1]); }

bool inside(const touch::Button& b, float scale, Point p) {
  // The scale widens the hit area beyond the button's radius: a radius of 40 at 1.25 accepts
  // touches up to and including 50 from the centre.
  const float dx = p[0] - b.x, dy = p[1] - b.y, r = b.radius * scale;
  return dx * dx + dy * dy <= r * r;
}

// The button under a point, in the hit order "Salvo", "Dodge", "Fly", "Kick".
std::uint8_t button_at(const touch::TouchLayout& l, bool kick_available, Point p) {
  if (inside(l.salvo, 1.25f, p)) return static_cast<std::uint8_t>(TouchButton::Salvo);
  if (inside(l.dodge, 1.25f, p)) return static_cast<std::uint8_t>(TouchButton::Dodge);
  if (inside(l.fly, 1.25f, p)) return static_cast<std::uint8_t>(TouchButton::Fly);
  if (kick_available && inside(l.kick, 1.2f, p)) return static_cast<std::uint8_t>(TouchButton::Kick);
  return kNoButton;
}

TouchMode side_mode(const touch::TouchLayout& l, float x) {
  // On a width of 1000, touches left of 450 steer and the rest aim.
  return x < kSplit * l.width ? TouchMode::Stick : TouchMode::Aim;
}

float length(std::array<float, 2> v) { return std::hypot(v[0], v[1]); }

std::array<float, 2> clamp_unit(std::array<float, 2> v) {
  return {std::clamp(v[0], -1.0f, 1.0f), std::clamp(v[1], -1.0f, 1.0f)};
}

// A sideways flick of a free aiming touch; returns the direction of a swipe that completed.
std::int8_t swipe_rule(Touch& t, float dt) {
  t.cooldown -= dt;
  t.hold += dt;
  // During the cooldown the anchor follows the finger, so travel made in that time does not count
  // towards the next flick.
  if (t.cooldown > 0.0f) {
    t.swiping = 0;
    t.anchor = t.current;
    t.hold = 0.0f;
    return 0;
  }
  if (t.swiping != 0) {
    t.swipe_time += dt;
    const float step = dist(t.swipe_last, t.current);
    t.swipe_last = t.current;
    // A swipe is reported once, at its end: when 0.3 has passed or the finger moves less than 2.5
    // in one update. The cooldown then blocks an immediate second one.
    if (t.swipe_time > kSwipeTime || step < kSwipeStep) {
      t.cooldown = kSwipeCooldown;
      t.swiping = 0;
      return t.swipe_dir;
    }
    return 0;
  }
  const float dx = t.current[0] - t.anchor[0];
  const float dy = t.current[1] - t.anchor[1];
  // The flick must be clearly sideways: 50 across and 20 down starts one, 50 across and 30 down
  // does not.
  if (std::abs(dx) > kSwipeReach && std::abs(dx) > 2.0f * std::abs(dy)) {
    t.swiping = 1;
    t.swipe_time = 0.0f;
    t.swipe_dir = dx > 0.0f ? 1 : -1;
    t.swipe_last = t.current;
  } else if (t.hold > kReanchor) {
    // Moving the anchor every 0.2 means a slow drag does not build up the 38 that a flick needs.
    t.anchor = t.current;
    t.hold = 0.0f;
  }
  return 0;
}

}  // namespace

void key_state(InputState& in, KeyCode key, KeyState state) {
  if (state == KeyState::Pressed) {
    // insert reports true only for a key not yet held, so repeated press events add one entry to
    // pressed.
    if (in.held.insert(key).second) in.pressed.push_back(key);
  } else {
    in.held.erase(key);
  }
}

// Drops what is held or waiting, so nothing started before the reset carries on after it. The
// layout and the stored pad record stay.
void reset(InputState& in) {
  in.held.clear();
  in.touches.clear();
  in.mouse_buttons = {};
  in.dodge_started = in.fly_started = in.kick_started = false;
  in.pending_swipe = 0;
  in.tap_flag = 0;
  Actions& a = in.actions;
  a.select_flag = 0;
  a.pad_right[0] = 0.0f;
  a.stick = {};
  a.look = {};
  a.look2 = {};
  a.bits = 0;
  a.fly = a.kick = a.pad_flag = 0;
  a.swipe = 0;
}

void touch_remove(InputState& in, std::uint64_t id) {
  std::erase_if(in.touches, [id](const Touch& t) { return t.id == id; });
}

void touch_event(InputState& in, std::uint64_t id, Phase phase, float x, float y, touch::TouchLayout layout) {
  layout.kick_shown = in.kick_available ? 1 : 0;
  // From the first touch event on a layout is set, and touch_gestures takes its touch path instead
  // of the pad-only one.
  in.layout = layout;
  in.touch_used = true;
  in.pad_active = false;
  const Point p{x, y};
  auto first = std::find_if(in.touches.begin(), in.touches.end(), [id](const Touch& t) { return t.id == id; });

  switch (phase) {
    case Phase::Moved: {
      if (first == in.touches.end()) return;
      first->current = p;
      const float d = dist(first->start, p);
      if (d > first->travel) first->travel = d;  // a NaN distance keeps the old travel
      return;
    }
    case Phase::Started: {
      // A second start for the same id replaces the old touch, which keeps ids unique. It also
      // invalidates the iterator found above.
      touch_remove(in, id);
      Touch t;
      t.id = id;
      t.start = t.origin = t.current = t.anchor = t.previous = p;
      t.button = button_at(layout, in.kick_available, p);
      // These flags let a tap that ends before the next touch_gestures still count as a press.
      if (t.button == static_cast<std::uint8_t>(TouchButton::Dodge)) in.dodge_started = true;
      if (t.button == static_cast<std::uint8_t>(TouchButton::Fly)) in.fly_started = true;
      if (t.button == static_cast<std::uint8_t>(TouchButton::Kick)) in.kick_started = true;
      const TapTarget* near = nullptr;
      float best = kTargetReach2;
      for (const TapTarget& target : in.targets) {
        const float dx = target.x - x, dy = target.y - y, d2 = dx * dx + dy * dy;
        // The strict comparison leaves out a target exactly 38 away and keeps the first of two
        // equally near ones.
        if (d2 < best) {
          best = d2;
          near = &target;
        }
      }
      if (t.button == kNoButton) {
        if (near != nullptr) {
          t.mode = TouchMode::Target;
          t.target_key = near->key;
        } else {
          t.mode = side_mode(layout, x);
        }
      } else {
        // A finger on a button is put in Aim mode on either side of the screen, since
        // touch_gestures looks at buttons only in that mode.
        t.mode = TouchMode::Aim;
        if (near != nullptr) t.target_key = near->key;
      }
      in.touches.push_back(t);
      return;
    }
    case Phase::Ended:
    case Phase::Cancelled: {
      if (first != in.touches.end()) {
        // A finger still in Target mode when it lifts is a tap, because touch_gestures takes long
        // or far-moving ones out of that mode. This must be read before the touch is removed.
        if (first->mode == TouchMode::Target) {
          in.tap_flag = 1;
          in.tap_key = first->target_key;
        } else if (first->swiping != 0 && first->button == kNoButton) {
          // The finger lifted in mid-swipe, so swipe_rule will not see its end; the direction
          // waits here for the next update.
          in.pending_swipe = first->swipe_dir;
        }
      }
      touch_remove(in, id);
      return;
    }
  }
}

void touch_gestures(InputState& in, float dt) {
  if (!in.layout) {
    Actions a{};
    if (in.pad) {
      a = *in.pad;
      a.look2 = clamp_unit(a.look2);
    }
    in.actions = a;
    return;
  }
  const touch::TouchLayout& l = *in.layout;
  const bool dodge_started = std::exchange(in.dodge_started, false);
  const bool fly_started = std::exchange(in.fly_started, false);
  const bool kick_started = std::exchange(in.kick_started, false);

  Actions a{};
  bool aiming = false, salvo = false, dodge = false, fly_held = false, fly_pressed = false, kick = false;
  std::int8_t swipe = 0;
  for (Touch& t : in.touches) {
    t.age += dt;
    if (t.mode == TouchMode::Target) {
      // The side follows from where the finger landed, not from where it is now. The new mode
      // already applies in this same pass.
      if (t.age > kTapAge || t.travel > kTapTravel) t.mode = side_mode(l, t.start[0]);
    }
    if (t.mode == TouchMode::Stick) {
      std::array<float, 2> d{t.current[0] - t.origin[0], t.current[1] - t.origin[1]};
      float len = length(d);
      // The origin is dragged along behind the finger. With size 50 and a finger 80 away, pull is
      // 0.375, the origin moves 30 and the length is 50 again, so turning back takes effect at
      // once.
      if (len > l.size) {
        const float pull = (len - l.size) / len;
        t.origin = {t.origin[0] + d[0] * pull, t.origin[1] + d[1] * pull};
        d = {t.current[0] - t.origin[0], t.current[1] - t.origin[1]};
        len = length(d);
      }
      const float q = len / l.size;
      if (q < kStickDead || len <= 0.0f) {
        a.stick = {0.0f, 0.0f};
      } else {
        // Rescales so that the edge of the dead zone is zero: q = 0.57 gives 0.43 / 0.86 = 0.5.
        const float scale = std::min((q - kStickDead) / (1.0f - kStickDead), 1.0f) / len;
        a.stick = {d[0] * scale, d[1] * scale};
      }
    } else if (t.mode == TouchMode::Aim) {
      // Tested at the current position, so an aiming finger that slides onto a button presses it
      // and stops aiming.
      const std::uint8_t b = button_at(l, in.kick_available, t.current);
      if (b != kNoButton) {
        // Has to be read before the button is overwritten: it tells a finger arriving on Fly from
        // one resting there, so the press is sent once.
        const bool was_fly = t.button == static_cast<std::uint8_t>(TouchButton::Fly);
        t.button = b;
        t.swiping = 0;
        t.anchor = t.current;
        t.hold = 0.0f;
        t.cooldown -= dt;
        switch (static_cast<TouchButton>(b)) {
          case TouchButton::Salvo: salvo = true; break;
          case TouchButton::Dodge: dodge = true; break;
          case TouchButton::Fly:
            fly_held = true;
            if (!was_fly) fly_pressed = true;
            break;
          case TouchButton::Kick: kick = true; break;
        }
      } else {
        t.button = kNoButton;
        if (const std::int8_t s = swipe_rule(t, dt); s != 0) swipe = s;
        // Movement since the last update, summed over all aiming fingers. previous is refreshed in
        // button contact too, so leaving a button causes no jump.
        a.look[0] += t.current[0] - t.previous[0];
        a.look[1] += t.current[1] - t.previous[1];
        aiming = true;
      }
    }
    t.previous = t.current;
  }

  a.bits = (aiming ? kBitAim : 0u) | (salvo ? kBitSalvo : 0u) | (dodge || dodge_started ? kBitDodge : 0u) |
           (fly_pressed || fly_started ? kBitFly : 0u);
  a.fly = (fly_pressed || fly_started || fly_held) ? 1 : 0;
  a.kick = (kick || kick_started) ? 1 : 0;
  // A swipe finished in this update goes before one left by a lifted finger, and the waiting one
  // is dropped either way.
  a.swipe = swipe != 0 ? swipe : in.pending_swipe;
  in.pending_swipe = 0;
  a.select_flag = in.tap_flag;
  a.select_key = in.tap_flag != 0 ? in.tap_key : 0;
  in.tap_flag = 0;

  if (in.pad) {
    const Actions& p = *in.pad;
    // The longer stick wins outright. For swipes and target selection touch goes first and the pad
    // fills in, while held and pressed bits are combined.
    if (length(p.stick) > length(a.stick)) a.stick = p.stick;
    a.kick |= p.kick;
    if (a.swipe == 0) a.swipe = p.swipe;
    if (a.select_flag == 0) {
      a.select_flag = p.select_flag;
      a.select_key = p.select_key;
    }
    a.fly |= p.fly;
    a.look[0] += p.look[0];
    a.look[1] += p.look[1];
    a.bits |= p.bits;
    a.pad_code = p.pad_code;
    a.pad_right = p.pad_right;
    a.pad_marker = p.pad_marker;
    a.pad_flag = p.pad_flag;
    a.look2 = clamp_unit(p.look2);
  }
  in.actions = a;
}

}  // namespace kor::input
