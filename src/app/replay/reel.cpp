/*
 * Turns a table of named styles into ReelStyle objects, each combining a clip plan, a camera and a
 * speed curve. A style is looked up by name or from the environment; its plan() then sorts and
 * thins the recorded highlights, and during playback speed() is asked for the time scale at each
 * position while shot() supplies a camera. The director plan and the playback share
 * highlight_speed(), so its length estimates follow the same slow motion that is played.
 */
#include "app/replay/reel.h"

#include <algorithm>
#include <array>
#include <string>

#include "app/replay/chase.h"
#include "app/replay/cut.h"
#include "app/replay/reel_camera.h"
#include "app/replay/rig.h"
#include "base/log.h"
#include "platform/env.h"
#include "sim/core/recorder.h"
#include "sim/core/replay.h"

namespace kor::replay {
namespace {

constexpr double kBase = 0.82;

// Eases between 0 and 1 with no slope at either end; the input must already be within 0 to 1.
double smooth(double u) { return u * u * (3.0 - 2.0 * u); }

// The styles differ in plan, camera, speed and whether the director cuts.
enum class Plan : std::uint8_t { Standard, Fewer, Director };
enum class Camera : std::uint8_t { Reel, Cut, Chase, Drone, TwoShot };

// `plan` only picks the clips, while `director` is what makes the player run the director, so a
// style needs both to be selected and cut that way.
struct Spec {
  std::string_view name;
  Plan plan;
  Camera camera;
  bool baseline_speed;
  bool director;
};

// The director entry still names a camera because the player calls shot() when an edit does not
// arrive in time. Its name is also the default that reel_style_from_env() looks up, so it must
// stay in the table.
constexpr std::array<Spec, 7> kStyles{{
    {"baseline", Plan::Standard, Camera::Reel, true, false},
    {"steady", Plan::Standard, Camera::Cut, false, false},
    {"chase", Plan::Standard, Camera::Chase, false, false},
    {"drone", Plan::Standard, Camera::Drone, false, false},
    {"twoshot", Plan::Standard, Camera::TwoShot, false, false},
    {"fewer", Plan::Fewer, Camera::Cut, false, false},
    {"director", Plan::Director, Camera::Cut, false, true},
}};

class Style final : public ReelStyle {
 public:
  explicit Style(const Spec& spec) : spec_(spec) {}

  std::string_view name() const override { return spec_.name; }
  std::vector<HighlightClip> plan(const Recorder& recorder) const override {
    std::vector<HighlightClip> clips = standard_plan(recorder);
    switch (spec_.plan) {
      case Plan::Standard: return clips;
      case Plan::Fewer: return fewer_plan(std::move(clips));
      case Plan::Director: return director_plan(std::move(clips));
    }
    return clips;
  }
  std::unique_ptr<ShotCamera> shot(const HighlightClip& clip, const World& world,
                                   const ShotContext& context) const override {
    switch (spec_.camera) {
      case Camera::Reel: return std::make_unique<ReelCamera>(baseline_shot(clip, world, context));
      case Camera::Cut: return std::make_unique<CutCamera>(clip, world, CutTune::standard());
      case Camera::Chase: return std::make_unique<ChaseCamera>(clip, world);
      case Camera::TwoShot: return std::make_unique<TwoShotCamera>(clip, world);
      case Camera::Drone: break;
    }
    // Reached for the drone, and for a value outside the enum, so a camera is returned in every
    // case.
    return std::make_unique<DroneCamera>();
  }
  double speed(const HighlightClip& clip, double position) const override {
    return spec_.baseline_speed ? playback_speed(clip, position) : highlight_speed(clip, position).first;
  }
  bool uses_director() const override { return spec_.director; }

