// kor_shot: one frame of a map through the renderer, headless, into a PNG, with a log of the
// passes drawn. A map's frame is the game's: its World handed over with its instances, trees,
// lights and particles.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>

#include <fmt/format.h>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>
#include <glm/gtc/type_ptr.hpp>

#include "base/log.h"
#include "gpu/gpu.h"
#include "platform/env.h"
#include "platform/headless.h"
#include "platform/png.h"
#include "render/air/noise_volume.h"
#include "render/renderer.h"
#include "sim/combat/weapons.h"
#include "sim/core/collect_instances.h"
#include "sim/core/replay.h"
#include "sim/core/world.h"
#include "sim/terrain/terrain.h"
#include "sim/weather/storm.h"
#include "sim/weather/storm_view.h"
#include "render/world_input.h"
#include "scenes.h"

namespace {

using namespace kor;

// Printed whole by --help on the standard output. A bad command line gets its one-line error
// instead, so the limits named here have to stay in step with the checks in parse().
constexpr const char* kUsage = R"(usage: kor_shot --map valley [--size 640x360] [--preset 3] [--debug BITS] [--grass MODE] [--hangar]
                [--camera overview | --camera mech | --eye X,Y,Z --target X,Y,Z] [--out shot.png] [--log passes.txt]
                [--scene zoo | forest | street | yard | mechs] [--blast FRAMES] [--ticks TICKS] [--smoke EVERY]
                [--storm METRES]

Renders one frame of the map's World as the game draws it (ground, buildings, containers, trees,
mechs) into the PNG of --out (shot.png), and writes the passes drawn to --log or to the standard
output. --scene draws one of the test scenes in place of the map's World.

--blast runs the map's world for FRAMES frames of TICKS ticks each (1 by default) with a blast at
the target on the first tick, the air stepped on the GPU every frame, and draws the last frame with
its particles. --smoke turns the volumetric smoke on, draws every frame of the run and writes every
EVERY-th to shot_N.png. Frames of several ticks show the smoke's slow fade within a short run; the
smoke starts afresh after half a second without a frame, so TICKS stays below 30.
--storm puts the desert's sandstorm or the lake's blizzard over the eye, its front METRES ahead
along the storm's wind and 300 m deep, with the map's quicksand flats or breaking floes.
)";

// The defaults make a plain overview shot of the valley. run() takes its own copy, because it
// overwrites the eye and target for a scene or the mech camera, and lets make_scene change the
// map.
struct Options {
  Map map = Map::Valley;
  std::uint32_t width = 640, height = 360;
  std::uint32_t preset = 3;
  std::uint32_t debug = 0;
  std::optional<std::uint32_t> grass;  // the look's grass mode, else the preset's
  bool hangar = false;
  bool mech = false;  // eye and target set on the ground once the map is made
  glm::vec3 eye{0.0f, 160.0f, 300.0f};  // the overview: high over the south edge
  glm::vec3 target{0.0f, 0.0f, 0.0f};
  std::string out = "shot.png";
  std::string log;
  std::string scene;
  // Set by --eye alone. Without it a scene brings its own eye and target, even where --target was
  // given.
  bool eye_set = false;
  std::uint32_t blast_frames = 0;
  std::uint32_t frame_ticks = 1;
  // 0 leaves the volumetric smoke off and writes no numbered frames.
  std::uint32_t smoke_every = 0;
  // Optional because 0 is a valid distance: it puts the front right at the eye.
  std::optional<float> storm;
  bool help = false;
};

// Takes "1,-2,3.5", and spaces ahead of a number or comma. The end-of-stream test refuses anything
// after the third number, so "1,2,3x" fails. A failure can leave v partly written, so the caller
// has to give up on it.
bool parse_vec(std::string_view s, glm::vec3& v) {
  std::istringstream in{std::string(s)};
  char c1 = 0, c2 = 0;
  return static_cast<bool>(in >> v.x >> c1 >> v.y >> c2 >> v.z) && c1 == ',' && c2 == ',' && in.eof();
}

