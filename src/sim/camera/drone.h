#pragma once
// The camera drone: one per match, outside the World and stepped once per drawn
// frame. It reads the world's terrain (ground, city, platforms, columns) and the
// trees and never changes them; the same inputs give the same camera, so a
// replay's camera can be made again. Four styles: agile (above and behind),
// action (low among the fight), cinema (cutting between shots) and first person.
//
// Other names met for the same things:
//   Drone::new                 = Drone::make
//   CameraStyle::parse         = camera_style::parse
//   obstacle circles           = Terrain::towers
//   feature columns            = Terrain::rotors (top = hub height)
//   placed objects             = Terrain::blocks (they keep only their top)
#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include <glm/mat4x4.hpp>

#include "sim/camera/drone_tune.h"
#include "sim/common/transform.h"

namespace kor {

struct Terrain;
struct Trees;
struct WorldEvent;

enum class CameraStyle : std::uint8_t { Agile = 0, Action = 1, Cinema = 2, FirstPerson = 3 };

namespace camera_style {
inline constexpr std::uint8_t kNone = 255;
// "agile" (also "legacy", "helicopter"), "action", "cinema", "first-person";
// blanks around the word and letter case do not matter.
std::optional<CameraStyle> parse(std::string_view text);
std::string_view key(CameraStyle s);
}  // namespace camera_style

struct Mark {
  std::uint32_t id = 0;
  Vec3 pos{0.0f};
  float weight = 0.0f;
};

struct MarkHeight {
  std::uint32_t id = 0;
  float height = 7.5f;
};

struct CockpitPose {
  float aim_yaw = 0.0f;
  float aim_pitch = 0.0f;  // -0.6 .. 0.7
  Vec3 body{0.0f};
  float body_yaw = 0.0f;
};

// A point a style keeps in frame; weight 1 must be framed, lower weights widen its box.
struct FramePoint {
  Vec3 pos{0.0f};
  float weight = 0.0f;
};

struct ViewFit {
  Vec3 eye{0.0f};
  Vec3 look{0.0f};
  float depth = 0.0f;
  float overflow = 0.0f;  // screen units outside the boxes; <= 0 when everything fits
};

struct ViewChoice {
  ViewFit fit;
  float yaw = 0.0f, pitch = 0.0f, cost = 0.0f;
};

struct ViewScore {
  float cost = 0.0f;
  Vec3 eye{0.0f};  // lifted above the clearance
};

struct Spot {  // a tree crown: a vertical cylinder, only a trunk below `bottom`
  float x = 0.0f, z = 0.0f, bottom = 0.0f, top = 0.0f, radius = 0.0f;
};

struct InterestPoint {
  Vec3 pos{0.0f};
  float weight = 0.0f, age = 0.0f, hold = 0.0f;
};

struct CityPick {
  float yaw = 0.0f, pitch = 0.0f, dist_scale = 1.0f, score = 0.0f;
};

struct Lead {
  Vec3 pos{0.0f};
  float weight = 0.0f;
};

struct ShotAim {
  Vec3 look{0.0f};
  float outside = 0.0f;
  float second_inside = 1.0f;
  float marks_lost = 0.0f;
  float centre_x = 1.0f;
};

struct ShotCandidate {
  float offset = 0.0f, height = 0.0f, distance = 0.0f, clearance = 0.0f, score = 0.0f;
  std::uint8_t kind = 0;
};

// The cinema style's running shot.
struct CinemaShot {
  float base_yaw = 0.0f, base_yaw_rate = 0.0f;
  float side = 1.0f;
  float time_in_shot = 0.0f, since_choice = 0.15f;
  std::uint32_t cuts = 0;
  float bearing = 0.0f, height = 0.0f, distance = 0.0f;
  float bearing_rate = 0.0f, height_rate = 0.0f, distance_rate = 0.0f;
  float bearing2 = 0.0f, height2 = 0.0f, distance2 = 0.0f;
  float bearing2_rate = 0.0f, height2_rate = 0.0f, distance2_rate = 0.0f;
  float lift = 0.0f, lift_rate = 0.0f;
  Vec3 target_vel{0.0f};
  float quiet_time = 0.0f;
  float distance_factor = 1.0f;
  float impact = 0.0f;
  float hidden_time = 0.0f;
  Vec3 subject_vel{0.0f};
  float goal_bearing = 0.0f, goal_height = 0.0f, goal_distance = 0.0f;
  float roof_clearance = 0.0f;
  float cost = 3.4028235e38f;
  std::uint8_t kind = 0;
};

struct ShotPlace {  // offset (rad) from the base bearing, height above the subject, horizontal distance
  float offset = 0.0f, height = 7.0f, distance = 28.0f;
};

struct ShotTransition {
  ShotPlace start;
  Vec3 start_vel{0.0f};
  float progress = 0.0f, duration = 0.9f;
  float arc = 0.0f, arc_vel = 0.0f;
  float end_lift = 0.0f, end_lift_vel = 0.0f;
};

struct ActionCandidate {
  float offset = 0.0f, height = 0.0f, distance = 0.0f, quick = 0.0f, roof_clearance = 0.0f;
};

// The action style's state, dropped by every other style.
struct ActionState {
  std::vector<std::array<float, 2>> trail;  // (x, z), at most 40, oldest first
  std::uint32_t hideout_mode = 0;
  float hideout_side = 0.0f;
  std::optional<ShotTransition> transition;
  ShotPlace chosen;
  float chosen_cost = 100.0f;
  float chosen_clearance = 0.0f;
  float shot_age = 0.0f;
  std::uint32_t shot_count = 0;
  std::array<std::uint32_t, 3> switch_counts{};
  ShotPlace current;
  Vec3 current_rate{0.0f};  // arc, height, distance
  float hidden_time = 0.0f;
  float hidden_lift = 0.0f;
  float bearing = 0.0f;
  float bearing_rate = 0.0f;
  Vec3 last_eye{0.0f};
  Vec3 subject_vel{0.0f};
  std::uint32_t transition_count = 0;
  float settle_time = 0.0f;
  std::uint8_t trail_fallback = 0;
};

struct Drone {
  // Outputs.
  Vec3 eye{0.0f};
  Vec3 target{0.0f};
  Quat rotation = kIdentityQuat;
  Vec3 focus{0.0f};
  float zoom = 1.0f;
  std::uint32_t fp_ready = 0;
  float yaw = 0.0f, pitch = 0.0f, heading = 0.0f;

