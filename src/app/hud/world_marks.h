#pragma once
// What the status lines draw at places in the world: the hideout's mech silhouettes, landing
// rings of the player's shells, the mortar's aim ring, the danger zones' rings, the kind glyphs
// over special bots, the tether groups' boxes, the marked target's brackets and lead point, and
// the hit popups.
#include <cstdint>
#include <optional>
#include <vector>

#include "app/ui/geometry.h"
#include "sim/draw/draw_instance.h"

namespace kor {
struct Mech;
}
namespace kor::ui {
class Painter;
}
namespace kor::game {
struct Game;
// The touch target as the HUD marks it: with the touch controls in use, touch aiming off and the
// target's delay run out, the living mech after the player with the touch target's id.
const Mech* marked_target(const Game& g);
// The mech's part instances of this frame, blended between the last two ticks as drawn; empty
// for an index beyond the list.
std::vector<DrawInstance> mech_tag(const Game& g, std::size_t index);
}  // namespace kor::game

namespace kor::hud {

class Projector;

// The silhouettes of several mechs over the scene, with one pulse.
struct TagRequest {
  const game::Game& g;
  std::uint32_t width, height;
  float scale;
  ui::Painter& p;
  float pulse;  // 0..1
};
// Halo, rim and fill of every part outline of the mech, in three passes.
void paint_mech_tag(const TagRequest& r, std::size_t index, ui::Color rim, ui::Color fill);

// Everything before the kick prompt.
void world_marks(ui::Painter& p, const game::Game& g, const Projector& project, std::uint32_t width,
                 std::uint32_t height, float scale);
// After the lock-on warning and the tethered banner: the marked target; `fs` is the text size.
void target_marks(ui::Painter& p, const game::Game& g, const Projector& project, std::uint32_t width,
                  std::uint32_t height, float scale, float fs);
// Last of the status lines: "Deflected" over bots whose shield just turned a hit, "Rear ×1.9" over
// bots just hit from behind, rising and fading as their marks run out.
void hit_popups(ui::Painter& p, const game::Game& g, const Projector& project, float fs);

}  // namespace kor::hud