// A count above 4294967295 is refused before the cast, which would wrap it: 4294967296 would come
// out as 0.
std::optional<std::uint32_t> parse_u32(std::string_view s) {
  const auto v = platform::parse_count(s);
  if (!v || *v > 0xffffffffu) return std::nullopt;
  return static_cast<std::uint32_t>(*v);
}

// Reads left to right and stops at the first bad argument, so a repeated option keeps its last
// value. --help returns at once, leaving later arguments unread, but an error before it still
// wins.
Result<Options> parse(int argc, char** argv) {
  Options o;
  if (argc < 2) return fail("shot: nothing to draw; kor_shot --help tells how");
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      o.help = true;
      return o;
    }
    if (arg == "--hangar") {
      o.hangar = true;
      continue;
    }
    // Every option handled below this line takes a value; a new switch without one belongs above
    // it.
    if (i + 1 >= argc) return fail("shot: {} wants a value", arg);
    // The value is taken whatever it starts with, so --eye -10,5,20 works; the step of i keeps it
    // from being read as an option.
    const std::string_view value = argv[++i];
    if (arg == "--map") {
      const std::uint8_t id = map::from_name(value);
      if (id == 255) return fail("shot: unknown map {}", value);
      o.map = static_cast<Map>(id);
    } else if (arg == "--size") {
      const std::size_t x = value.find('x');
      // For "640x360" x is 3, which gives "640" and "360". With no x both sides stay empty and the
      // size is refused below.
      const auto w = x == std::string_view::npos ? std::nullopt : parse_u32(value.substr(0, x));
      const auto h = x == std::string_view::npos ? std::nullopt : parse_u32(value.substr(x + 1));
      if (!w || !h || *w == 0 || *h == 0 || *w > 8192 || *h > 8192) return fail("shot: bad size {}", value);
      o.width = *w;
      o.height = *h;
    } else if (arg == "--preset") {
      const auto p = parse_u32(value);
      if (!p) return fail("shot: bad preset {}", value);
      o.preset = *p;
    } else if (arg == "--debug") {
      const auto d = parse_u32(value);
      if (!d) return fail("shot: bad debug bits {}", value);
      o.debug = *d;
    } else if (arg == "--grass") {
      const auto g = parse_u32(value);
      if (!g || *g > 3) return fail("shot: bad grass mode {}", value);
      o.grass = *g;
    } else if (arg == "--camera") {
      // "overview" is accepted but changes nothing, as the default eye and target already give it.
      if (value == "mech")
        o.mech = true;
      else if (value != "overview")
        return fail("shot: unknown camera {}", value);
    } else if (arg == "--blast") {
      const auto n = parse_u32(value);
      if (!n || *n == 0 || *n > 100000) return fail("shot: bad frame count {}", value);
      o.blast_frames = *n;
    } else if (arg == "--ticks") {
      const auto n = parse_u32(value);
      if (!n || *n == 0 || *n >= 30) return fail("shot: bad ticks a frame {}", value);
      o.frame_ticks = *n;
    } else if (arg == "--smoke") {
      const auto n = parse_u32(value);
      if (!n || *n == 0) return fail("shot: bad smoke interval {}", value);
      o.smoke_every = *n;
    } else if (arg == "--storm") {
      const auto n = parse_u32(value);
      if (!n || *n > 10000) return fail("shot: bad storm distance {}", value);
      o.storm = static_cast<float>(*n);
    } else if (arg == "--scene") {
      o.scene = value;
    } else if (arg == "--eye") {
      if (!parse_vec(value, o.eye)) return fail("shot: bad eye {}", value);
      o.eye_set = true;
    } else if (arg == "--target") {
      if (!parse_vec(value, o.target)) return fail("shot: bad target {}", value);
    } else if (arg == "--out") {
      o.out = value;
    } else if (arg == "--log") {
      o.log = value;
    } else {
      return fail("shot: unknown option {}", arg);
    }
  }
  // Checked once all options are read, since --eye and --target may come in either order.
  // camera_for normalises the difference of the two, which has no direction at zero length.
  if (glm::length(o.target - o.eye) < 1e-3f) return fail("shot: the eye sits on the target");
  return o;
}

