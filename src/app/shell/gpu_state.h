#pragma once
// Everything made with one GPU device, what a bring-up needs, and why one failed.
#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <expected>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "app/settings/tune.h"
#include "app/shell/failure.h"
#include "app/shell/pipecache.h"
#include "app/shell/unsupported_screen.h"
#include "gpu/gpu.h"
#include "platform/window.h"
#include "render/renderer.h"

namespace kor::ui {
class Ui;
}
namespace kor::platform {
class EventLoop;
struct WindowEvent;
}

namespace kor::app {

inline constexpr std::uint8_t kBackendD3D12 = 3;
std::uint8_t backend_byte(gpu::abi::BackendType backend);
std::string_view backend_name(std::uint8_t backend);  // "Vulkan", "Dx12", "Gl", ...

// Shared by the state, the device-lost callback and the frame that takes the reason.
struct LossSlot {
  std::mutex mutex;
  std::optional<std::string> reason;
  std::optional<std::string> take();
  // Keeps a reason already pending.
  void put_if_empty(std::string text);
  void put(std::string text);
};

struct InstanceSurface {
  gpu::Instance instance;
  gpu::Surface surface;  // empty without a window
};
using Premade = std::expected<InstanceSurface, std::string>;

struct GivenLook {
  std::uint32_t msaa = 1;
  bool lite = false;
};

struct GpuRequest {
  std::optional<Premade> premade;
  bool force_vulkan = false;
  std::optional<GivenLook> look;
  std::shared_ptr<platform::Window> window;
  std::uint32_t width = 1;  // used only without a window
  std::uint32_t height = 1;
};

struct TargetConfig {
  gpu::abi::TextureFormat format = gpu::abi::TextureFormat::Undefined;
  std::uint32_t width = 1;
  std::uint32_t height = 1;
};

// Headless frames, one on the GPU at a time: each frame's submission ends with a copy into a
// mark that is mapped after the submit; the next frame waits for that map, which comes only once
// the copy, and so the whole frame before it, has run.
struct FrameMarks {
  gpu::Buffer source;
  std::array<gpu::Buffer, 2> marks;
  std::array<gpu::MapSlot, 2> slots{};
  std::size_t next = 0;   // the mark of the coming frame
  bool copied = false;    // this frame's copy was recorded
};

struct GpuState {
  // Dawn holds a pointer to the cache until the device goes: declared before the device.
  std::shared_ptr<PipelineCache> cache;
  // Mapped marks answer at the latest when the device goes: their slots outlive it.
  FrameMarks frame_marks;
  gpu::Gpu gpu;
  std::string adapter_name;
  std::uint8_t backend = kNoBackend;
  std::shared_ptr<platform::Window> window;  // kept while the surface exists
  gpu::Surface surface;
  gpu::Texture offscreen;  // "offscreen", without a window
  TargetConfig config;
  render::Caps caps;
  tune::GpuClass profile;
  std::optional<render::Renderer> renderer;
  std::optional<PipelineCacheFile> cache_file;
  std::shared_ptr<LossSlot> loss;
  std::uint32_t generation = 0;
  std::uint32_t uncaptured_seen = 0;  // the device's uncaptured errors already judged

