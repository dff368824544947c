/*
 * Keeps a paused frame's pipeline and held picture matched to one format and size; the picture is
 * bound from the pipeline, so renewing the pipeline drops the picture first.
 */
#include "app/shell/still.h"

#include "base/log.h"

namespace kor::app {

bool still_renew(HeldPicture& held, const gpu::Gpu& gpu, gpu::abi::TextureFormat format) {
  held.still.reset();
  auto made = video::still_pipeline(gpu, format);
  if (!made) {
    log::warn("kor_app", "held picture: {}", made.error().message);
    held.pipeline.reset();
    return false;
  }
  held.pipeline = std::move(*made);
  return true;
}

bool still_prepare(HeldPicture& held, const gpu::Gpu& gpu, std::uint32_t width, std::uint32_t height,
                   gpu::abi::TextureFormat format) {
  if ((!held.pipeline || held.pipeline->format != format) && !still_renew(held, gpu, format)) return false;
  // A renew above leaves `still` empty, so this binds again even when size and format are
  // unchanged.
  if (!held.still || held.still->width != width || held.still->height != height || held.still->format != format)
    held.still = video::still_bind(*held.pipeline, gpu, width, height);
  return true;
}

void still_drop(HeldPicture& held) {
  held.still.reset();
  held.counts = {0, 0};
}

}  // namespace kor::app
