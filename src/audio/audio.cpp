/*
 * Carries the game's sound requests as commands over a channel to an Engine. With a device, the
 * engine lives in the stream's callback and a Speaker handles speech; offline, the engine is owned
 * here and runs when render_offline() is called. The setters remember volume, mute and pause,
 * because send() drops commands while `running_` is false and start() has to repeat them.
 */
#include "audio/audio.h"

#include <algorithm>
#include <cmath>
#include <mutex>

#include "audio/speech.h"
#include "base/log.h"

namespace kor::audio {

namespace {
constexpr std::string_view kAudioTarget = "kor_audio";

// The stream is not rebuilt: the game goes on without sound.
void stream_error(std::string_view message) { log::warn(kAudioTarget, "audio: stream error: {}", message); }
}

// Returns null whenever sound cannot be had, so callers must cope with having no Audio.
std::unique_ptr<Audio> Audio::open() {
  const std::optional<platform::OutputConfig> config = platform::default_output_config();
  if (!config) {
    // Said once: a later open (a new window after a device loss) finds the same silence.
    static std::once_flag said;
    std::call_once(said, [] { log::info(kAudioTarget, "audio: no output device found; the game runs without sound"); });
    return nullptr;
  }
  if (config->format == platform::SampleFormat::Unsupported || config->channels == 0) return nullptr;
  std::unique_ptr<Audio> a(new Audio(Mode::Device));
  // Made before the stream, which keeps a raw pointer to it. On an early return the local stream
  // is destroyed before `a`, so the callback's data outlives it.
  a->callback_ = std::make_unique<DeviceCallback>(
      DeviceCallback{std::make_unique<Engine>(config->rate), a->channel_.get(), config->channels, config->format});
  Result<platform::OutputStream> stream = platform::OutputStream::build(*config, &DeviceCallback::call, a->callback_.get(), &stream_error);
  if (!stream) {
    log::warn(kAudioTarget, "audio: cannot open output stream: {}", stream.error().message);
    return nullptr;
  }
  log::info(kAudioTarget, "audio: {} Hz, {} channels, {}", config->rate, config->channels,
            platform::format_name(config->format));
  if (!stream->play()) return nullptr;
  a->stream_.emplace(std::move(*stream));
  speech::start_parse();
  a->speaker_ = Speaker::spawn(a->channel_.get(), &a->running_);
  return a;
}

std::unique_ptr<Audio> Audio::offline(std::uint32_t rate) {
  std::unique_ptr<Audio> a(new Audio(Mode::Offline));
  a->engine_ = std::make_unique<Engine>(rate);
  (void)speech::builtin_pack();
  return a;
}

// The speaker was given raw pointers to the channel and `running_`, so it ends while both still
// exist.
Audio::~Audio() {
  speaker_.reset();
  // The stream goes first: once it is closed no callback touches the engine or the channel.
  stream_.reset();
}

void Audio::start() {
  if (!stream_) return;
  if (Result<void> r = stream_->play(); !r) {
    log::warn(kAudioTarget, "audio: cannot start output stream: {}", r.error().message);
    return;
  }
  // The flag turns true before the sends, which would otherwise be dropped. A volume of 0.3 set
  // during a pause was only stored and reaches the engine here. A start while already running
  // sends nothing.
  if (!running_.exchange(true)) {
    send(cmd::Mute{muted_});
    send(cmd::Volume{volume_});
    send(cmd::Pause{paused_});
  }
}

void Audio::pause() {
  if (!stream_) return;
  if (Result<void> r = stream_->pause(); !r) {
    log::warn(kAudioTarget, "audio: cannot pause the output stream: {}", r.error().message);
  }
  running_.store(false);
}

// Call with `engine_lock_` held, and offline only: in device mode `engine_` is not set.
void Audio::drain_locked() {
  while (std::optional<Command> c = channel_->try_receive()) engine_->apply(*c);
}

// A full channel loses the command in device mode. Offline, the waiting commands are applied to
// the engine to make room, then it is sent again.
void Audio::send(const Command& c) {
  if (!running_.load()) return;
  if (channel_->try_send(c)) return;
  if (mode_ == Mode::Offline) {
    std::lock_guard lock(engine_lock_);
    drain_locked();
    (void)channel_->try_send(c);
  }
}

void Audio::set_volume(float level) {
  if (mode_ != Mode::Device) return;
  // Clamping would let NaN through, so a level that is not finite becomes full volume; 1.7 gives 1
  // and -0.2 gives 0.
  volume_ = std::isfinite(level) ? std::clamp(level, 0.0f, 1.0f) : 1.0f;
  send(cmd::Volume{volume_});
}

void Audio::set_muted(bool on) {
  muted_ = on;
  send(cmd::Mute{on});
}

void Audio::set_paused(bool on) {
  paused_ = on;
  send(cmd::Pause{on});
}

// A sound asked for while muted is dropped, not kept for later.
void Audio::play(const Play& p) {
  if (!muted_) send(cmd::Play{p});
}

void Audio::cue() {
  if (!muted_) send(cmd::Cue{});
}

void Audio::say(const VoicePack& pack, std::span<const std::uint16_t> indices) {
  if (indices.empty()) return;
  if (speaker_) {
    speaker_->say([this](const Command& c) { send(c); }, pack, indices);
    return;
  }
  // Without a speaker the clips are fetched here, on the caller's thread, before the command is
  // sent.
  for (const std::uint16_t i : indices) (void)pack.clip_samples(i);
  send(speaker::payload(pack, indices));
}

void Audio::hush() {
  if (speaker_) {
    speaker_->hush([this](const Command& c) { send(c); });
    return;
  }
  send(cmd::Hush{});
}

// In device mode the output is silence. Otherwise waiting commands take effect first, then the
// engine mixes at most 512 floats at a time: 1200 become 512, 512 and 176.
void Audio::render_offline(std::span<float> out) {
  std::fill(out.begin(), out.end(), 0.0f);
  if (mode_ == Mode::Device) return;
  std::lock_guard lock(engine_lock_);
  drain_locked();
  for (std::size_t at = 0; at < out.size(); at += 512) engine_->mix(out.subspan(at, std::min<std::size_t>(512, out.size() - at)));
}

// Commands taken here never reach the engine. The lock keeps this from competing with a drain for
// the same commands.
std::vector<Command> Audio::take_pending() {
  std::vector<Command> out;
  if (mode_ == Mode::Device) return out;
  std::lock_guard lock(engine_lock_);
  while (std::optional<Command> c = channel_->try_receive()) out.push_back(std::move(*c));
  return out;
}

}  // namespace kor::audio
