#pragma once
// The match record: everything about the match that outlives one frame, and the match flow's
// operations on it. Event-loop thread only; created once per window and never copied.
#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <glm/mat4x4.hpp>

#include "app/comms/comms.h"
#include "app/comms/cues.h"
#include "app/garage/hangar.h"
#include "app/perf/calibrate.h"
#include "app/progress/contract_end.h"
#include "app/tutorial/tutorial.h"
#include "app/replay/player.h"
#include "base/error.h"
#include "render/ground/ground.h"
#include "sim/camera/drone.h"
#include "sim/camera/view.h"
#include "sim/common/map.h"
#include "sim/control/autopilot.h"
#include "sim/core/recorder.h"
#include "sim/core/replay.h"
#include "sim/core/world.h"
#include "sim/draw/draw_instance.h"

namespace kor::settings {
struct Snapshot;
}

namespace kor::game {

// Log targets of the match code.
inline constexpr std::string_view kGameTarget = "kor_app::game";
inline constexpr std::string_view kMatchTarget = "kor_app::match";

// The frame's camera, handed to the renderer.
struct CameraView {
  Vec3 pos{0.0f};
  Quat rot = kIdentityQuat;
  glm::mat4 view{1.0f};
  glm::mat4 proj{1.0f};
  Vec3 focus{0.0f};
  Vec3 subject{0.0f};
  float time = 0.0f;
  float real_time = 0.0f;
  float stress = 0.0f;
  float cut = 0.0f;
  float film = 0.0f;
};

// The frame's input record as far as the match reads it: keys and buttons, sticks, the pointer,
// touch and pad state, and the aim settings in force.
struct LiveControls {
  float move_x = 0.0f, move_z = 0.0f;  // keys or stick (the stick wins), camera space
  bool fire = false, salvo = false;
  bool salvo_pressed = false, dodge_pressed = false, kick_pressed = false, slowmo_pressed = false;  // presses this frame
  bool dodge_byte = false, kick_byte = false;  // the pad's or the touch button's, set while held
  bool jet = false;  // the Fly button or the pad's jet button held
  bool shift_held = false, space_held = false, q_held = false, e_held = false;
  bool pad_prompts = false;  // the pad is the input in use, so prompts show its buttons

  std::optional<glm::vec2> pointer;  // px, origin top left
  glm::vec2 mouse{0.0f};             // the frame's mouse movement, px
  bool grabbed = false;              // mouse look

  bool touch_layout = false;  // the on-screen controls' layout is in force
  bool touch_input = false;   // touches came in
  bool touch_forced = false;  // the touch layout is forced on
  glm::vec2 look_drag{0.0f};  // the right thumb's drag of the frame
  float drag_reference = 0.0f;  // the width the drag is measured in; 0 when unknown
  std::uint8_t drag_kind = 0;   // 2: the drag gets no gain from the reference
  std::optional<std::int32_t> tapped;  // a mech tapped on the screen
  std::int8_t target_step = 0;         // -1, 0 or +1
  std::optional<glm::vec2> flick;      // a flick's screen direction, `flicks` times
  std::uint32_t flicks = 0;

  bool pad_present = false;  // a pad state came this frame
  bool pad_full = false;     // a full gamepad is connected, not only a remote
  bool pad_used = false;     // the pad has been used since it appeared
  bool tv = false;
  glm::vec2 right_stick{0.0f};  // up positive
  bool turn_around = false;

