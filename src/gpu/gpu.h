#pragma once
// The GPU layer: WebGPU through Dawn, loaded at run time. Owning handles release themselves,
// errors come back as values, every wait has a time-out.
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/error.h"
#include "gpu/abi.h"
#include "platform/native_window.h"

namespace kor::gpu {

// The library the build fetched; the app may pass another path.
std::string default_library_path();
// Opens the library and looks up every entry point, once per process; later calls return the
// first call's result whatever path they name.
Result<void> load(const std::string& path = default_library_path());
// The entry points; only valid after a successful load().
const abi::Procs& api();

inline abi::StringView sv(std::string_view s) { return {s.data(), s.size()}; }
std::string_view to_view(abi::StringView s);

template <class H, auto abi::Procs::*Release>
class Owned {
 public:
  Owned() = default;
  explicit Owned(H handle) : h_(handle) {}
  Owned(Owned&& other) noexcept : h_(std::exchange(other.h_, nullptr)) {}
  Owned& operator=(Owned&& other) noexcept {
    if (this != &other) {
      reset();
      h_ = std::exchange(other.h_, nullptr);
    }
    return *this;
  }
  Owned(const Owned&) = delete;
  Owned& operator=(const Owned&) = delete;
  ~Owned() { reset(); }

  H get() const { return h_; }
  explicit operator bool() const { return h_ != nullptr; }
  H release() { return std::exchange(h_, nullptr); }
  void reset() {
    if (h_ != nullptr) (api().*Release)(std::exchange(h_, nullptr));
  }

