#pragma once
// The cars' part of the tick: what the physics step and the mechs' feet did to
// the parked cars, their fuses, their coming to rest and the smoke of burning ones.
namespace kor {
struct World;
}

namespace kor::world {

// Runs after the building strikes and before the ambient stage; nothing happens
// on a map without cars.
void car_stage(World& w);

}  // namespace kor::world
