// A foot coming down: sand takes its print, water splashes, dry ground throws dust
// and clods and keeps a mark, lava glows, snow packs, the hips dip and roll, nearby
// trees shake, and the world hears it.
#include <algorithm>
#include <cmath>

#include "sim/common/num.h"
#include "sim/core/world.h"
#include "sim/maps/lake.h"
#include "sim/maps/volcano.h"
#include "sim/mech/step_stages.h"

namespace kor::mech {
namespace {

// Turns one planted foot into particles, prints, queued events and a kick on the body's
// velocities. foot_contact takes the sand path when the context holds sand and returns, so water,
// dust, lava, snow and trees are handled only without it. Both paths call footfall_events, which
// queues the sound, the impact and the noise at the point of contact. The step weight w scales the
// body kick, the sound and the shake on either path.
void footfall_events(const Mech& m, Vec3 p, bool water, float sound, float shake, MechStepContext& ctx) {
  ctx.events.push_back(WorldEvent::sound_amount(0, p.x, p.y, p.z, sound, water ? 1 : 0));
  ctx.events.push_back(WorldEvent::impact(p.x, p.y, p.z, shake, 30.0f));
  ctx.events.push_back(WorldEvent::noise(p.x, p.z, 18.0f));
  (void)m;
}

// The map test comes first, so the lake functions run only on that map. Ice then means inside the
// basin, with next to no island weight, and off the causeway.
bool on_lake_ice(const MechStepContext& ctx, float x, float z) {
  return ctx.terrain.map == static_cast<std::uint8_t>(Map::Lake) && lake::basin_at(static_cast<double>(x), static_cast<double>(z)) < 1.0 &&
         lake::island_at(static_cast<double>(x), static_cast<double>(z)).weight < 0.05 && !lake::on_causeway(x, z, 0.3f);
}

void sand_contact(Mech& m, Foot& f, float w, MechStepContext& ctx) {
  Sand& sand = *ctx.sand;
  // Copied before the foot is sunk further down, so chips, kick-up and events stay at the surface
  // height.
  const Vec3 p = f.planted;
  const double a = static_cast<double>(sand.softness(p.x, p.z));
  const float k = on_lake_ice(ctx, p.x, p.z) ? 0.5f : 1.0f;
  // The soft part adds at most 0.75, however heavy the mech. The step part is 0.30 at w = 1, and
  // ice under the sand halves only that part, to 0.15.
  const float depth =
      static_cast<float>(0.5 * std::clamp(a * static_cast<double>(m.mass), 0.0, 1.5)) + (0.14f * w + 0.16f) * k;
  const float yaw = m.legs_yaw;
  // The print is centred 0.28 ahead of the contact point along the legs' yaw.
  const float kx = p.x + 0.28f * math::sin(yaw), kz = p.z + 0.28f * math::cos(yaw);
  sand.imprint(kx, kz, yaw, 0.62f, 0.97f, depth);
  sand.footfalls.push_back(Sand::Footfall{kx, kz, m.mass * w});
  // The foot settles to three quarters of the print's depth; drawn has to follow planted, or the
  // leg would still show at the surface.
  f.planted.y -= 0.75f * depth;
  f.drawn = f.planted;
  for (int i = 0; i < 10; ++i) {
    const float th = kTau * fx::r(ctx.fx);
    const float u1 = fx::r(ctx.fx);
    const float u2 = fx::r(ctx.fx);
    const float u3 = fx::r(ctx.fx);
    const float c = math::cos(th), s = math::sin(th);
    fx::emit_chips(ctx.fx, Vec3{p.x + c, p.y + 0.1f, p.z + s},
                   Vec3{c * (1.5f + 2.0f * u1), 1.0f + 1.5f * u2, s * (1.5f + 2.0f * u3)});
  }
  for (int i = 0; i < 4; ++i) {
    const float th = kTau * fx::r(ctx.fx);
    const float c = math::cos(th), s = math::sin(th);
    fx::emit_kickup(ctx.fx, Vec3{p.x + 1.2f * c, p.y + 0.2f, p.z + 1.2f * s}, Vec3{1.5f * c, 0.0f, 1.5f * s},
                    0.5f * depth + 0.3f, 0.3f);
  }
  footfall_events(m, p, false, (m.is_player ? 0.85f : 0.7f) * w, (m.is_player ? 0.03f : 0.017f) * w, ctx);
  m.body_height_vel -= 0.8f * w;
  m.body_spin[1] += f.side * 0.05f * w;
}

}  // namespace

void foot_contact(Mech& m, std::size_t foot, float w, MechStepContext& ctx) {
  Foot& f = m.feet.at(foot);
  if (ctx.sand) {
    sand_contact(m, f, w, ctx);
    return;
  }
  const Vec3 p = f.planted;
  const float g = ctx.terrain.height(p.x, p.z);
  // A bed more than 0.05 under level zero counts as water, and such a step throws no dust, leaves
  // no mark and packs no snow.
  const bool water = g < -0.05f;
  if (water) {
    fx::emit_splash(ctx.fx, p.x, p.z, 0.8f * w);
    ctx.fx.ripples.put(p.x, p.z, ctx.time, 0.6f);
    ctx.events.push_back(WorldEvent::sound_amount(10, p.x, p.y, p.z, std::min(0.8f * w, 1.5f)));
  } else {
    // A footfall weighs at most 1.55 (6 puffs more); NaN or a wild weight throws none or 12 more.
    const int n = m.model == 0 ? 7 : 7 + clamped_cast(std::floor(12.0f * (w - 1.0f)), 0, 12);
    for (int i = 0; i < n; ++i) {
      const float th = kTau * fx::r(ctx.fx);
      const float c = math::cos(th), s = math::sin(th);
      const float x = p.x + c, z = p.z + s;
      fx::emit_ground_dust(ctx.fx, ctx.terrain.height(x, z), x, z, 1.1f + 0.6f * w, 0.38f * w, 2.5f * c, 2.5f * s);
    }
    // Clods follow the puff count: 7 puffs give 3, 13 give 6 and 19 give 9.
    if (fx::r(ctx.fx) < 0.6f) fx::emit_clods(ctx.fx, p, (n - 7) / 2 + 3);
    terrain::stamp_mark(ctx.terrain, p.x, p.z, 1.5f, 255);
  }
  m.body_height_vel -= 0.95f * w;
  m.body_spin[1] += f.side * 0.06f * w;

  if (ctx.terrain.map == static_cast<std::uint8_t>(Map::Volcano) && volcano::lava_cell_at(ctx.terrain, p.x, p.z)) {
    const float l = volcano::lava_at(ctx.terrain, p.x, p.z, ctx.time);
    if (l <= 0.25f) {
      ctx.events.push_back(WorldEvent::sound(36, p.x, p.y, p.z));
    } else {
      ctx.events.push_back(WorldEvent::sound_amount(35, p.x, p.y, p.z, l));
      // Lava at 0.5 throws 6 embers, at 1.0 it throws 9.
      const int embers = static_cast<int>(std::floor(6.0f * l + 3.0f));
      for (int i = 0; i < embers; ++i) fx::emit_ember(ctx.fx, Vec3{p.x, p.y + 0.2f, p.z});
      fx::emit_smoke(ctx.fx, Vec3{p.x, p.y + 0.4f, p.z}, 0.6f, 0.0f);
    }
  }
  if (!water && ctx.fx.snowy) {
    // The snow drifts are the warm marks of snowy ground.
    const float drift = fx::warmth_at(ctx.fx, p);
    const float packed = std::max(drift - 0.25f, 0.0f) * 1.3f * 0.8f;
    // Snow on the foot keeps 55% at each dry step unless this step packs more. A drift of 0.75
    // packs 0.52; a bare step after it leaves 0.286.
    f.snow = std::max(0.55f * f.snow, packed);
    const Vec3 fwd = forward_axis(m.legs_yaw);
    fx::add_smoke_source(ctx.fx, p + fwd * 0.35f, 0.8f, 0.3f, 2.0f, 0.2f);
    fx::add_smoke_source(ctx.fx, p - fwd * 0.45f, 0.8f, 0.3f, 2.0f, 0.2f);
  }
  footfall_events(m, p, water, (m.is_player ? 1.0f : 0.8f) * w, (m.is_player ? 0.035f : 0.02f) * w, ctx);

  Trees& trees = ctx.trees;
  trees::collect_near(trees, trees::grid_query(p.x, p.z, 5.0f), [&](std::uint32_t i) {
    const TreeRecord& tr = trees.trees.at(i);
    const float dx = tr.x - p.x, dz = tr.z - p.z;
    const float d = std::sqrt(dx * dx + dz * dz);
    // The distance is checked here as well, which keeps the strength from going negative. It falls
    // from 0.02 at the trunk to 0.01 at 2.5 and nothing at 5.
    if (d < 5.0f) trees::hit(trees, i, dx, dz, (1.0f - d / 5.0f) * 0.02f);
  });
}

}  // namespace kor::mech
