// Pipelines built on first draw, ahead on workers, and the frame's choice of ground pipeline.
#include "render/pipeline_jobs.h"

#include <algorithm>
#include <array>
#include <string_view>
#include <thread>

#include <fmt/format.h>

#include "base/log.h"
#include "platform/thread.h"
#include "render/pipelines.h"
#include "render/renderer.h"
#include "sim/mech/mech.h"

namespace kor::render {
namespace {

namespace abi = gpu::abi;

// Only the warning in ground_alone reads these. It clamps the index, so a map number of 8 or more
// is logged as Canyon instead of reading past the end.
constexpr std::array<std::string_view, 8> kMapNames = {"Valley", "Desert", "City", "Port",
                                                        "Lake",   "Wind",   "Volcano", "Canyon"};

// The flag prints as true or false: key {-1, 1, 1} reads "(-1, 1, true)".
std::string tuple(GroundKey k) { return fmt::format("({}, {}, {})", k.map, k.variant, k.flag != 0); }

// The OpenGL backends keep their context on the thread that made the device: there the job is
// kept for the calling thread and runs when its result is first asked for, so that a job
// abandoned before (a start-up guess the first frame does not draw) costs nothing.
bool one_thread(const gpu::Gpu& gpu) {
  const abi::BackendType b = gpu.info().backend;
  return b == abi::BackendType::OpenGL || b == abi::BackendType::OpenGLES;
}

// Runs `work` on a detached, named thread counted by the gate; none when it cannot be spawned.
template <class T, class Work>
std::optional<jobs::Receiver<T>> spawn(const gpu::Gpu& gpu, const char* name, const jobs::WorkerGate& gate,
                                       Work work) {
  // The slot is shared by the worker and the receiver, so either may finish first; the last one to
  // let go frees it.
  auto slot = std::make_shared<jobs::Slot<T>>();
  if (one_thread(gpu)) {
    // With no worker, the first poll() or wait() runs the whole build on the calling thread, so
    // poll() never answers "not yet" for such a job. The gate does not count it. std::function
    // needs `Work` to be copyable, which holds for the jobs here since they carry their layouts in
    // a shared_ptr.
    slot->deferred = std::move(work);
    return jobs::Receiver<T>(std::move(slot));
  }
  auto count = gate.count();
  {
    // Counted before the thread exists. If the worker counted itself, a gate destroyed right after
    // the spawn could still see zero and let the device go while the thread was starting.
    std::lock_guard lock(count->m);
    ++count->running;
  }
  try {
    // The job sits in an optional so that the worker can destroy it at a chosen point; plain
    // captures would live until the closure dies, after the count has dropped. `count` is captured
    // by shared_ptr, so the mutex outlasts the gate itself.
    std::thread([slot, count, name, job = std::optional<Work>(std::move(work))]() mutable {
      platform::name_this_thread(name);
      Result<T> made = (*job)();
      // What the job holds goes before the gate opens, like its result below.
      job.reset();
      {
        // `abandoned` is read under the same lock that the receiver's destructor takes. Either the
        // receiver is still there and gets the value, or the result stays in `made` and is
        // released below. `closed` is set both ways so that wait() can end.
        std::lock_guard lock(slot->m);
        if (!slot->abandoned) slot->value = std::move(made);
        slot->closed = true;
      }
      slot->cv.notify_all();
      // What nobody takes is released here, before the gate opens.
      made = Result<T>(std::unexpected(Error{}));
      // This comes last: once `running` reaches zero, a waiting WorkerGate destructor returns and
      // its owner may tear down the device.
      std::lock_guard lock(count->m);
      --count->running;
      count->cv.notify_all();
    }).detach();
  } catch (const std::system_error&) {
    // No thread started, so nobody else would take the count back, and the gate would wait
    // forever.
    std::lock_guard lock(count->m);
    --count->running;
    return std::nullopt;
  }
  return jobs::Receiver<T>(std::move(slot));
}

}  // namespace

Result<gpu::RenderPipeline> GroundJob::run(const gpu::Gpu& gpu, const Layouts& layouts, const ShaderLibrary& library,
                                           std::uint32_t samples, bool lite, GroundKey key) {
  StageTimes timer;
  gpu.push_error_scope(abi::ErrorFilter::Validation);
  gpu.push_error_scope(abi::ErrorFilter::Internal);
  gpu.push_error_scope(abi::ErrorFilter::OutOfMemory);
  Result<gpu::RenderPipeline> built = ground_pipeline(gpu, layouts, library, samples, lite, key);
  std::optional<Error> caught;
  // Scopes pop in reverse order, so out of memory is looked at first, then internal, then
  // validation, and the first error found is kept. The loop goes on after an error because all
  // three scopes must come off the stack.
  for (int i = 0; i < 3; ++i)
    if (auto ok = gpu.pop_error_scope(); !ok && !caught) caught = ok.error();
  // An error from the scopes replaces whatever ground_pipeline returned, a pipeline handle as well
  // as an error of its own.
  if (caught) built = std::unexpected(*caught);
  timer.mark("built");
  if (log::enabled(log::Level::Info, kTarget))
    log::info(kTarget, "ground {} for msaa {}, lite {}: built ahead in {:.0f} ms", tuple(key), samples, lite,
              timer.total());
  return built;
}

std::optional<GroundJob> GroundJob::start(const gpu::Gpu& gpu, const Layouts& layouts, const ShaderLibrary& library,
                                          std::uint32_t samples, bool lite, GroundKey key,
                                          const jobs::WorkerGate& gate) {
  // A bare pointer, so the Gpu has to outlive the worker. The gate guarantees that only if it is
  // destroyed before the device.
  const gpu::Gpu* device = &gpu;
  auto own = std::make_shared<const Layouts>(layouts.clone());
  auto rx = spawn<gpu::RenderPipeline>(gpu, "light ground", gate, [device, own, library, samples, lite, key] {
    return run(*device, *own, library, samples, lite, key);
  });
  if (!rx) return std::nullopt;
  return GroundJob{std::move(*rx), samples, lite, key};
}

std::optional<SetJob> SetJob::start(const gpu::Gpu& gpu, const Layouts& layouts, const ShaderLibrary& library,
                                    abi::TextureFormat format, std::uint32_t samples, bool lite,
                                    const jobs::WorkerGate& gate) {
  const gpu::Gpu* device = &gpu;
  // The clone gives the worker its own hold on the layouts, so the caller may replace or drop its
  // set while the build runs. `library` is captured by value for the same reason.
  auto own = std::make_shared<const Layouts>(layouts.clone());
  auto rx = spawn<PipelineSet>(gpu, "pipelines ahead", gate, [device, own, library, format, samples, lite] {
    return build_set_scoped(*device, *own, library, {format, samples, lite, false, true});
  });
  if (!rx) return std::nullopt;
  return SetJob{std::move(*rx), std::nullopt, samples, lite};
}

// Removes the list's share only. In a lite set the keys {-1, 0, 0} and {-1, 1, 0} hold one
// pipeline between them, so dropping one key leaves the other drawable.
void Renderer::drop_ground_pipeline(PipelineSet& set, GroundKey key) {
  std::erase_if(set.ground_list, [key](const GroundEntry& e) { return e.key == key; });
}

void Renderer::pipeline_as_drawn(std::uint8_t map, bool flat, bool light, bool tufts, bool shells) {
  // Without lazy_ the ground is general and its map is -1; with lazy_ each map has its own key.
  // The light flag is cleared under lite_, so flat and light on a non-lazy renderer give {-1, 1,
  // 1} normally and {-1, 1, 0} when lite.
  const GroundKey k{lazy_ ? static_cast<std::int8_t>(map) : std::int8_t{-1}, static_cast<std::uint8_t>(flat ? 1 : 0),
                    static_cast<std::uint8_t>(light && !lite_ ? 1 : 0)};
  const auto has = [&](GroundKey key) {
    return std::any_of(set_.ground_list.begin(), set_.ground_list.end(),
                       [&](const GroundEntry& e) { return e.key == key; });
  };
  // The light ground built ahead, waited for when the frame needs it now.
  if (flat && !lazy_ && k.flag != 0 && light_job_ && light_job_->samples == samples_ && light_job_->lite == lite_) {
    // The job leaves the member before the wait, so it is used up whatever comes back. The wait
    // may block the frame; after a failure `k` is still absent and the code below builds it in
    // place.
    GroundJob job = std::move(*light_job_);
    light_job_.reset();
    Result<gpu::RenderPipeline> got = job.receiver.wait();
    if (got && !has(k)) {
      set_.ground_list.push_back({k, std::make_shared<gpu::RenderPipeline>(std::move(*got))});
      cache_dirty_ = true;
    }
  }
  const PipelineKey key{PipelineKey::Kind::Ground, k};
  // A key that has been given up is not built again, and ground_to_draw then finds no entry for
  // it.
  if (!has(k) && !given_up(key)) {
    StageTimes timer;
    auto built = gpu_->checked([&] { return ground_pipeline(*gpu_, layouts_, library_, samples_, lite_, k); });
    timer.mark("built");
    if (log::enabled(log::Level::Info, kTarget))
      log::info(kTarget, "ground pipeline {} built as drawn: {:.0f} ms", tuple(k), timer.total());
    // Two layers of result: the outer one comes from checked(), the inner one from
    // ground_pipeline. Both must hold a value before the pipeline is taken.
    if (built && *built) {
      set_.ground_list.push_back({k, std::make_shared<gpu::RenderPipeline>(std::move(**built))});
      cache_dirty_ = true;
    } else {
      // Built again on the next frame that asks for it, once.
      build_error_ = built ? built->error().message : built.error().message;
      if (build_failed(key, *build_error_)) drop_ground_pipeline(set_, k);
    }
  }
  prepare_grass_pipelines(tufts, shells);
  // The textured mech's come with its switch.
  if (mech::textured_model()) prepare_skin();
}

// True once the pipeline made for exactly this map, variant and light is in the list. Until then
// it moves one background job along: collect the running one, look the key up, then start a new
// one if none is left. It is meant to be called repeatedly.
bool Renderer::ground_alone(std::uint8_t map, std::uint8_t variant, bool light) {
  if (lazy_) return false;
  const GroundKey k{static_cast<std::int8_t>(map), variant, static_cast<std::uint8_t>(light && !lite_ ? 1 : 0)};
  if (alone_job_) {
    GroundJob job = std::move(*alone_job_);
    alone_job_.reset();
    // A job for another key, sample count or lite setting is not put back, so it is abandoned when
    // `job` goes out of scope and the slot is free for the key wanted now.
    if (job.samples == samples_ && job.lite == lite_ && job.key == k) {
      std::optional<Result<gpu::RenderPipeline>> got = job.receiver.poll();
      if (!got) {
        // Still building: it goes back to the member, which also keeps a second job from starting
        // below.
        alone_job_ = std::move(job);
      } else if (*got) {
        set_.ground_list.push_back({k, std::make_shared<gpu::RenderPipeline>(std::move(**got))});
        cache_dirty_ = true;
      } else {
        // The general ground stays drawn for this key from now on.
        log::warn(kTarget, "ground for {} alone: {}", kMapNames[std::min<std::size_t>(map, kMapNames.size() - 1)],
                  got->error().message);
        alone_failed_.push_back(k);
      }
    }
  }
  if (std::any_of(set_.ground_list.begin(), set_.ground_list.end(), [&](const GroundEntry& e) { return e.key == k; }))
    return true;
  // If the thread cannot be spawned the member stays empty and the next call tries again; a key
  // whose build failed is not retried.
  if (!alone_job_ && std::find(alone_failed_.begin(), alone_failed_.end(), k) == alone_failed_.end())
    alone_job_ = GroundJob::start(*gpu_, layouts_, library_, samples_, lite_, k, workers_);
  return false;
}

// With `ready`, the pipeline for the map alone is tried first, then the general one. For map 2,
// variant 1, flat and light, neither lazy nor lite, that is {2, 1, 1} and then {-1, 1, 1}. The
// pointer is borrowed from the list and is null when neither is there.
const gpu::RenderPipeline* Renderer::ground_to_draw(std::uint8_t map, std::uint8_t variant, bool flat, bool light,
                                                    bool ready) const {
  const std::uint8_t h = light && !lite_ ? 1 : 0;
  const auto find = [&](GroundKey key) -> const gpu::RenderPipeline* {
    for (const GroundEntry& e : set_.ground_list)
      if (e.key == key && e.pipeline) return e.pipeline.get();
    return nullptr;
  };
  if (ready)
    if (const gpu::RenderPipeline* p = find({static_cast<std::int8_t>(map), variant, h})) return p;
  return find({lazy_ ? static_cast<std::int8_t>(map) : std::int8_t{-1}, static_cast<std::uint8_t>(flat ? 1 : 0), h});
}

void Renderer::start_light_ground() {
  if (lazy_ || lite_) return;
  // The same key that pipeline_as_drawn forms for a flat, light ground when neither lazy nor lite;
  // it waits for this job there.
  const GroundKey k{-1, 1, 1};
  if (std::any_of(set_.ground_list.begin(), set_.ground_list.end(), [&](const GroundEntry& e) { return e.key == k; }))
    return;
  if (light_job_ && light_job_->samples == samples_ && !light_job_->lite) return;
  light_job_ = GroundJob::start(*gpu_, layouts_, library_, samples_, false, k, workers_);
}

// The sample count a look's msaa draws with on this device: a count it cannot draw would never be ready.
std::uint32_t Renderer::drawn_samples(std::uint32_t msaa) const {
  // Only 1 and 4 are drawn: msaa 2 gives 1, and 8 gives 4 where the device's hdr_samples reaches
  // 4, otherwise 1.
  const std::uint32_t asked = msaa >= 4 ? 4 : 1;
  return asked <= device_.hdr_samples ? asked : 1;
}

void Renderer::build_ahead(std::uint32_t msaa, bool lite) {
  if (lazy_) return;
  const std::uint32_t s = drawn_samples(msaa);
  if ((s == samples_ && lite == lite_) || (ahead_ && ahead_->samples == s && ahead_->lite == lite)) return;
  if (log::enabled(log::Level::Info, kTarget))
    log::info(kTarget, "pipelines for msaa {}, lite {}: built ahead", s, lite);
  // Replacing an earlier job for other settings abandons it; its worker runs on and releases what
  // it made.
  ahead_ = SetJob::start(*gpu_, layouts_, library_, format_, s, lite, workers_);
}

bool Renderer::pipelines_ready(std::uint32_t msaa, bool lite) {
  if (lazy_) return true;
  const std::uint32_t s = drawn_samples(msaa);
  if (s == samples_ && lite == lite_) return true;
  if (!ahead_ || ahead_->samples != s || ahead_->lite != lite) return false;
  // The channel hands its result over only once, so it is kept in the job for take_built_ahead. A
  // failed set is kept too, and the answer then stays false until the job is taken, dropped or
  // replaced.
  if (!ahead_->result) {
    std::optional<Result<PipelineSet>> got = ahead_->receiver.poll();
    // A closed channel without a set stays "not yet".
    if (got && (*got || got->error().message != "its thread is gone")) ahead_->result = std::move(*got);
  }
  return ahead_->result && ahead_->result->has_value();
}

std::optional<PipelineSet> Renderer::take_built_ahead(std::uint32_t samples, bool lite) {
  if (!ahead_ || ahead_->samples != samples || ahead_->lite != lite) return std::nullopt;
  SetJob job = std::move(*ahead_);
  ahead_.reset();
  // Uses the result pipelines_ready already took out, since the receiver has nothing more to give
  // by then. Otherwise this blocks until the worker is done.
  Result<PipelineSet> got = job.result ? std::move(*job.result) : job.receiver.wait();
  if (!got) return std::nullopt;
  if (log::enabled(log::Level::Info, kTarget))
    log::info(kTarget, "pipelines for msaa {}, lite {}: swapped in, built ahead", samples, lite);
  return std::move(*got);
}

void Renderer::drop_built_ahead() {
  const bool had = ahead_.has_value();
  ahead_.reset();
  if (had && log::enabled(log::Level::Info, kTarget)) log::info(kTarget, "pipelines built ahead: dropped");
}

bool Renderer::prepare_scene(std::uint8_t map, const Look& look) {
  Look l2 = look;
  if (!caps_.indirect && l2.grass_mode == 0) l2.grass_mode = 1;
  const Map m = static_cast<Map>(map);
  const bool city = m == Map::City;
  const bool bare = m == Map::Desert || m == Map::Port || m == Map::Lake || m == Map::Volcano || m == Map::Canyon;
  // Not flat only when grass_mode is 1, nothing is lite, and the map is neither the city nor one
  // of the bare ones.
  const bool flat1 = lite_ || l2.lite || bare || city || l2.grass_mode != 1;
  const bool sandy = m == Map::Lake || m == Map::Desert;
  const bool light1 = sandy && !l2.lite && (l2.smoke_detail == 0 || Look::quality(l2) < 2);
  pipeline_as_drawn(map, flat1, light1, false, false);
  // The light argument is the exact opposite of light1 here, so both grounds a sandy map can
  // switch between are ready. Desert with grass_mode 1 and smoke_detail 0, not lazy, builds {-1,
  // 1, 1} above and {-1, 0, 0} here.
  if (sandy && !lite_ && !l2.lite)
    pipeline_as_drawn(map, city || l2.grass_mode != 1, l2.smoke_detail != 0 && Look::quality(l2) >= 2, false, false);
  // Reports only on the map's own ground: under lazy_ it is false although the pipelines above
  // were built.
  return ground_alone(map, city || l2.grass_mode != 1 ? 1 : 0, light1);
}

}  // namespace kor::render
