/*
 * Loads the WebGPU library at run time, opens an adapter, device and queue on it, and wraps the
 * raw C calls in owning handles and Results. The calls go through one table of function pointers,
 * filled once per process by load() and handed out by api(), so a load must have succeeded before
 * anything else runs. Gpu::open() turns the asynchronous adapter and device requests into blocking
 * ones by polling the instance until a reply lands, and the error scopes and buffer read-back wait
 * in the same way. The device's own callbacks write to a LostState on the heap, which outlives
 * every handle in Gpu::State. Creation calls return their handle at once, and validation errors
 * surface in an open error scope or, failing that, in the uncaptured error callback.
 */
#include "gpu/gpu.h"

#include <cstring>
#include <mutex>
#include <span>
#include <thread>

#include "base/log.h"
#include "gpu/surface_format.h"
#include "platform/shared_library.h"

namespace kor::gpu {
namespace {

constexpr std::string_view kTarget = "kor_gpu";

// The process-wide library and its function table. A default status already means success, so
// api() tests the library and not the status to learn whether a load has happened.
struct Loaded {
  platform::SharedLibrary library;
  abi::Procs procs;
  Result<void> status;
};

// A function-local static is built on first use, so code that runs during static initialisation
// elsewhere can call load() without depending on the order of files.
Loaded& loaded() {
  static Loaded l;
  return l;
}

// Works on locals and touches the shared state only after every symbol has been found. A failure
// half-way thus leaves the shared library empty, and api() panics instead of handing out a table
// with null entries.
Result<void> load_once(const std::string& path) {
  Loaded& l = loaded();
  auto lib = platform::SharedLibrary::open(path);
  if (!lib) return fail("gpu: {}", lib.error().message);
  abi::Procs procs;
// Expands to one lookup and one null check per function, and returns from load_once at the first
// missing name, so the error names the path and that symbol.
#define KOR_GPU_PROC_LOAD(member, name, R, params)                              \
  procs.member = reinterpret_cast<decltype(procs.member)>(lib->symbol(name));    \
  if (procs.member == nullptr) return fail("gpu: {} lacks {}", path, name);
  KOR_GPU_PROCS(KOR_GPU_PROC_LOAD)
#undef KOR_GPU_PROC_LOAD
  l.library = std::move(*lib);
  // The pointers lead into the library's code, so the library is kept next to them for as long as
  // the table is in use.
  l.procs = procs;
  return {};
}

// Makes an owned string of a view that the library may free or reuse after a callback returns or
// the members of a struct are released.
std::string copy(abi::StringView s) { return std::string(to_view(s)); }

const char* error_type_name(abi::ErrorType type) {
  switch (type) {
    case abi::ErrorType::Validation: return "validation";
    case abi::ErrorType::OutOfMemory: return "out of memory";
    case abi::ErrorType::Internal: return "internal";
    default: return "unknown";
  }
}

}  // namespace

std::string default_library_path() {
#ifdef KOR_WEBGPU_LIBRARY
  return KOR_WEBGPU_LIBRARY;
#else
  return "libwebgpu_wrapper.so";
#endif
}

// The first call decides for the whole process: a later call with another path loads nothing and
// gets the first outcome, even when that was a failure. A caller who wants a particular library
// must ask for it before create_instance() runs.
Result<void> load(const std::string& path) {
  static std::once_flag once;
  std::call_once(once, [&] { loaded().status = load_once(path); });
  return loaded().status;
}

// Panics rather than returning an error, because a call made before a successful load() is a
// mistake in the program and not a condition to handle.
const abi::Procs& api() {
  if (!loaded().library) panic("gpu: the WebGPU library is not loaded");
  return loaded().procs;
}

// Null data gives an empty view whatever the length says. A length of kStrlen marks text that ends
// in a NUL, so its length is measured here; with any other length the text may lack a terminator.
std::string_view to_view(abi::StringView s) {
  if (s.data == nullptr) return {};
  if (s.length == abi::kStrlen) return std::string_view(s.data);
  return std::string_view(s.data, s.length);
}

// Calls load() with its default argument, which does nothing new if a library was already loaded
// or refused.
Result<Instance> create_instance() {
  if (auto ok = load(); !ok) return std::unexpected(ok.error());
  abi::InstanceDescriptor desc{};
  Instance instance(api().create_instance(&desc));
  if (!instance) return fail("gpu: no instance");
  return instance;
}

// The platform's handle travels in a struct chained to the descriptor. Both candidates are
// declared outside the switch because desc.next must still point to a living object when the
// surface is created.
Result<Surface> create_surface(abi::Instance instance, const platform::NativeWindow& window) {
  abi::SurfaceSourceXlibWindow xlib;
  abi::SurfaceSourceWindowsHWND hwnd;
  abi::SurfaceDescriptor desc{};
  desc.label = sv("window");
  switch (window.kind) {
    case platform::NativeWindow::Kind::Xlib:
      xlib.display = window.display;
      xlib.window = window.window;
      desc.next = &xlib.chain;
      break;
    case platform::NativeWindow::Kind::Win32:
      hwnd.hinstance = window.display;
      // The window number is widened to pointer size before it becomes a handle, as an HWND is a
      // pointer type.
      hwnd.hwnd = reinterpret_cast<void*>(static_cast<std::uintptr_t>(window.window));
      desc.next = &hwnd.chain;
      break;
    case platform::NativeWindow::Kind::None:
      return fail("gpu: surface: the window has no native handle");
  }
  Surface surface(api().instance_create_surface(instance, &desc));
  if (!surface) return fail("gpu: surface: not created");
  return surface;
}

// Null stamps mean a pass without timestamps. An encoder can have one open pass at a time, and the
// pass must be ended before submit() finishes the encoder.
ComputePass begin_compute_pass(abi::CommandEncoder encoder, std::string_view label,
                               const abi::PassTimestampWrites* stamps) {
  abi::ComputePassDescriptor desc{};
  desc.label = sv(label);
  desc.timestamp_writes = stamps;
  return ComputePass(api().command_encoder_begin_compute_pass(encoder, &desc));
}

// The descriptor and what it points to are needed only during this call; begin_cleared_pass relies
// on that when it passes the address of a local colour attachment.
RenderPass begin_render_pass(abi::CommandEncoder encoder, const abi::RenderPassDescriptor& desc) {
  return RenderPass(api().command_encoder_begin_render_pass(encoder, &desc));
}

// ---- layout and binding helpers ----------------------------------------------------------

namespace layout {
// Like the other layout helpers, sets one of the entry's binding kinds and leaves the others at
// their defaults, since WebGPU wants exactly one per entry. With dynamic set, the offset is
// supplied when the group is bound. A min_size of 0 puts the check of the buffer's size off until
// draw or dispatch.
abi::BindGroupLayoutEntry uniform(std::uint32_t binding, abi::Flags stages, bool dynamic,
                                  std::uint64_t min_size) {
  abi::BindGroupLayoutEntry e{};
  e.binding = binding;
  e.visibility = stages;
  e.buffer.type = abi::BufferBindingType::Uniform;
  e.buffer.has_dynamic_offset = dynamic ? 1 : 0;
  e.buffer.min_binding_size = min_size;
  return e;
}
// WebGPU does not allow writable storage in the vertex stage, so an entry visible there needs
// read_only.
abi::BindGroupLayoutEntry storage(std::uint32_t binding, abi::Flags stages, bool read_only) {
  abi::BindGroupLayoutEntry e{};
  e.binding = binding;
  e.visibility = stages;
  e.buffer.type = read_only ? abi::BufferBindingType::ReadOnlyStorage : abi::BufferBindingType::Storage;
  return e;
}
// A multisampled entry must be two-dimensional and may not use the filterable float sample type;
// WebGPU refuses the layout otherwise.
abi::BindGroupLayoutEntry texture(std::uint32_t binding, abi::Flags stages,
                                  abi::TextureSampleType type, abi::TextureViewDimension dimension,
                                  bool multisampled) {
  abi::BindGroupLayoutEntry e{};
  e.binding = binding;
  e.visibility = stages;
  e.texture.sample_type = type;
  e.texture.view_dimension = dimension;
  e.texture.multisampled = multisampled ? 1 : 0;
  return e;
}
// The format is part of the layout here, unlike for a sampled texture, and must agree with the one
// the shader declares.
abi::BindGroupLayoutEntry storage_texture(std::uint32_t binding, abi::Flags stages,
                                          abi::TextureFormat format,
                                          abi::TextureViewDimension dimension,
                                          abi::StorageTextureAccess access) {
  abi::BindGroupLayoutEntry e{};
  e.binding = binding;
  e.visibility = stages;
  e.storage_texture.access = access;
  e.storage_texture.format = format;
  e.storage_texture.view_dimension = dimension;
  return e;
}
// A filtering sampler cannot be used in a shader with a texture whose entry is declared as
// unfilterable float, so the two entries have to be chosen together.
abi::BindGroupLayoutEntry sampler(std::uint32_t binding, abi::Flags stages,
                                  abi::SamplerBindingType type) {
  abi::BindGroupLayoutEntry e{};
  e.binding = binding;
  e.visibility = stages;
  e.sampler.type = type;
  return e;
}
}  // namespace layout

namespace bind {
// The binding number must match an entry of the group's layout. The offset must be a multiple of
// the device's minimum offset alignment for that kind of buffer.
abi::BindGroupEntry buffer(std::uint32_t binding, abi::Buffer buffer, std::uint64_t offset,
                           std::uint64_t size) {
  abi::BindGroupEntry e{};
  e.binding = binding;
  e.buffer = buffer;
  e.offset = offset;
  e.size = size;
  return e;
}
abi::BindGroupEntry texture(std::uint32_t binding, abi::TextureView view) {
  abi::BindGroupEntry e{};
  e.binding = binding;
  e.texture_view = view;
  return e;
}
abi::BindGroupEntry sampler(std::uint32_t binding, abi::Sampler sampler) {
  abi::BindGroupEntry e{};
  e.binding = binding;
  e.sampler = sampler;
  return e;
}
}  // namespace bind

// ---- the device --------------------------------------------------------------------------

// Callbacks point here, so it lives on the heap and is freed after the instance is gone.
struct LostState {
  std::atomic<bool> lost{false};
  // Set at the start of ~State, so that the loss reported because the device is being released is
  // neither logged as an error nor passed to on_lost.
  std::atomic<bool> closing{false};
  std::atomic<std::uint32_t> uncaptured{0};
  // Guards reason and message, which a callback may write on another thread while lost_reason() or
  // lost_message() reads them. The flags and the counter are atomic and need no lock.
  mutable std::mutex mutex;
  abi::DeviceLostReason reason = abi::DeviceLostReason::Unknown;
  std::string message;
  // Set before the device is requested and left unchanged after that, as the loss callback can
  // arrive from the moment the device exists.
  std::function<void(abi::DeviceLostReason, std::string_view)> on_lost;
};

// Everything a Gpu owns. It sits on the heap behind a unique_ptr, so moving the Gpu leaves its
// address, and that of the LostState the callbacks hold, unchanged.
struct Gpu::State {
  // Declared first so it is destroyed last: releasing the instance may still run callbacks.
  std::unique_ptr<LostState> lost = std::make_unique<LostState>();
  Instance instance;
  Adapter adapter;
  Device device;
  Queue queue;
  AdapterInfo info;
  Caps caps;
  abi::Limits limits{};
  abi::CompatibilityModeLimits stage_limits{};

