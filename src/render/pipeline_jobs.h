#pragma once
// Pipelines built on worker threads: a whole set for a sample count and lite combination the app
// expects to switch to, and single ground pipelines. Each worker answers once through its own
// channel; a dropped receiver abandons the job and the worker releases what it built.
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "base/error.h"
#include "gpu/gpu.h"
#include "render/pipelines.h"
#include "render/resources.h"
#include "render/shaders.h"

namespace kor::render {

namespace jobs {

template <class T>
struct Slot {
  std::mutex m;
  std::condition_variable cv;
  std::optional<Result<T>> value;
  bool closed = false;     // the worker is done, with or without a result
  bool abandoned = false;  // the receiver is gone
  // A job kept for the receiver's own thread: done when first asked for, never when abandoned.
  std::function<Result<T>()> deferred;
};

// The receiving end of a one-result channel.
template <class T>
class Receiver {
 public:
  explicit Receiver(std::shared_ptr<Slot<T>> s) : s_(std::move(s)) {}
  Receiver(Receiver&&) noexcept = default;
  Receiver& operator=(Receiver&& o) noexcept {
    abandon();
    s_ = std::move(o.s_);
    return *this;
  }
  ~Receiver() { abandon(); }
  // The result when it has arrived; "its thread is gone" when the worker ended without one.
  std::optional<Result<T>> poll() {
    run_deferred();
    std::lock_guard lock(s_->m);
    return take_locked();
  }
  Result<T> wait() {
    run_deferred();
    std::unique_lock lock(s_->m);
    s_->cv.wait(lock, [&] { return s_->value.has_value() || s_->closed; });
    return *take_locked();
  }

 private:
  void run_deferred() {
    if (!s_->deferred) return;
    Result<T> made = std::exchange(s_->deferred, nullptr)();
    std::lock_guard lock(s_->m);
    s_->value = std::move(made);
    s_->closed = true;
  }
  std::optional<Result<T>> take_locked() {
    if (s_->value) {
      Result<T> v = std::move(*s_->value);
      s_->value.reset();
      s_->closed = true;
      return v;
    }
    if (s_->closed) return Result<T>(std::unexpected(Error{"its thread is gone"}));
    return std::nullopt;
  }
  void abandon() {
    if (!s_) return;
    std::lock_guard lock(s_->m);
    s_->abandoned = true;
    s_->value.reset();
    s_->deferred = nullptr;
  }
  std::shared_ptr<Slot<T>> s_;
};

// Counts the running workers; the last owner waits for them, so no worker outlives the device
// handles it was given.
class WorkerGate {
 public:
  struct Count {
    std::mutex m;
    std::condition_variable cv;
    int running = 0;
  };
  WorkerGate() : c_(std::make_shared<Count>()) {}
  WorkerGate(WorkerGate&&) noexcept = default;
  WorkerGate& operator=(WorkerGate&&) noexcept = default;
  ~WorkerGate() {
    if (!c_) return;
    std::unique_lock lock(c_->m);
    c_->cv.wait(lock, [&] { return c_->running == 0; });
  }
  std::shared_ptr<Count> count() const { return c_; }

 private:
  std::shared_ptr<Count> c_;
};

}  // namespace jobs

struct GroundJob {
  jobs::Receiver<gpu::RenderPipeline> receiver;
  std::uint32_t samples = 1;
  bool lite = false;
  GroundKey key{};

  // Spawns the worker "light ground" with its own owners of the layouts and its own copy of the
  // library; none when the thread cannot be spawned.
  static std::optional<GroundJob> start(const gpu::Gpu& gpu, const Layouts& layouts, const ShaderLibrary& library,
                                        std::uint32_t samples, bool lite, GroundKey key, const jobs::WorkerGate& gate);
  // The worker's build, inside error scopes of its own: the pipeline, or the first error the
  // scopes caught, or the shader's assembly failure.
  static Result<gpu::RenderPipeline> run(const gpu::Gpu& gpu, const Layouts& layouts, const ShaderLibrary& library,
                                         std::uint32_t samples, bool lite, GroundKey key);
};

struct SetJob {
  jobs::Receiver<PipelineSet> receiver;
  std::optional<Result<PipelineSet>> result;
  std::uint32_t samples = 1;
  bool lite = false;

  // Spawns the worker "pipelines ahead"; none when the thread cannot be spawned.
  static std::optional<SetJob> start(const gpu::Gpu& gpu, const Layouts& layouts, const ShaderLibrary& library,
                                     gpu::abi::TextureFormat format, std::uint32_t samples, bool lite,
                                     const jobs::WorkerGate& gate);
};

}  // namespace kor::render
