/*
 * Describes the default SDL output device and plays one callback-driven stream on it. Each open
 * stream's device id is kept with its error callback in a table under a mutex; the event loop
 * reports a removed device by id, and the table leads to the callback. Building opens the device
 * paused, so sound starts only after a call to play. Closing takes the id out of the table first,
 * then closes the device, and only after that may the callback target be freed.
 */
#include "platform/audio_output.h"

#include <map>
#include <mutex>

#include <SDL.h>

#include <utility>

namespace kor::platform {
namespace {

bool audio_ready() {
  // Initialised once for the process; SDL counts subsystem users itself.
  static const bool ready = SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
  return ready;
}

// The SYS names are the machine's own byte order; 8-bit and foreign-endian formats come out as
// Unsupported.
SampleFormat from_sdl(SDL_AudioFormat f) {
  switch (f) {
    case AUDIO_F32SYS: return SampleFormat::F32;
    case AUDIO_S16SYS: return SampleFormat::I16;
    case AUDIO_U16SYS: return SampleFormat::U16;
    case AUDIO_S32SYS: return SampleFormat::I32;
    default: return SampleFormat::Unsupported;
  }
}

// F64 and Unsupported have no case and share the F32 answer.
SDL_AudioFormat to_sdl(SampleFormat f) {
  switch (f) {
    case SampleFormat::I16: return AUDIO_S16SYS;
    case SampleFormat::U16: return AUDIO_U16SYS;
    case SampleFormat::I32: return AUDIO_S32SYS;
    default: return AUDIO_F32SYS;
  }
}

}  // namespace

std::string_view format_name(SampleFormat f) {
  switch (f) {
    case SampleFormat::F32: return "f32";
    case SampleFormat::F64: return "f64";
    case SampleFormat::I16: return "i16";
    case SampleFormat::U16: return "u16";
    case SampleFormat::I32: return "i32";
    case SampleFormat::Unsupported: break;
  }
  return "unsupported";
}

std::optional<OutputConfig> default_output_config() {
  if (!audio_ready() || SDL_GetCurrentAudioDriver() == nullptr) return std::nullopt;
  char* name = nullptr;
  SDL_AudioSpec spec{};
  if (SDL_GetDefaultAudioInfo(&name, &spec, 0) == 0) {
    // SDL allocated the name, so SDL frees it; only the spec is used.
    SDL_free(name);
    return OutputConfig{static_cast<std::uint32_t>(spec.freq), spec.channels, from_sdl(spec.format)};
  }
  // Drivers that cannot describe their default (ALSA, the dummy and disk ones) are asked by
  // opening it, paused: what it grants is its configuration. Without an output device there is none.
  if (SDL_GetNumAudioDevices(0) <= 0) return std::nullopt;
  const OutputConfig usual;
  SDL_AudioSpec want{};
  want.freq = static_cast<int>(usual.rate);
  want.format = to_sdl(usual.format);
  want.channels = static_cast<Uint8>(usual.channels);
  want.samples = 1024;
  SDL_AudioSpec have{};
  // Any change is allowed here, so `have` tells what the device really grants: asked for 48000 Hz,
  // it may answer 44100, and that is returned.
  const SDL_AudioDeviceID probe = SDL_OpenAudioDevice(nullptr, 0, &want, &have, SDL_AUDIO_ALLOW_ANY_CHANGE);
  if (probe == 0) return std::nullopt;
  SDL_CloseAudioDevice(probe);
  return OutputConfig{static_cast<std::uint32_t>(have.freq), have.channels, from_sdl(have.format)};
}

namespace {
// The open streams' devices and their error callbacks, for the event loop's removal reports.
std::mutex g_streams_lock;
std::map<std::uint32_t, AudioErrorCallback> g_streams;
}  // namespace

void output_device_removed(std::uint32_t device) {
  AudioErrorCallback on_error = nullptr;
  {
    std::lock_guard lock(g_streams_lock);
    const auto it = g_streams.find(device);
    if (it == g_streams.end()) return;
    on_error = it->second;
    // The entry goes with the first report, so a second report for the same device finds nothing
    // and the callback runs at most once.
    g_streams.erase(it);
  }
  // Called with the lock released: a callback that destroys its stream enters close(), which takes
  // this same non-recursive mutex.
  if (on_error) on_error("the output device was removed");
}

Result<OutputStream> OutputStream::build(const OutputConfig& config, AudioDataCallback callback, void* user,
                                         AudioErrorCallback on_error) {
  if (!audio_ready()) return fail("{}", SDL_GetError());
  OutputStream stream;
  stream.target_ = std::make_unique<Target>(Target{callback, user, on_error});
  SDL_AudioSpec want{};
  want.freq = static_cast<int>(config.rate);
  want.format = to_sdl(config.format);
  want.channels = static_cast<Uint8>(config.channels);
  want.samples = 1024;
  // A lambda without captures converts to SDL's C function pointer, so the state travels through
  // `userdata`. The length is in bytes: 1024 frames of 2 F32 channels make 1024 * 2 * 4 = 8192.
  want.callback = [](void* u, Uint8* buffer, int len) {
    const Target* t = static_cast<const Target*>(u);
    t->callback(t->user, buffer, static_cast<std::size_t>(len));
  };
  want.userdata = stream.target_.get();
  SDL_AudioSpec have{};
  // No changes allowed: SDL converts, so the buffer always has the configuration's layout.
  stream.device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
  if (stream.device_ == 0) return fail("{}", SDL_GetError());
  std::lock_guard lock(g_streams_lock);
  // Stored even when `on_error` is null; the report checks for that before calling.
  g_streams[stream.device_] = on_error;
  return stream;
}

OutputStream::OutputStream(OutputStream&& other) noexcept
    : device_(std::exchange(other.device_, 0)), target_(std::move(other.target_)) {}

OutputStream& OutputStream::operator=(OutputStream&& other) noexcept {
  if (this != &other) {
    // The old device must stop before `target_` is replaced, since its audio thread still reads
    // the old Target.
    close();
    device_ = std::exchange(other.device_, 0);
    target_ = std::move(other.target_);
  }
  return *this;
}

OutputStream::~OutputStream() { close(); }

void OutputStream::close() {
  if (device_ == 0) return;
  {
    std::lock_guard lock(g_streams_lock);
    g_streams.erase(device_);
  }
  // SDL waits for a running callback to finish here. The id becomes 0, so closing again does
  // nothing.
  SDL_CloseAudioDevice(std::exchange(device_, 0));
}

Result<void> OutputStream::play() {
  if (device_ == 0) return fail("no stream");
  SDL_PauseAudioDevice(device_, 0);
  // The pause call returns nothing, so the device's status is what shows whether playback began.
  if (SDL_GetAudioDeviceStatus(device_) != SDL_AUDIO_PLAYING) return fail("{}", SDL_GetError());
  return {};
}

Result<void> OutputStream::pause() {
  if (device_ == 0) return fail("no stream");
  SDL_PauseAudioDevice(device_, 1);
  return {};
}

}  // namespace kor::platform