  // Inputs of the frame.
  CameraStyle style = CameraStyle::Agile;
  float aspect = 16.0f / 9.0f;
  float inset_low = 0.0f, inset_high = 0.0f;
  std::vector<Mark> marks;
  std::vector<MarkHeight> mark_heights;
  std::vector<std::uint32_t> claimed;
  std::optional<Vec3> pin;
  std::optional<float> manual_yaw;
  std::optional<float> turn_input;
  std::uint8_t hold_yaw = 0;
  std::uint8_t tutorial_active = 0;
  std::optional<CockpitPose> cockpit;
  float shake = 0.0f;
  float fp_bob_vel = 0.0f;

  // State of the styles.
  Vec3 eye_vel{0.0f}, eye_accel{0.0f};
  Vec3 goal{0.0f}, goal_vel{0.0f};
  float yaw_rate = 0.0f;
  float dist_scale = 1.0f, dist_scale_goal = 1.0f;
  float pitch_deg = 54.0f;
  std::vector<std::pair<std::uint32_t, float>> mark_ramps;
  std::optional<Lead> lead;
  std::optional<CityPick> city_pick;
  float probe_timer = 0.0f;
  Vec3 probe_vel{0.0f};
  std::uint8_t city_search = 1;
  std::uint8_t occluded = 0;
  float blocked = 0.0f;
  float fp_height = 0.0f, fp_bob = 0.0f, fp_side = 0.0f;
  std::optional<CinemaShot> shot;
  std::uint8_t shot_kind = camera_style::kNone;
  std::vector<InterestPoint> interest;
  std::vector<Spot> spots;
  std::optional<ActionState> action;
  std::optional<Vec3> last_subject;
  std::array<float, 2> bank{0.0f, 0.0f};
  std::uint8_t fallback_focus = 0;
  std::uint32_t shots_scored = 0, rays_cast = 0;
  DroneTune tune;

