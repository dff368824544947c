#pragma once
// A render pass over one colour target, cleared first (to opaque black unless told).
#include <string_view>

#include "gpu/gpu.h"

namespace kor::gpu {

inline RenderPass begin_cleared_pass(abi::CommandEncoder encoder, abi::TextureView target, std::string_view label,
                                     const abi::PassTimestampWrites* stamps = nullptr,
                                     abi::Color clear = {0.0, 0.0, 0.0, 1.0}) {
  abi::RenderPassColorAttachment color{};
  color.view = target;
  color.load_op = abi::LoadOp::Clear;
  color.store_op = abi::StoreOp::Store;
  color.clear_value = clear;
  abi::RenderPassDescriptor desc{};
  desc.label = sv(label);
  desc.color_attachment_count = 1;
  desc.color_attachments = &color;
  desc.timestamp_writes = stamps;
  return begin_render_pass(encoder, desc);
}

}  // namespace kor::gpu
