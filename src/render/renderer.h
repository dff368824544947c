#pragma once
// The renderer: everything on the GPU side of the game, built once per device, and the frame.
// It reads the simulation's records and never changes a World.
#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "gpu/gpu.h"
#include "render/air/gpu_air.h"
#include "render/air/gpu_smoke.h"
#include "render/air/particles.h"
#include "render/caps.h"
#include "render/cull.h"
#include "render/frame_input.h"
#include "render/frame_look.h"
#include "render/globals.h"
#include "render/ground/footprint.h"
#include "render/grass/grass.h"
#include "render/ground/ground.h"
#include "render/ground/grid_spans.h"
#include "render/ground/marks.h"
#include "render/look.h"
#include "render/mesh/mesh_store.h"
#include "render/mesh/skin.h"
#include "render/mesh/vegetation.h"
#include "render/pipeline_cache.h"
#include "render/pipeline_jobs.h"
#include "render/pipelines.h"
#include "render/profile.h"
#include "render/resources.h"
#include "render/shaders.h"
#include "render/stage_times.h"
#include "sim/weather/storm_view.h"

namespace kor {
struct Sand;
struct WallPanels;
struct Terrain;
struct Trees;
struct Port;
namespace fx {
struct Fx;
}
}

namespace kor::render {

// The frame's render targets, made again as a whole when their key changes.
struct FrameTargets {
  std::array<gpu::Texture, 6> bloom;
  std::array<gpu::TextureView, 6> bloom_views;
  std::array<gpu::BindGroup, 7> bloom_groups;  // sources "hdr", then levels 0..5
  gpu::Texture depth, hdr, smoke_depth, hdr_msaa;
  gpu::TextureView depth_view, hdr_view, smoke_depth_view, hdr_msaa_view;
  gpu::BindGroup puff_group;
  gpu::Texture puffs, puffs_depth;
  gpu::TextureView puffs_view, puffs_depth_view;
  gpu::BindGroup puff_depth_group, puffs_over_group;
  float puff_scale = 1.0f;
  float puff_ratio = 1.0f;
  gpu::BindGroup post_group;
  // The key they were made for.
  std::uint32_t width = 0, height = 0, samples = 0;
  bool smoke = false;
  bool puffs_wanted = false;
  bool depth_transient = false;  // never stored
};

// One recorded pass: what the frame drew, for the shot tool's log and the tests.
struct PassRecord {
  std::string label;
  std::uint32_t draws = 0;
};

// What the last frame drew of meshes: its mesh list and the vegetation in view.
struct DrawCounts {
  std::uint32_t draws = 0;
  std::uint64_t triangles = 0;
};

class Renderer {
 public:
  // Builds the GPU side in its fixed order; a shader table that cannot be assembled stops the
  // program. `noise_volume` is the 64^3 RGBA8 volume of the billows, or empty; `library` the
  // shader modules, the built-in ones when absent; `cache` the device's pipeline cache, if any.
  static Renderer create(const gpu::Gpu& gpu, gpu::abi::TextureFormat format, const Terrain& terrain,
                         std::uint32_t samples, bool lite, std::span<const std::uint8_t> noise_volume, Caps caps,
                         std::optional<ShaderLibrary> library = std::nullopt,
                         std::shared_ptr<PipelineCacheData> cache = nullptr);
  // The first ground's terrain, and its ground::prepare when that was made beforehand.
  struct FirstGround {
    const Terrain& terrain;
    std::optional<ground::GroundSnapshot> snapshot;
  };
  // As above, with the first ground asked for only when everything else is made, so that it can
  // still be in the making meanwhile.
  static Renderer create(const gpu::Gpu& gpu, gpu::abi::TextureFormat format,
                         const std::function<FirstGround()>& first_ground, std::uint32_t samples, bool lite,
                         std::span<const std::uint8_t> noise_volume, Caps caps,
                         std::optional<ShaderLibrary> library = std::nullopt,
                         std::shared_ptr<PipelineCacheData> cache = nullptr);