  // The start view looks at `start` from yaw 0 at the steepest pitch.
  static Drone make(Vec3 start, const DroneTune& tune);
  static Drone with_default_tune(Vec3 start) { return make(start, DroneTune{}); }

  // The frame's camera. `subject` is the player mech between its last two ticks;
  // dt is game time (0 while paused), real_dt real time of at most 0.05 s.
  void update(const Terrain& terrain, Vec3 subject, float heading, Vec3 velocity, double sim_time, double dt,
              double real_time, double real_dt);
  // Tree crowns near the point, for the action and cinema styles; empty otherwise.
  void scan_spots(const Trees& trees, Vec3 point, float radius);
  // A world event of the frame becomes an interest point of the cinema style.
  void note_event(const WorldEvent& event, Vec3 subject);
  Vec3 focus_point(const Terrain& terrain) const;

  // ---- Framing.
  ViewFit fit_view(Vec3 subject, const std::vector<FramePoint>& points, float yaw, float pitch, float dist_scale) const;
  ViewScore score_view(const Terrain& terrain, Vec3 subject, const std::vector<FramePoint>& points, float preferred_yaw,
                       float yaw, float pitch, float dist_scale) const;
  ViewChoice best_view(const Terrain& terrain, Vec3 subject, const std::vector<FramePoint>& points, float preferred_yaw,
                       float swing);
  float view_obstruction(const Terrain& terrain, Vec3 eye, Vec3 subject, float yaw);
  float transition_cost(const Terrain& terrain, Vec3 subject, const std::vector<FramePoint>& points, float cand_yaw,
                        float cand_pitch, float cand_scale);
  float lead_blocked_cost(const Terrain& terrain, Vec3 eye);

  // The unclaimed marks' points and the framed cluster; sets `fallback_focus`.
  std::pair<std::vector<FramePoint>, std::vector<FramePoint>> frame_marks(Vec3 subject);

  ShotAim aim_shot(Vec3 eye, Vec3 subject, Vec3 ahead, std::optional<Vec3> second,
                   const std::vector<FramePoint>& points, float zoom) const;
  float cinema_shot_cost(const Terrain& terrain, Vec3 subject, Vec3 ahead, std::optional<Vec3> second,
                         const std::vector<FramePoint>& points, const CinemaShot& current,
                         const ShotCandidate& candidate, float progress, bool full);

  // ---- Matrices and the screen ray.
  glm::mat4 projection(float aspect) const;
  glm::mat4 view_matrix() const;
  struct Ray {
    Vec3 origin{0.0f};
    Vec3 dir{0.0f};
  };
  Ray screen_ray(float aspect, float x, float y) const;

