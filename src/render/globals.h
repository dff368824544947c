#pragma once
// The per-frame uniform block every world, bloom and post shader reads at group 0, binding 0.
// Every member is a vec4, a column-major mat4 or an array of vec4, so the uniform layout has
// no gaps and the C++ record is the GPU block byte for byte.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace kor {
struct StormView;
}

namespace kor::render {

using Vec4 = std::array<float, 4>;
using Mat4 = std::array<float, 16>;  // column-major

inline constexpr Mat4 kIdentity{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

struct Globals {  // 2080 bytes
  Mat4 view_proj{};
  Mat4 inv_view_proj{};
  Mat4 shadow_mat{};  // world to the near shadow map; the far one in the far shadows' copy
  Mat4 view{};
  Vec4 cam_pos{};    // w fog density per metre
  Vec4 sun_dir{};    // towards the sun
  Vec4 sun_col{};    // w bloom strength
  Vec4 amb_col{};    // w how many times smaller the shadow maps are than asked
  Vec4 fog_col{};
  Vec4 wind{};       // xy mean wind direction, z height map scale, w its offset
  Vec4 res{};        // W, H, 1 / W, 1 / H
  Vec4 cam_right{};
  Vec4 cam_up{};
  Vec4 params{};     // game time, real time, exposure, video-link stress
  Vec4 params2{};    // near shadow texel (m), grass tile (m), grass field centre xz
  Vec4 meadow{};     // grass mode, march steps, canopy height, 1 in the hangar
  Vec4 air{};        // GPU air grid origin xz, 1 / size, mean wind speed
  Vec4 drift{};
  Vec4 sand{};       // sand window origin xz, 1 / size; w the map id (9 the hangar)
  std::array<Vec4, 9> sh{};
  std::array<Vec4, 12> lights{};  // six of (position, 0), (colour x intensity, 0)
  Mat4 shadow_far{};
  Vec4 quality{};    // shadow taps, far taps, smoke detail, angle of one pixel
  Vec4 subject{};
  std::array<Vec4, 32> floods{};
  std::array<Vec4, 17> tops{};
  Vec4 storm{};
  Vec4 storm2{};
  Vec4 storm_col{};
  std::array<Vec4, 4> quick{};
  Vec4 film{};       // film look, letterbox bar, shader debug bits, lightning flash
  std::array<Vec4, 3> clouds{};
  std::array<Vec4, 5> vents{};
  Vec4 volc{};
  std::array<Vec4, 4> ash{};
  Vec4 ash_d{};
  Vec4 puffs{};
};

static_assert(sizeof(Globals) == 2080);
static_assert(offsetof(Globals, cam_pos) == 256);
static_assert(offsetof(Globals, sh) == 496);
static_assert(offsetof(Globals, lights) == 640);
static_assert(offsetof(Globals, shadow_far) == 832);
static_assert(offsetof(Globals, quality) == 896);
static_assert(offsetof(Globals, floods) == 928);
static_assert(offsetof(Globals, tops) == 1440);
static_assert(offsetof(Globals, storm) == 1712);
static_assert(offsetof(Globals, quick) == 1760);
static_assert(offsetof(Globals, film) == 1824);
static_assert(offsetof(Globals, clouds) == 1840);
static_assert(offsetof(Globals, vents) == 1888);
static_assert(offsetof(Globals, volc) == 1968);
static_assert(offsetof(Globals, ash) == 1984);
static_assert(offsetof(Globals, ash_d) == 2048);
static_assert(offsetof(Globals, puffs) == 2064);

struct Camera;
struct DrawnLook;
struct FrameLight;
struct SkyRecord;
struct VentRecord;
struct PlumeRecord;

// Everything the block is filled from besides the camera and the drawn look.
struct GlobalsSources {
  std::uint8_t map = 0;
  bool hangar = false;
  bool film = false;  // the replay's letterbox bars
  const StormView* front = nullptr;
  const SkyRecord* sky = nullptr;
  const VentRecord* vents = nullptr;
  const PlumeRecord* plume = nullptr;
  std::span<const FrameLight> lights{};
  std::array<float, 2> wind_dir{0.8211092f, -0.5707710f};
  Vec4 air{};
  Vec4 drift{};
  Vec4 sand{};  // origin xz, 1 / size
  std::array<Vec4, 9> sh{};  // the sky light as integrated, before the frame's scaling
  Mat4 shadow_near = kIdentity;
  Mat4 shadow_far = kIdentity;
  std::uint32_t shadow_size = 2048;  // the maps' size in use
  float clouds_level = 0.0f;
  float puff_ratio = 1.0f;  // the scene's pixels per puff pixel while the puffs draw
  const std::array<Vec4, 32>* floods = nullptr;  // the port's floodlights, two vectors each
  const std::array<Vec4, 17>* tops = nullptr;    // the yard's block tops, four to a vector
};

Globals fill_globals(const Camera& camera, const DrawnLook& drawn, const GlobalsSources& src);


}  // namespace kor::render