  // Releases the handles from the most dependent to the least. Events are processed once after the
  // device is let go, so that callbacks still waiting run while the instance exists; the LostState
  // is freed only after this body has ended.
  ~State() {
    lost->closing = true;
    queue.reset();
    device.reset();
    if (instance) api().instance_process_events(instance.get());
    adapter.reset();
    instance.reset();
  }
};

namespace {

// May run on any thread and at any time, because the device is created with the AllowSpontaneous
// mode.
void on_device_lost(const abi::Device*, abi::DeviceLostReason reason, abi::StringView message,
                    void* userdata1, void*) {
  auto* state = static_cast<LostState*>(userdata1);
  std::function<void(abi::DeviceLostReason, std::string_view)> notify;
  {
    std::lock_guard lock(state->mutex);
    state->reason = reason;
    state->message = copy(message);
    // The handler is copied under the lock but called after it is released, so it can call
    // lost_reason() or lost_message() without deadlock.
    if (!state->closing) notify = state->on_lost;
  }
  // Raised after reason and message are filled in, so whoever sees lost() return true also finds
  // the details, and before the handler runs, so the handler sees it too.
  state->lost = true;
  if (!state->closing) log::error(kTarget, "gpu: device lost: {}", to_view(message));
  if (notify) notify(reason, to_view(message));
}

// Receives errors that no open error scope caught. It counts and logs them and lets the program go
// on; uncaptured_errors() lets a caller notice them later.
void on_uncaptured_error(const abi::Device*, abi::ErrorType type, abi::StringView message,
                         void* userdata1, void*) {
  auto* state = static_cast<LostState*>(userdata1);
  state->uncaptured.fetch_add(1);
  log::error(kTarget, "gpu: uncaptured {} error: {}", error_type_name(type), to_view(message));
}

// The library's own log: shader compiler output under the translator's target.
void on_log(abi::LoggingType type, abi::StringView message, void*, void*) {
  const std::string_view text = to_view(message);
  const std::string_view target =
      text.starts_with("Compilation log") ? "kor_gpu::tint" : "kor_gpu::dawn";
  // Any type other than these three falls to Debug.
  const log::Level level = type == abi::LoggingType::Error     ? log::Level::Error
                           : type == abi::LoggingType::Warning ? log::Level::Warn
                           : type == abi::LoggingType::Info    ? log::Level::Info
                                                               : log::Level::Debug;
  log::emit(level, target, "{}", text);
}

// The answer to an adapter or device request.
template <class Status, class Handle>
struct Reply {
  // A plain bool is enough: the AllowProcessEvents mode makes the callback run inside
  // instance_process_events, on the thread that polls in poll_until.
  bool done = false;
  Status status{};
  Handle handle = nullptr;
  std::string message;

