#pragma once
// The shape of the frozen lake: its basin, its three islands and the plank
// causeway. The generator, the ice, the weapons, the mech step and the ground
// shader all ask these same queries, so they are followed to the operation.
namespace kor::lake {

// Normalised distance from the lake's centre; below 1 inside the basin.
double basin_at(double x, double z);

struct IslandSample {
  double weight = 0.0;  // 1 on an island's core, 0 off every island
  double height = 0.0;  // of the island that gave the weight, 0 when none did
};
IslandSample island_at(double x, double z);

// On the causeway strip, widened by the margin.
bool on_causeway(float x, float z, float margin);

// Half width of the causeway at a distance along its axis (0 beyond 11 m).
float causeway_half_width(float along);

}  // namespace kor::lake
