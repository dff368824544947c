// The declarations in gpu/abi.h checked against the library: its validation messages spell
// enum values by name, and its getters write a known number of bytes.
#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "gpu_env.h"

namespace kor::gpu {
namespace {

// Landing place for an asynchronous device request. `done` is separate from `device` because a
// refusal also answers, with a null device and only the message filled in.
struct DeviceReply {
  bool done = false;
  abi::Device device = nullptr;
  std::string message;
};

// Requests a second device needing `feature` and returns the library's answer.
std::string request_with(const Gpu& gpu, abi::FeatureName feature) {
  // The request asks for this one feature and sets nothing else, so the feature is what a refusal
  // is about. `feature` is a by-value parameter, so the pointer to it stays good for the whole
  // call.
  abi::DeviceDescriptor desc{};
  desc.required_feature_count = 1;
  desc.required_features = &feature;
  DeviceReply reply;
  abi::RequestDeviceCallbackInfo cb{};
  // The lambda captures nothing, which lets it convert to the plain function pointer the C
  // interface takes. The reply therefore travels through `userdata1`.
  cb.callback = [](abi::RequestDeviceStatus, abi::Device device, abi::StringView message,
                   void* userdata1, void*) {
    auto* r = static_cast<DeviceReply*>(userdata1);
    r->device = device;
    // Copied into an owned string, as the view's characters belong to the library and need not
    // outlive the callback.
    r->message = std::string(to_view(message));
    // Set last: once the wait below sees `done`, the device and the message are already in place.
    r->done = true;
  };
  cb.userdata1 = &reply;
  api().adapter_request_device(gpu.adapter(), &desc, cb);
  EXPECT_TRUE(gpu.wait([&] { return reply.done; }, "device request"));
  // A granted request hands over a device that this helper owns. It is destroyed and its reference
  // dropped here, so callers get nothing but text to search.
  if (reply.device != nullptr) {
    api().device_destroy(reply.device);
    api().device_release(reply.device);
  }
  return reply.message;
}

// Creates a 4x4 texture of `format` and returns the validation message, or an empty string when
// the library accepts it. Passing `Undefined` as `view` leaves the view format list empty, so the
// format alone is judged.
std::string texture_error(const Gpu& gpu, abi::TextureFormat format, abi::TextureFormat view) {
  abi::TextureDescriptor desc{};
  desc.usage = abi::texture_usage::kTextureBinding;
  desc.size = {4, 4, 1};
  desc.format = format;
  if (view != abi::TextureFormat::Undefined) {
    desc.view_format_count = 1;
    desc.view_formats = &view;
  }
  // Creation does not return its error: the library reports it to the innermost error scope. The
  // push must come before the call and the pop after it, or the message would end up elsewhere.
  gpu.push_error_scope(abi::ErrorFilter::Validation);
  Texture texture(api().device_create_texture(gpu.device(), &desc));
  auto caught = gpu.pop_error_scope();
  // A true result from the pop means that the scope caught nothing.
  return caught ? std::string() : caught.error().message;
}

// Binds `resource` against a one-entry layout and returns the refusal, which spells out the
// layout expected.
std::string bind_error(const Gpu& gpu, const abi::BindGroupLayoutEntry& entry,
                       const abi::BindGroupEntry& resource) {
  // Made before the scope is pushed, so the scope holds the bind group's refusal and not a
  // complaint about the layout.
  BindGroupLayout layout = gpu.bind_group_layout("probe", std::span(&entry, 1));
  gpu.push_error_scope(abi::ErrorFilter::Validation);
  BindGroup group = gpu.bind_group("probe", layout.get(), std::span(&resource, 1));
  auto caught = gpu.pop_error_scope();
  return caught ? std::string() : caught.error().message;
}

// Searches for `name` as a plain substring, so callers add the punctuation that surrounds it in
// the message. An empty message, meaning that nothing was refused, fails too. It uses EXPECT and
// not ASSERT, so the remaining cases of a loop still run.
void expect_names(const std::string& message, const std::string& name) {
  EXPECT_NE(message.find(name), std::string::npos) << name << ": " << message;
}

// Checks each number by letting the library translate it back: a feature the adapter lacks is
// requested, and the refusal spells the name the library has for that value. A wrong number would
// bring up another name or none.
TEST(AbiFeatureName, ValuesNameTheLibrarysFeatures) {
  const Gpu& gpu = test::shared_gpu();
  struct Case {
    abi::FeatureName value;
    const char* name;
  };
  const std::vector<Case> cases = {
      {abi::FeatureName::DepthClipControl, "DepthClipControl"},
      {abi::FeatureName::Depth32FloatStencil8, "Depth32FloatStencil8"},
      {abi::FeatureName::TimestampQuery, "TimestampQuery"},
      {abi::FeatureName::TextureCompressionBC, "TextureCompressionBC"},
      {abi::FeatureName::TextureCompressionBCSliced3D, "TextureCompressionBCSliced3D"},
      {abi::FeatureName::TextureCompressionETC2, "TextureCompressionETC2"},
      {abi::FeatureName::TextureCompressionASTC, "TextureCompressionASTC"},
      {abi::FeatureName::IndirectFirstInstance, "IndirectFirstInstance"},
      {abi::FeatureName::ShaderF16, "ShaderF16"},
      {abi::FeatureName::RG11B10UfloatRenderable, "RG11B10UfloatRenderable"},
      {abi::FeatureName::BGRA8UnormStorage, "BGRA8UnormStorage"},
      {abi::FeatureName::Float32Filterable, "Float32Filterable"},
      {abi::FeatureName::Float32Blendable, "Float32Blendable"},
      {abi::FeatureName::ClipDistances, "ClipDistances"},
      {abi::FeatureName::DualSourceBlending, "DualSourceBlending"},
      {abi::FeatureName::Subgroups, "Subgroups"},
      {abi::FeatureName::CoreFeaturesAndLimits, "CoreFeaturesAndLimits"},
      {abi::FeatureName::DawnMultiPlanarFormats, "DawnMultiPlanarFormats"},
      {abi::FeatureName::ChromiumExperimentalTimestampQueryInsidePasses,
       "ChromiumExperimentalTimestampQueryInsidePasses"},
      {abi::FeatureName::TransientAttachments, "TransientAttachments"},
  };
  // Counts the cases that really produced a refusal, so the test cannot pass by skipping its whole
  // table.
  int named = 0;
  for (const Case& c : cases) {
    // A feature the adapter has would be granted, and a granted request carries no refusal to read
    // a name from.
    if (api().adapter_has_feature(gpu.adapter(), c.value)) continue;
    const std::string message = request_with(gpu, c.value);
    EXPECT_NE(message.find(std::string("Requested feature FeatureName::") + c.name), std::string::npos)
        << c.name << ": " << message;
    ++named;
  }
  // Timestamps, the core level and indirect first instance are missing on the software adapter.
  EXPECT_GE(named, 3);

  // Features the adapter has: texture formats that need them say so while they are off.
  struct Gated {
    // Kept as a raw number and cast where it is used, so a row needs no enumerator for its format.
    std::uint32_t format;
    const char* format_name;
    abi::FeatureName feature;
    const char* feature_name;
  };
  const std::vector<Gated> gated = {
      {0x2C, "BC1RGBAUnorm", abi::FeatureName::TextureCompressionBC, "TextureCompressionBC"},
      {0x3A, "ETC2RGB8Unorm", abi::FeatureName::TextureCompressionETC2, "TextureCompressionETC2"},
      {0x44, "ASTC4x4Unorm", abi::FeatureName::TextureCompressionASTC, "TextureCompressionASTC"},
  };
  for (const Gated& g : gated) {
    // This asks the device and not the adapter, because a feature counts only once it is enabled
    // on the device. With it enabled the texture would be valid and there would be no message.
    if (api().device_has_feature(gpu.device(), g.feature)) continue;
    const std::string message =
        texture_error(gpu, static_cast<abi::TextureFormat>(g.format), abi::TextureFormat::Undefined);
    EXPECT_NE(message.find(std::string("TextureFormat::") + g.format_name), std::string::npos) << message;
    EXPECT_NE(message.find(std::string("FeatureName::") + g.feature_name), std::string::npos) << message;
  }
}

// Asks for each format together with a view format it is incompatible with, so that creation fails
// and the message names the texture's own format. R32Float is the usual mismatch. R32Float itself
// would be accepted with that one, so it gets RGBA8Unorm instead.
TEST(AbiTextureFormat, ValuesNameTheLibrarysFormats) {
  const Gpu& gpu = test::shared_gpu();
  struct Case {
    abi::TextureFormat value;
    const char* name;
  };
  const std::vector<Case> cases = {
      {abi::TextureFormat::R8Unorm, "R8Unorm"},
      {abi::TextureFormat::R16Uint, "R16Uint"},
      {abi::TextureFormat::R16Float, "R16Float"},
      {abi::TextureFormat::RG8Unorm, "RG8Unorm"},
      {abi::TextureFormat::R32Float, "R32Float"},
      {abi::TextureFormat::R32Uint, "R32Uint"},
      {abi::TextureFormat::RG16Float, "RG16Float"},
      {abi::TextureFormat::RGBA8Unorm, "RGBA8Unorm"},
      {abi::TextureFormat::RGBA8UnormSrgb, "RGBA8UnormSrgb"},
      {abi::TextureFormat::BGRA8Unorm, "BGRA8Unorm"},
      {abi::TextureFormat::BGRA8UnormSrgb, "BGRA8UnormSrgb"},
      {abi::TextureFormat::RGB10A2Unorm, "RGB10A2Unorm"},
      {abi::TextureFormat::RG11B10Ufloat, "RG11B10Ufloat"},
      {abi::TextureFormat::RG32Float, "RG32Float"},
      {abi::TextureFormat::RGBA16Float, "RGBA16Float"},
      {abi::TextureFormat::RGBA32Float, "RGBA32Float"},
      {abi::TextureFormat::Depth16Unorm, "Depth16Unorm"},
      {abi::TextureFormat::Depth24Plus, "Depth24Plus"},
      {abi::TextureFormat::Depth24PlusStencil8, "Depth24PlusStencil8"},
      {abi::TextureFormat::Depth32Float, "Depth32Float"},
  };
  for (const Case& c : cases) {
    // A view format the texture cannot be seen through names the texture's own format.
    const abi::TextureFormat view = c.value == abi::TextureFormat::R32Float
                                        ? abi::TextureFormat::RGBA8Unorm
                                        : abi::TextureFormat::R32Float;
    // Formats the compatibility level lacks are named by the refusal instead.
    const std::string message = texture_error(gpu, c.value, view);
    // The character after the name matters, as some names begin others. With ")" or ", reason"
    // required, RGBA8Unorm is not satisfied by RGBA8UnormSrgb, nor Depth24Plus by
    // Depth24PlusStencil8. The two endings belong to the two refusals a format can meet here.
    const std::string name = std::string("TextureFormat::") + c.name;
    EXPECT_TRUE(message.find(name + ")") != std::string::npos ||
                message.find(name + ", reason") != std::string::npos)
        << c.name << ": " << message;
  }
}

// Feeds each vertex format to a shader input of another base type. The pipeline is then refused,
// with the attribute's format named. The module holds one entry point taking unsigned integers and
// one taking floats, so every row has a mismatch at hand.
TEST(AbiVertexFormat, ValuesNameTheLibrarysFormats) {
  const Gpu& gpu = test::shared_gpu();
  auto module = gpu.shader("vertex formats", R"(
@vertex fn takes_uint(@location(0) p: vec4<u32>) -> @builtin(position) vec4f { return vec4f(f32(p.x)); }
@vertex fn takes_float(@location(0) p: vec4f) -> @builtin(position) vec4f { return p; }
@fragment fn fs_main() -> @location(0) vec4f { return vec4f(1.0); }
)");
  ASSERT_TRUE(module) << module.error().message;
  struct Case {
    abi::VertexFormat value;
    const char* name;
    // Says whether the format delivers u32 values, and so which entry point is the wrong one.
    // Sint32 is false here: it goes to `takes_uint`, where signed against unsigned is a mismatch
    // as well.
    bool is_uint;
  };
  const std::vector<Case> cases = {
      {abi::VertexFormat::Uint8x4, "Uint8x4", true},   {abi::VertexFormat::Unorm8x4, "Unorm8x4", false},
      {abi::VertexFormat::Uint16x2, "Uint16x2", true}, {abi::VertexFormat::Float16x2, "Float16x2", false},
      {abi::VertexFormat::Float16x4, "Float16x4", false}, {abi::VertexFormat::Float32, "Float32", false},
      {abi::VertexFormat::Float32x2, "Float32x2", false}, {abi::VertexFormat::Float32x3, "Float32x3", false},
      {abi::VertexFormat::Float32x4, "Float32x4", false}, {abi::VertexFormat::Uint32, "Uint32", true},
      {abi::VertexFormat::Uint32x2, "Uint32x2", true}, {abi::VertexFormat::Uint32x4, "Uint32x4", true},
      {abi::VertexFormat::Sint32, "Sint32", false},
  };
  for (const Case& c : cases) {
    // An attribute of the wrong base type: the message names the attribute's format.
    RenderPipelineDesc desc;
    desc.label = "vertex format";
    desc.module = module->get();
    desc.vertex_entry = c.is_uint ? "takes_float" : "takes_uint";
    // The attribute sits at offset 0 and feeds location 0. A stride of 16 bytes holds even the
    // widest formats in the table, four 32-bit components, so the base type is the only thing
    // wrong.
    desc.buffers.push_back({16, abi::VertexStepMode::Vertex, {{nullptr, c.value, 0, 0}}});
    desc.targets.push_back({});
    auto made = gpu.checked([&] { return gpu.render_pipeline(desc); });
    // Stops the test if the pipeline was accepted, since the next line reads an error that would
    // not exist.
    ASSERT_FALSE(made) << c.name;
    // The closing parenthesis keeps a short name from matching a longer one: "Float32)" is not
    // found in "Float32x2)", nor "Uint32)" in "Uint32x4)".
    EXPECT_NE(made.error().message.find(std::string("VertexFormat::") + c.name + ")"), std::string::npos)
        << c.name << ": " << made.error().message;
  }
}

// Binds a resource of the wrong kind or usage to each layout, so that the refusal prints the
// layout it expected, enum names included. Texture and storage texture layouts are given a
// sampler, sampler layouts a buffer, and buffer layouts a buffer that can only be copied into.
TEST(AbiBindingTypes, ValuesNameTheLibrarysLayouts) {
  const Gpu& gpu = test::shared_gpu();
  constexpr abi::Flags kCs = abi::shader_stage::kCompute, kFs = abi::shader_stage::kFragment;
  // With copy-destination as its only usage, this buffer fits neither a uniform nor a storage
  // binding, so all three buffer layouts refuse it.
  Buffer copy_only = gpu.buffer("copy only", abi::buffer_usage::kCopyDst, 256);
  Sampler sampler = gpu.sampler({});
  const abi::BindGroupEntry a_buffer = bind::buffer(0, copy_only.get());
  const abi::BindGroupEntry a_sampler = bind::sampler(0, sampler.get());

  // The prefix and the comma pin the whole name. "BufferBindingType::Storage," does not occur
  // inside "BufferBindingType::ReadOnlyStorage,", although "Storage," alone does.
  const std::pair<abi::BindGroupLayoutEntry, const char*> buffers[] = {
      {layout::uniform(0, kCs), "BufferBindingType::Uniform,"},
      {layout::storage(0, kCs, false), "BufferBindingType::Storage,"},
      {layout::storage(0, kCs, true), "BufferBindingType::ReadOnlyStorage,"},
  };
  for (const auto& [entry, name] : buffers) expect_names(bind_error(gpu, entry, a_buffer), name);

  using ST = abi::TextureSampleType;
  // "Float," also ends "UnfilterableFloat,", so the search includes the field and the type name in
  // front of it.
  const std::pair<ST, const char*> sample_types[] = {
      {ST::Float, "Float"}, {ST::UnfilterableFloat, "UnfilterableFloat"}, {ST::Depth, "Depth"},
      {ST::Sint, "Sint"}, {ST::Uint, "Uint"}};
  for (const auto& [type, name] : sample_types)
    expect_names(bind_error(gpu, layout::texture(0, kFs, type), a_sampler),
                 std::string("sampleType: TextureSampleType::") + name + ",");

  using VD = abi::TextureViewDimension;
  // The library's names for the flat and volume dimensions start with "e", since an identifier
  // cannot begin with a digit. The comma added below separates "e2D" from "e2DArray" and "Cube"
  // from "CubeArray".
  const std::pair<VD, const char*> dimensions[] = {
      {VD::D1, "e1D"}, {VD::D2, "e2D"}, {VD::D2Array, "e2DArray"}, {VD::Cube, "Cube"},
      {VD::CubeArray, "CubeArray"}, {VD::D3, "e3D"}};
  for (const auto& [dimension, name] : dimensions)
    expect_names(bind_error(gpu, layout::texture(0, kFs, ST::Float, dimension), a_sampler),
                 std::string("viewDimension: TextureViewDimension::") + name + ",");

  using SB = abi::SamplerBindingType;
  // The binding type is followed by the brace that closes the printed record and not by a comma,
  // so the brace serves as the end marker here. The access mode of the storage textures below is
  // matched the same way.
  const std::pair<SB, const char*> samplers[] = {
      {SB::Filtering, "Filtering"}, {SB::NonFiltering, "NonFiltering"}, {SB::Comparison, "Comparison"}};
  for (const auto& [type, name] : samplers)
    expect_names(bind_error(gpu, layout::sampler(0, kFs, type), a_buffer),
                 std::string("SamplerBindingType::") + name + "}");

  using SA = abi::StorageTextureAccess;
  // R32Float in the compute stage is a combination for which WebGPU allows all three accesses. The
  // layout itself is therefore valid, and the sampler bound to it causes the refusal.
  const std::pair<SA, const char*> accesses[] = {
      {SA::WriteOnly, "WriteOnly"}, {SA::ReadOnly, "ReadOnly"}, {SA::ReadWrite, "ReadWrite"}};
  for (const auto& [access, name] : accesses)
    expect_names(bind_error(gpu, layout::storage_texture(0, kCs, abi::TextureFormat::R32Float,
                                                         VD::D2, access),
                            a_sampler),
                 std::string("access: StorageTextureAccess::") + name + "}");
}

// Creates a resource with exactly one usage flag and binds it where that flag does not suffice.
// The refusal prints the flags the resource has, so a wrong bit would show up under another name.
TEST(AbiUsage, FlagsNameTheLibrarysUsages) {
  const Gpu& gpu = test::shared_gpu();
  constexpr abi::Flags kCs = abi::shader_stage::kCompute;
  namespace bu = abi::buffer_usage;
  const std::pair<abi::Flags, const char*> buffer_usages[] = {
      {bu::kMapRead, "MapRead"}, {bu::kMapWrite, "MapWrite"}, {bu::kCopySrc, "CopySrc"},
      {bu::kCopyDst, "CopyDst"}, {bu::kIndex, "Index"},       {bu::kVertex, "Vertex"},
      {bu::kUniform, "Uniform"}, {bu::kStorage, "Storage"},   {bu::kIndirect, "Indirect"},
      {bu::kQueryResolve, "QueryResolve"}};
  for (const auto& [usage, name] : buffer_usages) {
    // Bound where its usage does not fit, a buffer is named by the usage it has.
    Buffer buffer = gpu.buffer(name, usage, 256);
    // A uniform layout refuses every buffer in the table except the uniform one, which it would
    // accept. That one is bound to a read-only storage layout instead.
    const auto entry = usage == bu::kUniform ? layout::storage(0, kCs, true) : layout::uniform(0, kCs);
    expect_names(bind_error(gpu, entry, bind::buffer(0, buffer.get())),
                 std::string("Binding usage (BufferUsage::") + name + ")");
  }

  namespace tu = abi::texture_usage;
  const std::pair<abi::Flags, const char*> texture_usages[] = {
      {tu::kCopySrc, "CopySrc"}, {tu::kCopyDst, "CopyDst"}, {tu::kTextureBinding, "TextureBinding"},
      {tu::kStorageBinding, "StorageBinding"}, {tu::kRenderAttachment, "RenderAttachment"}};
  for (const auto& [usage, name] : texture_usages) {
    // R32Float can be sampled, written as storage and rendered to, so each usage in the table
    // makes a valid texture. An error then comes from the binding and not from the creation.
    Texture texture = gpu.texture({.label = name, .size = {4, 4, 1},
                                   .format = abi::TextureFormat::R32Float, .usage = usage});
    TextureView view = gpu.view(texture.get());
    // The sampled layout refuses each usage but TextureBinding, so that one is tried against a
    // storage layout. The sample type is UnfilterableFloat because R32Float is not filterable by
    // default; with Float, the format could be refused as well as the usage.
    const auto entry =
        usage == tu::kTextureBinding
            ? layout::storage_texture(0, kCs, abi::TextureFormat::R32Float)
            : layout::texture(0, kCs, abi::TextureSampleType::UnfilterableFloat);
    expect_names(bind_error(gpu, entry, bind::texture(0, view.get())),
                 std::string("(TextureUsage::") + name + ")");
  }
}

// Checks the enums of a render pipeline in three ways. Where the library names a value in a
// refusal, the name is compared. Where it does not, either a setting that only the right value
// permits must be accepted, or the end of the enum's range is probed from both sides.
TEST(AbiPipelineEnums, ValuesNameTheLibrarysStates) {
  const Gpu& gpu = test::shared_gpu();
  auto module = gpu.shader("states.wgsl", R"(
@vertex fn vs_main() -> @builtin(position) vec4f { return vec4f(0.0); }
@fragment fn fs_main() -> @location(0) vec4f { return vec4f(1.0); }
)");
  ASSERT_TRUE(module) << module.error().message;
  // Starts from a pipeline the library accepts, applies one change and returns the validation
  // message, or an empty string if the pipeline is still accepted. The tweak runs last, so it can
  // override anything set before it, and it should introduce a single error to keep the message
  // predictable.
  auto pipeline_error = [&](const std::function<void(RenderPipelineDesc&)>& tweak) {
    RenderPipelineDesc desc;
    desc.label = "states";
    desc.module = module->get();
    // A blendable colour format, so the blend cases below are judged on their factors and
    // operations.
    desc.targets.push_back({.format = abi::TextureFormat::RGBA8Unorm});
    tweak(desc);
    auto made = gpu.checked([&] { return gpu.render_pipeline(desc); });
    return made ? std::string() : made.error().message;
  };

  using PT = abi::PrimitiveTopology;
  using IF = abi::IndexFormat;
  // WebGPU allows a strip index format only on strip topologies. Each list topology paired with
  // each index format is thus refused, and one message checks a value from both enums.
  for (auto [topology, topology_name] : {std::pair(PT::PointList, "PointList"), std::pair(PT::LineList, "LineList"),
                                         std::pair(PT::TriangleList, "TriangleList")}) {
    for (auto [format, format_name] : {std::pair(IF::Uint16, "Uint16"), std::pair(IF::Uint32, "Uint32")}) {
      // A strip index format is refused on a list topology, naming both.
      const std::string message = pipeline_error([&](RenderPipelineDesc& d) {
        d.primitive.topology = topology;
        d.primitive.strip_index_format = format;
      });
      expect_names(message, std::string("(IndexFormat::") + format_name + ")");
      expect_names(message, std::string("(PrimitiveTopology::") + topology_name + ")");
    }
  }
  // The strip topologies cause no refusal that would name them, so acceptance is the evidence: a
  // value that really meant a list would be turned down, as the loop above shows.
  for (PT strip : {PT::LineStrip, PT::TriangleStrip})
    EXPECT_EQ(pipeline_error([&](RenderPipelineDesc& d) {
                d.primitive.topology = strip;
                d.primitive.strip_index_format = IF::Uint32;
              }),
              "");

  using BF = abi::BlendFactor;
  using BO = abi::BlendOperation;
  // One is left out of the table because it is the factor that Min and Max accept, so it would
  // give no message.
  const std::pair<BF, const char*> factors[] = {
      {BF::Zero, "Zero"}, {BF::Src, "Src"}, {BF::OneMinusSrc, "OneMinusSrc"}, {BF::SrcAlpha, "SrcAlpha"},
      {BF::OneMinusSrcAlpha, "OneMinusSrcAlpha"}, {BF::Dst, "Dst"}, {BF::OneMinusDst, "OneMinusDst"},
      {BF::DstAlpha, "DstAlpha"}, {BF::OneMinusDstAlpha, "OneMinusDstAlpha"},
      {BF::SrcAlphaSaturated, "SrcAlphaSaturated"}, {BF::Constant, "Constant"},
      {BF::OneMinusConstant, "OneMinusConstant"}};
  for (auto [op, op_name] : {std::pair(BO::Min, "Min"), std::pair(BO::Max, "Max")}) {
    for (const auto& [factor, name] : factors) {
      // Minimum and maximum take no factors but One.
      const std::string message = pipeline_error([&](RenderPipelineDesc& d) {
        // The destination factor is One, which is allowed, so the factor under test in the source
        // position is the only one to complain about. The alpha half stays at its defaults.
        d.targets[0].blend = abi::BlendState{{op, factor, BF::One}, {}};
      });
      expect_names(message, std::string("(BlendFactor::") + name + ")");
      expect_names(message, std::string("BlendOperation::") + op_name);
    }
  }
  // These operations take factors other than One, which Min and Max refuse. Being accepted with
  // SrcAlpha and OneMinusSrcAlpha shows that none of the three values is really Min or Max.
  for (BO op : {BO::Add, BO::Subtract, BO::ReverseSubtract})
    EXPECT_EQ(pipeline_error([&](RenderPipelineDesc& d) {
                d.targets[0].blend = abi::BlendState{{op, BF::SrcAlpha, BF::OneMinusSrcAlpha}, {}};
              }),
              "");

  using SO = abi::StencilOperation;
  // Keep is missing from the table because it is the operation a format without stencil accepts.
  const std::pair<SO, const char*> stencil_ops[] = {
      {SO::Zero, "Zero"}, {SO::Replace, "Replace"}, {SO::Invert, "Invert"},
      {SO::IncrementClamp, "IncrementClamp"}, {SO::DecrementClamp, "DecrementClamp"},
      {SO::IncrementWrap, "IncrementWrap"}, {SO::DecrementWrap, "DecrementWrap"}};
  for (const auto& [op, name] : stencil_ops) {
    // A depth-only format keeps its stencil untouched.
    const std::string message = pipeline_error([&](RenderPipelineDesc& d) {
      // The depth fields are filled in with valid values, so that `pass_op` is the only part of
      // the state left to refuse. The front face is enough, as the message prints the field name
      // `passOp` next to the value.
      abi::DepthStencilState depth{};
      depth.format = abi::TextureFormat::Depth32Float;
      depth.depth_write_enabled = abi::OptionalBool::True;
      depth.depth_compare = abi::CompareFunction::Greater;
      depth.stencil_front.pass_op = op;
      d.depth_stencil = depth;
    });
    expect_names(message, std::string("passOp (StencilOperation::") + name + ")");
  }

  // Enums no message names: the last value is taken, the next one refused.
  struct Range {
    // The C name of the enum, as the library prints it when it refuses a number.
    const char* type;
    // The highest declared value, taken from the enum itself, so the probe moves along with the
    // declaration.
    std::uint32_t last;
    // Writes any number into the pipeline field of that enum, including numbers that have no
    // enumerator.
    std::function<void(RenderPipelineDesc&, std::uint32_t)> set;
  };
  const Range ranges[] = {
      {"WGPUCullMode", static_cast<std::uint32_t>(abi::CullMode::Back),
       [](RenderPipelineDesc& d, std::uint32_t v) { d.primitive.cull_mode = abi::CullMode{v}; }},
      {"WGPUFrontFace", static_cast<std::uint32_t>(abi::FrontFace::CW),
       [](RenderPipelineDesc& d, std::uint32_t v) { d.primitive.front_face = abi::FrontFace{v}; }},
      {"WGPUPrimitiveTopology", static_cast<std::uint32_t>(PT::TriangleStrip),
       [](RenderPipelineDesc& d, std::uint32_t v) { d.primitive.topology = PT{v}; }},
      {"WGPUCompareFunction", static_cast<std::uint32_t>(abi::CompareFunction::Always),
       [](RenderPipelineDesc& d, std::uint32_t v) {
         // A comparison function exists only within a depth state, so this setter has to build a
         // whole valid one around it.
         abi::DepthStencilState depth{};
         depth.format = abi::TextureFormat::Depth32Float;
         depth.depth_write_enabled = abi::OptionalBool::True;
         depth.depth_compare = abi::CompareFunction{v};
         d.depth_stencil = depth;
       }},
  };
  // The two checks fix the end of the range together. If `last` were declared too low, `last + 1`
  // would be accepted; if too high, `last` itself would be refused. With a `last` of 3, the second
  // message must read "Value 4 is invalid for" and the type's name.
  for (const Range& r : ranges) {
    EXPECT_EQ(pipeline_error([&](RenderPipelineDesc& d) { r.set(d, r.last); }), "") << r.type;
    expect_names(pipeline_error([&](RenderPipelineDesc& d) { r.set(d, r.last + 1); }),
                 "Value " + std::to_string(r.last + 1) + " is invalid for " + r.type);
  }
}

TEST(AbiSamplerEnums, ValuesNameTheLibrarysFilters) {
  const Gpu& gpu = test::shared_gpu();
  // Like `pipeline_error`, gives the validation message, or an empty string when the sampler is
  // valid.
  auto sampler_error = [&](const abi::SamplerDescriptor& desc) {
    auto made = gpu.checked([&] { return gpu.sampler(desc); });
    return made ? std::string() : made.error().message;
  };
  // Anisotropy wants every filter linear; the refusal names all three.
  abi::SamplerDescriptor desc{};
  // Anything above 1 turns on anisotropic filtering, which WebGPU permits only when all three
  // filters are linear.
  desc.max_anisotropy = 4;
  // Magnification and minification differ on purpose: one message then shows both FilterMode
  // values, each tied to its field. If the two numbers were swapped, the names would trade places.
  desc.mag_filter = abi::FilterMode::Nearest;
  desc.min_filter = abi::FilterMode::Linear;
  desc.mipmap_filter = abi::MipmapFilterMode::Nearest;
  std::string message = sampler_error(desc);
  expect_names(message, "minFilter (FilterMode::Linear)");
  expect_names(message, "magFilter (FilterMode::Nearest)");
  expect_names(message, "mipmapFilter (MipmapFilterMode::Nearest)");
  // With all filters linear the same anisotropy is accepted, so the refusal above came from the
  // Nearest values.
  desc.mag_filter = abi::FilterMode::Linear;
  desc.mipmap_filter = abi::MipmapFilterMode::Linear;
  EXPECT_EQ(sampler_error(desc), "");

  // No message names an address mode, so this works like the range probe for pipelines: a declared
  // value is accepted, and a raw number cast to the enum is refused by its number.
  abi::SamplerDescriptor address{};
  address.address_mode_u = abi::AddressMode::MirrorRepeat;
  address.compare = abi::CompareFunction::Always;
  EXPECT_EQ(sampler_error(address), "");
  address.address_mode_u = abi::AddressMode{4};
  expect_names(sampler_error(address), "Value 4 is invalid for WGPUAddressMode");
}

// A colour texture has neither depth nor stencil, so a view of either aspect is refused and the
// message names the aspect asked for.
TEST(AbiTextureAspect, ValuesNameTheLibrarysAspects) {
  const Gpu& gpu = test::shared_gpu();
  Texture color = gpu.texture({.label = "color", .size = {4, 4, 1},
                               .usage = abi::texture_usage::kTextureBinding});
  for (auto [aspect, name] : {std::pair(abi::TextureAspect::DepthOnly, "DepthOnly"),
                              std::pair(abi::TextureAspect::StencilOnly, "StencilOnly")}) {
    abi::TextureViewDescriptor desc{};
    desc.aspect = aspect;
    auto made = gpu.checked([&] { return gpu.view(color.get(), &desc); });
    ASSERT_FALSE(made) << name;
    expect_names(made.error().message, std::string("(TextureAspect::") + name + ")");
  }
}

// Checks the tags that identify chained records. Each one is attached to a buffer descriptor,
// which takes none of them, and the library answers with its own name for the tag.
TEST(AbiSType, ValuesNameTheLibrarysChainedRecords) {
  const Gpu& gpu = test::shared_gpu();
  struct Case {
    abi::SType value;
    const char* name;
  };
  const std::vector<Case> cases = {
      {abi::SType::ShaderSourceWGSL, "ShaderSourceWGSL"},
      {abi::SType::SurfaceSourceWindowsHWND, "SurfaceSourceWindowsHWND"},
      {abi::SType::SurfaceSourceXlibWindow, "SurfaceSourceXlibWindow"},
      {abi::SType::CompatibilityModeLimits, "CompatibilityModeLimits"},
      {abi::SType::TextureBindingViewDimensionDescriptor, "TextureBindingViewDimensionDescriptor"},
  };
  for (const Case& c : cases) {
    // A record chained where it does not belong is named in the refusal.
    struct {
      // The header has to come first: the library is handed its address and expects the record's
      // remaining fields directly behind it.
      abi::ChainedStruct chain;
      std::uint8_t room[64];  // in case the library reads the record behind the header
    } chained{{nullptr, c.value}, {}};
    // Usage and size are valid on their own, which leaves the chained record as the only reason to
    // refuse the buffer.
    abi::BufferDescriptor desc{};
    desc.next = &chained.chain;
    desc.usage = abi::buffer_usage::kUniform;
    desc.size = 16;
    gpu.push_error_scope(abi::ErrorFilter::Validation);
    Buffer buffer(api().device_create_buffer(gpu.device(), &desc));
    auto caught = gpu.pop_error_scope();
    ASSERT_FALSE(caught) << c.name;
    // The space after the name marks its end, as the parentheses and commas do in the other tests.
    EXPECT_NE(caught.error().message.find(std::string("chained struct of type SType::") + c.name + " "),
              std::string::npos)
        << c.name << ": " << caught.error().message;
  }
}

// Comparing the reported enum with the requested one is not enough, as a wrong number could agree
// with itself. The driver's own description is therefore checked too: it says "OpenGL ES" for one
// backend and "Core Profile" for the other.
TEST(AbiBackendType, RequestedBackendIsTheOneReported) {
  const Gpu& gles = test::shared_gpu();
  EXPECT_EQ(gles.info().backend, abi::BackendType::OpenGLES);
  EXPECT_NE(gles.info().description.find("OpenGL ES"), std::string::npos) << gles.info().description;
  EXPECT_NE(gles.info().device.find("llvmpipe"), std::string::npos) << gles.info().device;

  // The backend is chosen when an environment is opened, so the desktop OpenGL case needs one of
  // its own next to the shared one.
  Options options;
  options.backend = abi::BackendType::OpenGL;
  auto gl = test::open_headless(options);
  ASSERT_TRUE(gl) << gl.error().message;
  EXPECT_EQ(gl->info().backend, abi::BackendType::OpenGL);
  EXPECT_NE(gl->info().description.find("Core Profile"), std::string::npos) << gl->info().description;
}

// Getters fill exactly the declared record: bytes past its end stay as they were.
TEST(AbiGetters, WriteTheDeclaredNumberOfBytes) {
  const Gpu& gpu = test::shared_gpu();
  constexpr std::uint8_t kFill = 0xCD;
  // True if every byte from `from` to the end still holds the fill. This catches a record declared
  // shorter than what the library writes; the value checks after each call catch fields in the
  // wrong place.
  auto untouched_from = [](const std::array<std::uint8_t, 512>& bytes, std::size_t from) {
    for (std::size_t i = from; i < bytes.size(); ++i)
      if (bytes[i] != kFill) return false;
    return true;
  };

  // Larger than the records read into it, so a write past their end lands in bytes that can be
  // inspected. The alignment is needed because the library treats the start as a record with
  // pointers and 64-bit fields.
  alignas(8) std::array<std::uint8_t, 512> raw;
  raw.fill(kFill);
  // Left at the fill value, these bytes would be followed as an address.
  std::memset(raw.data(), 0, sizeof(void*));  // the chain pointer is an input
  ASSERT_EQ(api().adapter_get_limits(gpu.adapter(), reinterpret_cast<abi::Limits*>(raw.data())),
            abi::Status::Success);
  EXPECT_TRUE(untouched_from(raw, sizeof(abi::Limits)));
  abi::Limits limits;
  // Copied into a real object before its fields are read, instead of reading them through the cast
  // pointer.
  std::memcpy(&limits, raw.data(), sizeof limits);
  // Exact values show that the fields sit at the right offsets: a shifted layout would bring a
  // neighbour's number here.
  EXPECT_EQ(limits.max_compute_workgroups_per_dimension, 65535u);
  EXPECT_EQ(limits.max_bind_groups, 4u);
  EXPECT_EQ(limits.max_bindings_per_bind_group, 1000u);
  // One set bit means a power of two: 256 passes, while 0 has none and 192 has two.
  EXPECT_EQ(std::popcount(limits.min_uniform_buffer_offset_alignment), 1);
  EXPECT_LE(limits.min_uniform_buffer_offset_alignment, 256u);
  EXPECT_GE(limits.max_uniform_buffer_binding_size, 65536u);
  EXPECT_GE(limits.max_compute_workgroup_size_z, 64u);
  EXPECT_GE(limits.max_texture_dimension_2d, 4096u);
  EXPECT_GE(limits.max_buffer_size, limits.max_storage_buffer_binding_size);

  // The compatibility level's storage limits, chained on the limits.
  raw.fill(kFill);
  abi::Limits chained{};
  // `chained` is zero-initialised, so this copies a null link into the start of the raw record.
  std::memcpy(raw.data(), &chained.next, sizeof(void*));  // no further link
  const auto stage = static_cast<std::uint32_t>(abi::SType::CompatibilityModeLimits);
  // The tag follows the link pointer, at byte 8 where pointers take 8 bytes. The library needs it
  // to tell which record it is to fill.
  std::memcpy(raw.data() + sizeof(void*), &stage, sizeof stage);
  // From here one call fills two records: the limits go into the typed struct and the chained part
  // into the raw bytes, where its length can be checked.
  chained.next = reinterpret_cast<abi::ChainedStructOut*>(raw.data());
  ASSERT_EQ(api().adapter_get_limits(gpu.adapter(), &chained), abi::Status::Success);
  EXPECT_TRUE(untouched_from(raw, sizeof(abi::CompatibilityModeLimits)));
  abi::CompatibilityModeLimits stage_limits;
  std::memcpy(&stage_limits, raw.data(), sizeof stage_limits);
  EXPECT_GT(stage_limits.max_storage_buffers_in_vertex_stage, 0u);
  EXPECT_LE(stage_limits.max_storage_buffers_in_fragment_stage, chained.max_storage_buffers_per_shader_stage);
  // The environment's own copy of this limit must agree with what the adapter reports directly.
  EXPECT_EQ(gpu.stage_storage_limits().max_storage_buffers_in_vertex_stage,
            stage_limits.max_storage_buffers_in_vertex_stage);

  // Filled anew, as the previous call has overwritten part of the bytes.
  raw.fill(kFill);
  std::memset(raw.data(), 0, sizeof(void*));
  ASSERT_EQ(api().adapter_get_info(gpu.adapter(), reinterpret_cast<abi::AdapterInfo*>(raw.data())),
            abi::Status::Success);
  EXPECT_TRUE(untouched_from(raw, sizeof(abi::AdapterInfo)));
  abi::AdapterInfo info;
  std::memcpy(&info, raw.data(), sizeof info);
  EXPECT_EQ(info.backend_type, abi::BackendType::OpenGLES);
  EXPECT_NE(to_view(info.description).find("Mesa"), std::string_view::npos);
  // The strings belong to the library's allocation and are given back once, after the last read.
  // `info` is a bytewise copy of `raw` and shares its pointers, so the raw record must not be
  // freed as well.
  api().adapter_info_free_members(info);

  raw.fill(kFill);
  // No link is zeroed this time, since this record is passed purely as output.
  api().adapter_get_features(gpu.adapter(), reinterpret_cast<abi::SupportedFeatures*>(raw.data()));
  EXPECT_TRUE(untouched_from(raw, sizeof(abi::SupportedFeatures)));
  abi::SupportedFeatures features;
  std::memcpy(&features, raw.data(), sizeof features);
  // Stops here on an empty list, before the array is walked.
  ASSERT_GT(features.feature_count, 0u);
  bool listed = false;
  for (std::size_t i = 0; i < features.feature_count; ++i)
    listed |= features.features[i] == abi::FeatureName::ImplicitDeviceSynchronization;
  EXPECT_TRUE(listed);
  // Releases the array the loop has just read, so it has to come after it.
  api().supported_features_free_members(features);
}

}  // namespace
}  // namespace kor::gpu