 private:
  H h_ = nullptr;
};

using Instance = Owned<abi::Instance, &abi::Procs::instance_release>;
using Adapter = Owned<abi::Adapter, &abi::Procs::adapter_release>;
using Device = Owned<abi::Device, &abi::Procs::device_release>;
using Queue = Owned<abi::Queue, &abi::Procs::queue_release>;
using Surface = Owned<abi::Surface, &abi::Procs::surface_release>;
using Buffer = Owned<abi::Buffer, &abi::Procs::buffer_release>;
using Texture = Owned<abi::Texture, &abi::Procs::texture_release>;
using TextureView = Owned<abi::TextureView, &abi::Procs::texture_view_release>;
using Sampler = Owned<abi::Sampler, &abi::Procs::sampler_release>;
using BindGroupLayout = Owned<abi::BindGroupLayout, &abi::Procs::bind_group_layout_release>;
using BindGroup = Owned<abi::BindGroup, &abi::Procs::bind_group_release>;
using PipelineLayout = Owned<abi::PipelineLayout, &abi::Procs::pipeline_layout_release>;
using ShaderModule = Owned<abi::ShaderModule, &abi::Procs::shader_module_release>;
using ComputePipeline = Owned<abi::ComputePipeline, &abi::Procs::compute_pipeline_release>;
using RenderPipeline = Owned<abi::RenderPipeline, &abi::Procs::render_pipeline_release>;
using QuerySet = Owned<abi::QuerySet, &abi::Procs::query_set_release>;
using CommandEncoder = Owned<abi::CommandEncoder, &abi::Procs::command_encoder_release>;
using CommandBuffer = Owned<abi::CommandBuffer, &abi::Procs::command_buffer_release>;
// Passes are ended with api().*_pass_end before they go.
using ComputePass = Owned<abi::ComputePassEncoder, &abi::Procs::compute_pass_release>;
using RenderPass = Owned<abi::RenderPassEncoder, &abi::Procs::render_pass_release>;

// A second owner of the same layout, usable on another thread: the library counts the owners.
BindGroupLayout share(const BindGroupLayout& layout);

ComputePass begin_compute_pass(abi::CommandEncoder encoder, std::string_view label,
                               const abi::PassTimestampWrites* stamps = nullptr);
RenderPass begin_render_pass(abi::CommandEncoder encoder, const abi::RenderPassDescriptor& desc);

Result<Instance> create_instance();
Result<Surface> create_surface(abi::Instance instance, const platform::NativeWindow& window);

struct AdapterInfo {
  std::string vendor;
  std::string architecture;
  std::string device;
  std::string description;
  abi::BackendType backend = abi::BackendType::Undefined;
  abi::AdapterType type = abi::AdapterType::Unknown;
  std::uint32_t vendor_id = 0;
  std::uint32_t device_id = 0;
};

// What the device can do beyond the baseline, each with a fallback in the renderer.
struct Caps {
  bool core = false;  // core-features-and-limits; off on the OpenGL backends
  bool timestamp_query = false;
  bool indirect_first_instance = false;
  bool shader_f16 = false;
  bool float32_filterable = false;
  bool transient_attachments = false;
  // Samples allowed for rgba16float targets: the compatibility level allows no multisampling
  // of that format, so the scene then draws with one sample.
  std::uint32_t hdr_samples = 1;
};

struct Options {
#ifdef _WIN32
  abi::BackendType backend = abi::BackendType::D3D12;
  abi::FeatureLevel level = abi::FeatureLevel::Core;
#else
  abi::BackendType backend = abi::BackendType::OpenGLES;
  abi::FeatureLevel level = abi::FeatureLevel::Compatibility;
#endif
  abi::PowerPreference power = abi::PowerPreference::HighPerformance;
  abi::Surface compatible_surface = nullptr;
  std::string label = "device";
  std::chrono::milliseconds timeout{10000};
  // Called once, possibly on another thread, when the device is lost while open.
  std::function<void(abi::DeviceLostReason, std::string_view)> on_lost;
  // Chained on the device descriptor (the blob cache); must outlive open().
  const abi::ChainedStruct* device_next = nullptr;
};

struct Image {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> rgba;  // rows top to bottom, 4 bytes a pixel
};

// Completion state of an asynchronous map, written by the library's callback.
enum class MapState : std::uint8_t { Idle, Pending, Ready, Failed };
using MapSlot = std::atomic<MapState>;

struct TextureDesc {
  std::string label{};
  abi::Extent3D size{};
  abi::TextureFormat format = abi::TextureFormat::RGBA8Unorm;
  abi::Flags usage = 0;
  abi::TextureDimension dimension = abi::TextureDimension::D2;
  std::uint32_t mip_levels = 1;
  std::uint32_t samples = 1;
  // The one view dimension the compatibility level binds it with; Undefined lets it choose.
  abi::TextureViewDimension binding_view = abi::TextureViewDimension::Undefined;
};

struct VertexBufferDesc {
  std::uint64_t stride = 0;
  abi::VertexStepMode step = abi::VertexStepMode::Vertex;
  std::vector<abi::VertexAttribute> attributes{};
};

struct ColorTargetDesc {
  abi::TextureFormat format = abi::TextureFormat::RGBA8Unorm;
  std::optional<abi::BlendState> blend{};
  abi::Flags write_mask = abi::color_write::kAll;
};

struct RenderPipelineDesc {
  std::string label{};
  abi::PipelineLayout layout = nullptr;  // null: derived from the shaders
  abi::ShaderModule module = nullptr;
  std::string vertex_entry = "vs_main";
  std::string fragment_entry = "fs_main";  // empty: no fragment stage (depth only)
  std::vector<VertexBufferDesc> buffers{};
  abi::PrimitiveState primitive{};
  std::optional<abi::DepthStencilState> depth_stencil{};
  std::uint32_t samples = 1;
  bool alpha_to_coverage = false;
  std::vector<ColorTargetDesc> targets{};
};

// Bind group layout entries and bind group entries, built in code.
namespace layout {
abi::BindGroupLayoutEntry uniform(std::uint32_t binding, abi::Flags stages, bool dynamic = false,
                                  std::uint64_t min_size = 0);
abi::BindGroupLayoutEntry storage(std::uint32_t binding, abi::Flags stages, bool read_only);
abi::BindGroupLayoutEntry texture(
    std::uint32_t binding, abi::Flags stages,
    abi::TextureSampleType type = abi::TextureSampleType::Float,
    abi::TextureViewDimension dimension = abi::TextureViewDimension::D2, bool multisampled = false);
abi::BindGroupLayoutEntry storage_texture(
    std::uint32_t binding, abi::Flags stages, abi::TextureFormat format,
    abi::TextureViewDimension dimension = abi::TextureViewDimension::D2,
    abi::StorageTextureAccess access = abi::StorageTextureAccess::WriteOnly);
abi::BindGroupLayoutEntry sampler(std::uint32_t binding, abi::Flags stages,
                                  abi::SamplerBindingType type = abi::SamplerBindingType::Filtering);
}  // namespace layout

namespace bind {
abi::BindGroupEntry buffer(std::uint32_t binding, abi::Buffer buffer, std::uint64_t offset = 0,
                           std::uint64_t size = abi::kWholeSize);
abi::BindGroupEntry texture(std::uint32_t binding, abi::TextureView view);
abi::BindGroupEntry sampler(std::uint32_t binding, abi::Sampler sampler);
}  // namespace bind

// Instance, adapter, device and queue, with what the adapter reported about itself.
class Gpu {
 public:
  // Requests an adapter and a device on `instance`; optional features the adapter has are
  // turned on and reported in caps().
  static Result<Gpu> open(Instance instance, const Options& options);
  static Result<Gpu> open(const Options& options);

  Gpu(Gpu&&) noexcept;
  Gpu& operator=(Gpu&&) noexcept;
  ~Gpu();

  abi::Instance instance() const;
  abi::Adapter adapter() const;
  abi::Device device() const;
  abi::Queue queue() const;
  const AdapterInfo& info() const;
  const Caps& caps() const;
  const abi::Limits& limits() const;
  // Storage in vertex and fragment shaders; at the core level these are the per-stage limits.
  const abi::CompatibilityModeLimits& stage_storage_limits() const;