  // The pipeline cache's data to save, when pipelines were added since it was last taken (or
  // since construction) and there is a cache; nothing otherwise.
  std::optional<std::vector<std::uint8_t>> take_cache_data();

  // The terrain's changes since the last frame: ground rectangle, facade damage, pits and trampled
  // grass. Clears
  // the change flags it consumes.
  void upload_world(Terrain& terrain);
  // The world to draw from now on: a revision not seen before, or a refresh asked for, makes the
  // caches built from the last world (the vegetation) be built again.
  void note_world(std::uint64_t revision, bool refresh);
  // A snapshot built with a new world on another thread replaces the one held.
  void keep_ground(ground::GroundSnapshot snapshot) { snapshot_ = std::move(snapshot); }

  // Records the frame into `encoder`; the caller submits it.
  void render(gpu::abi::CommandEncoder encoder, gpu::abi::TextureView target, std::uint32_t width,
              std::uint32_t height, const Camera& camera, const Look& look, const FrameScene& scene);

  // Steps the GPU air field from the air state's records and hands its newest read-back to the
  // state, between ticks. The plain renderer and the hangar run no field: the state's records
  // and read-back are dropped and the wind is the mean wind.
  void step_air(air::Air& state, float dt);
  // After the frame's encoder was submitted: the air field's read-back starts mapping, unless its
  // own commands are still held for the next frame's step.
  void after_submit();

  // The sand window's changed cells and its place; without a window nothing happens.
  void upload_sand(Sand* sand);

  // The effects' feet, blast fronts, bodies, burns and water rings for the frame, the moving ones at
  // `alpha` between the last two ticks.
  void set_events(const fx::Fx& fx, const air::Air& air, float alpha);
  // The warm-mark and furrow rows of the lookups texture and their grids' corners round the
  // camera's focus; the frame calls it before the events block is written.
  void upload_marks(const Camera& camera);
  // The port's nearest lit floodlights to the camera and its yard's block tops; without a port the
  // lights go dark and the tops stay as they were.
  void set_floodlights(const Port* port, std::array<float, 3> camera);
  // Pipeline sets built ahead on a worker for a combination the app expects to switch to (msaa is
  // the look's; 4 or more means four samples). The frame swaps a ready set in when it switches.
  void build_ahead(std::uint32_t msaa, bool lite);
  bool pipelines_ready(std::uint32_t msaa, bool lite);
  void drop_built_ahead();
  // The sample count a look's msaa draws with on this device.
  std::uint32_t drawn_samples(std::uint32_t msaa) const;
  // Before the first frame: the map's ground pipelines, its own one started on a worker.
  bool prepare_scene(std::uint8_t map, const Look& look);

  // The map's trees and shrubs for the frames to come, posed at `alpha` between the last two
  // ticks: built again when the trees' revision or falling pieces change, else only moved.
  void upload_vegetation(const Trees& trees, float alpha);

  // Share of the frame's height under each letterbox bar of the film look at aspect ratio r.
  static float film_bar(float aspect);

  // Bloom levels of the next frames, 1..6.
  void set_bloom_levels(std::uint32_t levels) { bloom_levels_ = std::clamp(levels, 1u, 6u); }

  // The app's per-frame records and flags.
  bool hangar = false;
  bool film = true;
  // The air field's commands held for the start of the next frame's step instead of submitted at once.
  bool defer_air = false;
  StormView front{};
  SkyRecord sky{};
  VentRecord vents{};
  PlumeRecord plume{};
  std::optional<StageTimes> stage_times;
  // The smoke's cells, read when the smoke layer is made.
  smoke::Grid smoke_grid{};

