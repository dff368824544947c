// The UI pass for a frame of text: the toolkit's frame with a panel of twenty lines, then its
// painting by the UI renderer over a 640x360 target on the software adapter, submitted.
#include <benchmark/benchmark.h>

#include <imgui.h>

#include <cstdio>

#include "app/ui/ui.h"
#include "gpu/gpu.h"
#include "platform/headless.h"

namespace kor::ui {
namespace {

namespace abi = gpu::abi;
constexpr std::uint32_t kW = 640, kH = 360;

void text_frame(Ui& ui) {
  ui.begin_frame(kW, kH, 1.0f, 1.0 / 60);
  ImGui::SetNextWindowPos(ImVec2(20, 20));
  ImGui::SetNextWindowSize(ImVec2(600, 320));
  ImGui::Begin("OPTIONS");
  for (int i = 0; i < 20; ++i) ImGui::Text("Line %02d: the quick mech walks over the lazy valley", i);
  ImGui::End();
  ui.end_frame();
}

void BM_UiPassBuild(benchmark::State& state) {
  Ui ui;
  for (auto _ : state) text_frame(ui);
}
BENCHMARK(BM_UiPassBuild)->Unit(benchmark::kMicrosecond);

void BM_UiPassFrameOfText(benchmark::State& state) {
  platform::use_headless_gpu();
  auto opened = gpu::Gpu::open(gpu::Options{});
  if (!opened) {
    state.SkipWithError(opened.error().message.c_str());
    return;
  }
  gpu::Gpu& g = *opened;
  gpu::TextureDesc td;
  td.label = "ui bench target";
  td.size = {kW, kH, 1};
  td.format = abi::TextureFormat::BGRA8Unorm;
  td.usage = abi::texture_usage::kRenderAttachment;
  gpu::Texture target = g.texture(td);
  gpu::TextureView view = g.view(target.get());
  Ui ui;
  for (auto _ : state) {
    text_frame(ui);
    gpu::CommandEncoder encoder = g.encoder("ui bench");
    if (!ui.paint(g, encoder.get(), view.get(), td.format, kW, kH)) state.SkipWithError("paint failed");
    g.submit(std::move(encoder));
    g.poll();
  }
}
BENCHMARK(BM_UiPassFrameOfText)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace kor::ui