// Reversed depth with an infinite far plane: the near plane at depth 1.
render::Camera camera_for(const Options& o) {
  render::Camera cam;
  const glm::vec3 fwd = glm::normalize(o.target - o.eye);
  // Within about 2.6 degrees of straight up or down, the usual up vector is nearly parallel to the
  // view and lookAt's cross product collapses, so north serves as up instead.
  const glm::vec3 up = std::abs(fwd.y) > 0.999f ? glm::vec3(0, 0, -1) : glm::vec3(0, 1, 0);
  const glm::mat4 view = glm::lookAt(o.eye, o.target, up);
  // A vertical field of view of 60 degrees: f is 1 / tan(30°), about 1.73. The aspect widens or
  // narrows the horizontal field only.
  const float f = 1.0f / std::tan(glm::radians(60.0f) * 0.5f);
  const float aspect = static_cast<float>(o.width) / static_cast<float>(o.height);
  const float near = 0.1f;
  glm::mat4 proj(0.0f);
  proj[0][0] = f / aspect;
  proj[1][1] = f;
  // Clip w becomes the distance ahead of the eye and clip z the constant near, so depth is 0.1 /
  // distance: 1 at 0.1, 0.01 at 10, and towards 0 far away.
  proj[2][3] = -1.0f;
  proj[3][2] = near;
  std::copy_n(glm::value_ptr(view), 16, cam.view.begin());
  std::copy_n(glm::value_ptr(proj), 16, cam.proj.begin());
  // The inverse of the view takes camera space to world space; its upper 3x3 part is a pure
  // rotation, as lookAt adds no scale.
  const glm::quat rot = glm::quat_cast(glm::mat3(glm::inverse(view)));
  cam.rot = {rot.x, rot.y, rot.z, rot.w};
  cam.pos = {o.eye.x, o.eye.y, o.eye.z};
  cam.focus = {o.target.x, o.target.y, o.target.z};
  return cam;
}