 private:
  Spec spec_;
};

}  // namespace

std::unique_ptr<ReelStyle> reel_style_by_name(std::string_view name) {
  for (const Spec& s : kStyles)
    if (s.name == name) return std::make_unique<Style>(s);
  return nullptr;
}

std::unique_ptr<ReelStyle> reel_style_from_env() {
  if (const std::optional<std::string> v = platform::env_text("KOR_REEL")) {
    // An unknown name is logged and falls through to the default below; an unset variable gets
    // there without a message.
    if (auto style = reel_style_by_name(*v)) return style;
    log::bad_switch("kor_app::replay", "KOR_REEL", *v,
                    "is no reel style (director, baseline, steady, chase, drone, twoshot, fewer); director instead");
  }
  return reel_style_by_name("director");
}

std::vector<HighlightClip> standard_plan(const Recorder& recorder) { return sorted_events(recorder); }

std::vector<HighlightClip> fewer_plan(std::vector<HighlightClip> clips) {
  // Clips arrive weakest first, so cutting from the front keeps the three strongest.
  if (clips.size() > 3) clips.erase(clips.begin(), clips.end() - 3);
  for (HighlightClip& c : clips) {
    if (c.moments.empty()) continue;
    const std::uint64_t first = c.moments.front().tick, last = c.moments.back().tick;
    // Leaves two seconds around the moments and never widens a clip: moments at 1000 and 1100 in a
    // clip from 700 to 1500 give 880 to 1220. The test against 120 avoids unsigned wrap-around
    // near tick 0.
    c.start = std::max(c.start, first > 120 ? first - 120 : 0);
    c.end = std::min(c.end, last + 120);
  }
  return clips;
}

float estimated_seconds(const HighlightClip& c) {
  if (c.end <= c.start) return 0.55f;
  double total = 0.55;
  // Samples the speed every fourth tick and counts each sample as four ticks. A 240-tick clip
  // without moments takes 60 samples at 0.82, about 4.88 s, plus the 0.55 s wait.
  for (std::uint64_t p = c.start; p < c.end; p += 4)
    total += (4.0 / 60.0) / std::max(highlight_speed(c, static_cast<double>(p)).first, 0.05);
  return static_cast<float>(total);
}

std::vector<HighlightClip> director_plan(std::vector<HighlightClip> clips) {
  while (clips.size() > 3) {
    float total = 0.0f;
    for (const HighlightClip& c : clips) total += estimated_seconds(c);
    // Five clips of 13 s make 65 s, so the weakest goes and the remaining 52 s fit. Three clips
    // are kept even when they run longer.
    if (total <= 55.0f) break;
    clips.erase(clips.begin());
  }
  return clips;
}

// Each moment forms a dip with an ease in, a hold and an ease out, and the deepest dip at `x` sets
// the speed, so overlapping moments don't add up.
std::pair<double, double> highlight_speed(const HighlightClip& clip, double x) {
  const HighlightMoment* key = clip.key_moment();
  if (!key) return {kBase, 0.0};
  const std::uint64_t c = key->tick;
  double depth = 0.0;
  for (const HighlightMoment& m : clip.moments) {
    const bool structural = m.kind == HighlightKind::Collapse || m.kind == HighlightKind::Topple ||
                            m.kind == HighlightKind::CraneDrop || m.kind == HighlightKind::Felled ||
                            m.kind == HighlightKind::BridgeDown;
    // In ticks: `lead` before the moment, then `hold` and `release` counted after it. Structural
    // events get longer times and a milder floor, since they take longer to unfold.
    const double lead = structural ? 18.0 : 12.0, hold = structural ? 48.0 : 21.0,
                 release = structural ? 84.0 : 48.0, floor = structural ? 0.45 : 0.35;
    const auto t = static_cast<double>(m.tick);
    const double in = smooth(std::clamp((x - (t - lead)) / lead, 0.0, 1.0));
    const double out = 1.0 - smooth(std::clamp((x - (t + hold)) / (release - hold), 0.0, 1.0));
    // Scaled so that full depth lands on the target speed. A plain key moment at 1000 eases from
    // 0.82 at 988 through about 0.585 at 994 to 0.35 at 1000, holds until 1021 and is back at 0.82
    // by 1048.
    const double strength = m.tick == c ? std::max(1.0 - floor / kBase, 0.0) : 1.0 - 0.6 / kBase;
    depth = std::max(depth, strength * std::min(in, out));
  }
  return {kBase * (1.0 - depth), depth};
}

std::string_view kind_name(HighlightKind kind) {
  // Indexed by the enum's value, so the order has to match HighlightKind, and a new kind needs its
  // name at the same place.
  static constexpr std::array<std::string_view, kHighlightKindCount> kNames{
      "Kill",     "MultiKill", "BackKill",  "DashKill", "SpotterDown", "Crushed",   "Stomp",    "Collapse",
      "Topple",   "CraneDrop", "CarChain",  "Dodge",    "CloseCall",   "Sank",      "Felled",   "Lightning",
      "Kick",     "Lava",      "Eruption",  "BridgeDown", "Fell",      "TearFree",  "Knockdown"};
  const auto i = static_cast<std::size_t>(kind);
  return i < kNames.size() ? kNames[i] : "Kill";
}

}  // namespace kor::replay
