/*
 * Passes one world's visible state to the renderer ahead of a frame. hand_world() refills the
 * caller's two particle lists, then pushes ground, vegetation, map records, air and events in a
 * fixed order, and returns the flash lights for the caller to use. A mark after each group closes
 * that group's stage, so moving a call across a mark changes which stage its time is charged to.
 */
#include "render/world_input.h"

#include "render/renderer.h"
#include "sim/core/frame_uniforms.h"
#include "sim/core/world.h"
#include "sim/weather/storm_view.h"

namespace kor::render {
namespace {

Vec4 vec4_of(const glm::vec4& v) { return {v.x, v.y, v.z, v.w}; }

// The wind farm's sky and the volcano's vents and plumes, field for field into the renderer's
// records.
void hand_map_records(Renderer& renderer, const World& world, float t, Vec3 eye) {
  const SkyUniform sky = fx::sky_uniform(world, t, {eye.x, eye.z});
  renderer.sky = {sky.present, sky.flash, sky.shade, {sky.wind_x, sky.wind_z}};
  const VentUniform vents = volcano::vent_uniform(world, t);
  renderer.vents.flag = vents.present;
  // The count comes from the world's record, so the renderer's array must have at least as many
  // entries.
  for (std::size_t k = 0; k < vents.vents.size(); ++k) renderer.vents.vents[k] = vec4_of(vents.vents[k]);
  const PlumeUniform plume = volcano::plume_uniform(world, t);
  renderer.plume.flag = plume.present;
  for (std::size_t k = 0; k < plume.plumes.size(); ++k) renderer.plume.plumes[k] = vec4_of(plume.plumes[k]);
  renderer.plume.thickness = vec4_of(plume.thickness);
}

}  // namespace

std::array<FrameLight, 6> hand_world(Renderer& renderer, World& world, const WorldView& view,
                                     std::vector<ParticleInstance>& billows, std::vector<ParticleInstance>& glows) {
  const auto stage = [&renderer](const char* label) {
    if (renderer.stage_times) renderer.stage_times->mark(label);
  };
  const Vec3 eye{view.eye[0], view.eye[1], view.eye[2]};
  // The lists belong to the caller; clearing them first drops the previous frame's instances.
  billows.clear();
  glows.clear();
  fx::write_instances(world.fx.billow, billows, view.since);
  stage("s.billow");
  fx::write_instances(world.fx.glow, glows, view.since);
  stage("s.glow");
  // The ground's changes (craters, pits, trampled grass) reach the renderer's textures first.
  renderer.note_world(world.revision, std::exchange(world.view_refresh, false));
  // The exchange above has already reset view_refresh, so one request for a refresh is passed on
  // once.
  renderer.upload_world(world.terrain);
  renderer.upload_vegetation(world.trees, view.alpha);
  stage("s.world");
  // A map without sand, or below without a port, passes null rather than skipping the call.
  renderer.upload_sand(world.sand ? &*world.sand : nullptr);
  renderer.set_floodlights(world.port ? &*world.port : nullptr, view.eye);
  renderer.front = desert::storm_render_params(world, view.time, eye);
  hand_map_records(renderer, world, view.time, eye);
  stage("s.maps");
  renderer.step_air(world.air, view.since);
  stage("s.air");
  renderer.set_events(world.fx, world.air, view.alpha);
  stage("s.events");
  return flash_lights(world.fx, view.since);
}

}  // namespace kor::render
