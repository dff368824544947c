#pragma once
// The tick's stages around its one physics step: killed mechs falling before it; the
// spotter's beams and the debris pools, the step itself, the contact pass with the
// bounce limit and ground strikes of mech bodies; knock-down falls and getting up;
// splashes and building strikes after it.
//
// Other names met for the same things:
//   bodies::step_debris_pool     = bodies::step_debris
//   the mech bodies' contact pass = physics::process_contacts
#include <vector>

#include "sim/destruction/debris.h"
#include "sim/draw/draw_instance.h"
#include "sim/destruction/wreck.h"

namespace kor {

struct World;

namespace world {

// Destroyed mechs flung into the air fly, tumble, burn and, on reaching the ground,
// blow up and leave their remains in the heap.
void killed_mechs_falling(World& w);

// Before the step: the spotter's sight and link beams, then the four debris pools
// with settled bricks turned into lasting rubble.
void spotter_beams(World& w);
void step_debris_pools(World& w);

// After the step: the contact pass, the bounce limit of landed mech bodies and their
// hard ground strikes. The tick's water entries.
std::vector<physics::Splash> contact_stage(World& w);

// Knock-down falls follow their bodies; a fall that is over stands its mech up.
void fall_stage(World& w);

// Water entries as splashes; on maps with a city, mech bodies striking buildings.
void splash_stage(World& w, const std::vector<physics::Splash>& splashes);
void building_strikes(World& w);

// Adds a lasting record to the heap of remains; at the detail's capacity the oldest
// place in turn is overwritten.
void heap_insert(World& w, const DrawInstance& d);

// The heap record of a piece at rest, drawn as its pool draws it.
DrawInstance rubble_instance(const bodies::DebrisPool& pool, const bodies::RestingPiece& piece);

}  // namespace world
}  // namespace kor
