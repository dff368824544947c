// The points the camera keeps in view while a lesson runs: the dummies or the shooter of the
// lesson, the shells on their way, and the rings to reach.
#include <algorithm>

#include "app/match/game.h"
#include "app/tutorial/tutorial.h"
#include "sim/core/tutorial_step.h"
#include "sim/core/world.h"

namespace kor::tutorial {
namespace {

// Mech marks carry the mech's own id, so rings and shells take ids from separate ranges and the
// duplicate test at the end can't mix the kinds. Rings have room for 16 ids before the shell range
// starts.
constexpr std::uint32_t kRingMark = 0x70000000u, kShellMark = 0x70000010u;

}  // namespace

std::vector<TutorialMark> update_marks(const World& w) {
  std::vector<TutorialMark> out;
  if (!w.tutorial) return out;
  const TutorialProgress& t = *w.tutorial;
  const auto mech = [&](std::int32_t id) {
    const Mech* m = game::find_mech(w, id);
    if (!m || !m->alive) return;
    Vec3 at = m->pos;
    if (m->kind == BotKind::Spotter) at.y -= 1.2f;
    out.push_back({static_cast<std::uint32_t>(id), at, 0, 0.0f});
  };
  switch (t.stage) {
    case TutorialStage::Aim:
      // The dummy of the current step goes in first, then the whole list, and the last pass drops
      // the repeat. With dummies 7 and 9 and a non-zero step the list is 9, 7, 9 and comes out as
      // 9, 7.
      if (t.dummies.size() > 1 && t.step != 0) mech(t.dummies[1]);
      else if (!t.dummies.empty()) mech(t.dummies[0]);
      for (const std::int32_t id : t.dummies) mech(id);
      break;
    case TutorialStage::Fire:
      if (!t.dummies.empty()) mech(t.dummies[0]);
      break;
    case TutorialStage::Salvo:
      for (const std::int32_t id : t.dummies) mech(id);
      break;
    case TutorialStage::Dodge:
      // The id follows the position in w.lobs, counting the lobs that the test leaves out.
      for (std::size_t i = 0; i < w.lobs.size(); ++i)
        if (w.lobs[i].from_player == 0)
          out.push_back({kShellMark + static_cast<std::uint32_t>(i), w.lobs[i].landing, 1, 2.0f});
      if (t.gunner) mech(*t.gunner);
      break;
    default: break;
  }
  const std::vector<tutorial::Mark> rings = tutorial::hud_marks(w);
  for (std::size_t i = 0; i < rings.size(); ++i) {
    const tutorial::Mark& r = rings[i];
    const float ground = std::max(w.terrain.height(r.x, r.z), 0.0f);
    // A kind 1 mark stands on the ground below its ring, so the radius has to reach the ring's
    // top: centre at 14, ground at 2 and radius 4 give 16.
    const float radius = r.kind == 0 ? 6.0f : r.kind == 2 ? 2.0f : r.y - ground + r.radius;
    out.push_back({kRingMark + static_cast<std::uint32_t>(i), Vec3{r.x, ground, r.z}, 1, radius});
  }
  // A mark listed twice keeps its first place.
  std::vector<TutorialMark> unique;
  for (const TutorialMark& m : out)
    if (std::none_of(unique.begin(), unique.end(), [&](const TutorialMark& u) { return u.id == m.id; }))
      unique.push_back(m);
  return unique;
}

}  // namespace kor::tutorial
