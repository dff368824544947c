#pragma once
// What the app hands the frame: the camera record, the scene's draw lists and the weather and
// map records it writes into the renderer each frame.
#include <array>
#include <cstdint>
#include <span>

#include "render/globals.h"
#include "sim/draw/draw_instance.h"
#include "sim/draw/particle_instance.h"

namespace kor::fx {
struct Fx;
}

namespace kor::render {

struct Camera {
  Mat4 view = kIdentity;  // world to camera
  Mat4 proj = kIdentity;  // reversed depth, near plane at depth 1, infinite far plane
  std::array<float, 4> rot{0, 0, 0, 1};  // unit quaternion x, y, z, w; looks along its -z
  std::array<float, 3> pos{};
  std::array<float, 3> focus{};  // where the shadow maps and the grass field centre
  float time = 0.0f;             // game time, slowed in slow motion
  float real_time = 0.0f;
  float stress = 0.0f;  // how starved the drone's video link is, 0..1
  std::array<float, 4> subject{};  // what must stay in view; w the cutaway's opening
  float film = 0.0f;               // 0 the drone's feed .. 1 the replay's film look
};

struct FrameLight {
  float x = 0, y = 0, z = 0;
  float r = 0, g = 0, b = 0;
  float intensity = 0;
};

// The effects' six flash and fire lights `t` seconds after the last tick, slot by slot.
std::array<FrameLight, 6> flash_lights(const fx::Fx& fx, float t);

struct FrameScene {
  std::span<const DrawInstance> instances;
  std::span<const ParticleInstance> billows;
  std::span<const ParticleInstance> glows;
  std::span<const FrameLight> lights;
  float particle_time = 0.0f;  // seconds since the particles' last step
};

// The wind map's sky: lightning and rain.
struct SkyRecord {
  std::uint32_t flag = 0;
  float flash = 0.0f;
  float rain = 0.0f;  // 0..1
  std::array<float, 2> rain_dir{};
};

struct VentRecord {
  std::uint32_t flag = 0;
  std::array<Vec4, 5> vents{};  // x, z, reach of the cracks (0 none), glow
};

struct PlumeRecord {
  std::uint32_t flag = 0;
  std::array<Vec4, 4> plumes{};  // centre xyz, radius
  Vec4 thickness{};
};

}  // namespace kor::render
