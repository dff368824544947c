#pragma once
// The frame's held picture of a paused game: the still pass's pipeline, built for each adopted
// device and again for a new surface format, the held picture itself, and how often it was drawn
// and copied.
#include <array>
#include <cstdint>
#include <optional>

#include "app/export/still.h"

namespace kor::app {

struct HeldPicture {
  std::optional<video::StillPipeline> pipeline;
  std::optional<video::Still> still;
  // How often the paused scene was drawn, and how often the held picture was copied instead.
  std::array<std::uint64_t, 2> counts{0, 0};
};

// The picture dropped and the pipeline made for `format` on this device, in place of any before;
// false, with the pipeline absent, when it cannot be made.
bool still_renew(HeldPicture& held, const gpu::Gpu& gpu, gpu::abi::TextureFormat format);
// The pipeline for `format` and a still of the frame's size and format, kept when they match;
// false when the pipeline cannot be made (the frame then draws the scene as usual).
bool still_prepare(HeldPicture& held, const gpu::Gpu& gpu, std::uint32_t width, std::uint32_t height,
                   gpu::abi::TextureFormat format);
// Leaving the pause: the picture goes and both counters start again.
void still_drop(HeldPicture& held);

}  // namespace kor::app