  static void callback(Status status, Handle handle, abi::StringView message, void* userdata1,
                       void*) {
    auto* reply = static_cast<Reply*>(userdata1);
    reply->status = status;
    // The raw handle arrives with a reference that belongs to the receiver; open() takes it over
    // by wrapping it in an Adapter or Device.
    reply->handle = handle;
    reply->message = copy(message);
    reply->done = true;
  }
  template <class Info>
  Info callback_info() {
    Info info{};
    info.mode = abi::CallbackMode::AllowProcessEvents;
    info.callback = &Reply::callback;
    // The callback writes through this address, so a Reply must stay where it is, and alive, from
    // here until its answer has come or been cancelled.
    info.userdata1 = this;
    return info;
  }
};
using AdapterReply = Reply<abi::RequestAdapterStatus, abi::Adapter>;
using DeviceReply = Reply<abi::RequestDeviceStatus, abi::Device>;

// Processes events before the first check, so even a zero timeout gets one chance to finish. The
// condition is tested before the deadline, so an answer that comes with the last poll still counts
// as success.
Result<void> poll_until(abi::Instance instance, const std::function<bool()>& done,
                        std::string_view what, std::chrono::milliseconds timeout) {
  // The steady clock keeps the timeout right when the wall clock is changed meanwhile.
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    api().instance_process_events(instance);
    if (done()) return {};
    if (std::chrono::steady_clock::now() >= deadline) return fail("gpu: {} timed out", what);
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
}

// If the query fails the result stays empty and open() carries on, as the info only describes the
// adapter. The strings are copied before the library's originals are freed.
AdapterInfo read_info(abi::Adapter adapter) {
  abi::AdapterInfo raw{};
  AdapterInfo info;
  if (api().adapter_get_info(adapter, &raw) != abi::Status::Success) return info;
  info.vendor = copy(raw.vendor);
  info.architecture = copy(raw.architecture);
  info.device = copy(raw.device);
  info.description = copy(raw.description);
  info.backend = raw.backend_type;
  info.type = raw.adapter_type;
  info.vendor_id = raw.vendor_id;
  info.device_id = raw.device_id;
  api().adapter_info_free_members(raw);
  return info;
}

}  // namespace

Gpu::Gpu(std::unique_ptr<State> state) : s_(std::move(state)) {}
Gpu::Gpu(Gpu&&) noexcept = default;
Gpu& Gpu::operator=(Gpu&&) noexcept = default;
Gpu::~Gpu() = default;

Result<Gpu> Gpu::open(const Options& options) {
  auto instance = create_instance();
  if (!instance) return std::unexpected(instance.error());
  return open(std::move(*instance), options);
}

// Takes over the instance and builds the State step by step; any early return destroys the State
// and so releases whatever was obtained until then. Each of the two requests gets the full
// timeout: with 5 seconds, opening can take about 10 before it gives up.
Result<Gpu> Gpu::open(Instance instance, const Options& options) {
  // The replies outlive any callback: a request still pending when we give up is cancelled
  // when `state` releases the instance, before the replies go.
  AdapterReply adapter_reply;
  DeviceReply device_reply;
  auto state = std::make_unique<State>();
  state->instance = std::move(instance);
  // A borrowed handle for the polling below; the State keeps ownership.
  const abi::Instance inst = state->instance.get();

  abi::RequestAdapterOptions adapter_options{};
  adapter_options.feature_level = options.level;
  adapter_options.power_preference = options.power;
  adapter_options.backend_type = options.backend;
  adapter_options.compatible_surface = options.compatible_surface;
  api().instance_request_adapter(
      inst, &adapter_options, adapter_reply.callback_info<abi::RequestAdapterCallbackInfo>());
  if (auto ok = poll_until(inst, [&] { return adapter_reply.done; }, "adapter request",
                           options.timeout);
      !ok)
    return std::unexpected(ok.error());
  if (adapter_reply.status != abi::RequestAdapterStatus::Success || !adapter_reply.handle)
    return fail("gpu: no adapter: {}", adapter_reply.message);
  state->adapter = Adapter(adapter_reply.handle);
  const abi::Adapter adapter = state->adapter.get();
  state->info = read_info(adapter);

  const bool compat = options.level == abi::FeatureLevel::Compatibility;
  abi::Limits adapter_limits{};
  abi::CompatibilityModeLimits adapter_stage_limits{};
  // Chaining the struct makes the library fill in the per-stage storage limits as well. It stays
  // chained when adapter_limits becomes required_limits, so the device is asked for these values
  // too.
  if (compat) adapter_limits.next = &adapter_stage_limits.chain;
  if (api().adapter_get_limits(adapter, &adapter_limits) != abi::Status::Success)
    return fail("gpu: adapter limits unavailable");

  // Optional features, each turned on when present.
  const abi::FeatureName optional[] = {
      abi::FeatureName::CoreFeaturesAndLimits, abi::FeatureName::TimestampQuery,
      abi::FeatureName::IndirectFirstInstance, abi::FeatureName::ShaderF16,
      abi::FeatureName::Float32Filterable,     abi::FeatureName::TransientAttachments,
      abi::FeatureName::ImplicitDeviceSynchronization,
  };
  // Only features the adapter reports are requested, because asking for one it lacks would make
  // the whole device request fail.
  std::vector<abi::FeatureName> features;
  for (abi::FeatureName f : optional)
    if (api().adapter_has_feature(adapter, f)) features.push_back(f);

  abi::DeviceDescriptor desc{};
  desc.next = options.device_next;
  desc.label = sv(options.label);
  desc.required_feature_count = features.size();
  desc.required_features = features.data();
  // The adapter's own limits: the compatibility defaults are lower than what the renderer
  // needs (inter-stage variables, storage buffers in vertex shaders).
  desc.required_limits = &adapter_limits;
  desc.default_queue.label = sv("queue");
  state->lost->on_lost = options.on_lost;
  // Loss may be reported outside any poll, possibly on a thread of the library, which is why
  // LostState uses a mutex and atomics.
  desc.device_lost_callback_info.mode = abi::CallbackMode::AllowSpontaneous;
  desc.device_lost_callback_info.callback = on_device_lost;
  desc.device_lost_callback_info.userdata1 = state->lost.get();
  desc.uncaptured_error_callback_info.callback = on_uncaptured_error;
  desc.uncaptured_error_callback_info.userdata1 = state->lost.get();

  api().adapter_request_device(adapter, &desc,
                               device_reply.callback_info<abi::RequestDeviceCallbackInfo>());
  if (auto ok = poll_until(inst, [&] { return device_reply.done; }, "device request",
                           options.timeout);
      !ok)
    return std::unexpected(ok.error());
  // The request can be answered and still refused, so both the status and the handle are checked
  // after the wait.
  if (device_reply.status != abi::RequestDeviceStatus::Success || !device_reply.handle)
    return fail("gpu: no device: {}", device_reply.message);
  state->device = Device(device_reply.handle);
  const abi::Device device = state->device.get();
  state->queue = Queue(api().device_get_queue(device));
  abi::LoggingCallbackInfo logging{};
  logging.callback = on_log;
  api().device_set_logging_callback(device, logging);
  if (compat) state->limits.next = &state->stage_limits.chain;
  api().device_get_limits(device, &state->limits);
  // Unchained after the query, so a copy that a caller makes of limits() carries no pointer into
  // this State.
  state->limits.next = nullptr;
  // Without compatibility mode there are no separate stage limits, so the per-stage total is used
  // for both stages: a total of 8 storage buffers reads as 8 for vertex and 8 for fragment.
  // Callers can then read stage_storage_limits() at either level.
  if (!compat) {
    state->stage_limits.max_storage_buffers_in_vertex_stage =
        state->stage_limits.max_storage_buffers_in_fragment_stage =
            state->limits.max_storage_buffers_per_shader_stage;
    state->stage_limits.max_storage_textures_in_vertex_stage =
        state->stage_limits.max_storage_textures_in_fragment_stage =
            state->limits.max_storage_textures_per_shader_stage;
  }

  Caps& caps = state->caps;
  // Asks the device, not the adapter, so the caps tell what was really enabled.
  auto has = [&](abi::FeatureName f) { return api().device_has_feature(device, f) != 0; };
  caps.core = has(abi::FeatureName::CoreFeaturesAndLimits);
  caps.timestamp_query = has(abi::FeatureName::TimestampQuery);
  caps.indirect_first_instance = has(abi::FeatureName::IndirectFirstInstance);
  caps.shader_f16 = has(abi::FeatureName::ShaderF16);
  caps.float32_filterable = has(abi::FeatureName::Float32Filterable);
  caps.transient_attachments = has(abi::FeatureName::TransientAttachments);
  // The sample count depends on the core feature alone: 4 with it, 1, meaning no multisampling,
  // without it.
  caps.hdr_samples = caps.core ? 4 : 1;

  log::info(kTarget, "gpu: {} ({}), core features {}", state->info.description,
            state->info.device, caps.core);
  return Gpu(std::move(state));
}

// The accessors lend raw handles without adding a reference, so these are good only while the Gpu
// or another owner holds the object. A moved-from Gpu has no State, so neither they nor the
// methods that use them may be called on it.
abi::Instance Gpu::instance() const { return s_->instance.get(); }
abi::Adapter Gpu::adapter() const { return s_->adapter.get(); }
abi::Device Gpu::device() const { return s_->device.get(); }
abi::Queue Gpu::queue() const { return s_->queue.get(); }
const AdapterInfo& Gpu::info() const { return s_->info; }
const Caps& Gpu::caps() const { return s_->caps; }
const abi::Limits& Gpu::limits() const { return s_->limits; }
const abi::CompatibilityModeLimits& Gpu::stage_storage_limits() const { return s_->stage_limits; }

bool Gpu::lost() const { return s_->lost->lost; }
abi::DeviceLostReason Gpu::lost_reason() const {
  std::lock_guard lock(s_->lost->mutex);
  return s_->lost->reason;
}
std::string Gpu::lost_message() const {
  std::lock_guard lock(s_->lost->mutex);
  return s_->lost->message;
}
// A running total since the device was opened; to check a stretch of work, compare the values
// before and after it.
std::uint32_t Gpu::uncaptured_errors() const { return s_->lost->uncaptured; }

// Runs the callbacks that are due, such as those of map_read_async, on the calling thread. A
// Pending slot does not change unless something polls.
void Gpu::poll() const { api().instance_process_events(instance()); }

Result<void> Gpu::wait(const std::function<bool()>& done, std::string_view what,
                       std::chrono::milliseconds timeout) const {
  return poll_until(instance(), done, what, timeout);
}

// Scopes form a stack on the device, so each push needs its own pop, in reverse order.
void Gpu::push_error_scope(abi::ErrorFilter filter) const {
  api().device_push_error_scope(device(), filter);
}

// Blocks until the device has answered for the innermost scope. Success means that no error
// matching its filter was raised since the push.
Result<void> Gpu::pop_error_scope() const {
  struct Reply {
    std::atomic<bool> done{false};
    abi::PopErrorScopeStatus status{};
    abi::ErrorType type{};
    std::string message;
  };
  // Shared with the callback, which may still come after a time-out.
  auto reply = std::make_shared<Reply>();
  abi::PopErrorScopeCallbackInfo cb{};
  cb.mode = abi::CallbackMode::AllowProcessEvents;
  cb.callback = [](abi::PopErrorScopeStatus status, abi::ErrorType type, abi::StringView message,
                   void* userdata1, void*) {
    auto* held = static_cast<std::shared_ptr<Reply>*>(userdata1);
    (*held)->status = status;
    (*held)->type = type;
    (*held)->message = copy(message);
    (*held)->done = true;
    // The callback owns this heap-allocated share and deletes it when done; the Reply itself goes
    // once the waiting side has dropped its share as well.
    delete held;
  };
  cb.userdata1 = new std::shared_ptr<Reply>(reply);
  api().device_pop_error_scope(device(), cb);
  if (auto ok = wait([&] { return reply->done.load(); }, "error scope"); !ok) return ok;
  // The status tells whether the pop itself worked, the type whether the scope caught an error;
  // either can make the call fail.
  if (reply->status != abi::PopErrorScopeStatus::Success)
    return fail("gpu: error scope: {}", reply->message);
  if (reply->type == abi::ErrorType::NoError) return {};
  return fail("gpu: {} error: {}", error_type_name(reply->type), reply->message);
}

// One scope catches a single kind of error, so three are opened to cover all kinds.
// pop_error_scopes() must follow and counts on exactly three.
void Gpu::push_error_scopes() const {
  push_error_scope(abi::ErrorFilter::Validation);
  push_error_scope(abi::ErrorFilter::OutOfMemory);
  push_error_scope(abi::ErrorFilter::Internal);
}

// Goes on after a failure so that no scope is left on the stack to swallow later errors. The
// scopes come off innermost first, so if both Internal and Validation caught something, the
// Internal error is returned.
Result<void> Gpu::pop_error_scopes() const {
  Result<void> first;
  for (int i = 0; i < 3; ++i) {
    auto r = pop_error_scope();
    if (!r && first) first = std::move(r);
  }
  return first;
}

// Like most creators below, does not report failure itself: a bad description raises a device
// error, so wrap the call in error scopes to get a Result. A buffer mapped at creation must be
// unmapped before the GPU can use it.
Buffer Gpu::buffer(std::string_view label, abi::Flags usage, std::uint64_t size,
                   bool mapped_at_creation) const {
  abi::BufferDescriptor desc{};
  desc.label = sv(label);
  desc.usage = usage;
  desc.size = size;
  desc.mapped_at_creation = mapped_at_creation ? 1 : 0;
  return Buffer(api().device_create_buffer(device(), &desc));
}

Texture Gpu::texture(const TextureDesc& d) const {
  abi::TextureBindingViewDimensionDescriptor binding_view;
  binding_view.texture_binding_view_dimension = d.binding_view;
  abi::TextureDescriptor desc{};
  // Chained only when the caller names a dimension; otherwise the choice is left to the library.
  if (d.binding_view != abi::TextureViewDimension::Undefined) desc.next = &binding_view.chain;
  desc.label = sv(d.label);
  desc.usage = d.usage;
  desc.dimension = d.dimension;
  desc.size = d.size;
  desc.format = d.format;
  desc.mip_level_count = d.mip_levels;
  desc.sample_count = d.samples;
  return Texture(api().device_create_texture(device(), &desc));
}

// A null descriptor asks for the default view, which covers the whole texture.
TextureView Gpu::view(abi::Texture texture, const abi::TextureViewDescriptor* desc) const {
  return TextureView(api().texture_create_view(texture, desc));
}

Sampler Gpu::sampler(const abi::SamplerDescriptor& desc) const {
  return Sampler(api().device_create_sampler(device(), &desc));
}

// Gives a second owner of the same layout. The added reference is what lets both handles release
// it; without it the first release could free the layout under the other owner. An empty handle
// gives an empty one.
BindGroupLayout share(const BindGroupLayout& layout) {
  if (!layout) return {};
  api().bind_group_layout_add_ref(layout.get());
  return BindGroupLayout(layout.get());
}

BindGroupLayout Gpu::bind_group_layout(std::string_view label,
                                       std::span<const abi::BindGroupLayoutEntry> entries) const {
  abi::BindGroupLayoutDescriptor desc{};
  desc.label = sv(label);
  desc.entry_count = entries.size();
  desc.entries = entries.data();
  return BindGroupLayout(api().device_create_bind_group_layout(device(), &desc));
}

BindGroup Gpu::bind_group(std::string_view label, abi::BindGroupLayout layout,
                          std::span<const abi::BindGroupEntry> entries) const {
  abi::BindGroupDescriptor desc{};
  desc.label = sv(label);
  desc.layout = layout;
  desc.entry_count = entries.size();
  desc.entries = entries.data();
  return BindGroup(api().device_create_bind_group(device(), &desc));
}

PipelineLayout Gpu::pipeline_layout(std::string_view label,
                                    std::span<const abi::BindGroupLayout> groups) const {
  abi::PipelineLayoutDescriptor desc{};
  desc.label = sv(label);
  desc.bind_group_layout_count = groups.size();
  desc.bind_group_layouts = groups.data();
  return PipelineLayout(api().device_create_pipeline_layout(device(), &desc));
}

// Opens a validation scope around the creation, so a WGSL error comes back as a failure led by the
// label instead of reaching on_uncaptured_error. Waiting for the scope makes this a blocking call.
Result<ShaderModule> Gpu::shader(std::string_view label, std::string_view wgsl) const {
  abi::ShaderSourceWGSL source;
  source.code = sv(wgsl);
  abi::ShaderModuleDescriptor desc{};
  desc.next = &source.chain;
  desc.label = sv(label);
  push_error_scope(abi::ErrorFilter::Validation);
  ShaderModule module(api().device_create_shader_module(device(), &desc));
  if (auto ok = pop_error_scope(); !ok) return fail("{}: {}", label, ok.error().message);
  return module;
}

ComputePipeline Gpu::compute_pipeline(std::string_view label, abi::PipelineLayout layout,
                                      abi::ShaderModule module, std::string_view entry) const {
  abi::ComputePipelineDescriptor desc{};
  desc.label = sv(label);
  desc.layout = layout;
  desc.compute.module = module;
  desc.compute.entry_point = sv(entry);
  return ComputePipeline(api().device_create_compute_pipeline(device(), &desc));
}

// The raw descriptor is full of pointers into d and into the local vectors, so both must stay
// unchanged until the create call returns.
RenderPipeline Gpu::render_pipeline(const RenderPipelineDesc& d) const {
  std::vector<abi::VertexBufferLayout> buffers;
  for (const VertexBufferDesc& b : d.buffers) {
    abi::VertexBufferLayout l{};
    l.step_mode = b.step;
    l.array_stride = b.stride;
    l.attribute_count = b.attributes.size();
    l.attributes = b.attributes.data();
    buffers.push_back(l);
  }
  std::vector<abi::ColorTargetState> targets;
  // Bound by reference on purpose: blend below points into d's element, and a copy made for each
  // turn of the loop would leave it dangling.
  for (const ColorTargetDesc& t : d.targets) {
    abi::ColorTargetState s{};
    s.format = t.format;
    s.blend = t.blend ? &*t.blend : nullptr;
    s.write_mask = t.write_mask;
    targets.push_back(s);
  }
  abi::FragmentState fragment{};
  fragment.module = d.module;
  fragment.entry_point = sv(d.fragment_entry);
  fragment.target_count = targets.size();
  // Taken after the loop, since push_back can move the vector's storage; the same holds for
  // buffers.
  fragment.targets = targets.data();

  abi::RenderPipelineDescriptor desc{};
  desc.label = sv(d.label);
  desc.layout = d.layout;
  desc.vertex.module = d.module;
  desc.vertex.entry_point = sv(d.vertex_entry);
  desc.vertex.buffer_count = buffers.size();
  desc.vertex.buffers = buffers.data();
  desc.primitive = d.primitive;
  desc.depth_stencil = d.depth_stencil ? &*d.depth_stencil : nullptr;
  desc.multisample.count = d.samples;
  desc.multisample.alpha_to_coverage_enabled = d.alpha_to_coverage ? 1 : 0;
  // An empty fragment entry gives a pipeline without a fragment stage, as for a depth-only pass,
  // and any targets listed in d are then ignored.
  desc.fragment = d.fragment_entry.empty() ? nullptr : &fragment;
  return RenderPipeline(api().device_create_render_pipeline(device(), &desc));
}

QuerySet Gpu::query_set(std::string_view label, abi::QueryType type, std::uint32_t count) const {
  abi::QuerySetDescriptor desc{};
  desc.label = sv(label);
  desc.type = type;
  desc.count = count;
  return QuerySet(api().device_create_query_set(device(), &desc));
}

CommandEncoder Gpu::encoder(std::string_view label) const {
  abi::CommandEncoderDescriptor desc{};
  desc.label = sv(label);
  return CommandEncoder(api().device_create_command_encoder(device(), &desc));
}

// The data is copied during the call, so the span may go away right after. WebGPU wants both
// offset and size to be multiples of 4.
void Gpu::write_buffer(abi::Buffer buffer, std::uint64_t offset,
                       std::span<const std::byte> data) const {
  api().queue_write_buffer(queue(), buffer, offset, data.data(), data.size());
}

// Takes tightly packed rows, since a queue write is free of the 256-byte row alignment that buffer
// copies need: 100 by 50 pixels of 4 bytes are 400 bytes a row and 20000 in all. One layer is
// written.
void Gpu::write_texture(abi::Texture texture, std::uint32_t width, std::uint32_t height,
                        std::uint32_t bytes_per_pixel, std::span<const std::byte> data) const {
  abi::TexelCopyTextureInfo dst{};
  dst.texture = texture;
  abi::TexelCopyBufferLayout layout{};
  layout.bytes_per_row = width * bytes_per_pixel;
  layout.rows_per_image = height;
  abi::Extent3D size{width, height, 1};
  api().queue_write_texture(queue(), &dst, data.data(), data.size(), &layout, &size);
}

// Takes the encoder by value because finishing it ends its use. The command buffer handle is
// released on return, which does not disturb work already queued.
void Gpu::submit(CommandEncoder encoder) const {
  abi::CommandBufferDescriptor desc{};
  CommandBuffer commands(api().command_encoder_finish(encoder.get(), &desc));
  const abi::CommandBuffer raw = commands.get();
  api().queue_submit(queue(), 1, &raw);
}

namespace {

// A map's answer as the state its slot takes.
MapState map_answer(abi::MapAsyncStatus status, abi::StringView message) {
  // The slot keeps only Ready or Failed; the reason for a failure is found in the log alone.
  if (status == abi::MapAsyncStatus::Success) return MapState::Ready;
  log::warn(kTarget, "gpu: buffer map failed: {}", to_view(message));
  return MapState::Failed;
}

}  // namespace

// The callback writes through the slot's address, so the slot must outlive the request. Where that
// cannot be promised, use the overload that shares ownership. Once Ready, the caller reads the
// mapped range and unmaps the buffer.
void Gpu::map_read_async(abi::Buffer buffer, std::uint64_t offset, std::uint64_t size,
                         MapSlot& slot) const {
  // Set before the request is made, so that it cannot overwrite an answer.
  slot = MapState::Pending;
  abi::BufferMapCallbackInfo cb{};
  cb.mode = abi::CallbackMode::AllowProcessEvents;
  cb.callback = [](abi::MapAsyncStatus status, abi::StringView message, void* userdata1, void*) {
    *static_cast<MapSlot*>(userdata1) = map_answer(status, message);
  };
  cb.userdata1 = &slot;
  api().buffer_map_async(buffer, abi::map_mode::kRead, offset, size, cb);
}

void Gpu::map_read_async(abi::Buffer buffer, std::uint64_t offset, std::uint64_t size,
                         std::shared_ptr<MapSlot> slot) const {
  *slot = MapState::Pending;
  abi::BufferMapCallbackInfo cb{};
  cb.mode = abi::CallbackMode::AllowProcessEvents;
  cb.callback = [](abi::MapAsyncStatus status, abi::StringView message, void* share, void*) {
    // Takes back the heap-allocated share, so it is freed when the callback ends.
    const std::unique_ptr<std::shared_ptr<MapSlot>> slot(
        static_cast<std::shared_ptr<MapSlot>*>(share));
    **slot = map_answer(status, message);
  };
  cb.userdata1 = new std::shared_ptr<MapSlot>(std::move(slot));
  api().buffer_map_async(buffer, abi::map_mode::kRead, offset, size, cb);
}

// Blocks until the buffer is mapped, and the buffer needs the map-read usage. Mapping completes
// after the work already submitted that uses the buffer, so commands that fill it must be
// submitted first.
Result<std::vector<std::byte>> Gpu::read_buffer(abi::Buffer buffer, std::uint64_t offset,
                                                std::uint64_t size) const {
  // The completion holds a share of the slot: one that comes after a time-out writes no freed
  // memory.
  const auto slot = std::make_shared<MapSlot>(MapState::Idle);
  map_read_async(buffer, offset, size, slot);
  if (auto ok = wait([&] { return *slot != MapState::Pending; }, "buffer map"); !ok) {
    api().buffer_unmap(buffer);  // cancels the request; the poll takes its answer
    poll();
    return std::unexpected(ok.error());
  }
  if (*slot != MapState::Ready) return fail("gpu: buffer map failed");
  const void* mapped = api().buffer_get_const_mapped_range(buffer, offset, size);
  if (mapped == nullptr) {
    api().buffer_unmap(buffer);
    return fail("gpu: mapped range unavailable");
  }
  // The mapped pointer is valid only until the unmap, so the bytes are copied out before it.
  std::vector<std::byte> out(size);
  std::memcpy(out.data(), mapped, size);
  api().buffer_unmap(buffer);
  return out;
}

// Copies the texture to a staging buffer and reads that back. It counts 4 bytes per pixel and
// leaves their order as stored, so the texture needs a format of that size, and usage that allows
// copying from it.
Result<Image> Gpu::read_texture(abi::Texture texture, std::uint32_t width,
                                std::uint32_t height) const {
  const std::uint32_t row = width * 4;
  // Texture-to-buffer copies want a row stride that is a multiple of 256 bytes: a row of 100
  // pixels holds 400 bytes and needs a stride of 512.
  const std::uint32_t stride = padded_row(row);
  // Widened before multiplying, so a large image does not overflow 32 bits.
  const std::uint64_t size = std::uint64_t{stride} * height;
  Buffer staging = buffer("read-back", abi::buffer_usage::kCopyDst | abi::buffer_usage::kMapRead, size);
  CommandEncoder enc = encoder("read-back");
  abi::TexelCopyTextureInfo src{};
  src.texture = texture;
  abi::TexelCopyBufferInfo dst{};
  dst.buffer = staging.get();
  dst.layout.bytes_per_row = stride;
  dst.layout.rows_per_image = height;
  abi::Extent3D extent{width, height, 1};
  api().command_encoder_copy_texture_to_buffer(enc.get(), &src, &dst, &extent);
  // The copy must be queued before read_buffer() maps the staging buffer, or the map would not
  // wait for it.
  submit(std::move(enc));
  auto bytes = read_buffer(staging.get(), 0, size);
  if (!bytes) return std::unexpected(bytes.error());
  // The image has no padding, so rows are copied one by one: they start stride bytes apart in the
  // buffer and row bytes apart in the image.
  Image image{width, height, std::vector<std::uint8_t>(std::size_t{row} * height)};
  for (std::uint32_t y = 0; y < height; ++y)
    std::memcpy(image.rgba.data() + std::size_t{y} * row, bytes->data() + std::size_t{y} * stride, row);
  return image;
}

// ---- surfaces ----------------------------------------------------------------------------

Result<SurfaceConfig> configure_surface(const Gpu& gpu, abi::Surface surface, std::uint32_t width,
                                        std::uint32_t height) {
  abi::SurfaceCapabilities caps{};
  if (api().surface_get_capabilities(surface, gpu.adapter(), &caps) != abi::Status::Success)
    return fail("gpu: surface: no capabilities");
  const std::span<const abi::TextureFormat> formats(caps.formats, caps.format_count);
  // Takes the preferred format, else the first one the surface offers, else Undefined, which fails
  // below. The choice is a copy, as the list is freed a few lines on.
  abi::TextureFormat format = pick_surface_format(formats).value_or(
      formats.empty() ? abi::TextureFormat::Undefined : formats.front());
  const abi::CompositeAlphaMode alpha =
      caps.alpha_mode_count > 0 ? caps.alpha_modes[0] : abi::CompositeAlphaMode::Auto;
  api().surface_capabilities_free_members(caps);
  if (format == abi::TextureFormat::Undefined) return fail("gpu: surface: no format");

  abi::SurfaceConfiguration config{};
  config.device = gpu.device();
  config.format = format;
  // Copying from the surface is allowed besides drawing, so that a frame can be read back with
  // read_texture().
  config.usage = abi::texture_usage::kRenderAttachment | abi::texture_usage::kCopySrc;
  config.width = width;
  config.height = height;
  config.alpha_mode = alpha;
  // Fifo waits for the display's refresh and is the one mode WebGPU requires every surface to
  // support.
  config.present_mode = abi::PresentMode::Fifo;
  // Configuring returns no status, so the scope is what turns a refused configuration into a
  // failed Result.
  gpu.push_error_scope(abi::ErrorFilter::Validation);
  api().surface_configure(surface, &config);
  if (auto ok = gpu.pop_error_scope(); !ok) return fail("gpu: surface: {}", ok.error().message);
  return SurfaceConfig{format, width, height};
}

Result<Texture> current_texture(abi::Surface surface) {
  abi::SurfaceTexture st{};
  api().surface_get_current_texture(surface, &st);
  // Wrapped before the status is checked, so the reference is released on the failing paths too. A
  // suboptimal texture is still accepted, as it can be drawn to.
  Texture texture(st.texture);
  if (st.status != abi::SurfaceGetCurrentTextureStatus::SuccessOptimal &&
      st.status != abi::SurfaceGetCurrentTextureStatus::SuccessSuboptimal)
    return fail("gpu: surface: no texture (status {})", static_cast<std::uint32_t>(st.status));
  if (!texture) return fail("gpu: surface: no texture");
  return texture;
}

// Shows the texture last obtained from current_texture(), so the commands that draw it must have
// been submitted before.
void present(abi::Surface surface) { api().surface_present(surface); }

}  // namespace kor::gpu
