#pragma once
// The training run on the app's side: the lesson record kept in the Game, the co-pilot's lesson
// lines, coaching hints, praise and HUD tour lines, and the points the camera keeps in view. The
// World runs the lessons themselves and reports them as notices; nothing here advances a lesson.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "app/comms/comms.h"
#include "sim/common/transform.h"

namespace kor {
struct World;
struct WorldEvent;
}  // namespace kor

namespace kor::tutorial {

enum class Lesson : std::uint8_t { Intro = 0, Walk, Run, Aim, Fire, Salvo, Dodge, Jump, Jet, Done };

enum class Hint : std::uint8_t {
  AimLeft,
  AimRight,
  WalkTry,
  RingThatWay,
  RunFurther,
  FireHold,
  FireKeepOn,
  SalvoHow,
  SalvoNearly,
  SalvoNotCannon,
  DodgeNoHarm,
  DodgeClose,
  DodgeWalkedOut,
  FuelRefill,
  LandGently,
};

// The input device in use; every per-device text and glyph of the tutorial follows it.
enum class ControlScheme : std::uint8_t { Touch = 0, Keys = 1, Pad = 2, Remote = 3 };

// Tour bits: which HUD element the co-pilot has introduced.
namespace tour {
inline constexpr std::uint16_t kHull = 0x01, kSpeed = 0x02, kMap = 0x04, kHeat = 0x08, kRockets = 0x10,
                               kDodge = 0x20, kFuel = 0x40;
}

struct TutorialState {
  std::vector<Hint> hints;  // given in this lesson, in order
  std::uint32_t shots_at_start = 0;
  std::uint32_t rockets_at_start = 0;
  std::uint32_t salvo_seen = 0;
  float salvo_at = 0.0f;
  std::uint32_t rocket_hits_at_salvo = 0;
  float lesson_time = 0.0f;
  float total_time = 0.0f;
  float start_distance = 0.0f;  // from the walk ring, when the lesson began
  float max_speed = 0.0f;
  std::uint32_t shots_seen = 0;
  float miss_time = 0.0f;
  float last_hint_at = -100.0f;  // so that the first hint is never held back
  float since_event = 0.0f;
  std::uint32_t hints_total = 0;
  std::uint32_t hints_in_lesson = 0;
  std::uint16_t tour_flags = 0;
  bool hint_active = false;
  bool moved = false;
  bool cannon_on_group = false;
  bool dodged_this_shell = false;
  Lesson lesson = Lesson::Intro;
  std::uint8_t variant = 0;
};

// The aim settings that pick some of the texts.
struct AimModes {
  bool desktop_free = false;  // touch and mouse aim by hand
  bool pad_manual = false;
};
AimModes aim_modes();

std::string_view lesson_key(Lesson l);
std::string_view scheme_key(ControlScheme s);  // "touch", "keys", "pad", "remote"

// ---- Texts, in the current language.
// The movement keys spaced out ("W A S D"); a translation of "WASD" that is not four characters
// long falls back to WASD.
std::string move_keys();
std::vector<std::string> lesson_lines(Lesson l, std::uint8_t variant, ControlScheme s);
std::string input_hint(Hint h, ControlScheme s);
std::string praise_line(Lesson l);                        // empty for a lesson without praise
std::string tour_line(std::uint8_t index, bool non_touch);  // index 0..6
// The lesson lines with their English copies, as the radio wants them.
std::vector<comms::RadioLine> lesson_radio(Lesson l, std::uint8_t variant, ControlScheme s);
// The cue key of a tour line.
std::string_view tour_cue(std::uint8_t index);

// ---- The lesson record.
bool comms_idle(const comms::Comms& c);
// Once a frame while the tutorial runs and is not complete; dt is real time clamped to 0..0.05 s.
void step(TutorialState& t, float dt, const World& w, ControlScheme s, comms::Comms& c);
// A lesson notice of the World: the lesson it starts (or a new variant of the current one).
void on_step(TutorialState& t, Lesson lesson, std::uint8_t variant, const World& w, ControlScheme s, comms::Comms& c);
// A hint notice (0 walked out of a shell, 1 flag a hint, 2 fuel ran out, 3 cannon on the group).
void hint(TutorialState& t, std::uint8_t value, ControlScheme s, comms::Comms& c);
// Every other notice while the tutorial runs: heat warnings, dodges, near shells, hard landings.
void tour_hint(TutorialState& t, const WorldEvent& e, ControlScheme s, comms::Comms& c);
// The common way to give a hint: paced 4 s apart, only while the co-pilot is idle, and with
// `once` at most once per lesson.
void push_hint(TutorialState& t, Hint h, ControlScheme s, comms::Comms& c, bool once);

// What the co-pilot's current line explains: 0 hull .. 6 jet fuel, 255 none.
std::uint8_t hint_anchor(const comms::Comms& c);

// A point the camera keeps in view while a lesson runs: a mech (kind 0) or a place with room
// around it (kind 1, `radius` metres).
struct TutorialMark {
  std::uint32_t id = 0;
  Vec3 pos{0.0f};
  std::uint32_t kind = 0;
  float radius = 0.0f;
};
// Once a frame: the camera's marks by the World's lesson stage, each id once; none without a
// tutorial.
std::vector<TutorialMark> update_marks(const World& w);

}  // namespace kor::tutorial

namespace kor::lang {
// The English copy of a lesson's lines: the lesson text made with the lookups forced to English.
std::vector<std::string> tutorial_line_in_english(tutorial::Lesson l, std::uint8_t variant, tutorial::ControlScheme s);
}  // namespace kor::lang

// The co-pilot's tutorial lines, each with its English copy: they speak the tutorial's own texts.
namespace kor::comms {
RadioLine tutorial_hint_line(tutorial::Hint h, tutorial::ControlScheme s);
// Praise for the lesson just left; an empty text for one without praise.
RadioLine line_tutorial_reaction(tutorial::Lesson l);
// The HUD tour line of `topic` (0..6); `non_touch` picks the keyboard and pad wording.
RadioLine line_tutorial_hud(std::uint8_t topic, bool non_touch);
}  // namespace kor::comms
