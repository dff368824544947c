#pragma once
// ParticleInstance: one particle as the billow and glow shaders read it, written once
// a frame from the effect pools. Plain floats in a fixed order; the renderer
// uploads the list as it stands. As shader vectors: (position, size),
// (color, alpha), (streak, rotation), (heat, emissive, seed, erosion).
namespace kor {

struct ParticleInstance {  // 76 bytes
  float color[3];   // dark smoke greyed with age
  float alpha;      // faded
  float heat;       // glows: 0 point or streak, 1 flat ring, 2 shell
  float emissive;   // glows: ring width over radius
  float seed;       // variant + 8 x colour ramp
  float erosion;
  float position[3];  // as of the last tick
  float size;
  float streak[3];
  float rotation;
  float motion[3];  // the renderer carries the particle forward by this within the frame
};
static_assert(sizeof(ParticleInstance) == 76);

}  // namespace kor
