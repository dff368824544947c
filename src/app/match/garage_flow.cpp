// The garage between runs: fitting the progress loadout on the live mech, opening the garage, and
// the hangar the frame shows in place of the map while it is open.
#include "app/garage/hangar.h"
#include "app/match/audio_feed.h"
#include "app/match/game.h"
#include "app/telemetry/telemetry.h"
#include "base/log.h"
#include "sim/mech/loadout.h"

namespace kor::game {

void apply_loadout(Game& g) {
  // A run keeps the legs, gun and paint it started with; a change made meanwhile has to be applied
  // again once the run is over.
  if (g.run_active || g.world.mechs.empty()) return;
  const auto [legs, gun, paint] = hangar::fitted_loadout();
  Mech& m = g.world.player();
  m.legs = static_cast<Legs>(legs);
  m.gun = static_cast<Gun>(gun);
  m.colors = paint::colors(paint);
}

void open_garage(Game& g) {
  telemetry::menu_event("garage");
  // Only the flag is set here; hangar_frame creates the hangar on the next frame that sees it.
  g.garage_open = true;
  log::info("kor_app::match", "garage open");
  apply_loadout(g);
}

void hangar_frame(Game& g, double dt, const LiveControls& c, CameraView& view) {
  if (!g.garage_open) {
    // Runs on every frame with the garage closed, so each opening builds a new hangar from the
    // world as it then is.
    g.hangar.reset();
    return;
  }
  if (!g.hangar) g.hangar = hangar::Hangar::create(g.world);
  hangar::Hangar& h = *g.hangar;
  h.update(static_cast<float>(dt), c.q_held, c.e_held, g.aspect, c.pad_present ? c.right_stick.x : 0.0f);
  // The hangar's sounds join the frame's own events and are then cleared, or they would be added
  // again next frame.
  g.frame_events.insert(g.frame_events.end(), h.events.begin(), h.events.end());
  h.events.clear();
  hangar::view_matrices(view, h, view.time, view.real_time);
}

// The listener sits at the hangar's eye, with its right side level and square to the view: looking
// along negative z gives (1, 0, 0). When the eye is on the look-at point, or the view is straight
// up or down, that same vector stands in and nothing is divided by zero.
std::optional<Listener> hangar_listener(const Game& g) {
  if (!g.garage_open || !g.hangar) return std::nullopt;
  const hangar::Hangar& h = *g.hangar;
  const Vec3 d = h.look_at - h.eye;
  const float len = glm::length(d);
  audio::Vec3f right{1.0f, 0.0f, 0.0f};
  const float hx = len > 0 ? d.x / len : 0.0f, hz = len > 0 ? d.z / len : 0.0f;
  const float n = std::sqrt(hx * hx + hz * hz);
  if (n > 0) right = {-hz / n, 0.0f, hx / n};
  return Listener{{h.eye.x, h.eye.y, h.eye.z}, right, static_cast<float>(g.world.time_scale)};
}

}  // namespace kor::game