  ~GpuState();
};

// The smallest context that can draw the unsupported-GPU screen.
struct UnsupportedState {
  gpu::Gpu gpu;
  std::shared_ptr<platform::Window> window;
  gpu::Surface surface;
  gpu::Texture offscreen;
  TargetConfig config;
  double scale = 1.0;
  GpuFailure failure;
  std::uint8_t pass_through = 0;
  unsupported::ScreenState screen;
  std::uint64_t frames = 0;  // drawn so far
  bool pad_in_use = false;   // a pad or remote drives the screen, as the last poll found
  std::chrono::steady_clock::time_point last_frame = std::chrono::steady_clock::now();
  ~UnsupportedState();
};

using GpuResult = std::expected<std::unique_ptr<GpuState>, GpuFailure>;

namespace bringup {

// Starts making what a bring-up needs without a device (the valley's ground, the textures'
// pixels, the GPU library loaded), each once a process, on workers the caller holds.
std::vector<std::jthread> prefetch();
// A copy of the valley's terrain that the start makes once for the renderer, so that the
// battlefield needs not make it again; waits for it. None when it could not be made.
std::optional<Terrain> valley_terrain();
Premade make_instance(const std::shared_ptr<platform::Window>& window);
// One bring-up: instance, adapter, device, target, pipeline cache. Blocking.
GpuResult init(GpuRequest request);
std::expected<std::unique_ptr<UnsupportedState>, std::string> unsupported(
    std::shared_ptr<platform::Window> window, std::uint32_t width, std::uint32_t height,
    double scale, GpuFailure failure, std::uint8_t pass_through);
// The same two with no window, run to their end on the calling thread, where a window's start
// has a thread of its own: the target is off-screen at the given size.
GpuResult init_headless(GpuRequest request);
std::expected<std::unique_ptr<UnsupportedState>, std::string> unsupported_headless(
    std::uint32_t width, std::uint32_t height, double scale, GpuFailure failure, std::uint8_t pass_through);

// The size brought within `most` on each side with its aspect kept (each side a whole number,
// at least 1); as it is when it fits.
std::pair<double, double> fit_within(double width, double height, double most);
// The same for a target's pixels, each side at least 1.
std::pair<std::uint32_t, std::uint32_t> fit_pixels(std::uint32_t width, std::uint32_t height, std::uint32_t most);
// The size of a colour target to make on this device: within its largest texture, with a
// warning when it had to be brought within.
std::pair<std::uint32_t, std::uint32_t> target_size(const gpu::Gpu& gpu, std::uint32_t width, std::uint32_t height);

// KOR_FAKE_UNSUPPORTED: "lost" fakes a loss, anything else an unsupported GPU.
std::optional<GpuFailure> fake_switch();
// The adapter's downlevel capabilities that the renderer leans on. This WebGPU build reports
// storage in vertex shaders (a limit) and the base vertex (a feature); compute shaders,
// indirect execution and comparison samplers it has no flag for (every WebGPU device has
// them), and `unreported` names those.
struct DownlevelFlags {
  bool compute_shaders = true;
  bool vertex_storage = true;  // storage buffers in vertex shaders
  bool indirect = true;        // indirect draws and dispatches
  bool compare = true;         // comparison samplers
  bool base_vertex = true;     // draws that start past instance 0
  std::vector<std::string_view> unreported;
};
DownlevelFlags downlevel_flags(const gpu::Gpu& gpu);
// What the GPU lacks for the renderer, as "unsupported GPU, missing: ...": the capabilities
// (compute shaders, vertex storage buffers), then the limits.
std::optional<std::string> check_limits(const DownlevelFlags& flags, const gpu::abi::Limits& limits);
// 2 when a window's pixel density leaves the sample count undecided (the settings' then stand
// only with KOR_LOOK set); 1 dense, 0 not.
int dense_display(bool has_window, double scale, double default_scale);

}  // namespace bringup
}  // namespace kor::app

namespace kor::unsupported {

// The renderer's capabilities from the adapter's; KOR_DEGRADED (set and not "0") takes all three
// away, for testing the fallbacks.
render::Caps degraded_switch(const app::bringup::DownlevelFlags& flags);

// One frame of the screen into the window's surface or, without a window, the off-screen
// target; kNone when nothing was drawn or nothing chosen.
std::uint8_t run_frame(app::UnsupportedState& u, platform::Window* window, ui::Ui& ui, double dt);
// Every window event while the screen is shown: Escape and closing end the loop, taps and (in
// touch mode) clicks are resolved over the last frame's buttons, a redraw runs the frame.
void on_window_event(app::UnsupportedState& u, platform::EventLoop& loop, platform::Window* window, ui::Ui* ui,
                     const platform::WindowEvent& event);

}  // namespace kor::unsupported