  bool free_aim = false;  // touch aims by hand (the Free aim mode)
  bool pad_manual = false;
};

// Mech and part under the aim; part 255 with none.
struct AimHit {
  std::int32_t id = 0;
  std::uint8_t part = 255;
};

// The debrief's numbers of a finished run; `record` says it raised the best score.
struct RunSummary {
  world::RunResult result;
  bool record = false;
};

// One explosion of the frame, for the camera and the pad rumble.
struct Blast {
  Vec3 pos{0.0f};
  float strength = 0.0f;
};

// A world built on the "map" thread, with its pristine copy taken before anything touched it.
struct PrebuiltWorld {
  render::ground::GroundSnapshot ground;  // the renderer's ground, derived on the same thread
  World world;
  World start_copy;
};

// The channel of one background build: the "map" thread sends once or ends without sending.
struct WorldBuild;

// The graphics calibration's fixed look-at camera.
using CalibrationCamera = calibrate::Camera;

struct StageTimings {
  float step_ms = 0.0f, record_ms = 0.0f, gather_ms = 0.0f;
};

struct Game {
  Game(World live, World copy) : world(std::move(live)), start_copy(std::move(copy)) {}
  Game(const Game&) = delete;
  Game& operator=(const Game&) = delete;

  // Worlds.
  World world;
  World start_copy;

  // Run flags.
  bool run_active = false;
  bool paused = false;
  bool tutorial_chosen = false;
  std::uint8_t title_map = 0;  // the map last picked on the title; the tutorial leaves for it
  std::uint8_t contract = 255;
  std::uint8_t queued_map = 255;  // chosen while another map was building
  std::shared_ptr<WorldBuild> prebuild;  // present while a background build is pending
  std::uint8_t prebuild_map = 0;
  std::optional<render::ground::GroundSnapshot> ground_snapshot;  // of an installed prebuild, for the renderer
  std::uint32_t best_score = 0;
  std::optional<RunSummary> summary;
  float end_delay = 0.0f;
  bool review = false;
  bool dev_finish = false;  // results neither saved nor reported
  std::optional<std::uint64_t> seed;  // fixed run seed

  // Radio: the queue with the heard-lines tally, and what the cues remember.
  comms::Comms radio{comms::Heard{}};
  comms::cues::CueState cues;
  bool touch_controls = false;  // touch or pad play: no free mouse pointer aims (the frame's)

  // The frame's sound events and explosions, taken by the audio feed and the rumble.
  std::vector<WorldEvent> frame_events;
  std::vector<Blast> blasts;

  // Camera and view.
  Drone drone;
  float aspect = 16.0f / 9.0f;
  float camera_stress = 0.0f;
  float tick_alpha = 0.0f;
  Vec3 prev_player_pos{0.0f};
  InstancePoses prev_poses;

  // Live input.
  bool salvo_latch = false, dodge_latch = false, kick_latch = false, skip_latch = false;
  float slowmo_meter = 10.0f;
  bool slowmo_active = false;
  bool slowmo_request = false;
  float slowmo_seconds = 0.0f;
  std::uint32_t slowmo_count = 0;
  double rec_clock = 0.0;

  // Aim and view.
  std::optional<glm::vec2> crosshair;  // kept between frames under mouse look
  std::optional<Vec3> held_aim;        // the ground point the crosshair stays on
  std::optional<std::uint32_t> pointer_target;
  float pointer_target_distance = 0.0f;
  AimHit aim_hit;
  std::optional<glm::vec2> fp_look;  // first-person yaw and pitch
  std::optional<glm::vec2> fp_aim_point;

  // Automation.
  std::optional<TickEvent> pending_event;
  std::optional<autopilot::Autopilot> autopilot;  // present: it plays the player's mech

  // ---- The live loop: how the player steers, the automatic and pad aim, and the hooks that
  // scripted runs set.
  bool touch_aiming = false;  // the crosshair is moved by hand: the right thumb or the right stick
  bool pad_aiming = false;
  std::uint32_t overheat_count = 0;  // of the run
  bool overheat_latch = false;
  std::optional<std::int32_t> touch_target;  // the automatic aim's enemy
  float touch_target_delay = 0.0f;  // first person: while above 0 the touch target is not shown
  std::optional<float> orbit_yaw;   // the camera's yaw around the player under touch or pad play
  std::optional<float> camera_yaw;  // the pad camera's
  float crosshair_height = 0.38f;   // the pad crosshair's, a share of the frame height
  float pending_half_turn = 0.0f;
  std::optional<CalibrationCamera> calibration_camera;
  std::optional<Playback> playback;  // a stored run fed back input by input
  std::optional<glm::vec2> fixed_aim;  // aim at the player + (dx, dz) on the ground and fire
  std::optional<std::uint32_t> forced_target;  // fire at this mech with no heat
  bool forced_retarget = false;  // a dead forced target hands over to the nearest tether bot
  std::optional<double> scripted_kick;  // world real time from which kick is held
  std::optional<double> scripted_dash;  // negative: armed; then the world time it fires