  // What the last frame did.
  DrawCounts draw_counts() const;
  const std::vector<PassRecord>& passes() const { return passes_; }
  const DrawnLook& drawn() const { return drawn_; }
  const Globals& last_globals() const { return globals_cpu_; }
  std::uint32_t samples() const { return samples_; }
  bool lite() const { return lite_; }
  bool lazy() const { return lazy_; }
  std::uint32_t targets_made() const { return targets_made_; }
  const std::optional<std::string>& build_error() const { return build_error_; }
  // Set once a pipeline failed again after its one rebuild.
  const std::optional<std::string>& pipeline_error() const { return pipeline_error_; }
  // The pipeline given up on, once: the frame treats it as a lost device.
  std::optional<std::string> take_pipeline_error() { return std::exchange(pipeline_error_, std::nullopt); }
  const PipelineSet& set() const { return set_; }
  float height_min() const { return height_min_; }
  float height_max() const { return height_max_; }
  std::optional<std::uint64_t> bloom_env() const { return bloom_env_; }
  const std::array<std::byte, kEventsBytes>& events_cpu() const { return events_cpu_; }
  // The block as the last frame wrote it, its burns cut to the view.
  const std::array<std::byte, kEventsBytes>& events_drawn() const { return events_drawn_; }
  const std::optional<ground::GroundSnapshot>& snapshot() const { return snapshot_; }
  float clouds_level() const { return clouds_level_; }
  std::uint32_t shadow_map_size() const { return shadow_maps_.size; }
  // Terrain rows of the last frame's scene and near shadow passes.
  const std::vector<frame::CellRow>& scene_rows() const { return scene_rows_; }
  const std::vector<frame::CellRow>& shadow_rows() const { return shadow_rows_; }
  // The scene pass's ground ranges, nearest first, on the coarse grid on a low frame.
  const std::vector<grid::IndexRange>& scene_ranges() const { return scene_ranges_; }
  gpu::abi::Texture ground_texture() const { return ground_.get(); }
  gpu::abi::Texture height_texture() const { return height_.get(); }
  gpu::abi::Texture sand_texture() const { return sand_.get(); }
  gpu::abi::Texture wall_atlas() const { return wall_atlas_.get(); }
  gpu::abi::Texture wall_table() const { return wall_table_.get(); }
  const FrameTargets* targets() const { return targets_ ? &*targets_ : nullptr; }
  gpu::abi::Buffer globals_buffer() const { return globals_.get(); }
  gpu::abi::Buffer events_buffer() const { return events_.get(); }
  const MeshInstances& dynamic_list() const { return *dynamic_; }
  const MeshStore& mesh_store() const { return meshes_; }
  const Vegetation& vegetation() const { return *vegetation_; }
  const ParticleBatch& billow_batch() const { return *billows_; }
  const ParticleBatch& fire_batch() const { return *fire_; }
  const ParticleBatch& glow_batch() const { return *glows_; }
  const BillowGrid& billow_grid() const { return billow_grid_; }
  bool puffs_on() const { return puffs_on_; }
  const GpuAir* gpu_air() const { return air_field_ ? &*air_field_ : nullptr; }
  // The GPU pass timer; the app reads it back after each submission.
  GpuProfile& profile() { return profile_; }
  const GpuSmoke* gpu_smoke() const { return smoke_ ? &*smoke_ : nullptr; }
  bool march_ready() const { return march_ready_; }
  float screen_fill() const { return screen_fill_; }
  const std::optional<skin::SkinAtlas>& skin_atlas() const { return skin_atlas_; }
  const Grass& grass() const { return *grass_; }
  const marks::State& marks() const { return *marks_; }
  // The world shaders' group 0 and its layout, for probes of their functions.
  gpu::abi::BindGroup scene_group() const { return scene_group_.get(); }
  gpu::abi::BindGroupLayout scene_layout() const { return layouts_.scene.get(); }