// Settles the inputs in order of need (scene, World, terrain, camera), then opens the GPU, runs
// the blast frames if asked, draws the shot itself and writes the PNG and the log. Any failure
// prints one line to the standard error and returns 1; numbered smoke frames already written stay.
int run(Options o) {
  shot::Scene scene;
  if (!o.scene.empty()) {
    // The map goes in by reference: every scene but zoo sets the map it needs. This has to come
    // before the World and the terrain are made from o.map.
    auto made = shot::make_scene(o.scene, o.map);
    if (!made) {
      std::fprintf(stderr, "%s\n", made.error().message.c_str());
      return 1;
    }
    scene = std::move(*made);
    if (!o.eye_set) {
      o.eye = scene.eye;
      o.target = scene.target;
    }
  }
  platform::use_headless_gpu();
  if (auto ok = gpu::load(); !ok) {
    std::fprintf(stderr, "%s\n", ok.error().message.c_str());
    return 1;
  }
  const render::Look look = render::Look::for_quality(render::Look{}, o.preset);
  // A map's shot draws its World; a scene draws its own list, with a World only for a blast or a storm.
  std::optional<World> world;
  // The code below dereferences world for a blast or a storm without testing it, and relies on
  // this condition for that.
  if (o.scene.empty() || o.blast_frames > 0 || o.storm) {
    auto made = World::create(o.map, look.lite);
    if (!made) {
      std::fprintf(stderr, "%s\n", made.error().message.c_str());
      return 1;
    }
    world.emplace(std::move(*made));
  }
  // The scene's own terrain comes first, since the street's holds the wall its blast opened, which
  // a newly made terrain would lack. Next comes a copy of the World's, and with neither the map's
  // is generated.
  auto terrain = scene.terrain ? Result<Terrain>(*scene.terrain)
                 : world        ? Result<Terrain>(world->terrain)
                                : Terrain::generate(o.map);
  if (!terrain) {
    std::fprintf(stderr, "%s\n", terrain.error().message.c_str());
    return 1;
  }
  // Waits for the terrain because both heights are measured from the ground. Coming last, it
  // overrides --eye, --target and a scene's camera.
  if (o.mech) {
    // A walker's cockpit, 6 m over the ground south of the middle, looking north.
    o.eye = {0.0f, terrain->height(0.0f, 120.0f) + 6.0f, 120.0f};
    o.target = {0.0f, terrain->height(0.0f, 60.0f) + 2.0f, 60.0f};
  }
  auto opened = gpu::Gpu::open(gpu::Options{});
  if (!opened) {
    std::fprintf(stderr, "%s\n", opened.error().message.c_str());
    return 1;
  }
  const gpu::Gpu& gpu = *opened;
  // The command line's overrides go into this copy, which is passed to each render call. The World
  // and the renderer are set up from the preset's own look.
  render::Look drawn = look;
  drawn.debug_skip = o.debug;
  // Tests for presence, not value, as 0 is a grass mode too.
  if (o.grass) drawn.grass_mode = *o.grass;
  drawn.gpu_smoke = o.smoke_every > 0;
  const std::vector<std::uint8_t> noise = render::particles::noise_volume();
  // The format given here has to match that of the texture drawn into below.
  render::Renderer renderer = render::Renderer::create(gpu, gpu::abi::TextureFormat::RGBA8Unorm, *terrain, look.msaa,
                                                       look.lite, noise, render::Caps{});
  renderer.hangar = o.hangar;
  renderer.film = false;
  renderer.stage_times.emplace();

  namespace tex = gpu::abi::texture_usage;
  gpu::TextureDesc d;
  d.label = "shot";
  d.size = {o.width, o.height, 1};
  d.format = gpu::abi::TextureFormat::RGBA8Unorm;
  // Attachment usage lets the frame be drawn into the texture, and copy-source usage lets
  // read_texture fetch it afterwards.
  d.usage = tex::kRenderAttachment | tex::kCopySrc;
  gpu::Texture out = gpu.texture(d);
  gpu::TextureView view = gpu.view(out.get());
  // Built once, now that eye and target are final. From here on only its time changes, in
  // hand_over.
  render::Camera camera = camera_for(o);
  // A scene's effects are timed against this: the zoo's dome starts at 0.97 and is seen at 1.0, 30
  // ms old.
  camera.time = scene.time;
  std::vector<ParticleInstance> billows, glows;
  std::vector<DrawInstance> instances = scene.instances;
  std::array<render::FrameLight, 6> lights{};
  // The World's part of a frame, as the game hands it over: its instances, particles, lights and uploads.
  const auto hand_over = [&] {
    // Set before the instances are collected, because cars are gathered round the camera.
    world->camera_pos = {o.eye.x, o.eye.y, o.eye.z};
    world->camera_target = {o.target.x, o.target.y, o.target.z};
    camera.time = static_cast<float>(world->time);
    if (o.scene.empty() || o.blast_frames > 0) {
      // The World's instances replace what the list held, so with --blast a scene's own instances
      // are not drawn.
      instances.clear();
      world::collect_instances(*world, instances);
    }
    lights = render::hand_world(renderer, *world, {camera.pos, camera.time, 0.0f, 1.0f}, billows, glows);
  };
  const auto frame_of = [&] {
    render::FrameScene f;
    f.instances = instances;
    f.billows = billows;
    f.glows = glows;
    f.lights = lights;
    return f;
  };
  std::string blast_line;
  if (o.blast_frames > 0) {
    TickInput input;
    input.cam_target = o.target;
    input.cam_pos = o.eye;
    // One metre above the ground under the target; the target's own height plays no part.
    const Vec3 at{o.target.x, world->terrain.height(o.target.x, o.target.z) + 1.0f, o.target.z};
    // With 5 frames of 3 ticks the world steps 15 ticks. Frames 1 to 4 are finished inside the
    // loop; the fifth leaves it after its ticks and is drawn as the shot itself.
    for (std::uint32_t f = 0; f < o.blast_frames; ++f) {
      for (std::uint32_t k = 0; k < o.frame_ticks; ++k) {
        // Set off ahead of the first step, so that the first tick already carries the blast.
        if (f == 0 && k == 0) weapons::explode(*world, at, 1.0f, {});
        replay::apply_and_step(input, *world);
      }
      if (f + 1 == o.blast_frames) break;
      if (o.smoke_every == 0) {
        // The air is stepped every frame as in a running game, drawn or not.
        renderer.step_air(world->air, 0.0f);
        continue;
      }
      // Every frame is drawn so the smoke is stepped as in a running game.
      hand_over();
      gpu::CommandEncoder e = gpu.encoder("shot frame");
      renderer.render(e.get(), view.get(), o.width, o.height, camera, drawn, frame_of());
      gpu.submit(std::move(e));
      renderer.profile().read_back();
      // Frames count from 1: with --blast 30 --smoke 10, frames 10 and 20 are written here, while
      // the 30th goes to --out.
      if ((f + 1) % o.smoke_every != 0) continue;
      auto image = gpu.read_texture(out.get(), o.width, o.height);
      // "shot.png" gives "shot" and so shot_10.png. A name without the ending, or nothing but the
      // ending, is kept whole.
      const std::string stem = o.out.size() > 4 && o.out.ends_with(".png") ? o.out.substr(0, o.out.size() - 4) : o.out;
      if (!image) {
        std::fprintf(stderr, "%s\n", image.error().message.c_str());
        return 1;
      }
      if (auto ok = platform::write_png(fmt::format("{}_{}.png", stem, f + 1), image->width, image->height, image->rgba);
          !ok) {
        std::fprintf(stderr, "%s\n", ok.error().message.c_str());
        return 1;
      }
    }
  }
  // The summary covers the shot's own frame, not the frames that stepped the smoke.
  renderer.stage_times.emplace();
  // Without a World to draw, hand_over is not called: the terrain and any trees are uploaded
  // directly, and lights, billows and glows stay empty. A scene with just --storm takes this path
  // too, though it has a World.
  if (world && (o.scene.empty() || o.blast_frames > 0)) {
    hand_over();
  } else {
    renderer.upload_world(*terrain);
    if (scene.trees) renderer.upload_vegetation(*scene.trees, 1.0f);
  }
  if (o.storm) {
    // Over the eye whatever the map's own front is doing now.
    renderer.front = desert::storm_render_params(*world, camera.time, Vec3{o.eye.x, o.eye.y, o.eye.z});
    // Has to be tested before the state is overwritten below, which would hide that the map has no
    // front.
    if (renderer.front.state == StormView::kNoFront) {
      std::fprintf(stderr, "shot: the map has no weather front\n");
      return 1;
    }
    renderer.front.state = StormView::kActive;
    // Positions are measured along the wind. With the eye at 50, --storm 200 puts the lead at 250
    // and the trail at -50, so the eye is inside. Beyond 300 the whole storm lies ahead of it: 400
    // gives 450 and 150.
    renderer.front.lead = StormFront::axis_position(o.eye.x, o.eye.z) + *o.storm;
    renderer.front.trail = renderer.front.lead - 300.0f;
  }
  if (o.blast_frames > 0) {
    // Counts components, two to each wind vector, so it equals twice the grid's size when every
    // value is finite. It stays 0 when there is no grid.
    std::size_t finite = 0;
    if (world->air.grid)
      for (const glm::vec2& v : *world->air.grid) finite += (std::isfinite(v.x) ? 1 : 0) + (std::isfinite(v.y) ? 1 : 0);
    const Vec3 at{o.target.x, world->terrain.height(o.target.x, o.target.z) + 1.0f, o.target.z};
    blast_line = fmt::format(
        "blast at ({:.1f}, {:.1f}, {:.1f}): {} frames of {} ticks, {} billows, {} glows, {} finite wind values read back\n",
        at.x, at.y, at.z, o.blast_frames, o.frame_ticks, billows.size(), glows.size(), finite);
  }
  gpu::CommandEncoder enc = gpu.encoder("shot");
  // The scope spans both the drawing and the submit, so a validation error in either ends the run
  // before the PNG of --out is written.
  gpu.push_error_scope(gpu::abi::ErrorFilter::Validation);
  renderer.render(enc.get(), view.get(), o.width, o.height, camera, drawn, frame_of());
  gpu.submit(std::move(enc));
  renderer.profile().read_back();
  if (auto ok = gpu.pop_error_scope(); !ok) {
    std::fprintf(stderr, "shot: %s\n", ok.error().message.c_str());
    return 1;
  }
  auto image = gpu.read_texture(out.get(), o.width, o.height);
  if (!image) {
    std::fprintf(stderr, "%s\n", image.error().message.c_str());
    return 1;
  }
  if (auto ok = platform::write_png(o.out, image->width, image->height, image->rgba); !ok) {
    std::fprintf(stderr, "%s\n", ok.error().message.c_str());
    return 1;
  }

  std::ostringstream passes;
  // The first size is the PNG's; the one after "scene" is what the renderer says it drew at, with
  // its sample count.
  passes << "map " << map_key(o.map) << ", " << o.width << "x" << o.height << ", preset " << o.preset << ", debug "
         << o.debug << (o.hangar ? ", hangar" : "") << ", scene " << renderer.drawn().width << "x"
         << renderer.drawn().height << " at " << renderer.drawn().samples << " sample(s)"
         << (o.scene.empty() ? "" : ", scene " + o.scene) << ", " << instances.size() << " instances\n";
  for (const render::PassRecord& p : renderer.passes()) passes << p.label << ": " << p.draws << " draws\n";
  const render::DrawCounts counts = renderer.draw_counts();
  passes << "meshes: " << counts.draws << " draws, " << counts.triangles << " triangles\n";
  for (std::size_t k = 0; k < render::Vegetation::kLists; ++k) {
    std::size_t n = 0;
    // Each range runs from first up to but not including end, so 0 to 5 and 8 to 10 add up to 7.
    for (const render::DrawRange& r : renderer.vegetation().list(k).ranges()) n += r.end - r.first;
    passes << renderer.vegetation().list(k).label() << ": " << n << "\n";
  }
  // Empty without --blast, and then adds nothing.
  passes << blast_line;
  // stage_times was filled anew just before the final frame, which is what makes this dereference
  // valid.
  passes << "stages " << renderer.stage_times->summary() << "\n";
  if (o.log.empty()) {
    std::fputs(passes.str().c_str(), stdout);
  } else {
    std::ofstream file(o.log);
    file << passes.str();
    // A file that could not be opened makes the write fail as well, so one test after it covers
    // both. The PNG is already written by then.
    if (!file) {
      std::fprintf(stderr, "shot: cannot write %s\n", o.log.c_str());
      return 1;
    }
  }
  return 0;
}

}  // namespace

// Exits with 0 for a finished shot or --help, 2 for a bad command line, and 1 when the shot itself
// fails.
int main(int argc, char** argv) {
  // Installed first, so that whatever is logged from here on goes through it.
  log::install(log::make_env_logger(platform::env_text(log::kFilterVariable), platform::env_text(log::kStyleVariable)));
  auto options = parse(argc, argv);
  if (!options) {
    std::fprintf(stderr, "%s\n", options.error().message.c_str());
    return 2;
  }
  if (options->help) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  return run(*options);
}