  // Device loss: a flag for the frame's check, with the library's reason and message.
  bool lost() const;
  abi::DeviceLostReason lost_reason() const;
  std::string lost_message() const;
  // Errors raised outside any error scope (they are logged as well).
  std::uint32_t uncaptured_errors() const;

  // Runs due callbacks without blocking.
  void poll() const;
  // Polls until `done` holds; fails with "gpu: {what} timed out" after `timeout`.
  Result<void> wait(const std::function<bool()>& done, std::string_view what,
                    std::chrono::milliseconds timeout = std::chrono::milliseconds(5000)) const;

  // Error scopes as values. push_error_scopes pushes validation, out-of-memory and internal;
  // pop_error_scopes pops the three and returns the first error caught.
  void push_error_scope(abi::ErrorFilter filter) const;
  Result<void> pop_error_scope() const;
  void push_error_scopes() const;
  Result<void> pop_error_scopes() const;
  template <class F>
  auto checked(F&& build) const -> Result<std::invoke_result_t<F>> {
    push_error_scopes();
    auto made = build();
    if (auto caught = pop_error_scopes(); !caught) return std::unexpected(caught.error());
    return made;
  }

  Buffer buffer(std::string_view label, abi::Flags usage, std::uint64_t size,
                bool mapped_at_creation = false) const;
  Texture texture(const TextureDesc& desc) const;
  TextureView view(abi::Texture texture, const abi::TextureViewDescriptor* desc = nullptr) const;
  Sampler sampler(const abi::SamplerDescriptor& desc) const;
  BindGroupLayout bind_group_layout(std::string_view label,
                                    std::span<const abi::BindGroupLayoutEntry> entries) const;
  BindGroup bind_group(std::string_view label, abi::BindGroupLayout layout,
                       std::span<const abi::BindGroupEntry> entries) const;
  PipelineLayout pipeline_layout(std::string_view label,
                                 std::span<const abi::BindGroupLayout> groups) const;
  // Compiles inside an error scope: a broken module comes back as the compiler's message.
  Result<ShaderModule> shader(std::string_view label, std::string_view wgsl) const;
  ComputePipeline compute_pipeline(std::string_view label, abi::PipelineLayout layout,
                                   abi::ShaderModule module, std::string_view entry) const;
  RenderPipeline render_pipeline(const RenderPipelineDesc& desc) const;
  QuerySet query_set(std::string_view label, abi::QueryType type, std::uint32_t count) const;
  CommandEncoder encoder(std::string_view label) const;

  void write_buffer(abi::Buffer buffer, std::uint64_t offset, std::span<const std::byte> data) const;
  void write_texture(abi::Texture texture, std::uint32_t width, std::uint32_t height,
                     std::uint32_t bytes_per_pixel, std::span<const std::byte> data) const;
  // Finishes the encoder and submits it.
  void submit(CommandEncoder encoder) const;

  // Starts mapping `buffer` for reading; `slot` turns Ready or Failed in a later poll(). The
  // slot must outlive the request.
  void map_read_async(abi::Buffer buffer, std::uint64_t offset, std::uint64_t size,
                      MapSlot& slot) const;
  // The same, the completion holding a share of `slot`: it may answer after the slot's owner is
  // gone.
  void map_read_async(abi::Buffer buffer, std::uint64_t offset, std::uint64_t size,
                      std::shared_ptr<MapSlot> slot) const;
  // Maps, copies and unmaps; blocks with a time-out.
  Result<std::vector<std::byte>> read_buffer(abi::Buffer buffer, std::uint64_t offset,
                                             std::uint64_t size) const;
  // Copies a 4-byte-a-texel texture (mip 0, layer 0) into memory.
  Result<Image> read_texture(abi::Texture texture, std::uint32_t width,
                             std::uint32_t height) const;

 private:
  struct State;
  explicit Gpu(std::unique_ptr<State> state);
  std::unique_ptr<State> s_;
};

// A window's swap chain.
struct SurfaceConfig {
  abi::TextureFormat format = abi::TextureFormat::Undefined;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};
// Configures the surface in its preferred non-sRGB format with first-in-first-out presents.
Result<SurfaceConfig> configure_surface(const Gpu& gpu, abi::Surface surface, std::uint32_t width,
                                        std::uint32_t height);
// The texture to draw this frame into; present() afterwards.
Result<Texture> current_texture(abi::Surface surface);
void present(abi::Surface surface);

// Rows of a texture-to-buffer copy are padded to this many bytes.
inline constexpr std::uint32_t kCopyRowAlignment = 256;
constexpr std::uint32_t padded_row(std::uint32_t bytes) {
  return (bytes + kCopyRowAlignment - 1) / kCopyRowAlignment * kCopyRowAlignment;
}

}  // namespace kor::gpu
