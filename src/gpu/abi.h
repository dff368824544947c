/*
 * Gives the game a binary match for the WebGPU C calls it makes, so that they can go through plain
 * function pointers. Callers fill the records, whose defaults stand for a common choice or for
 * nothing chosen, and pass them to the entry points in Procs. Records that extend another start
 * with a chain header and hang on its next pointer, told apart by SType. Handles are opaque, and
 * references the caller holds go back through the matching release entry. Member order, widths and
 * enum numbers are the contract; the asserts at the end stop the build when a checked size or
 * offset moves.
 */
#pragma once
// Our own declarations of the part of the WebGPU C interface the game uses, written for the
// Dawn build we ship (a mid-2025 build without a matching public header). Values and layouts
// were measured against that library; tests/gpu/abi_test.cpp proves them on every run.
// Layouts are for 64-bit targets.
#include <cstddef>
#include <cstdint>

namespace kor::gpu::abi {

using Bool = std::uint32_t;
using Flags = std::uint64_t;

// As a length it makes the library count up to the NUL, so "abc" reads as 3 characters. With null
// data it means no string at all, which differs from length 0, the empty string.
inline constexpr std::size_t kStrlen = SIZE_MAX;          // StringView length: NUL-terminated
// Stands for everything from the offset to the end: a 1024-byte buffer bound at offset 256 then
// gives 768 bytes.
inline constexpr std::uint64_t kWholeSize = UINT64_MAX;   // buffer bindings and copies
// The same idea for mapping, where offsets and sizes are size_t rather than 64-bit integers.
inline constexpr std::size_t kWholeMapSize = SIZE_MAX;
// Colour attachments whose view is not 3D must carry this value; a plain 0 would name a slice and
// fail validation.
inline constexpr std::uint32_t kDepthSliceUndefined = UINT32_MAX;
// Takes the levels from the base to the last: a texture of 9 levels viewed from base 3 gives 6.
inline constexpr std::uint32_t kMipLevelCountUndefined = UINT32_MAX;
// Leaves the count to the view's dimension: a plain 2D view gets one layer, a cube six, an array
// view those from the base on.
inline constexpr std::uint32_t kArrayLayerCountUndefined = UINT32_MAX;

// Opaque handles.
using Adapter = struct AdapterImpl*;
using BindGroup = struct BindGroupImpl*;
using BindGroupLayout = struct BindGroupLayoutImpl*;
using Buffer = struct BufferImpl*;
using CommandBuffer = struct CommandBufferImpl*;
using CommandEncoder = struct CommandEncoderImpl*;
using ComputePassEncoder = struct ComputePassEncoderImpl*;
using ComputePipeline = struct ComputePipelineImpl*;
using Device = struct DeviceImpl*;
using Instance = struct InstanceImpl*;
using PipelineLayout = struct PipelineLayoutImpl*;
using QuerySet = struct QuerySetImpl*;
using Queue = struct QueueImpl*;
using RenderPassEncoder = struct RenderPassEncoderImpl*;
using RenderPipeline = struct RenderPipelineImpl*;
using Sampler = struct SamplerImpl*;
using ShaderModule = struct ShaderModuleImpl*;
using Surface = struct SurfaceImpl*;
using Texture = struct TextureImpl*;
using TextureView = struct TextureViewImpl*;

// ---- enums -------------------------------------------------------------------------------

enum class AdapterType : std::uint32_t { DiscreteGPU = 1, IntegratedGPU = 2, CPU = 3, Unknown = 4 };
// For a coordinate of 1.25, ClampToEdge samples the edge texel, Repeat samples at 0.25 and
// MirrorRepeat at 0.75.
enum class AddressMode : std::uint32_t { Undefined = 0, ClampToEdge = 1, Repeat = 2, MirrorRepeat = 3 };
// Undefined in RequestAdapterOptions leaves the choice open, while AdapterInfo reports the backend
// that was really picked.
enum class BackendType : std::uint32_t {
  Undefined = 0, Null = 1, WebGPU = 2, D3D11 = 3, D3D12 = 4, Metal = 5, Vulkan = 6, OpenGL = 7,
  OpenGLES = 8,
};
// The weight of one side of a blend. With SrcAlpha and OneMinusSrcAlpha, a source of 0.8 at alpha
// 0.25 over 0.4 gives 0.8 * 0.25 + 0.4 * 0.75 = 0.5. Constant reads the colour set by
// render_pass_set_blend_constant.
enum class BlendFactor : std::uint32_t {
  Undefined = 0, Zero = 1, One = 2, Src = 3, OneMinusSrc = 4, SrcAlpha = 5, OneMinusSrcAlpha = 6,
  Dst = 7, OneMinusDst = 8, DstAlpha = 9, OneMinusDstAlpha = 10, SrcAlphaSaturated = 11,
  Constant = 12, OneMinusConstant = 13,
};
enum class BlendOperation : std::uint32_t {
  Undefined = 0, Add = 1, Subtract = 2, ReverseSubtract = 3, Min = 4, Max = 5,
};
// Zero means that the layout entry holds no buffer, and 1 that it holds one of the default type,
// Uniform. The sampler, texture and storage texture enums split the two in the same way, so a
// zeroed layout is an unused one.
enum class BufferBindingType : std::uint32_t {
  BindingNotUsed = 0, Undefined = 1, Uniform = 2, Storage = 3, ReadOnlyStorage = 4,
};
// Says where a callback may run. AllowProcessEvents keeps it inside calls that pump events, here
// instance_process_events; AllowSpontaneous lets it come at other times and on other threads.
// Procs has no wait call, so nothing in that table would complete a WaitAnyOnly request.
enum class CallbackMode : std::uint32_t { WaitAnyOnly = 1, AllowProcessEvents = 2, AllowSpontaneous = 3 };
// Compares the new value with the stored one: a depth of 0.3 against a stored 0.5 passes Less and
// fails Greater. On a sampler, a value other than Undefined makes it a comparison sampler.
enum class CompareFunction : std::uint32_t {
  Undefined = 0, Never = 1, Less = 2, Equal = 3, LessEqual = 4, Greater = 5, NotEqual = 6,
  GreaterEqual = 7, Always = 8,
};
// What the compositor does with the surface's alpha. Modes other than Auto depend on the surface,
// so look for them in SurfaceCapabilities first.
enum class CompositeAlphaMode : std::uint32_t {
  Auto = 0, Opaque = 1, Premultiplied = 2, Unpremultiplied = 3, Inherit = 4,
};
enum class CullMode : std::uint32_t { Undefined = 0, None = 1, Front = 2, Back = 3 };
// Destroyed is the normal end after device_destroy, and FailedCreation comes with a failed device
// request; a handler that treats every loss as a crash would misreport both.
enum class DeviceLostReason : std::uint32_t {
  Unknown = 1, Destroyed = 2, CallbackCancelled = 3, FailedCreation = 4,
};
// Numbered differently from ErrorType: Validation is 1 here and 2 there. Map between the two by
// name, never by a cast.
enum class ErrorFilter : std::uint32_t { Validation = 1, OutOfMemory = 2, Internal = 3 };
// NoError is what a popped error scope reports when it caught nothing. The pop's own
// PopErrorScopeStatus must be Success before this value means anything.
enum class ErrorType : std::uint32_t { NoError = 1, Validation = 2, OutOfMemory = 3, Internal = 4, Unknown = 5 };
// This build still numbers features the older way (CoreFeaturesAndLimits is 0x12).
enum class FeatureName : std::uint32_t {
  // Needed before PrimitiveState may set unclipped_depth.
  DepthClipControl = 0x01,
  Depth32FloatStencil8 = 0x02,
  // Needed for a Timestamp query set, and so for PassTimestampWrites.
  TimestampQuery = 0x03,
  TextureCompressionBC = 0x04,
  TextureCompressionBCSliced3D = 0x05,
  TextureCompressionETC2 = 0x06,
  TextureCompressionASTC = 0x07,
  // Without it the first instance in an indirect draw's arguments has to be 0. The number before
  // it has no name here, so the list is not a dense range.
  IndirectFirstInstance = 0x09,
  // Lets WGSL use 16-bit floats; the shader must also enable f16 itself.
  ShaderF16 = 0x0A,
  RG11B10UfloatRenderable = 0x0B,
  BGRA8UnormStorage = 0x0C,
  // Without it, R32Float, RG32Float and RGBA32Float can't be bound as Float for a filtering
  // sampler, just as UnfilterableFloat.
  Float32Filterable = 0x0D,
  // Blending into 32-bit float targets is a permission of its own, separate from filtering them.
  Float32Blendable = 0x0E,
  ClipDistances = 0x0F,
  DualSourceBlending = 0x10,
  Subgroups = 0x11,
  // Tells a full core adapter from one limited to the compatibility level.
  CoreFeaturesAndLimits = 0x12,
  // From here on the numbers are Dawn's own extensions, outside the WebGPU standard. An adapter
  // may also list features that have no name here, so code that walks the list must let unknown
  // values pass.
  DawnInternalUsages = 0x50000,
  DawnMultiPlanarFormats = 0x50001,
  DawnNative = 0x50002,
  ChromiumExperimentalTimestampQueryInsidePasses = 0x50003,
  ImplicitDeviceSynchronization = 0x50004,
  // Needed for texture_usage::kTransientAttachment.
  TransientAttachments = 0x50006,
};
// Undefined counts as Core. Compatibility accepts weaker hardware in return for tighter rules, two
// of which show below in CompatibilityModeLimits and TextureBindingViewDimensionDescriptor.
enum class FeatureLevel : std::uint32_t { Undefined = 0, Compatibility = 1, Core = 2 };
enum class FilterMode : std::uint32_t { Undefined = 0, Nearest = 1, Linear = 2 };
// Decides which winding is the front, and so what CullMode::Front and Back throw away. A transform
// that mirrors the geometry flips the winding.
enum class FrontFace : std::uint32_t { Undefined = 0, CCW = 1, CW = 2 };
// Uint16 indices take 2 bytes and reach vertex 65535 at most before the base vertex is added. In
// strips the highest value, 0xFFFF or 0xFFFFFFFF, restarts the strip instead of naming a vertex.
enum class IndexFormat : std::uint32_t { Undefined = 0, Uint16 = 1, Uint32 = 2 };
// Load keeps the attachment's earlier contents, Clear overwrites them with the clear value. Clear
// is often cheaper on tiled GPUs, as nothing has to be read back into the tile.
enum class LoadOp : std::uint32_t { Undefined = 0, Load = 1, Clear = 2 };
// Aborted means that the buffer was unmapped or destroyed before the mapping finished, which a
// shutdown can cause without any error.
enum class MapAsyncStatus : std::uint32_t { Success = 1, CallbackCancelled = 2, Error = 3, Aborted = 4 };
enum class MipmapFilterMode : std::uint32_t { Undefined = 0, Nearest = 1, Linear = 2 };
// Not interchangeable with Bool: it has a third state, 2, for a value that was not given.
enum class OptionalBool : std::uint32_t { False = 0, True = 1, Undefined = 2 };
enum class PopErrorScopeStatus : std::uint32_t { Success = 1, CallbackCancelled = 2, Error = 3 };
enum class PowerPreference : std::uint32_t { Undefined = 0, LowPower = 1, HighPerformance = 2 };
// Fifo waits for the display and is available on every surface. Mailbox replaces a waiting frame
// with a newer one, and Immediate may tear; check SurfaceCapabilities before choosing either.
enum class PresentMode : std::uint32_t { Undefined = 0, Fifo = 1, FifoRelaxed = 2, Immediate = 3, Mailbox = 4 };
// Six vertices make 2 triangles as a list but 4 as a strip, since each vertex after the second
// adds one.
enum class PrimitiveTopology : std::uint32_t {
  Undefined = 0, PointList = 1, LineList = 2, LineStrip = 3, TriangleList = 4, TriangleStrip = 5,
};
enum class QueryType : std::uint32_t { Occlusion = 1, Timestamp = 2 };
// Error is 4 here and 3 in RequestDeviceStatus, because Unavailable has a place of its own: no
// adapter matched the options.
enum class RequestAdapterStatus : std::uint32_t { Success = 1, CallbackCancelled = 2, Unavailable = 3, Error = 4 };
enum class RequestDeviceStatus : std::uint32_t { Success = 1, CallbackCancelled = 2, Error = 3 };
// Tags which record a chain pointer leads to. The library trusts the tag when it reads the memory
// behind it, so each value has to go with the record of the same name.
enum class SType : std::uint32_t {
  ShaderSourceWGSL = 0x02,
  SurfaceSourceWindowsHWND = 0x05,
  SurfaceSourceXlibWindow = 0x06,
  CompatibilityModeLimits = 0x20000,
  TextureBindingViewDimensionDescriptor = 0x20001,
  DawnCacheDeviceDescriptor = 0x50007,
};
enum class SamplerBindingType : std::uint32_t {
  BindingNotUsed = 0, Undefined = 1, Filtering = 2, NonFiltering = 3, Comparison = 4,
};
// Neither value is zero, so compare with Success; testing for non-zero would take Error for
// success as well.
enum class Status : std::uint32_t { Success = 1, Error = 2 };
// At 255 in an 8-bit stencil, IncrementClamp stays at 255 and IncrementWrap goes to 0. Replace
// writes the stencil reference, which starts at 0 in a pass and has no setter in Procs.
enum class StencilOperation : std::uint32_t {
  Undefined = 0, Keep = 1, Zero = 2, Replace = 3, Invert = 4, IncrementClamp = 5,
  DecrementClamp = 6, IncrementWrap = 7, DecrementWrap = 8,
};
// ReadWrite works with few formats, R32Float and R32Uint among them; WriteOnly is the widely
// supported access.
enum class StorageTextureAccess : std::uint32_t {
  BindingNotUsed = 0, Undefined = 1, WriteOnly = 2, ReadOnly = 3, ReadWrite = 4,
};
// Discard lets the contents go after the pass. It fits a multisampled target that has been
// resolved, or a depth buffer that no later pass reads.
enum class StoreOp : std::uint32_t { Undefined = 0, Store = 1, Discard = 2 };
// The two Success values come with a texture to draw to. Outdated asks for a new
// surface_configure, usually after a resize, and Lost for a new surface.
enum class SurfaceGetCurrentTextureStatus : std::uint32_t {
  SuccessOptimal = 1, SuccessSuboptimal = 2, Timeout = 3, Outdated = 4, Lost = 5, Error = 6,
};
enum class TextureAspect : std::uint32_t { Undefined = 0, All = 1, StencilOnly = 2, DepthOnly = 3 };
enum class TextureDimension : std::uint32_t { Undefined = 0, D1 = 1, D2 = 2, D3 = 3 };
// The gaps are numbers with no name here. A format added later needs its own measured number, not
// the next free one, or textures would silently get another format.
enum class TextureFormat : std::uint32_t {
  Undefined = 0x00,
  R8Unorm = 0x01,
  R16Uint = 0x05,
  R16Float = 0x07,
  RG8Unorm = 0x08,
  R32Float = 0x0C,
  R32Uint = 0x0D,
  RG16Float = 0x11,
  RGBA8Unorm = 0x12,
  RGBA8UnormSrgb = 0x13,
  BGRA8Unorm = 0x17,
  BGRA8UnormSrgb = 0x18,
  RGB10A2Unorm = 0x1A,
  RG11B10Ufloat = 0x1B,
  RG32Float = 0x1D,
  RGBA16Float = 0x22,
  RGBA32Float = 0x23,
  Depth16Unorm = 0x27,
  Depth24Plus = 0x28,
  Depth24PlusStencil8 = 0x29,
  Depth32Float = 0x2A,
};
// Float lets a filtering sampler read the texture and UnfilterableFloat does not. Sint and Uint
// textures are read with textureLoad and can't be filtered.
enum class TextureSampleType : std::uint32_t {
  BindingNotUsed = 0, Undefined = 1, Float = 2, UnfilterableFloat = 3, Depth = 4, Sint = 5, Uint = 6,
};
enum class TextureViewDimension : std::uint32_t {
  Undefined = 0, D1 = 1, D2 = 2, D2Array = 3, Cube = 4, CubeArray = 5, D3 = 6,
};
// The Unorm formats reach the shader as floats, with byte 255 read as 1.0, while Uint8x4 arrives
// as integers. The shader input's base type has to agree with the format.
enum class VertexFormat : std::uint32_t {
  Uint8x4 = 0x03, Unorm8x4 = 0x09, Uint16x2 = 0x0E, Float16x2 = 0x1A, Float16x4 = 0x1B,
  Float32 = 0x1C, Float32x2 = 0x1D, Float32x3 = 0x1E, Float32x4 = 0x1F, Uint32 = 0x20,
  Uint32x2 = 0x21, Uint32x4 = 0x23, Sint32 = 0x24,
};
enum class VertexStepMode : std::uint32_t { Undefined = 0, Vertex = 1, Instance = 2 };

namespace buffer_usage {
// Map usages allow just one partner each: kMapRead goes with kCopyDst, so a readback buffer is 0x1
// | 0x8 = 0x9, and kMapWrite goes with kCopySrc. Other buffers get their data through
// queue_write_buffer or a copy, which needs kCopyDst.
inline constexpr Flags kMapRead = 0x1, kMapWrite = 0x2, kCopySrc = 0x4, kCopyDst = 0x8,
                       kIndex = 0x10, kVertex = 0x20, kUniform = 0x40, kStorage = 0x80,
                       kIndirect = 0x100, kQueryResolve = 0x200;
}
namespace texture_usage {
// A target that is drawn to and sampled later is 0x10 | 0x4 = 0x14. A transient attachment joins
// kRenderAttachment alone, as its contents don't outlive the pass.
inline constexpr Flags kCopySrc = 0x1, kCopyDst = 0x2, kTextureBinding = 0x4,
                       kStorageBinding = 0x8, kRenderAttachment = 0x10, kTransientAttachment = 0x20;
}
namespace shader_stage {
// Combined in BindGroupLayoutEntry::visibility: 0x1 | 0x2 = 0x3 lets both the vertex and the
// fragment shader see a binding.
inline constexpr Flags kVertex = 0x1, kFragment = 0x2, kCompute = 0x4;
}
namespace map_mode {
inline constexpr Flags kRead = 0x1, kWrite = 0x2;
}
namespace color_write {
// One bit for each of the four channels: 1 + 2 + 4 + 8 = 0xF.
inline constexpr Flags kAll = 0xF;
}

// ---- plain records -----------------------------------------------------------------------

struct StringView {  // 16 bytes
  // Not owned. Text handed to a callback lives for the length of that call, so copy what has to
  // stay, and go by the length, as a NUL need not follow.
  const char* data = nullptr;
  std::size_t length = kStrlen;
};
// The common head of the input extensions. It is their first member, so its address is also the
// record's address, which is how the library gets from the chain to the whole record. The chained
// record must stay alive until the call returns.
struct ChainedStruct {  // 16 bytes
  const ChainedStruct* next = nullptr;
  SType s_type{};
};
// The same layout, but writable, for records that the library fills.
struct ChainedStructOut {  // 16 bytes
  ChainedStructOut* next = nullptr;
  SType s_type{};
};
struct Future {  // 8 bytes
  std::uint64_t id = 0;
};

using RequestAdapterCallback = void (*)(RequestAdapterStatus status, Adapter adapter,
                                        StringView message, void* userdata1, void* userdata2);
using RequestDeviceCallback = void (*)(RequestDeviceStatus status, Device device,
                                       StringView message, void* userdata1, void* userdata2);
using DeviceLostCallback = void (*)(const Device* device, DeviceLostReason reason,
                                    StringView message, void* userdata1, void* userdata2);
using UncapturedErrorCallback = void (*)(const Device* device, ErrorType type, StringView message,
                                         void* userdata1, void* userdata2);
using PopErrorScopeCallback = void (*)(PopErrorScopeStatus status, ErrorType type,
                                       StringView message, void* userdata1, void* userdata2);
// Numbered by rising severity, so a threshold can compare the values.
enum class LoggingType : std::uint32_t { Verbose = 1, Info = 2, Warning = 3, Error = 4 };
using LoggingCallback = void (*)(LoggingType type, StringView message, void* userdata1,
                                 void* userdata2);
using BufferMapCallback = void (*)(MapAsyncStatus status, StringView message, void* userdata1,
                                   void* userdata2);

// One layout serves every callback that comes with a mode (40 bytes).
template <class Callback>
struct CallbackInfo {
  const ChainedStruct* next = nullptr;
  // The default makes the owner of the instance call instance_process_events regularly; a request
  // waits for that before its callback runs.
  CallbackMode mode = CallbackMode::AllowProcessEvents;
  Callback callback = nullptr;
  // Handed back untouched. What they point to must live until the callback has run, and for a
  // device loss callback that can be as late as the device's end.
  void* userdata1 = nullptr;
  void* userdata2 = nullptr;
};
using RequestAdapterCallbackInfo = CallbackInfo<RequestAdapterCallback>;
using RequestDeviceCallbackInfo = CallbackInfo<RequestDeviceCallback>;
using DeviceLostCallbackInfo = CallbackInfo<DeviceLostCallback>;
using PopErrorScopeCallbackInfo = CallbackInfo<PopErrorScopeCallback>;
using BufferMapCallbackInfo = CallbackInfo<BufferMapCallback>;

struct UncapturedErrorCallbackInfo {  // 32 bytes: no mode, it may fire on any thread
  const ChainedStruct* next = nullptr;
  // Gets the errors that no error scope caught. Since the thread is not fixed, whatever the
  // callback shares with the rest of the game needs a lock or an atomic.
  UncapturedErrorCallback callback = nullptr;
  void* userdata1 = nullptr;
  void* userdata2 = nullptr;
};

// Laid out like UncapturedErrorCallbackInfo but set at another time: this one goes to
// device_set_logging_callback on a finished device, the other into DeviceDescriptor before the
// device exists.
struct LoggingCallbackInfo {  // 32 bytes
  const ChainedStruct* next = nullptr;
  LoggingCallback callback = nullptr;
  void* userdata1 = nullptr;
  void* userdata2 = nullptr;
};

struct InstanceCapabilities {  // 24 bytes
  ChainedStructOut* next = nullptr;
  // Off by default; it matters for waits with a timeout, not for polling through
  // instance_process_events.
  Bool timed_wait_any_enable = 0;
  std::size_t timed_wait_any_max_count = 0;
};
struct InstanceDescriptor {  // 32 bytes
  const ChainedStruct* next = nullptr;
  InstanceCapabilities capabilities{};
};

struct RequestAdapterOptions {  // 32 bytes
  // Eight bytes followed by four 4-byte members put the surface handle at offset 24 with no
  // padding.
  const ChainedStruct* next = nullptr;
  FeatureLevel feature_level = FeatureLevel::Undefined;
  // A hint for machines with more than one GPU, not a demand.
  PowerPreference power_preference = PowerPreference::Undefined;
  Bool force_fallback_adapter = 0;
  BackendType backend_type = BackendType::Undefined;
  // Null asks for an adapter without regard to presenting. To draw to a window, create the surface
  // first and pass it here, or the adapter may be unable to serve it.
  Surface compatible_surface = nullptr;
};

// The strings belong to the library until adapter_info_free_members gets the record, so copy them
// first; afterwards the views dangle.
struct AdapterInfo {  // 96 bytes, filled by the library; free with adapter_info_free_members
  ChainedStructOut* next = nullptr;
  StringView vendor{};
  StringView architecture{};
  StringView device{};
  StringView description{};
  BackendType backend_type{};
  AdapterType adapter_type{};
  std::uint32_t vendor_id = 0;
  std::uint32_t device_id = 0;
  // The range of subgroup widths a shader may meet, so code that needs a fixed width can't assume
  // it when the two values differ.
  std::uint32_t subgroup_min_size = 0;
  std::uint32_t subgroup_max_size = 0;
};

// 152 bytes: this build has no per-stage storage limits at the end.
struct Limits {
  // Null, or a CompatibilityModeLimits to be filled or requested along with these.
  ChainedStructOut* next = nullptr;
  std::uint32_t max_texture_dimension_1d = 0;
  std::uint32_t max_texture_dimension_2d = 0;
  std::uint32_t max_texture_dimension_3d = 0;
  std::uint32_t max_texture_array_layers = 0;
  std::uint32_t max_bind_groups = 0;
  // A joint budget for a pipeline: bind group slots and vertex buffer slots are added up, so
  // staying below each single limit may not be enough.
  std::uint32_t max_bind_groups_plus_vertex_buffers = 0;
  std::uint32_t max_bindings_per_bind_group = 0;
  std::uint32_t max_dynamic_uniform_buffers_per_pipeline_layout = 0;
  std::uint32_t max_dynamic_storage_buffers_per_pipeline_layout = 0;
  std::uint32_t max_sampled_textures_per_shader_stage = 0;
  std::uint32_t max_samplers_per_shader_stage = 0;
  std::uint32_t max_storage_buffers_per_shader_stage = 0;
  std::uint32_t max_storage_textures_per_shader_stage = 0;
  std::uint32_t max_uniform_buffers_per_shader_stage = 0;
  std::uint64_t max_uniform_buffer_binding_size = 0;
  std::uint64_t max_storage_buffer_binding_size = 0;
  // The two alignments run the other way from the max limits: smaller is better. With 256, records
  // of 300 bytes in one uniform buffer must start 512 bytes apart to be reached by offset.
  std::uint32_t min_uniform_buffer_offset_alignment = 0;
  std::uint32_t min_storage_buffer_offset_alignment = 0;
  std::uint32_t max_vertex_buffers = 0;
  std::uint64_t max_buffer_size = 0;
  std::uint32_t max_vertex_attributes = 0;
  std::uint32_t max_vertex_buffer_array_stride = 0;
  std::uint32_t max_inter_stage_shader_variables = 0;
  std::uint32_t max_color_attachments = 0;
  // Adds up over the targets of a pass: two RGBA16Float at 8 bytes and one RGBA32Float at 16 need
  // 32.
  std::uint32_t max_color_attachment_bytes_per_sample = 0;
  std::uint32_t max_compute_workgroup_storage_size = 0;
  // Bounds the product of the three sizes that follow: an 8 x 8 x 4 workgroup has 256 invocations,
  // however small each side is.
  std::uint32_t max_compute_invocations_per_workgroup = 0;
  std::uint32_t max_compute_workgroup_size_x = 0;
  std::uint32_t max_compute_workgroup_size_y = 0;
  std::uint32_t max_compute_workgroup_size_z = 0;
  // Counts workgroups, not items: 1,000,000 items in groups of 64 take 15,625 along one dimension.
  std::uint32_t max_compute_workgroups_per_dimension = 0;
  std::uint32_t max_immediate_size = 0;
};

// Chained on Limits at the compatibility level, where storage in vertex and fragment shaders
// has limits of its own (the core level has none: they equal the per-stage limits).
struct CompatibilityModeLimits {  // 32 bytes
  // The tag is preset, so the record just has to be hung on Limits::next before the limits call.
  ChainedStructOut chain{nullptr, SType::CompatibilityModeLimits};
  std::uint32_t max_storage_buffers_in_vertex_stage = 0;
  std::uint32_t max_storage_textures_in_vertex_stage = 0;
  std::uint32_t max_storage_buffers_in_fragment_stage = 0;
  std::uint32_t max_storage_textures_in_fragment_stage = 0;
};

// The array belongs to the library until supported_features_free_members; for a single question,
// adapter_has_feature needs no list and no freeing.
struct SupportedFeatures {  // 16 bytes
  std::size_t feature_count = 0;
  const FeatureName* features = nullptr;
};

struct QueueDescriptor {  // 24 bytes
  const ChainedStruct* next = nullptr;
  StringView label{};
};

// Limits and features have to be asked for here. What the adapter offers beyond them stays
// unavailable on the device, and asking for more than it offers fails the request.
struct DeviceDescriptor {  // 144 bytes
  const ChainedStruct* next = nullptr;
  StringView label{};
  std::size_t required_feature_count = 0;
  const FeatureName* required_features = nullptr;
  // Null gives the default limits, not the adapter's best.
  const Limits* required_limits = nullptr;
  QueueDescriptor default_queue{};
  DeviceLostCallbackInfo device_lost_callback_info{};
  UncapturedErrorCallbackInfo uncaptured_error_callback_info{};
};

// Dawn's blob cache: the device asks these for data it compiled before and hands over what it
// compiles now. Load is asked first with no buffer for the size, then with one of that size.
using LoadCacheDataFunction = std::size_t (*)(const void* key, std::size_t key_size, void* value,
                                              std::size_t value_size, void* userdata);
using StoreCacheDataFunction = void (*)(const void* key, std::size_t key_size, const void* value,
                                        std::size_t value_size, void* userdata);
// For an entry of 4096 bytes, load is first called with size 0 and returns 4096, then called again
// to fill that many. Both functions get the same userdata, which must stay valid while the device
// can compile.
struct DawnCacheDeviceDescriptor {  // 56 bytes, chained on the DeviceDescriptor
  ChainedStruct chain{nullptr, SType::DawnCacheDeviceDescriptor};
  // Keeps cached data of different users apart, as the same key text is needed to find an entry
  // again.
  StringView isolation_key{};
  LoadCacheDataFunction load = nullptr;
  StoreCacheDataFunction store = nullptr;
  void* userdata = nullptr;
};

// Height and depth default to 1, so setting the width alone describes a row. The last member
// counts slices of a 3D texture but layers of a 2D one.
struct Extent3D {  // 12 bytes
  std::uint32_t width = 0;
  std::uint32_t height = 1;
  std::uint32_t depth_or_array_layers = 1;
};
struct Origin3D {  // 12 bytes
  std::uint32_t x = 0, y = 0, z = 0;
};
// Doubles whatever the target's format; the library converts them, and integer formats take whole
// numbers.
struct Color {  // 32 bytes
  double r = 0, g = 0, b = 0, a = 0;
};

struct BufferDescriptor {  // 48 bytes
  const ChainedStruct* next = nullptr;
  StringView label{};
  Flags usage = 0;
  std::uint64_t size = 0;
  // The buffer starts out mapped even without a map usage, which suits a first upload: fill
  // buffer_get_mapped_range, then buffer_unmap before the GPU uses it. The size must then be a
  // multiple of 4, so 10 bytes become 12.
  Bool mapped_at_creation = 0;
};

struct TextureDescriptor {  // 80 bytes
  const ChainedStruct* next = nullptr;
  StringView label{};
  Flags usage = 0;
  TextureDimension dimension = TextureDimension::D2;
  Extent3D size{};
  TextureFormat format = TextureFormat::Undefined;
  // A full chain for 256 x 128 has 9 levels, halving the longer side down to 1.
  std::uint32_t mip_level_count = 1;
  std::uint32_t sample_count = 1;
  // Needed when a view will use another format than the texture's own. Just the sRGB twin may be
  // listed, such as RGBA8UnormSrgb for RGBA8Unorm.
  std::size_t view_format_count = 0;
  const TextureFormat* view_formats = nullptr;
};

// Compatibility level: a texture is bound through one view dimension, fixed at creation.
struct TextureBindingViewDimensionDescriptor {  // 24 bytes
  ChainedStruct chain{nullptr, SType::TextureBindingViewDimensionDescriptor};
  // The views bound later must use this same dimension; Undefined lets the library derive it from
  // the texture.
  TextureViewDimension texture_binding_view_dimension = TextureViewDimension::Undefined;
};

// The defaults describe the whole texture: format, dimension and usage are taken from it when left
// Undefined or 0. A view of one mip level, as for rendering into it, sets base_mip_level and a
// count of 1.
struct TextureViewDescriptor {  // 64 bytes
  const ChainedStruct* next = nullptr;
  StringView label{};
  TextureFormat format = TextureFormat::Undefined;
  TextureViewDimension dimension = TextureViewDimension::Undefined;
  std::uint32_t base_mip_level = 0;
  std::uint32_t mip_level_count = kMipLevelCountUndefined;
  std::uint32_t base_array_layer = 0;
  std::uint32_t array_layer_count = kArrayLayerCountUndefined;
  TextureAspect aspect = TextureAspect::All;
  Flags usage = 0;
};

struct SamplerDescriptor {  // 64 bytes
  const ChainedStruct* next = nullptr;
  StringView label{};
  AddressMode address_mode_u = AddressMode::ClampToEdge;
  AddressMode address_mode_v = AddressMode::ClampToEdge;
  AddressMode address_mode_w = AddressMode::ClampToEdge;
  FilterMode mag_filter = FilterMode::Nearest;
  FilterMode min_filter = FilterMode::Nearest;
  MipmapFilterMode mipmap_filter = MipmapFilterMode::Nearest;
  float lod_min_clamp = 0.0f;
  float lod_max_clamp = 32.0f;
  CompareFunction compare = CompareFunction::Undefined;
  // One means no anisotropy. A higher value needs all three filters to be Linear, and the defaults
  // here are Nearest.
  std::uint16_t max_anisotropy = 1;
};

struct BufferBindingLayout {  // 24 bytes
  const ChainedStruct* next = nullptr;
  BufferBindingType type = BufferBindingType::BindingNotUsed;
  // Moves the offset choice to the set_bind_group call. The BindGroupEntry then needs an explicit
  // size, since a whole-size binding leaves no room for any offset above 0.
  Bool has_dynamic_offset = 0;
  // Zero puts off the size check until a draw or dispatch; a real size has it done once, when the
  // bind group is made.
  std::uint64_t min_binding_size = 0;
};
struct SamplerBindingLayout {  // 16 bytes
  const ChainedStruct* next = nullptr;
  SamplerBindingType type = SamplerBindingType::BindingNotUsed;
};
struct TextureBindingLayout {  // 24 bytes
  const ChainedStruct* next = nullptr;
  TextureSampleType sample_type = TextureSampleType::BindingNotUsed;
  TextureViewDimension view_dimension = TextureViewDimension::Undefined;
  Bool multisampled = 0;
};
struct StorageTextureBindingLayout {  // 24 bytes
  const ChainedStruct* next = nullptr;
  StorageTextureAccess access = StorageTextureAccess::BindingNotUsed;
  TextureFormat format = TextureFormat::Undefined;
  TextureViewDimension view_dimension = TextureViewDimension::Undefined;
};
// Set the type in one of the four layouts and leave the others at BindingNotUsed. The 4-byte
// members before visibility and before buffer are each followed by 4 bytes of padding.
struct BindGroupLayoutEntry {  // 120 bytes
  const ChainedStruct* next = nullptr;
  std::uint32_t binding = 0;
  Flags visibility = 0;
  std::uint32_t binding_array_size = 0;
  BufferBindingLayout buffer{};
  SamplerBindingLayout sampler{};
  TextureBindingLayout texture{};
  StorageTextureBindingLayout storage_texture{};
};
struct BindGroupLayoutDescriptor {  // 40 bytes
  const ChainedStruct* next = nullptr;
  StringView label{};
  std::size_t entry_count = 0;
  const BindGroupLayoutEntry* entries = nullptr;
};
// Set one of buffer, sampler and texture_view, to match the layout entry with the same binding
// number; offset and size count for buffers alone. The offset must fit the alignment in Limits.
struct BindGroupEntry {  // 56 bytes
  const ChainedStruct* next = nullptr;
  std::uint32_t binding = 0;
  Buffer buffer = nullptr;
  std::uint64_t offset = 0;
  std::uint64_t size = kWholeSize;
  Sampler sampler = nullptr;
  TextureView texture_view = nullptr;
};
struct BindGroupDescriptor {  // 48 bytes
  const ChainedStruct* next = nullptr;
  StringView label{};
  BindGroupLayout layout = nullptr;
  std::size_t entry_count = 0;
  const BindGroupEntry* entries = nullptr;
};
struct PipelineLayoutDescriptor {  // 48 bytes
  const ChainedStruct* next = nullptr;
  StringView label{};
  // The array index is the group number in the shader, so the order matters.
  std::size_t bind_group_layout_count = 0;
  const BindGroupLayout* bind_group_layouts = nullptr;
  std::uint32_t immediate_size = 0;
};

// Holds no shader text of its own: next has to point to the chain of a ShaderSourceWGSL.
struct ShaderModuleDescriptor {  // 24 bytes
  const ChainedStruct* next = nullptr;
  StringView label{};
};
struct ShaderSourceWGSL {  // 32 bytes
  ChainedStruct chain{nullptr, SType::ShaderSourceWGSL};
  StringView code{};
};

// Sets a WGSL override constant, named by the key or by its numeric id written as text. The value
// is a double here and is converted to the constant's type.
struct ConstantEntry {  // 32 bytes
  const ChainedStruct* next = nullptr;
  StringView key{};
  double value = 0;
};
struct ComputeState {  // 48 bytes
  const ChainedStruct* next = nullptr;
  ShaderModule module = nullptr;
  // May stay unset when the module has a single entry point for the stage; with several, the name
  // is needed.
  StringView entry_point{};
  std::size_t constant_count = 0;
  const ConstantEntry* constants = nullptr;
};
struct ComputePipelineDescriptor {  // 80 bytes
  const ChainedStruct* next = nullptr;
  StringView label{};
  // Null has the library derive the layout from the shader. Its bind group layouts then come from
  // compute_pipeline_get_bind_group_layout, and groups made with them fit this pipeline alone.
  PipelineLayout layout = nullptr;
  ComputeState compute{};
};

// The zero default names no format, so one must be set. The offset counts from the start of a
// vertex, not of the buffer.
struct VertexAttribute {  // 32 bytes
  const ChainedStruct* next = nullptr;
  VertexFormat format{};
  std::uint64_t offset = 0;
  std::uint32_t shader_location = 0;
};
struct VertexBufferLayout {  // 40 bytes
  const ChainedStruct* next = nullptr;
  VertexStepMode step_mode = VertexStepMode::Vertex;
  // Distance between elements, a multiple of 4. A Float32x3 position and an Unorm8x4 colour take
  // 12 + 4 = 16, with offsets 0 and 12. Zero feeds the same element to every vertex.
  std::uint64_t array_stride = 0;
  std::size_t attribute_count = 0;
  const VertexAttribute* attributes = nullptr;
};
struct VertexState {  // 64 bytes
  const ChainedStruct* next = nullptr;
  ShaderModule module = nullptr;
  StringView entry_point{};
  std::size_t constant_count = 0;
  const ConstantEntry* constants = nullptr;
  // The array index is the slot later passed to render_pass_set_vertex_buffer.
  std::size_t buffer_count = 0;
  const VertexBufferLayout* buffers = nullptr;
};
struct PrimitiveState {  // 32 bytes
  const ChainedStruct* next = nullptr;
  PrimitiveTopology topology = PrimitiveTopology::TriangleList;
  // Needed when a strip topology is drawn with indices, because the restart value depends on the
  // index width.
  IndexFormat strip_index_format = IndexFormat::Undefined;
  FrontFace front_face = FrontFace::CCW;
  CullMode cull_mode = CullMode::None;
  Bool unclipped_depth = 0;
};
// The defaults always pass and keep the stored value, so the stencil test has no effect until
// something is changed.
struct StencilFaceState {  // 16 bytes
  CompareFunction compare = CompareFunction::Always;
  StencilOperation fail_op = StencilOperation::Keep;
  StencilOperation depth_fail_op = StencilOperation::Keep;
  StencilOperation pass_op = StencilOperation::Keep;
};
struct DepthStencilState {  // 72 bytes
  const ChainedStruct* next = nullptr;
  TextureFormat format = TextureFormat::Undefined;
  // Undefined is not a silent false: a format with depth needs a real choice here, and
  // depth_compare one where depth is tested or written.
  OptionalBool depth_write_enabled = OptionalBool::Undefined;
  CompareFunction depth_compare = CompareFunction::Undefined;
  StencilFaceState stencil_front{};
  StencilFaceState stencil_back{};
  std::uint32_t stencil_read_mask = 0xFFFFFFFF;
  std::uint32_t stencil_write_mask = 0xFFFFFFFF;
  std::int32_t depth_bias = 0;
  float depth_bias_slope_scale = 0.0f;
  float depth_bias_clamp = 0.0f;
};
struct MultisampleState {  // 24 bytes
  const ChainedStruct* next = nullptr;
  // Must equal the sample_count of the pass's attachments; 1 turns multisampling off.
  std::uint32_t count = 1;
  std::uint32_t mask = 0xFFFFFFFF;
  Bool alpha_to_coverage_enabled = 0;
};
// The defaults give source * 1 + destination * 0, a plain overwrite, the same picture as without
// blending.
struct BlendComponent {  // 12 bytes
  BlendOperation operation = BlendOperation::Add;
  BlendFactor src_factor = BlendFactor::One;
  BlendFactor dst_factor = BlendFactor::Zero;
};
struct BlendState {  // 24 bytes
  BlendComponent color{};
  BlendComponent alpha{};
};
struct ColorTargetState {  // 32 bytes
  const ChainedStruct* next = nullptr;
  TextureFormat format = TextureFormat::Undefined;
  // Null switches blending off for this target; it must stay null for formats that can't be
  // blended.
  const BlendState* blend = nullptr;
  Flags write_mask = color_write::kAll;
};
struct FragmentState {  // 64 bytes
  const ChainedStruct* next = nullptr;
  ShaderModule module = nullptr;
  StringView entry_point{};
  std::size_t constant_count = 0;
  const ConstantEntry* constants = nullptr;
  // Target i receives the fragment output at location i, and its format must equal that of colour
  // attachment i in the pass.
  std::size_t target_count = 0;
  const ColorTargetState* targets = nullptr;
};
// The pipeline is checked against the pass it is used in: colour formats, depth format and sample
// count must agree.
struct RenderPipelineDescriptor {  // 168 bytes
  const ChainedStruct* next = nullptr;
  StringView label{};
  PipelineLayout layout = nullptr;
  VertexState vertex{};
  PrimitiveState primitive{};
  const DepthStencilState* depth_stencil = nullptr;
  MultisampleState multisample{};
  // Null makes a pipeline without colour output, as for a shadow map, where depth alone is
  // written.
  const FragmentState* fragment = nullptr;
};

struct CommandEncoderDescriptor {  // 24 bytes
  const ChainedStruct* next = nullptr;
  StringView label{};
};
// Used when the encoder is finished, after its passes have ended. The resulting command buffer can
// be submitted once.
struct CommandBufferDescriptor {  // 24 bytes
  const ChainedStruct* next = nullptr;
  StringView label{};
};
struct PassTimestampWrites {  // 24 bytes
  const ChainedStruct* next = nullptr;
  QuerySet query_set = nullptr;
  // The highest value leaves that end of the pass untimed. Otherwise it is an index into the query
  // set, and the two indices must differ.
  std::uint32_t beginning_of_pass_write_index = UINT32_MAX;
  std::uint32_t end_of_pass_write_index = UINT32_MAX;
};
struct RenderPassColorAttachment {  // 72 bytes
  const ChainedStruct* next = nullptr;
  TextureView view = nullptr;
  std::uint32_t depth_slice = kDepthSliceUndefined;
  // For a multisampled view, the single-sample view that gets the averaged result; null for no
  // resolve.
  TextureView resolve_target = nullptr;
  LoadOp load_op = LoadOp::Clear;
  StoreOp store_op = StoreOp::Store;
  Color clear_value{};
};
// An aspect that is written needs both its load and its store op; one that is read-only or absent
// from the format needs them Undefined. The defaults therefore suit the missing stencil half of a
// pure depth format.
struct RenderPassDepthStencilAttachment {  // 48 bytes
  const ChainedStruct* next = nullptr;
  TextureView view = nullptr;
  LoadOp depth_load_op = LoadOp::Undefined;
  StoreOp depth_store_op = StoreOp::Undefined;
  // With a clear to 0, a Less test passes nothing while Greater lets in anything above it, so this
  // value goes together with the pipeline's depth_compare.
  float depth_clear_value = 0.0f;
  Bool depth_read_only = 0;
  LoadOp stencil_load_op = LoadOp::Undefined;
  StoreOp stencil_store_op = StoreOp::Undefined;
  std::uint32_t stencil_clear_value = 0;
  Bool stencil_read_only = 0;
};
struct RenderPassDescriptor {  // 64 bytes
  const ChainedStruct* next = nullptr;
  StringView label{};
  std::size_t color_attachment_count = 0;
  const RenderPassColorAttachment* color_attachments = nullptr;
  const RenderPassDepthStencilAttachment* depth_stencil_attachment = nullptr;
  QuerySet occlusion_query_set = nullptr;
  const PassTimestampWrites* timestamp_writes = nullptr;
};
struct ComputePassDescriptor {  // 32 bytes
  const ChainedStruct* next = nullptr;
  StringView label{};
  const PassTimestampWrites* timestamp_writes = nullptr;
};
struct QuerySetDescriptor {  // 32 bytes
  const ChainedStruct* next = nullptr;
  StringView label{};
  QueryType type = QueryType::Timestamp;
  // Each result takes 8 bytes when resolved: two passes timed at both ends need 4 queries and a
  // 32-byte buffer with kQueryResolve.
  std::uint32_t count = 0;
};

struct TexelCopyBufferLayout {  // 16 bytes
  std::uint64_t offset = 0;
  std::uint32_t bytes_per_row = 0;
  std::uint32_t rows_per_image = 0;
};
// Copies through a command encoder need bytes_per_row as a multiple of 256: a row of 100 RGBA8
// texels is 400 bytes and gets 512. queue_write_texture takes the layout without the buffer and
// accepts tight rows.
struct TexelCopyBufferInfo {  // 24 bytes
  TexelCopyBufferLayout layout{};
  Buffer buffer = nullptr;
};
// The origin is in texels of the chosen mip level, not of level 0: level 2 of a 256-wide texture
// is 64 wide.
struct TexelCopyTextureInfo {  // 32 bytes
  Texture texture = nullptr;
  std::uint32_t mip_level = 0;
  Origin3D origin{};
  TextureAspect aspect = TextureAspect::All;
};

// Names no window by itself; next has to lead to one of the two platform records below.
struct SurfaceDescriptor {  // 24 bytes
  const ChainedStruct* next = nullptr;
  StringView label{};
};
struct SurfaceSourceXlibWindow {  // 32 bytes
  ChainedStruct chain{nullptr, SType::SurfaceSourceXlibWindow};
  // The Display pointer, kept as void* so that no Xlib header is needed here. The connection has
  // to outlive the surface.
  void* display = nullptr;
  std::uint64_t window = 0;
};
struct SurfaceSourceWindowsHWND {  // 32 bytes
  ChainedStruct chain{nullptr, SType::SurfaceSourceWindowsHWND};
  void* hinstance = nullptr;
  void* hwnd = nullptr;
};
// Passed again whenever the window's size changes. Zero width or height is invalid, so a minimised
// window has to wait.
struct SurfaceConfiguration {  // 64 bytes
  const ChainedStruct* next = nullptr;
  Device device = nullptr;
  TextureFormat format = TextureFormat::Undefined;
  Flags usage = texture_usage::kRenderAttachment;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::size_t view_format_count = 0;
  const TextureFormat* view_formats = nullptr;
  CompositeAlphaMode alpha_mode = CompositeAlphaMode::Auto;
  PresentMode present_mode = PresentMode::Fifo;
};
// The arrays are the library's until surface_capabilities_free_members; take the chosen values out
// first. The first format is the preferred one.
struct SurfaceCapabilities {  // 64 bytes, filled by the library
  ChainedStructOut* next = nullptr;
  Flags usages = 0;
  std::size_t format_count = 0;
  const TextureFormat* formats = nullptr;
  std::size_t present_mode_count = 0;
  const PresentMode* present_modes = nullptr;
  std::size_t alpha_mode_count = 0;
  const CompositeAlphaMode* alpha_modes = nullptr;
};
struct SurfaceTexture {  // 24 bytes
  ChainedStructOut* next = nullptr;
  Texture texture = nullptr;
  // Starts as 0, which is no named status, so a record that was not filled can't pass for a
  // success. Read it before touching the texture.
  SurfaceGetCurrentTextureStatus status{};
};

// ---- functions ---------------------------------------------------------------------------
// X(member, exported name, return type, parameter list)
#define KOR_GPU_PROCS(X)                                                                        \
  X(create_instance, "wgpuCreateInstance", Instance, (const InstanceDescriptor*))               \
  X(instance_release, "wgpuInstanceRelease", void, (Instance))                                  \
  X(instance_request_adapter, "wgpuInstanceRequestAdapter", Future,                             \
    (Instance, const RequestAdapterOptions*, RequestAdapterCallbackInfo))                       \
  X(instance_process_events, "wgpuInstanceProcessEvents", void, (Instance))                     \
  X(instance_create_surface, "wgpuInstanceCreateSurface", Surface,                              \
    (Instance, const SurfaceDescriptor*))                                                       \
  X(adapter_release, "wgpuAdapterRelease", void, (Adapter))                                     \
  X(adapter_get_info, "wgpuAdapterGetInfo", Status, (Adapter, AdapterInfo*))                    \
  X(adapter_info_free_members, "wgpuAdapterInfoFreeMembers", void, (AdapterInfo))               \
  X(adapter_get_limits, "wgpuAdapterGetLimits", Status, (Adapter, Limits*))                     \
  X(adapter_get_features, "wgpuAdapterGetFeatures", void, (Adapter, SupportedFeatures*))        \
  X(adapter_has_feature, "wgpuAdapterHasFeature", Bool, (Adapter, FeatureName))                 \
  X(supported_features_free_members, "wgpuSupportedFeaturesFreeMembers", void,                  \
    (SupportedFeatures))                                                                        \
  X(adapter_request_device, "wgpuAdapterRequestDevice", Future,                                 \
    (Adapter, const DeviceDescriptor*, RequestDeviceCallbackInfo))                              \
  X(device_release, "wgpuDeviceRelease", void, (Device))                                        \
  X(device_destroy, "wgpuDeviceDestroy", void, (Device))                                        \
  X(device_get_queue, "wgpuDeviceGetQueue", Queue, (Device))                                    \
  X(device_get_limits, "wgpuDeviceGetLimits", Status, (Device, Limits*))                        \
  X(device_has_feature, "wgpuDeviceHasFeature", Bool, (Device, FeatureName))                    \
  X(device_set_logging_callback, "wgpuDeviceSetLoggingCallback", void,                         \
    (Device, LoggingCallbackInfo))                                                              \
  X(device_push_error_scope, "wgpuDevicePushErrorScope", void, (Device, ErrorFilter))           \
  X(device_pop_error_scope, "wgpuDevicePopErrorScope", Future,                                  \
    (Device, PopErrorScopeCallbackInfo))                                                        \
  X(device_create_buffer, "wgpuDeviceCreateBuffer", Buffer, (Device, const BufferDescriptor*))  \
  X(device_create_texture, "wgpuDeviceCreateTexture", Texture,                                  \
    (Device, const TextureDescriptor*))                                                         \
  X(device_create_sampler, "wgpuDeviceCreateSampler", Sampler,                                  \
    (Device, const SamplerDescriptor*))                                                         \
  X(device_create_bind_group_layout, "wgpuDeviceCreateBindGroupLayout", BindGroupLayout,        \
    (Device, const BindGroupLayoutDescriptor*))                                                 \
  X(device_create_bind_group, "wgpuDeviceCreateBindGroup", BindGroup,                           \
    (Device, const BindGroupDescriptor*))                                                       \
  X(device_create_pipeline_layout, "wgpuDeviceCreatePipelineLayout", PipelineLayout,            \
    (Device, const PipelineLayoutDescriptor*))                                                  \
  X(device_create_shader_module, "wgpuDeviceCreateShaderModule", ShaderModule,                  \
    (Device, const ShaderModuleDescriptor*))                                                    \
  X(device_create_compute_pipeline, "wgpuDeviceCreateComputePipeline", ComputePipeline,         \
    (Device, const ComputePipelineDescriptor*))                                                 \
  X(device_create_render_pipeline, "wgpuDeviceCreateRenderPipeline", RenderPipeline,            \
    (Device, const RenderPipelineDescriptor*))                                                  \
  X(device_create_command_encoder, "wgpuDeviceCreateCommandEncoder", CommandEncoder,            \
    (Device, const CommandEncoderDescriptor*))                                                  \
  X(device_create_query_set, "wgpuDeviceCreateQuerySet", QuerySet,                              \
    (Device, const QuerySetDescriptor*))                                                        \
  X(queue_release, "wgpuQueueRelease", void, (Queue))                                           \
  X(queue_submit, "wgpuQueueSubmit", void, (Queue, std::size_t, const CommandBuffer*))          \
  X(queue_write_buffer, "wgpuQueueWriteBuffer", void,                                           \
    (Queue, Buffer, std::uint64_t, const void*, std::size_t))                                   \
  X(queue_write_texture, "wgpuQueueWriteTexture", void,                                         \
    (Queue, const TexelCopyTextureInfo*, const void*, std::size_t, const TexelCopyBufferLayout*, \
     const Extent3D*))                                                                          \
  X(buffer_release, "wgpuBufferRelease", void, (Buffer))                                        \
  X(buffer_destroy, "wgpuBufferDestroy", void, (Buffer))                                        \
  X(buffer_map_async, "wgpuBufferMapAsync", Future,                                             \
    (Buffer, Flags, std::size_t, std::size_t, BufferMapCallbackInfo))                           \
  X(buffer_get_const_mapped_range, "wgpuBufferGetConstMappedRange", const void*,                \
    (Buffer, std::size_t, std::size_t))                                                         \
  X(buffer_get_mapped_range, "wgpuBufferGetMappedRange", void*,                                 \
    (Buffer, std::size_t, std::size_t))                                                         \
  X(buffer_unmap, "wgpuBufferUnmap", void, (Buffer))                                            \
  X(buffer_get_size, "wgpuBufferGetSize", std::uint64_t, (Buffer))                              \
  X(texture_release, "wgpuTextureRelease", void, (Texture))                                     \
  X(texture_destroy, "wgpuTextureDestroy", void, (Texture))                                     \
  X(texture_create_view, "wgpuTextureCreateView", TextureView,                                  \
    (Texture, const TextureViewDescriptor*))                                                    \
  X(texture_view_release, "wgpuTextureViewRelease", void, (TextureView))                        \
  X(sampler_release, "wgpuSamplerRelease", void, (Sampler))                                     \
  X(bind_group_layout_release, "wgpuBindGroupLayoutRelease", void, (BindGroupLayout))           \
  X(bind_group_layout_add_ref, "wgpuBindGroupLayoutAddRef", void, (BindGroupLayout))            \
  X(bind_group_release, "wgpuBindGroupRelease", void, (BindGroup))                              \
  X(pipeline_layout_release, "wgpuPipelineLayoutRelease", void, (PipelineLayout))               \
  X(shader_module_release, "wgpuShaderModuleRelease", void, (ShaderModule))                     \
  X(compute_pipeline_release, "wgpuComputePipelineRelease", void, (ComputePipeline))            \
  X(compute_pipeline_get_bind_group_layout, "wgpuComputePipelineGetBindGroupLayout",            \
    BindGroupLayout, (ComputePipeline, std::uint32_t))                                          \
  X(render_pipeline_release, "wgpuRenderPipelineRelease", void, (RenderPipeline))               \
  X(render_pipeline_get_bind_group_layout, "wgpuRenderPipelineGetBindGroupLayout",              \
    BindGroupLayout, (RenderPipeline, std::uint32_t))                                           \
  X(query_set_release, "wgpuQuerySetRelease", void, (QuerySet))                                 \
  X(query_set_destroy, "wgpuQuerySetDestroy", void, (QuerySet))                                 \
  X(command_encoder_release, "wgpuCommandEncoderRelease", void, (CommandEncoder))               \
  X(command_encoder_begin_compute_pass, "wgpuCommandEncoderBeginComputePass",                   \
    ComputePassEncoder, (CommandEncoder, const ComputePassDescriptor*))                         \
  X(command_encoder_begin_render_pass, "wgpuCommandEncoderBeginRenderPass", RenderPassEncoder,  \
    (CommandEncoder, const RenderPassDescriptor*))                                              \
  X(command_encoder_copy_buffer_to_buffer, "wgpuCommandEncoderCopyBufferToBuffer", void,        \
    (CommandEncoder, Buffer, std::uint64_t, Buffer, std::uint64_t, std::uint64_t))              \
  X(command_encoder_copy_buffer_to_texture, "wgpuCommandEncoderCopyBufferToTexture", void,      \
    (CommandEncoder, const TexelCopyBufferInfo*, const TexelCopyTextureInfo*, const Extent3D*)) \
  X(command_encoder_copy_texture_to_buffer, "wgpuCommandEncoderCopyTextureToBuffer", void,      \
    (CommandEncoder, const TexelCopyTextureInfo*, const TexelCopyBufferInfo*, const Extent3D*)) \
  X(command_encoder_copy_texture_to_texture, "wgpuCommandEncoderCopyTextureToTexture", void,    \
    (CommandEncoder, const TexelCopyTextureInfo*, const TexelCopyTextureInfo*, const Extent3D*))\
  X(command_encoder_resolve_query_set, "wgpuCommandEncoderResolveQuerySet", void,               \
    (CommandEncoder, QuerySet, std::uint32_t, std::uint32_t, Buffer, std::uint64_t))            \
  X(command_encoder_finish, "wgpuCommandEncoderFinish", CommandBuffer,                          \
    (CommandEncoder, const CommandBufferDescriptor*))                                           \
  X(command_buffer_release, "wgpuCommandBufferRelease", void, (CommandBuffer))                  \
  X(compute_pass_set_pipeline, "wgpuComputePassEncoderSetPipeline", void,                       \
    (ComputePassEncoder, ComputePipeline))                                                      \
  X(compute_pass_set_bind_group, "wgpuComputePassEncoderSetBindGroup", void,                    \
    (ComputePassEncoder, std::uint32_t, BindGroup, std::size_t, const std::uint32_t*))          \
  X(compute_pass_dispatch_workgroups, "wgpuComputePassEncoderDispatchWorkgroups", void,         \
    (ComputePassEncoder, std::uint32_t, std::uint32_t, std::uint32_t))                          \
  X(compute_pass_dispatch_workgroups_indirect,                                                  \
    "wgpuComputePassEncoderDispatchWorkgroupsIndirect", void,                                   \
    (ComputePassEncoder, Buffer, std::uint64_t))                                                \
  X(compute_pass_end, "wgpuComputePassEncoderEnd", void, (ComputePassEncoder))                  \
  X(compute_pass_release, "wgpuComputePassEncoderRelease", void, (ComputePassEncoder))          \
  X(render_pass_set_pipeline, "wgpuRenderPassEncoderSetPipeline", void,                         \
    (RenderPassEncoder, RenderPipeline))                                                        \
  X(render_pass_set_bind_group, "wgpuRenderPassEncoderSetBindGroup", void,                      \
    (RenderPassEncoder, std::uint32_t, BindGroup, std::size_t, const std::uint32_t*))           \
  X(render_pass_set_vertex_buffer, "wgpuRenderPassEncoderSetVertexBuffer", void,                \
    (RenderPassEncoder, std::uint32_t, Buffer, std::uint64_t, std::uint64_t))                   \
  X(render_pass_set_index_buffer, "wgpuRenderPassEncoderSetIndexBuffer", void,                  \
    (RenderPassEncoder, Buffer, IndexFormat, std::uint64_t, std::uint64_t))                     \
  X(render_pass_set_viewport, "wgpuRenderPassEncoderSetViewport", void,                         \
    (RenderPassEncoder, float, float, float, float, float, float))                              \
  X(render_pass_set_scissor_rect, "wgpuRenderPassEncoderSetScissorRect", void,                  \
    (RenderPassEncoder, std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t))            \
  X(render_pass_set_blend_constant, "wgpuRenderPassEncoderSetBlendConstant", void,              \
    (RenderPassEncoder, const Color*))                                                          \
  X(render_pass_draw, "wgpuRenderPassEncoderDraw", void,                                        \
    (RenderPassEncoder, std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t))            \
  X(render_pass_draw_indexed, "wgpuRenderPassEncoderDrawIndexed", void,                         \
    (RenderPassEncoder, std::uint32_t, std::uint32_t, std::uint32_t, std::int32_t,              \
     std::uint32_t))                                                                            \
  X(render_pass_draw_indirect, "wgpuRenderPassEncoderDrawIndirect", void,                       \
    (RenderPassEncoder, Buffer, std::uint64_t))                                                 \
  X(render_pass_draw_indexed_indirect, "wgpuRenderPassEncoderDrawIndexedIndirect", void,        \
    (RenderPassEncoder, Buffer, std::uint64_t))                                                 \
  X(render_pass_end, "wgpuRenderPassEncoderEnd", void, (RenderPassEncoder))                     \
  X(render_pass_release, "wgpuRenderPassEncoderRelease", void, (RenderPassEncoder))             \
  X(surface_configure, "wgpuSurfaceConfigure", void, (Surface, const SurfaceConfiguration*))    \
  X(surface_unconfigure, "wgpuSurfaceUnconfigure", void, (Surface))                             \
  X(surface_get_capabilities, "wgpuSurfaceGetCapabilities", Status,                             \
    (Surface, Adapter, SurfaceCapabilities*))                                                   \
  X(surface_capabilities_free_members, "wgpuSurfaceCapabilitiesFreeMembers", void,              \
    (SurfaceCapabilities))                                                                      \
  X(surface_get_current_texture, "wgpuSurfaceGetCurrentTexture", void,                          \
    (Surface, SurfaceTexture*))                                                                 \
  X(surface_present, "wgpuSurfacePresent", void, (Surface))                                     \
  X(surface_release, "wgpuSurfaceRelease", void, (Surface))

// The library's entry points, looked up once when it is loaded.
struct Procs {
// Turns a list entry into a typed pointer: buffer_unmap becomes void (*buffer_unmap)(Buffer) =
// nullptr. The exported name goes unused here. The parameter list keeps its own parentheses, so
// its commas don't split the macro's arguments.
#define KOR_GPU_PROC_MEMBER(member, name, R, params) R(*member) params = nullptr;
  KOR_GPU_PROCS(KOR_GPU_PROC_MEMBER)
#undef KOR_GPU_PROC_MEMBER
};

// Two 8-byte members; on a 32-bit target this would already fail.
static_assert(sizeof(StringView) == 16);
static_assert(sizeof(ChainedStruct) == 16);
// One instance speaks for the rest, since the callback types are all function pointers of one
// size.
static_assert(sizeof(CallbackInfo<BufferMapCallback>) == 40);
static_assert(sizeof(UncapturedErrorCallbackInfo) == 32);
static_assert(sizeof(InstanceDescriptor) == 32);
static_assert(sizeof(RequestAdapterOptions) == 32);
static_assert(sizeof(AdapterInfo) == 96);
// The last 8-byte limit ends at 104, and the twelve 4-byte limits after it bring the record to
// 152.
static_assert(sizeof(Limits) == 152);
static_assert(sizeof(DeviceDescriptor) == 144);
static_assert(sizeof(DawnCacheDeviceDescriptor) == 56);
static_assert(sizeof(CompatibilityModeLimits) == 32);
static_assert(sizeof(BufferDescriptor) == 48);
static_assert(sizeof(TextureDescriptor) == 80);
static_assert(sizeof(TextureViewDescriptor) == 64);
static_assert(sizeof(SamplerDescriptor) == 64);
static_assert(sizeof(BindGroupLayoutEntry) == 120);
static_assert(sizeof(BindGroupEntry) == 56);
static_assert(sizeof(BindGroupDescriptor) == 48);
static_assert(sizeof(PipelineLayoutDescriptor) == 48);
static_assert(sizeof(ShaderSourceWGSL) == 32);
static_assert(sizeof(ComputePipelineDescriptor) == 80);
static_assert(sizeof(VertexAttribute) == 32);
static_assert(sizeof(VertexBufferLayout) == 40);
static_assert(sizeof(VertexState) == 64);
static_assert(sizeof(PrimitiveState) == 32);
static_assert(sizeof(DepthStencilState) == 72);
static_assert(sizeof(MultisampleState) == 24);
static_assert(sizeof(ColorTargetState) == 32);
static_assert(sizeof(FragmentState) == 64);
static_assert(sizeof(RenderPipelineDescriptor) == 168);
static_assert(sizeof(RenderPassColorAttachment) == 72);
static_assert(sizeof(RenderPassDepthStencilAttachment) == 48);
static_assert(sizeof(RenderPassDescriptor) == 64);
static_assert(sizeof(TexelCopyBufferInfo) == 24);
static_assert(sizeof(TexelCopyTextureInfo) == 32);
static_assert(sizeof(SurfaceConfiguration) == 64);
static_assert(sizeof(SurfaceCapabilities) == 64);
static_assert(sizeof(SurfaceTexture) == 24);
// A size alone would not notice two members swapped or padding in another place. The next pointer
// and fourteen 4-byte limits give 8 + 56 = 64.
static_assert(offsetof(Limits, max_uniform_buffer_binding_size) == 64);
// Two 8-byte limits lead to 80, three 4-byte ones to 92, and 4 bytes of padding to 96.
static_assert(offsetof(Limits, max_buffer_size) == 96);
static_assert(offsetof(BindGroupLayoutEntry, buffer) == 32);
// Header and label take 24, the layout handle 8, the vertex state 64 and the primitive state 32,
// which makes 128.
static_assert(offsetof(RenderPipelineDescriptor, depth_stencil) == 128);

}  // namespace kor::gpu::abi
