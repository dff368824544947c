// Pipeline sets built ahead on a worker: the worker takes its own copies of the shader library
// and of the layouts (equal layouts are interchangeable), so it never touches the renderer. An
// OpenGL device's context belongs to one thread: there the set is built at once, on the caller's.
#include "base/log.h"
#include "render/renderer.h"

namespace kor::render {
namespace {

constexpr std::string_view kTarget = "kor_render";

}  // namespace

std::uint32_t Renderer::drawn_samples(std::uint32_t msaa) const {
  const std::uint32_t asked = msaa >= 4 ? 4 : 1;
  return asked <= device_.hdr_samples ? asked : 1;
}

void Renderer::build_ahead(std::uint32_t msaa, bool lite) {
  if (lazy_) return;
  const std::uint32_t samples = drawn_samples(msaa);
  if ((samples == samples_ && lite == lite_) || (ahead_ && ahead_->samples == samples && ahead_->lite == lite))
    return;
  log::info(kTarget, "pipelines for msaa {}, lite {}: built ahead", samples, lite);
  auto channel = std::make_shared<SetJob::Channel>();
  auto layouts = std::make_shared<Layouts>(make_layouts(*gpu_, caps_));
  const gpu::Gpu* gpu = gpu_;
  const SetRequest request{format_, samples, lite, false, true};
  // Finished workers are joined here; the rest run on.
  const auto backend = gpu_->info().backend;
  if (backend == gpu::abi::BackendType::OpenGL || backend == gpu::abi::BackendType::OpenGLES) {
    ahead_ = SetJob{channel, build_set_scoped(*gpu_, *layouts, library_, request), samples, lite};
    return;
  }
  std::erase_if(ahead_workers_, [](Worker& w) {
    const std::lock_guard lock(w.channel->mutex);
    return w.channel->done;
  });
  std::jthread thread([gpu, layouts, library = library_, request, channel] {
    auto built = build_set_scoped(*gpu, *layouts, library, request);
    const std::lock_guard lock(channel->mutex);
    channel->result = std::move(built);
    channel->done = true;
  });
  ahead_workers_.push_back({channel, std::move(thread)});
  ahead_ = SetJob{std::move(channel), std::nullopt, samples, lite};
}

bool Renderer::pipelines_ready(std::uint32_t msaa, bool lite) {
  if (lazy_) return true;
  const std::uint32_t samples = drawn_samples(msaa);
  if (samples == samples_ && lite == lite_) return true;
  if (!ahead_ || ahead_->samples != samples || ahead_->lite != lite) return false;
  if (!ahead_->result) {
    const std::lock_guard lock(ahead_->channel->mutex);
    if (ahead_->channel->result) ahead_->result = std::move(ahead_->channel->result);
  }
  return ahead_->result && ahead_->result->has_value();
}

std::optional<PipelineSet> Renderer::take_built_ahead(std::uint32_t samples, bool lite) {
  if (!ahead_ || ahead_->samples != samples || ahead_->lite != lite) return std::nullopt;
  SetJob job = std::move(*ahead_);
  ahead_.reset();
  while (!job.result) {
    {
      const std::lock_guard lock(job.channel->mutex);
      if (job.channel->result) job.result = std::move(job.channel->result);
    }
    if (!job.result) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  if (!job.result->has_value()) return std::nullopt;
  return std::move(**job.result);
}

void Renderer::drop_built_ahead() {
  if (!ahead_) return;
  ahead_.reset();
  log::info(kTarget, "pipelines built ahead: dropped");
}

}  // namespace kor::render
