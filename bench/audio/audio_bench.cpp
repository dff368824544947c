// Costs of the audio engine: each sound kind per mixed frame, a battle script against real
// time, a full pool of 40-layer voices, the reverb, and the device callback's time per period.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <vector>

#include "audio/channel.h"
#include "audio/engine.h"
#include "audio/output.h"
#include "audio/recipes.h"

namespace kor::audio {
namespace {

constexpr std::uint32_t kRate = 48000;

Play play_of(std::uint8_t kind, float x, float z, std::uint8_t flag = 0) {
  Play p;
  p.kind = kind;
  p.flag = flag;
  p.position = {x, 0.0f, z};
  p.intensity = 1.0f;
  p.size = 0.8f;
  p.count = 8;
  if (kind == 26) {
    p.position = {60.0f, 20.0f, 200.0f};
    p.velocity = {-20.0f, 10.0f, -120.0f};
    p.gravity = 9.8f;
    p.flight_time = 1.5f;
  }
  return p;
}

// Mixes one voice of the kind to its end; the counter is the engine's cost per output frame.
void BM_KindPerFrame(benchmark::State& state) {
  const std::uint8_t kind = static_cast<std::uint8_t>(state.range(0));
  auto e = std::make_unique<Engine>(kRate);
  std::vector<float> buf(512);
  std::int64_t frames = 0;
  for (auto _ : state) {
    e->start_voice(play_of(kind, 4.0f, 12.0f));
    while (std::any_of(e->voices.begin(), e->voices.end(), [](const Voice& v) { return v.active; })) {
      e->mix(buf);
      frames += 256;
    }
    benchmark::DoNotOptimize(buf.data());
  }
  // Seconds of work per mixed frame.
  state.counters["per_frame"] =
      benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_KindPerFrame)->DenseRange(0, kSoundKinds - 1)->Unit(benchmark::kMicrosecond);

// The engine with nothing playing: beds, machine, reverb and output stage.
void BM_AmbientPerFrame(benchmark::State& state) {
  auto e = std::make_unique<Engine>(kRate);
  e->apply(cmd::Motion{0.3f, 6.0f, 0.5f});
  e->apply(cmd::Charge{0.5f});
  std::vector<float> buf(512);
  for (auto _ : state) {
    e->mix(buf);
    benchmark::DoNotOptimize(buf.data());
  }
  state.SetItemsProcessed(state.iterations() * 256);
}
BENCHMARK(BM_AmbientPerFrame);

// One second of battle: 20 shots, 5 explosions and 30 footsteps spread over the second,
// mixed in device-sized pieces. x_realtime is seconds of sound per second of work.
void battle_second(Engine& e, std::vector<float>& buf, int second) {
  constexpr int kPieces = kRate / 256;  // 187 pieces of 256 frames (plus a remainder)
  for (int piece = 0; piece < kPieces; ++piece) {
    const float t = static_cast<float>(second) + static_cast<float>(piece) / kPieces;
    if (piece % (kPieces / 20) == 0) e.apply(cmd::Play{play_of(2, 20.0f * std::sin(t), 30.0f)});
    if (piece % (kPieces / 5) == 0) e.apply(cmd::Play{play_of(4, -50.0f, 60.0f + 10.0f * std::cos(t))});
    if (piece % (kPieces / 30) == 0) e.apply(cmd::Play{play_of(0, 3.0f, 5.0f, static_cast<std::uint8_t>(piece % 2))});
    e.mix(buf);
  }
}

void BM_BattleScript(benchmark::State& state) {
  auto e = std::make_unique<Engine>(kRate);
  e->apply(cmd::Motion{0.4f, 5.0f, 0.3f});
  e->apply(cmd::Acoustics{0.55f, 0.35f});
  std::vector<float> buf(512);
  int second = 0;
  for (auto _ : state) battle_second(*e, buf, second++);
  state.counters["x_realtime"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_BattleScript)->Unit(benchmark::kMillisecond);

// The device callback under the battle script: 1024-frame buffers (21.3 ms at 48 kHz), timed
// one by one; p99 against the period.
void BM_CallbackP99(benchmark::State& state) {
  CommandChannel channel;
  DeviceCallback cb{std::make_unique<Engine>(kRate), &channel, 2, platform::SampleFormat::F32};
  std::vector<std::uint8_t> device(1024 * 2 * sizeof(float));
  std::vector<double> times;
  int n = 0;
  for (auto _ : state) {
    times.clear();
    for (int call = 0; call < 470; ++call, ++n) {  // about ten seconds
      // Events due before this callback at 20, 5 and 30 a second.
      const double t0s = n * 1024.0 / kRate, t1s = (n + 1) * 1024.0 / kRate;
      auto due = [&](double per_second) {
        return static_cast<int>(std::floor(t1s * per_second)) - static_cast<int>(std::floor(t0s * per_second));
      };
      for (int i = due(20.0); i > 0; --i) (void)channel.try_send(cmd::Play{play_of(2, 20.0f, 30.0f)});
      for (int i = due(5.0); i > 0; --i) (void)channel.try_send(cmd::Play{play_of(4, -50.0f, 60.0f)});
      for (int i = due(30.0); i > 0; --i) (void)channel.try_send(cmd::Play{play_of(0, 3.0f, 5.0f)});
      const auto t0 = std::chrono::steady_clock::now();
      cb.fill(device.data(), device.size());
      times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
    }
  }
  std::sort(times.begin(), times.end());
  state.counters["p99_ms"] = times[times.size() * 99 / 100];
  state.counters["period_ms"] = 1024.0 * 1000.0 / kRate;
}
BENCHMARK(BM_CallbackP99)->Unit(benchmark::kMillisecond)->Iterations(3);

// Every slot of the pool sounding with 40 long layers.
void BM_FullPool(benchmark::State& state) {
  auto e = std::make_unique<Engine>(kRate);
  e->listener.time_scale = 0.82f;
  for (Voice& v : e->voices) {
    v.active = true;
    v.start = 0;
    v.end = v.start;
    v.gain_left = v.gain_right = 0.01f;
    v.send = 0.01f;
    v.lp1_coef = v.lp2_coef = 0.9f;
    VoiceBuilder b{v, 0x1234567u, static_cast<float>(kRate), 1.0f, {}, 1.0f, false, true};
    for (std::size_t l = 0; l < kMaxLayers; ++l) {
      switch (l % 4) {
        case 0: voice::tone(b, 0.0f, Shape::Saw, 200.0f, 100.0f, 1e4f, 0.01f); break;
        case 1: voice::noise(b, 0.0f, 1e4f, kBandPass, 1500.0f, 900.0f, 0.8f, 0.01f, false); break;
        case 2: voice::noise(b, 0.0f, 1e4f, kLowPass, 800.0f, 200.0f, 0.6f, 0.01f, true); break;
        default: voice::resonator(b, 0.0f, 700.0f, 1e4f, 0.01f); break;
      }
    }
  }
  std::vector<float> buf(512);
  for (auto _ : state) {
    e->mix(buf);
    benchmark::DoNotOptimize(buf.data());
  }
  state.SetItemsProcessed(state.iterations() * 256);
  state.counters["layer_samples_per_s"] = benchmark::Counter(
      static_cast<double>(state.iterations()) * 256.0 * kVoices * kMaxLayers, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_FullPool)->Unit(benchmark::kMicrosecond);

void BM_Reverb(benchmark::State& state) {
  Reverb r(static_cast<float>(kRate));
  float x = 0.1f;
  for (auto _ : state) {
    const ReverbOut o = r.process(x);
    x = -x * 0.999f + 1e-3f;
    benchmark::DoNotOptimize(o);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Reverb);

}  // namespace
}  // namespace kor::audio