  // Recording.
  Recorder recording;
  std::optional<RunLog> finished_log;
  std::optional<RunLog> last_run_record;  // taken by the app for its reports
  StageTimings timings;
  std::uint64_t ticks_run = 0;  // every tick since creation

  // The reel of the last run: its highlights, the director's shots kept when a replay stops, and
  // the player while it plays (the live world stands still then).
  std::vector<HighlightClip> highlights;
  std::vector<replay::SharedEdit> kept_cuts;
  std::optional<replay::Replay> reel;
  bool replay_suppressed = false;  // bench, autopilot and perf runs start no reel by themselves
  std::optional<double> first_replay_time;  // the live world's real time at the process's first replay

  // Progress: a contract's result from its end until the next run or world, and whether the end
  // being dispatched was forced by the scripted end (kept like any other, but no sign-off line).
  std::optional<progress::ContractResult> contract_result;
  bool forced_end = false;

  // ---- Run flow: world revisions, requests from the shell, the end of a run.
  std::uint64_t highest_revision = 0;  // the largest world revision handed out
  bool contracts_open = false;          // the contract select screen is shown
  bool garage_open = false;             // the garage and its hangar are shown
  std::optional<hangar::Hangar> hangar;  // while the garage shows, from its first frame
  bool tutorial_completed = false;      // the last lesson was passed
  float tutorial_time = 0.0f;           // s the completed tutorial took
  std::optional<tutorial::TutorialState> tutorial;  // present while a tutorial run exists
  tutorial::ControlScheme scheme = tutorial::ControlScheme::Keys;  // the input device in use
};

// ---- Creation.
// A match record for a map: a world and its start copy, the drone at the player, the best score
// from "record.ron" and the heard-lines tally from "voice.txt". `ground`, when given, is the map's
// Terrain::generate made beforehand (the port's record does not come with it: not for the port).
Result<std::unique_ptr<Game>> make_game(Map map, std::optional<Terrain> ground = std::nullopt);
// A file of the two that exists but does not read is kept as "<name>.bad" before anything writes
// over it; a leading byte-order mark is skipped.
// "record.ron": optional "+", decimal digits, 32 bits, white space around; an empty text is 0;
// none for anything else.
std::optional<std::uint32_t> parse_record(std::string_view text);
// "voice.txt" as comms::Heard reads it; an empty text is an empty tally; none when the first line
// is not "voice 1".
std::optional<comms::Heard> parse_tally(std::string_view text);
// A resumed start: a fresh player mech where the snapshot stood, the world's clock set back, and
// the drone around it; the caller then starts the run. A snapshot holding a value that is not
// finite is ignored with a warning (false).
bool restore_player(Game& g, const settings::Snapshot& snapshot);

// ---- World prebuild and swap. Replaced worlds are freed on a short-lived "drop" thread.
// The title's map choice (0-7, 255 the tutorial on the valley): builds it in the background.
void pick_map(Game& g, std::uint8_t choice);
// Starts a background build of a map on a thread "map", abandoning any pending one.
void prebuild_world(Game& g, std::uint8_t map);
// Installs an arrived build (none: its thread ended without one) or discards it.
void adopt_prebuilt_world(Game& g, std::uint8_t map, std::optional<PrebuiltWorld> result);
// Polled each frame with no run: adopts a build that arrived.
void poll_prebuilt_world(Game& g);
// Before a run: settles a pending build, waiting for it when it is the wanted one.
void take_prebuilt_world(Game& g);
// Abandons any pending build and builds the map here unless it is the current one.
void set_map(Game& g, std::uint8_t map);
// Builds a fresh world of the map here and installs it.
void reset_world(Game& g, std::uint8_t map, bool run_live);
// A fresh world of the current map, outside a run.
void rebuild_current_map(Game& g);
// Swaps a world in, its start copy and ground snapshot beside it, and resets the per-run state;
// the new world's revision, above every one handed out before.
std::uint64_t install_world(Game& g, World world, World start_copy,
                            std::optional<render::ground::GroundSnapshot> ground, bool run_live);
// After a video export whose own worlds counted revisions up to `revision`: the live world is
// drawn afresh under a revision above it.
void bump_world_revision(Game& g, std::uint64_t revision);
// After the GPU device was made again: the live world is drawn afresh under a new revision.
void invalidate_after_device_loss(Game& g);
void drop_in_background(World world);
void drop_in_background(PrebuiltWorld built);

// ---- Runs.
// START on the title: the tutorial when it is chosen (on the valley), else a free wave run.
void start(Game& g);
// The same kind of run again on a fresh world of the same map (the tutorial as the tutorial).
void retry(Game& g);
// Ends the tutorial and presses START again.
void tutorial_first_operation(Game& g);
// Ends the run, if one is on, and returns to the title with a fresh world of the current map.
void leave_to_title(Game& g);
// Back to the title with the contract list open.
void back_to_contracts(Game& g);
// Outside a run: puts the progress loadout (legs, gun, paint) on the live player mech.
void apply_loadout(Game& g);
// Opens the garage (menu event "garage") and fits the progress loadout outside a run.
void open_garage(Game& g);
// The hangar's part of the frame while the garage is open, else it drops the hangar.
void hangar_frame(Game& g, double dt, const LiveControls& controls, CameraView& view);
// The tutorial is over, left or done: reported and kept in "tutorial.ron", its record dropped,
// and the co-pilot speaks freely again.
void tutorial_end_event(Game& g);
// A tutorial run began: "started" in "tutorial.ron", and reported.
void tutorial_start_event(Game& g);
// The input device of the frame's controls.
tutorial::ControlScheme control_scheme(const LiveControls& c);
// Once a frame after the events: the lesson step while an unfinished tutorial runs.
void tutorial_frame(Game& g, float dt);
// Sets the live world up for a new run from the start copy.
void begin_run(Game& g, bool tutorial);
// The run's seed from the clock and the process, never 0.
std::uint64_t fresh_seed();

// ---- Events and the run's end.
// Walks the live world's events of the frame: drone, sounds, shake, blasts, radio, run end.
void dispatch_events(Game& g);
// The co-pilot's state cues of a run in progress: hull, heat, lock-on, wires, sight, shells,
// reloads, fuel, the wave's last enemy, quiet spells.
void frame_cues(Game& g);
// A forced end of the running run with fixed statistics, through the ordinary walk; a contract's
// tracker is staged too, with the medals KOR_MEDALS names.
void dev_award_medals(Game& g, bool won);
// Medal keys separated by commas (not trimmed) as a bit set, bit n for medal n; unknown keys add
// nothing.
std::uint16_t medal_set(std::string_view keys);
// ---- The reel after a run.
// The run's recording handed over: its log kept, its highlights planned, the reel started unless
// suppressed (KOR_NO_REPLAY, the automation), the recording emptied.
void queue_reel(Game& g);
// A replay player over the highlights, reusing the shots an earlier replay of the run chose.
void play_replay(Game& g);
// The same player as play_replay makes, handed to the video export; none without highlights.
std::optional<replay::Replay> prepare_export_replay(Game& g);
// Perf runs: the recorded-run playback dropped and the reel started at once.
void replay_now(Game& g);
// "replay_skip" (skipped) or "replay_watched", then the replay stops.
void skip_replay(Game& g, bool skipped);
// Keeps the director's shots, ends the replay and draws the live world afresh.
void stop_replay(Game& g);
void keep_reel_cuts(Game& g);
// Back during the end of a run: skips the reel, or leaves the debrief for the title. Whether
// Back was used.
bool back(Game& g);
void reel_next(Game& g);
void reel_previous(Game& g);
// The vote on the current shot, sent as telemetry; false when no shot takes it.
bool send_reel_vote(Game& g, bool up);
// The world the frame draws: the replay's while it has one, else the live world.
World& shown_world(Game& g);
const World& shown_world(const Game& g);
// The step of that world in its run's recording: the replay's tick, the live run's recorded
// ticks, or, once a finished run's recording is put by, its last; 0 before any run.
std::uint64_t shown_step(const Game& g);
// Clock hours 1-12 seen from the player's heading, 12 ahead and 6 behind: of a direction or
// offset (dx, dz), and of a point.
std::uint8_t direction_clock(const Mech& player, float dx, float dz);
std::uint8_t clock_side(const Mech& player, Vec3 point);

// ---- The frame.
// One frame of the match: ticks, interpolation, events and the camera; returns the frame's view.
CameraView update(Game& g, double dt, std::uint32_t width, std::uint32_t height, const LiveControls& controls);
CameraView frame(Game& g, double dt, std::uint32_t width, std::uint32_t height, const LiveControls& controls);
// The frame's draw list, blended between the last two ticks by the tick alpha.
void draw_instances(const Game& g, std::vector<DrawInstance>& out);

// The tick input of the frame from the live controls, with its aim; neutral with no run. It also
// refreshes the world's camera fields and runs the automation hooks.
TickInput live_input(Game& g, const LiveControls& controls, double dt, std::uint32_t width, std::uint32_t height);
// What a newly installed world resets of the live input, the aim and the view.
void reset_live_state(Game& g);
// After the frame's first tick: the presses are spent, the held keys and buttons stay.
void after_first_tick(Game& g, TickInput& in, const LiveControls& c);
bool scripted_kick_held(const Game& g);
// KOR_FIRE_HOLD: v seconds of fire in every v + 0.5. A value that is not a number, or v <= -0.5,
// does not read, and the fixed aim then fires all the time.
std::optional<float> parse_fire_hold(std::string_view text);
std::optional<float> fire_hold();  // read once
bool fixed_aim_fires(std::optional<float> hold, double time);

// The frame's aim: crosshair, aim point and hit, the pointer and touch targets, the pad camera,
// the orbit yaw and the first-person look, into the tick input.
void aim(Game& g, const LiveControls& c, double dt, std::uint32_t width, std::uint32_t height, TickInput& in);
// A flick from the touch target's screen point (the centre with none) to the enemy ahead of it.
std::optional<std::int32_t> flick_target(const Game& g, glm::vec2 direction, std::uint32_t width,
                                         std::uint32_t height);
// The frame's subjects for the camera drone: enemies, wrecks fading out, hidden enemies at their
// last known place, tether groups, the main subject and the layout hints.
void camera_subjects(Game& g, const LiveControls& c);
const Mech* find_mech(const World& w, std::int32_t id);
// The player can see the mech: revealed in the port's dark yard, not hidden in the canyon.
bool visible(const World& w, const Mech& m);


// ---- View.
view::Camera frame_camera(const Game& g);
CameraView update_camera_view(const Game& g);
std::optional<glm::vec2> world_to_screen(const Game& g, Vec3 p, std::uint32_t width, std::uint32_t height);
// Where the crosshair belongs: the held aim point projected, else the kept crosshair.
std::optional<glm::vec2> crosshair_screen_point(const Game& g, std::uint32_t width, std::uint32_t height);

}  // namespace kor::game

namespace kor::view {

struct EnemyScreenPoint {
  std::int32_t id = 0;
  float x = 0.0f, y = 0.0f;  // px; off the screen for a mech behind the eye
};
// The living mechs after the player that the player sees within 220 m, in list order, at their
// body points on the screen.
std::vector<EnemyScreenPoint> enemy_screen_points(const game::Game& g, const World& w, std::uint32_t width,
                                                  std::uint32_t height);

}  // namespace kor::view