 private:
  Renderer() = default;
  void upload_ground(const Terrain& terrain, std::optional<ground::GroundSnapshot> prepared);
  // A group 0 of the world shaders over the globals buffer given.
  static gpu::BindGroup bind_scene(const gpu::Gpu& gpu, gpu::abi::BindGroupLayout layout, gpu::abi::Buffer events,
                                   std::span<const gpu::TextureView> textures, gpu::abi::Sampler linear,
                                   gpu::abi::Sampler repeat, const char* label, gpu::abi::Buffer globals);
  // Removes every ground pipeline of the set with this key.
  static void drop_ground_pipeline(PipelineSet& set, GroundKey key);
  void write_tiles(const ground::Tiles& tiles, ground::Rect rect);
  void upload_walls(WallPanels& walls);
  void draw_terrain(gpu::abi::RenderPassEncoder pass, gpu::abi::RenderPipeline pipeline,
                    const std::vector<grid::IndexRange>& ranges, bool coarse);
  // Ground and skin pipelines built on first draw, the map's own ground built alone on a worker,
  // and the entry the scene draws.
  void pipeline_as_drawn(std::uint8_t map, bool flat, bool light, bool tufts, bool shells);
  bool ground_alone(std::uint8_t map, std::uint8_t variant, bool light);
  const gpu::RenderPipeline* ground_to_draw(std::uint8_t map, std::uint8_t variant, bool flat, bool light,
                                            bool ready) const;
  void start_light_ground();
  // A failed build of `key`: true on its first failure, when it is to be built again; a
  // second failure leaves it out for good.
  bool build_failed(const PipelineKey& key, const std::string& error);
  bool given_up(const PipelineKey& key) const;
  void make_targets(const DrawnLook& d, bool smoke, bool puffs_wanted, float puff_scale);
  void swap_set(std::uint32_t samples, bool lite);
  std::optional<PipelineSet> take_built_ahead(std::uint32_t samples, bool lite);
  void bloom_and_post(gpu::abi::CommandEncoder encoder, gpu::abi::TextureView target, std::uint32_t bits);
  void draw_puffs(gpu::abi::CommandEncoder encoder);
  void fullscreen_pass(gpu::abi::CommandEncoder encoder, gpu::abi::TextureView view, gpu::abi::RenderPipeline pipeline,
                       gpu::abi::BindGroup group, bool clear,
                       const std::optional<gpu::abi::PassTimestampWrites>& timed = std::nullopt);
  gpu::RenderPass begin(gpu::abi::CommandEncoder encoder, const gpu::abi::RenderPassDescriptor& desc,
                        std::string_view label, const std::optional<gpu::abi::PassTimestampWrites>& stamps = std::nullopt);
  // Pass group k's timestamps while the pass timer measures, the first or last pass of the group.
  std::optional<gpu::abi::PassTimestampWrites> stamps(std::uint32_t group, bool first, bool last);
  void mark(std::string_view label);
  // The textured mech's atlas (tried once) and pipeline, while the textured mech is on.
  void prepare_skin();
  // The grass layer at the look's capacity, its arguments reset.
  void prepare_grass();
  // The tufts' or the shells' pipelines a lazily built set lacks, when wanted.
  void prepare_grass_pipelines(bool tufts, bool shells);
  // Binds the list's instances at slot 1 and draws the ranges `keep` passes with their meshes.
  template <class Keep>
  std::uint32_t draw_list(gpu::abi::RenderPassEncoder pass, const MeshInstances& list, const MeshStore& store,
                          Keep keep);
  // The same for the ranges whose transparent flag is `transparent`, trees left out.
  std::uint32_t draw_list_by_flag(gpu::abi::RenderPassEncoder pass, const MeshInstances& list, const MeshStore& store,
                                  bool transparent);