 private:
  void update_first_person(const Terrain& terrain, const CockpitPose& pose, double dt, double real_time,
                           double real_dt);
  void update_agile(const Terrain& terrain, Vec3 s, float heading, Vec3 v, double sim_time, double dt, double real_time,
                    double real_dt);
  void update_cinema(const Terrain& terrain, Vec3 s, float heading, Vec3 v, double sim_time, double dt,
                     double real_time, double real_dt);
  void agile_city_search(const Terrain& terrain, Vec3 s, Vec3 v, const std::vector<FramePoint>& points, float y0,
                         const ViewChoice& best, double dt);
  Vec3 agile_frame_solve(Vec3 subject, const std::vector<FramePoint>& points, Vec3 look) const;
  void sight_flags(const Terrain& terrain, Vec3 s, double real_dt);
};

namespace drone {

inline constexpr float kDeg = kPi / 180.0f;
// A screen rectangle in view units.
struct Box {
  float x0, x1, y0, y1;
};
// Terrain height, never below the water line.
float ground0(const Terrain& t, float x, float z);
// Distance in the ground plane.
float hdist(Vec3 a, Vec3 b);
// One channel of a smooth 1-D value noise in 0..1.
float noise1(double t, double channel);
// `v` shortened to at most `max_len`.
Vec3 cut(Vec3 v, float max_len);

// Angle into -pi..pi.
float wrap(float a);
float smoothstep(float x);

// Camera at `from` whose -Z axis points at `to`, +Y up.
Quat look_rotation(Vec3 from, Vec3 to);

struct PointBlocked {
  bool blocked = false;
  bool hideout = false;
};
PointBlocked point_blocked(const Terrain& terrain, Vec3 p);
bool in_hideout(Vec3 p);  // the canyon hideout box

// ---- Clearance, sight and pose.
bool segment_blocked(Drone& d, const Terrain& terrain, Vec3 from, Vec3 to, float lift);
std::array<Vec3, 5> view_points(const Drone& d, float from_x, float from_z, Vec3 pos);
float building_clutter(Drone& d, const Terrain& terrain, Vec3 eye, Vec3 look, Vec3 subject, int n);
float floor_height(const std::vector<Spot>& spots, const Terrain& terrain, float x, float z, float r);
struct Push {
  bool moved = false;
  float distance = 0.0f;
};
Push push_clear(const std::vector<Spot>& spots, const Terrain& terrain, Vec3& p, float r);
bool limit_eye_speed(Drone& d, const Terrain& terrain, Vec3 old_eye, Vec3 subject, double dt);
Vec3 wind_sway(const Drone& d, double sim_time);
void finish_pose(Drone& d, double sim_time, double real_time, double real_dt, float bank_gain, float tilt_gain,
                 float tilt_max);
Vec3 hideout_vantage(Drone& d, const Terrain& terrain, Vec3 subject, float side);

// ---- First person.
bool cockpit_clear(const Terrain& terrain, Vec3 c, float r);
float cockpit_side(const Terrain& terrain, Vec3 body, float body_yaw);

// ---- Marks and spots.
float mark_height_at(const Drone& d, Vec3 pos);  // 7.5 without a listed mark at exactly that point
std::vector<FramePoint> unclaimed_marks(const Drone& d);
std::vector<FramePoint> pick_cluster(const Drone& d, Vec3 subject, const std::vector<FramePoint>& points);
void mark_points(const Drone& d, const std::vector<FramePoint>& points, float cx, float cz, float reach,
                 std::vector<FramePoint>& out);
std::vector<Spot> collect_spots(const Trees& trees, float cx, float cz, float radius, int ix0, int ix1, int iz0,
                                int iz1);

// ---- Action shots.
float view_points_clear(std::optional<Vec3> lead, const Drone& d, Vec3 eye, Vec3 blocker);
// What a re-check already knows of a shot: the present shot's eye, and the floor
// under the shot's ground point (the same for every height).
struct ShotHints {
  std::optional<Vec3> current_eye;
  std::optional<float> floor;
};
float score_action_shot(Drone& d, const Terrain& terrain, Vec3 subject, Vec3 ahead, std::optional<Vec3> lead,
                        const std::vector<FramePoint>& points, float bearing, const ActionState& state, float offset,
                        float height, float distance, bool full, const ShotHints& hints = {});
void update_action(Drone& d, const Terrain& terrain, Vec3 subject, float heading, float vel_x, float vel_z,
                   double sim_time, double dt, double real_time, double real_dt);

// The projection of the third-person view at zoom 1. The drone's own statement of the
// view rule: nothing calls it, the frames are built through view:: directly.
glm::mat4 plain_projection(float aspect);

}  // namespace drone
}  // namespace kor
