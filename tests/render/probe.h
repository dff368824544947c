#pragma once
// A compute probe: WGSL run once per item on the software adapter, its vec4 results read back.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "gpu/gpu.h"

namespace kor::render::test {

struct Probe {
  std::string label;
  std::string source;  // WGSL with the entry point `main`
  // Binding 0 holds the input: a read-only storage array, or a uniform when set.
  bool uniform_input = false;
  // Bindings past the input (0) and the results (1), with their layout entries.
  std::vector<gpu::abi::BindGroupLayoutEntry> layout_extra;
  std::vector<gpu::abi::BindGroupEntry> bind_extra;
  // When set, this group sits at group 0 and the probe's own bindings at group 1.
  gpu::abi::BindGroupLayout outer_layout = nullptr;
  gpu::abi::BindGroup outer_group = nullptr;
  // Workgroups dispatched; 0 covers the results at 64 a group.
  std::uint32_t workgroups = 0;
};

// Runs the probe over `input` and returns `out_vec4s` vec4s as floats; empty (with a failure
// recorded) when the module, the pipeline or the read back fails.
std::vector<float> run_probe(const Probe& probe, std::span<const float> input, std::size_t out_vec4s);

}  // namespace kor::render::test