  const gpu::Gpu* gpu_ = nullptr;
  gpu::abi::TextureFormat format_ = gpu::abi::TextureFormat::RGBA8Unorm;
  Caps caps_{};
  DeviceLimits device_{};
  bool lazy_ = false;
  std::uint32_t samples_ = 1;
  bool lite_ = false;
  ShaderLibrary library_;
  Layouts layouts_;
  PipelineSet set_;
  std::shared_ptr<PipelineCacheData> cache_;
  bool cache_dirty_ = true;  // pipelines added since the cache's data was last taken
  std::optional<SetJob> ahead_;
  std::optional<GroundJob> light_job_, alone_job_;
  std::vector<GroundKey> alone_failed_;  // keys whose build alone failed: never tried alone again

  gpu::Buffer globals_, globals_far_, events_;
  std::array<std::byte, kEventsBytes> events_cpu_{}, events_drawn_{};
  gpu::Texture height_, fields_, ground_, trample_, sand_, wall_table_, wall_atlas_, pits_, lookups_, air_;
  gpu::Texture smoke_volume_;
  gpu::TextureView smoke_volume_view_;
  gpu::Sampler linear_, shadow_sampler_, wrap_3d_;
  gpu::BindGroup scene_group_, scene_far_group_;
  gpu::BindGroup scene_regroup_;  // the scene group's bindings in a second object (the frame's fresh_groups)
  ShadowMaps shadow_maps_;
  Mat4 far_cascade_ = kIdentity;
  std::uint32_t far_countdown_ = 0;
  bool shadow_lite_ = false;  // the look's lite the maps were made for
  gpu::Buffer grid_, grid_coarse_;
  std::optional<MeshInstances> dynamic_, solids_;
  MeshStore meshes_{0};
  MeshStore far_meshes_ = MeshStore::far();
  std::optional<Vegetation> vegetation_;
  std::optional<Grass> grass_;
  std::optional<ParticleBatch> billows_, fire_, glows_;
  BillowGrid billow_grid_;
  std::vector<frame::Ranked> ranked_;
  std::vector<const DrawInstance*> drawn_instances_;
  float screen_fill_ = 0.0f;
  std::optional<GpuAir> air_field_;
  std::optional<GpuSmoke> smoke_;
  GpuProfile profile_;
  bool march_ready_ = false;
  Vec4 air_vec_{0.0f, 0.0f, 0.0f, 0.1f}, drift_vec_{}, sand_vec_{};
  std::array<Vec4, 32> floods_{};
  std::array<Vec4, 17> tops_{};
  std::optional<skin::SkinAtlas> skin_atlas_;
  bool skin_tried_ = false;

  std::optional<ground::GroundSnapshot> snapshot_;
  std::unique_ptr<marks::State> marks_ = std::make_unique<marks::State>();
  float clouds_level_ = 0.0f;
  std::array<Vec4, 9> sh_{};
  std::array<float, 7> sh_key_{};  // sun direction, colour and map the coefficients were made for
  bool sh_made_ = false;
  std::vector<frame::CellRow> scene_rows_, shadow_rows_, far_rows_;
  std::vector<grid::IndexRange> scene_ranges_;

  float height_min_ = -50.0f;
  float height_max_ = 100.0f;
  std::uint8_t map_ = 0;
  std::uint64_t world_revision_ = 0;
  std::optional<std::uint64_t> bloom_env_;
  std::uint32_t bloom_levels_ = 6;
  std::array<float, 2> wind_dir_{0.8211092f, -0.5707710f};

  std::optional<FrameTargets> targets_;
  std::uint32_t targets_made_ = 0;
  bool puffs_on_ = false;
  // Keys whose build failed once (built again) and twice (left out from then on).
  std::vector<PipelineKey> failed_once_, given_up_;
  std::optional<std::string> pipeline_error_, build_error_;
  bool samples_logged_ = false;
  DrawnLook drawn_{};
  Globals globals_cpu_{};
  std::vector<PassRecord> passes_;
  // Last: destroyed first, waiting for the workers before the handles they use go.
  jobs::WorkerGate workers_;
};

// Set and anything but "0".
bool lazy_from(const char* value);

}  // namespace kor::render
