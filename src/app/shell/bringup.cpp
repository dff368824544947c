// One GPU bring-up: instance, surface, adapter, device, colour target and pipeline cache.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <vector>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "app/settings/switches.h"
#include "app/shell/gpu_state.h"
#include "app/settings/gpu_tier.h"
#include "app/settings/setting.h"
#include "app/settings/store.h"
#include "app/shell/logger.h"
#include "app/telemetry/telemetry.h"
#include "base/log.h"
#include "content/blobs.h"
#include "platform/thread.h"
#include "render/texture_pixels.h"
#include "sim/terrain/terrain.h"

namespace kor::app {
namespace {

namespace abi = gpu::abi;

// The backend is printed through `backend_byte` and `backend_name`, so the log names it exactly as
// the GPU text does; the type goes out as its bare number.
std::string adapter_debug(const gpu::AdapterInfo& info) {
  return fmt::format(
      "AdapterInfo {{ name: \"{}\", vendor: {}, device: {}, device_type: {}, driver: \"{}\", "
      "vendor_name: \"{}\", architecture: \"{}\", backend: {} }}",
      info.device, info.vendor_id, info.device_id, static_cast<std::uint32_t>(info.type),
      info.description, info.vendor, info.architecture, backend_name(backend_byte(info.backend)));
}

// Falls back to the description when the device field is empty. The result also goes to
// `tune::gpu_profile` and `adopt_gpu`, so a change here changes what the settings are matched
// against, not just a label.
std::string adapter_name(const gpu::AdapterInfo& info) {
  return info.device.empty() ? info.description : info.device;
}

// Without `force_vulkan` the backend and level stay at the defaults of `gpu::Options`. An
// offscreen start passes a null surface, which asks the adapter for no compatibility with one.
gpu::Options device_options(bool force_vulkan, abi::Surface surface) {
  gpu::Options options;
  if (force_vulkan) {
    options.backend = abi::BackendType::Vulkan;
    options.level = abi::FeatureLevel::Core;
  }
  options.compatible_surface = surface;
  return options;
}

// The renderer's first ground: the valley's terrain and its ground snapshot, the same on every
// start, each made by its first caller and kept for the devices made after; a battlefield on the
// valley starts from a copy of the terrain, without waiting for the snapshot.
const Result<Terrain>& valley() {
  // A function-local static: the first caller generates, and a caller on another thread meanwhile
  // blocks here until it is done. A failure is kept just the same, so later calls return the same
  // error and never try again.
  static const Result<Terrain> made = Terrain::generate(Map::Valley);
  return made;
}

// The terrain is a reference into the static of `valley()`, not a copy. That static is finished
// before the one in `start_ground()`, so it is also destroyed after it and the reference holds.
struct StartGround {
  const Terrain& terrain;
  render::ground::GroundSnapshot snapshot;
};

// Made once, like the terrain, and waits for `valley()` inside its own initialiser. The snapshot
// is the extra work here, which is why a caller needing only terrain should go to `valley()`.
const Result<StartGround>& start_ground() {
  static const Result<StartGround> made = []() -> Result<StartGround> {
    const Result<Terrain>& terrain = valley();
    if (!terrain) return std::unexpected(terrain.error());
    return StartGround{*terrain, render::ground::prepare(*terrain)};
  }();
  return made;
}

// Sets the lost flag to false: this is for a GPU that could not be brought up, not for one that
// worked and went away.
GpuFailure failure_of(std::string reason, const std::optional<std::string>& gpu_text,
                      std::uint8_t backend) {
  return GpuFailure{std::move(reason), gpu_text, false, backend};
}

// kor_gpu says "gpu: no adapter: ..." or "gpu: no device: ..."; the reasons here read as the
// bring-up's own.
GpuFailure open_failure(const std::string& message) {
  // Takes the prefixes off one after the other. "gpu: no device: out of memory" loses 5
  // characters, then 11, and becomes "device: out of memory". Text with neither inner prefix is
  // reported as "no adapter: ...". No adapter is known to the caller at this point, so the failure
  // carries no GPU text and no backend.
  std::string_view m = message;
  if (m.starts_with("gpu: ")) m.remove_prefix(5);
  if (m.starts_with("no device: ")) return failure_of(fmt::format("device: {}", m.substr(11)), {}, kNoBackend);
  if (m.starts_with("no adapter: ")) m.remove_prefix(12);
  return failure_of(fmt::format("no adapter: {}", m), {}, kNoBackend);
}

// The size is fitted to the GPU first, but the config returned holds the width and height
// `configure_surface` answered with, so later code must read the size from there and not from its
// own request.
Result<TargetConfig> configure(const gpu::Gpu& gpu, abi::Surface surface, std::uint32_t width,
                               std::uint32_t height) {
  std::tie(width, height) = bringup::target_size(gpu, width, height);
  auto config = gpu::configure_surface(gpu, surface, width, height);
  if (!config) return std::unexpected(config.error());
  return TargetConfig{config->format, config->width, config->height};
}

// Fills `config` as well as returning the texture, so a start without a surface leaves the same
// record of format and size as one with a surface. The copy-source usage is what lets the finished
// picture be copied out of the texture.
gpu::Texture offscreen_target(const gpu::Gpu& gpu, TargetConfig& config, std::uint32_t width,
                              std::uint32_t height) {
  std::tie(width, height) = bringup::target_size(gpu, width, height);
  config = {abi::TextureFormat::BGRA8Unorm, width, height};
  gpu::TextureDesc desc;
  desc.label = "offscreen";
  desc.size = {config.width, config.height, 1};
  desc.format = config.format;
  desc.usage = abi::texture_usage::kRenderAttachment | abi::texture_usage::kCopySrc;
  return gpu.texture(desc);
}

}  // namespace

// The numbers are indices into `kNames` in `backend_name`, so the two must change together. Both
// OpenGL kinds share 4, and a backend not listed becomes `kNoBackend`.
std::uint8_t backend_byte(abi::BackendType backend) {
  switch (backend) {
    case abi::BackendType::Null: return 0;
    case abi::BackendType::Vulkan: return 1;
    case abi::BackendType::Metal: return 2;
    case abi::BackendType::D3D12: return 3;
    case abi::BackendType::OpenGL:
    case abi::BackendType::OpenGLES: return 4;
    case abi::BackendType::WebGPU: return 5;
    default: return kNoBackend;
  }
}

// A byte past the end of the table reads "None", so any value can be passed in.
std::string_view backend_name(std::uint8_t backend) {
  static constexpr std::string_view kNames[] = {"Noop", "Vulkan", "Metal", "Dx12", "Gl", "BrowserWebGpu"};
  return backend < std::size(kNames) ? kNames[backend] : "None";
}

// Reads and empties the slot under one lock, so each stored reason is handed out once and a reason
// put in at the same moment is either returned now or left for the next call.
std::optional<std::string> LossSlot::take() {
  std::lock_guard lock(mutex);
  return std::exchange(reason, std::nullopt);
}

// Keeps the earlier reason if one is still waiting, whereas `put` replaces it. The test and the
// write share the lock, so no other writer can slip in between.
void LossSlot::put_if_empty(std::string text) {
  std::lock_guard lock(mutex);
  if (!reason) reason = std::move(text);
}

void LossSlot::put(std::string text) {
  std::lock_guard lock(mutex);
  reason = std::move(text);
}

// The body runs before the members are destroyed, so surface and device both still exist when the
// surface is unconfigured. With no surface (offscreen) or no device there is nothing to undo.
GpuState::~GpuState() {
  if (surface && gpu.device() != nullptr) gpu::api().surface_unconfigure(surface.get());
}

UnsupportedState::~UnsupportedState() {
  if (surface && gpu.device() != nullptr) gpu::api().surface_unconfigure(surface.get());
}

namespace bringup {

// Scales both sides by the same factor so that the longer one becomes `most`. For 8000x2000 and
// 4096, `over` is 1.953125 and the result 4096x1024. A size that already fits comes back unchanged
// and unrounded.
std::pair<double, double> fit_within(double width, double height, double most) {
  const double over = std::max(width, height) / most;
  // Written as a negation so that a NaN ratio also takes the early return.
  if (!(over > 1)) return {width, height};
  // The lower bound keeps a very thin side from rounding to nothing: 10000x1 at 4096 gives 0.41
  // for the short side, which rounds to 0 and is raised to 1. `most` must be at least 1, or the
  // clamp's bounds are crossed.
  const auto side = [&](double v) { return std::clamp(std::round(v / over), 1.0, most); };
  return {side(width), side(height)};
}

// Raises zero sides to 1 before fitting, since a texture or surface cannot be 0 pixels wide: 0x0
// gives 1x1. Raising `most` to 1 meets the clamp's condition in `fit_within`. The casts lose
// nothing, as a double holds every 32-bit integer exactly and scaled sides are already rounded.
std::pair<std::uint32_t, std::uint32_t> fit_pixels(std::uint32_t width, std::uint32_t height, std::uint32_t most) {
  width = std::max(width, 1u);
  height = std::max(height, 1u);
  const auto [w, h] = fit_within(width, height, std::max(most, 1u));
  return {static_cast<std::uint32_t>(w), static_cast<std::uint32_t>(h)};
}

std::pair<std::uint32_t, std::uint32_t> target_size(const gpu::Gpu& gpu, std::uint32_t width, std::uint32_t height) {
  const std::uint32_t most = gpu.limits().max_texture_dimension_2d;
  const auto fitted = fit_pixels(width, height, most);
  // Only a shrunken side is worth the warning; a zero side raised to 1 is larger than asked and
  // passes silently.
  if (fitted.first < width || fitted.second < height)
    log::warn(kTarget, "{}x{} px is past the GPU's largest texture ({} px a side); {}x{} px instead", width, height,
              most, fitted.first, fitted.second);
  return fitted;
}

int dense_display(bool has_window, double scale, double default_scale) {
  const double s = has_window ? scale : default_scale;
  // A TV is watched from farther away: its pixels count as denser.
  const double density = env::tv_step() == 2 ? 58.16027634082099 : 38.40114284207869;
  // Off a TV, 1 comes from the narrow band just under the limit, for example 1.95 giving 74.9.
  if (s * density < 75.0) return s >= 1.95 ? 1 : 0;
  // Without a window, or with `KOR_LOOK` set, the answer stops at 1, so `init` then keeps the
  // multisampling of the settings.
  return has_window && !env::is_set("KOR_LOOK") ? 2 : 1;
}

// "lost" and every other value take different roads in `init`: "lost" lets the bring-up go on and
// leaves its reason in the loss slot, while any other value ends the bring-up as soon as the
// adapter is known.
std::optional<GpuFailure> fake_switch() {
  const auto value = env::text("KOR_FAKE_UNSUPPORTED");
  if (!value) return std::nullopt;
  if (*value == "lost") return GpuFailure{"device lost (faked)", std::nullopt, true, kNoBackend};
  return GpuFailure{"unsupported GPU, missing: compute shaders (faked)", std::nullopt, false, kNoBackend};
}

// Sets just what the device reports; the remaining flags keep the defaults of `DownlevelFlags`,
// and `unreported` names them for the log.
DownlevelFlags downlevel_flags(const gpu::Gpu& gpu) {
  DownlevelFlags f;
  f.vertex_storage = gpu.stage_storage_limits().max_storage_buffers_in_vertex_stage > 0;
  f.base_vertex = gpu.caps().core || gpu.caps().indirect_first_instance;
  f.unreported = {"compute shaders", "indirect execution", "comparison samplers"};
  return f;
}

// Gathers every shortfall before answering, so one message tells the whole story, such as
// "unsupported GPU, missing: vertex storage buffers, max_bind_groups 3 < 4". The indirect,
// comparison and base vertex flags are not tested here: lacking those lowers the caps in
// `degraded_switch` instead of refusing the GPU.
std::optional<std::string> check_limits(const DownlevelFlags& flags, const abi::Limits& l) {
  std::string missing;
  const auto add = [&](std::string_view entry) {
    if (!missing.empty()) missing += ", ";
    missing += entry;
  };
  if (!flags.compute_shaders) add("compute shaders");
  if (!flags.vertex_storage) add("vertex storage buffers");
  // 64-bit fields, because the limits mix 32-bit counts with 64-bit buffer sizes.
  struct Need {
    std::string_view name;
    std::uint64_t have, want;
  };
  const Need needs[] = {
      {"max_storage_buffers_per_shader_stage", l.max_storage_buffers_per_shader_stage, 8},
      {"max_storage_textures_per_shader_stage", l.max_storage_textures_per_shader_stage, 1},
      {"max_sampled_textures_per_shader_stage", l.max_sampled_textures_per_shader_stage, 16},
      {"max_bind_groups", l.max_bind_groups, 4},
      {"max_texture_dimension_2d", l.max_texture_dimension_2d, 4096},
      {"max_uniform_buffer_binding_size", l.max_uniform_buffer_binding_size, 16384},
      {"max_compute_invocations_per_workgroup", l.max_compute_invocations_per_workgroup, 64},
      {"max_compute_workgroup_size_x", l.max_compute_workgroup_size_x, 64},
      {"max_compute_workgroup_size_y", l.max_compute_workgroup_size_y, 8},
      {"max_compute_workgroups_per_dimension", l.max_compute_workgroups_per_dimension, 1024},
  };
  for (const Need& n : needs)
    if (n.have < n.want) add(fmt::format("{} {} < {}", n.name, n.have, n.want));
  if (missing.empty()) return std::nullopt;
  return fmt::format("unsupported GPU, missing: {}", missing);
}

// Hands out a copy the caller may change without touching the shared terrain. It may block while
// another thread generates it, and a failure becomes an empty result without its reason.
std::optional<Terrain> valley_terrain() {
  const Result<Terrain>& terrain = valley();
  if (!terrain) return std::nullopt;
  return *terrain;
}

// Starts the slow work that needs no device; whoever needs the valley ground later finds it made
// or waits for the rest. The caller must hold the returned vector: destroying a `jthread` joins
// it, so dropping the result at once would turn this into a plain wait.
std::vector<std::jthread> prefetch() {
  std::vector<std::jthread> workers;
  workers.emplace_back([] {
    platform::name_this_thread("valley ground");
    (void)start_ground();
  });
  workers.emplace_back([] {
    platform::name_this_thread("texture pixels");
    (void)render::texture_pixels();
  });
  workers.emplace_back([] {
    platform::name_this_thread("gpu library");
    (void)gpu::load();
  });
  return workers;
}

// Without a window the surface stays empty, and that emptiness is what later selects the offscreen
// target. The error is bare text because the callers wrap it differently: `init` in a
// `GpuFailure`, `unsupported` behind the name of the set.
Premade make_instance(const std::shared_ptr<platform::Window>& window) {
  auto instance = gpu::create_instance();
  if (!instance) return std::unexpected(instance.error().message);
  InstanceSurface made{std::move(*instance), {}};
  if (window) {
    auto surface = gpu::create_surface(made.instance.get(), window->native());
    if (!surface) return std::unexpected(fmt::format("surface: {}", surface.error().message));
    made.surface = std::move(*surface);
  }
  return made;
}

// Runs in a fixed order: instance and surface, device, checks that may refuse the GPU, target,
// then renderer and pipelines. Every early return also joins the prefetch workers held in
// `beside`, so a failure may take as long as the slowest of them.
GpuResult init(GpuRequest request) {
  render::StageTimes stages;
  // What needs no device is made beside the device, or was made before.
  const std::vector<std::jthread> beside = prefetch();
  std::uint32_t width = request.width, height = request.height;
  // A window's own size wins over the one in the request, which counts only for an offscreen
  // start.
  if (request.window) std::tie(width, height) = request.window->inner_size();

  Premade premade = request.premade ? std::move(*request.premade) : make_instance(request.window);
  if (!premade) return std::unexpected(failure_of(premade.error(), std::nullopt, kNoBackend));
  stages.mark("instance");

  const auto cache_setting = tune::setting("korPipelineCache");
  // Has to exist before the device is opened, because its chain is passed into device creation. A
  // null pointer means caching is off, and the later steps test for that.
  auto cache = pipecache::enabled(cache_setting) ? std::make_shared<PipelineCache>() : nullptr;
  auto loss = std::make_shared<LossSlot>();
  gpu::Options options = device_options(request.force_vulkan, premade->surface.get());
  options.label = "velmora";
  if (cache) options.device_next = cache->chain();
  // The callback holds its own share of the slot, so it stays valid after `init` returns and even
  // if the state is gone. It must not capture locals of this function by reference.
  options.on_lost = [loss](abi::DeviceLostReason reason, std::string_view message) {
    // Our own drop or destroy of the device is no loss to report.
    if (reason == abi::DeviceLostReason::Destroyed) return;
    const std::string_view why = reason == abi::DeviceLostReason::Unknown           ? "Unknown"
                                 : reason == abi::DeviceLostReason::FailedCreation ? "FailedCreation"
                                                                                   : "CallbackCancelled";
    telemetry::error_event("device_lost", fmt::format("{}: {}", why, message), "");
    loss->put(fmt::format("{}: {}", why, message));
  };
  auto opened = gpu::Gpu::open(std::move(premade->instance), options);
  if (!opened) return std::unexpected(open_failure(opened.error().message));
  stages.mark("adapter");
  // Opening does adapter and device in one call, so the time of both lands under "adapter" and
  // this stage is close to zero.
  stages.mark("device");
  const gpu::AdapterInfo& info = opened->info();
  const std::uint8_t backend = backend_byte(info.backend);
  log::info(kTarget, "adapter: {}", adapter_debug(info));
  const std::string gpu_text = fmt::format("{} ({})", adapter_name(info), backend_name(backend));
  // Set ahead of the checks below, so a GPU they refuse has its label too.
  unsupported::set_adapter_label(gpu_text);

  auto fake = fake_switch();
  if (fake && !fake->lost) return std::unexpected(failure_of(fake->reason, gpu_text, backend));
  const DownlevelFlags flags = downlevel_flags(*opened);
  if (!flags.unreported.empty())
    log::info(kTarget, "gpu: this WebGPU build has no flag for {}; taken as WebGPU gives them to every device",
              fmt::join(flags.unreported, ", "));
  if (auto short_of = check_limits(flags, opened->limits()))
    return std::unexpected(failure_of(*short_of, gpu_text, backend));

  const render::Caps caps = unsupported::degraded_switch(flags);
  if (!caps.indirect || !caps.compare || !caps.base_instance)
    log::warn(kTarget, "the GPU goes without: {}", render::debug_form(caps));
  // The faked loss goes in only after a real device has passed the checks, and waits in the slot
  // as a real loss would.
  if (fake) loss->put(fake->reason);

  // Members are destroyed in reverse order of this list: the surface goes before the GPU, and the
  // state's share of the cache after it. Keep that order when adding a member.
  auto state = std::unique_ptr<GpuState>(new GpuState{
      .cache = std::move(cache),
      .frame_marks = {},
      .gpu = std::move(*opened),
      .adapter_name = adapter_name(info),
      .backend = backend,
      .window = request.window,
      .surface = std::move(premade->surface),
      .offscreen = {},
      .config = {},
      .caps = caps,
      .profile = tune::gpu_profile(info.type, info.vendor_id, adapter_name(info)),
      .renderer = std::nullopt,
      .cache_file = std::nullopt,
      .loss = std::move(loss),
      .generation = 0,
  });
  if (state->surface) {
    auto configured = configure(state->gpu, state->surface.get(), width, height);
    if (!configured)
      return std::unexpected(failure_of(configured.error().message, gpu_text, backend));
    state->config = *configured;
  } else {
    state->offscreen = offscreen_target(state->gpu, state->config, width, height);
  }
  stages.mark("surface");

  // Everything from here to the matching pop, including the scene's pipelines, reports its GPU
  // errors through these scopes; the outcome is tested near the end.
  state->gpu.push_error_scopes();
  GivenLook look;
  render::Look start_look;
  std::optional<Map> scene_map;  // the settings' map, whose pipelines the first frame needs
  if (request.look) {
    look = *request.look;
  } else {
    // A private copy: adopting the GPU may lower the start look, and nothing here is saved.
    tune::Tune settings = tune::load();
    // Must come before `settings.look` is read below, since it may lower that look for this GPU.
    settings.adopt_gpu(state->adapter_name, state->profile);
    const double scale = request.window ? request.window->scale_factor() : 1.0;
    const bool dense_ok = dense_display(request.window != nullptr, scale, 1.0) != 2;
    // A dense display gets 1 sample whatever the settings say; `lite` is taken over as it is.
    look = {dense_ok ? settings.look.msaa : 1u, settings.look.lite};
    start_look = settings.look;
    scene_map = settings.map;
  }
  if (state->cache) {
    // Loaded before the renderer is created, so the stored data is there when the first pipelines
    // are built. The path is kept for the save further down.
    state->cache_file = pipecache::load(*state->cache, store::cache_dir(), pipecache::key(info), cache_setting);
    stages.mark("pipeline cache");
  }
  // The valley's ground may still be in the making while the pipelines are built ("terrain" is
  // the wait for it); a ground that could not be made fails the start once the renderer is
  // done. The billows' noise volume was filled at build time.
  std::optional<Terrain> flat;
  // Set by the callback below and read right after `Renderer::create`, which therefore has to call
  // `first_ground` before it returns.
  const Result<StartGround>* ground = nullptr;
  const auto first_ground = [&] {
    stages.mark("renderer");
    ground = &start_ground();
    stages.mark("terrain");
    if (*ground) return render::Renderer::FirstGround{(*ground)->terrain, (*ground)->snapshot};
    // Lets the renderer finish without the real ground, with no snapshot; the check after creation
    // then fails the start. `flat` lives outside the lambda so that the terrain is still there
    // once the callback has returned.
    return render::Renderer::FirstGround{flat.emplace(Terrain::make(Map::Valley)), std::nullopt};
  };
  state->renderer.emplace(render::Renderer::create(state->gpu, state->config.format, first_ground, look.msaa,
                                                   look.lite, content::noise_volume(), caps, std::nullopt,
                                                   state->cache));
  if (!*ground) return std::unexpected(failure_of(ground->error().message, gpu_text, backend));
  stages.mark("first ground");
  // The scene's pipelines must be prepared with the sample count and `lite` the renderer was
  // created with. On a dense display the settings may say 4 samples while the renderer has 1.
  start_look.msaa = look.msaa;
  start_look.lite = look.lite;
  // A device made again keeps the look it is given; its scene's pipelines come with the frames.
  if (scene_map) {
    state->renderer->prepare_scene(static_cast<std::uint8_t>(*scene_map), start_look);
    stages.mark("scene pipelines");
  }
  auto scopes = state->gpu.pop_error_scopes();
  stages.mark("error scopes");
  if (auto data = state->renderer->take_cache_data(); data && state->cache_file) {
    pipecache::save(*state->cache_file, std::move(*data));
    stages.mark("pipeline cache saved");
  }
  log::info(kTarget, "gpu start: {}", stages.summary());
  if (!scopes)
    return std::unexpected(failure_of(fmt::format("pipelines: {}", scopes.error().message), gpu_text, backend));
  return state;
}

// Drops a ready-made instance as well as the window, because it may carry a surface; `init` then
// makes a bare instance and draws to a texture of the requested size.
GpuResult init_headless(GpuRequest request) {
  request.window = nullptr;
  request.premade.reset();
  return init(std::move(request));
}

// Tries the sets in turn and returns the first that gets a device and a target. Each failed try
// adds a line to `errors`, which is reported only if none works.
std::expected<std::unique_ptr<UnsupportedState>, std::string> unsupported(
    std::shared_ptr<platform::Window> window, std::uint32_t width, std::uint32_t height,
    double scale, GpuFailure failure, std::uint8_t pass_through) {
  // Every backend this build may use, then Vulkan, then OpenGL; a set equal to one tried
  // before is skipped.
  struct Set {
    std::string_view name;
    abi::BackendType backend;
    abi::FeatureLevel level;
  };
  const gpu::Options defaults;
  const Set sets[] = {{"all", defaults.backend, defaults.level},
                      {"Vulkan", abi::BackendType::Vulkan, abi::FeatureLevel::Core},
                      {"OpenGL", abi::BackendType::OpenGLES, abi::FeatureLevel::Compatibility}};
  std::vector<abi::BackendType> tried;
  std::vector<std::string> errors;
  for (const Set& set : sets) {
    // The backend alone decides what counts as tried: if the default is already Vulkan, the second
    // set is passed over.
    if (std::find(tried.begin(), tried.end(), set.backend) != tried.end()) continue;
    tried.push_back(set.backend);
    // Each try needs a new instance and surface, as opening the device moves the instance away.
    Premade made = make_instance(window);
    if (!made) {
      errors.push_back(fmt::format("{}: {}", set.name, made.error()));
      continue;
    }
    gpu::Options options;
    options.backend = set.backend;
    options.level = set.level;
    options.power = abi::PowerPreference::LowPower;
    options.compatible_surface = made->surface.get();
    options.label = "unsupported";
    auto opened = gpu::Gpu::open(std::move(made->instance), options);
    if (!opened) {
      errors.push_back(fmt::format("{}: {}", set.name, opened.error().message));
      continue;
    }
    log::info("kor_app::unsupported", "the error screen on {} ({})", adapter_name(opened->info()),
              backend_name(backend_byte(opened->info().backend)));
    // The window is copied, not moved, since a later set may need it again. `failure` does move
    // into the state.
    auto state = std::unique_ptr<UnsupportedState>(new UnsupportedState{
        .gpu = std::move(*opened),
        .window = window,
        .surface = std::move(made->surface),
        .offscreen = {},
        .config = {},
        .scale = scale,
        .failure = std::move(failure),
        .pass_through = pass_through,
        .screen = {},
        .frames = 0,
    });
    if (state->surface) {
      auto configured = configure(state->gpu, state->surface.get(), width, height);
      if (!configured) {
        errors.push_back(fmt::format("{}: {}", set.name, configured.error().message));
        // Takes the failure back before `continue` destroys this state, or the next set's screen
        // would have no reason to show.
        failure = std::move(state->failure);
        continue;
      }
      state->config = *configured;
      window->request_redraw();
    } else {
      state->offscreen = offscreen_target(state->gpu, state->config, width, height);
    }
    return state;
  }
  // Joins the tries in order, as in "all: ...; Vulkan: ...".
  std::string text;
  for (const std::string& e : errors) text += (text.empty() ? "" : "; ") + e;
  return std::unexpected(text);
}

// The null window is what makes every try go without a surface and end in the offscreen target.
std::expected<std::unique_ptr<UnsupportedState>, std::string> unsupported_headless(
    std::uint32_t width, std::uint32_t height, double scale, GpuFailure failure, std::uint8_t pass_through) {
  return unsupported(nullptr, width, height, scale, std::move(failure), pass_through);
}

}  // namespace bringup
}  // namespace kor::app

namespace kor::unsupported {

std::string error_text(const Report& report) {
  return report.gpu ? fmt::format("{} \u00b7 {}", report.reason, *report.gpu) : report.reason;
}

// The values are positional: indirect, compare, base instance, the last fed by the `base_vertex`
// flag. Reordering the fields of `render::Caps` would compile and swap them silently.
// `KOR_DEGRADED` turns all three off whatever the GPU can do.
render::Caps degraded_switch(const app::bringup::DownlevelFlags& flags) {
  if (env::is_on("KOR_DEGRADED")) return {false, false, false};
  return {flags.indirect, flags.compare, flags.base_vertex};
}

}  // namespace kor::unsupported
