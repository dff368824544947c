#pragma once
// A video sink for the shell's tests: takes every frame and sound and keeps nothing, so that an
// export stands where its driver leaves it; notes whether it was given up.
#include "app/export/sink.h"

namespace kor::app::test {

struct HeldSink final : video::VideoSink {
  bool cancelled = false;
  bool ready() override { return true; }
  Result<void> push_frame(std::uint64_t, const video::VideoFrame&) override { return {}; }
  Result<void> push_audio(std::uint64_t, std::span<const float>) override { return {}; }
  std::optional<std::string> error() override { return std::nullopt; }
  Result<void> finish() override { return {}; }
  video::OutputPoll output_path() override { return std::nullopt; }
  void cancel() override { cancelled = true; }
};

}  // namespace kor::app::test
