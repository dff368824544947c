#pragma once
// Audio: the one object through which the game talks to the sound engine. Every change is a
// Command sent through a bounded channel. In device mode the engine lives in the output
// stream's data callback; offline (capture, export) it sits behind a lock here and the caller
// pulls mixed samples with render_offline.
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <vector>

#include "audio/channel.h"
#include "audio/command.h"
#include "audio/engine.h"
#include "audio/output.h"
#include "audio/speaker.h"
#include "platform/audio_output.h"

namespace kor::audio {

class Audio {
 public:
  enum class Mode : std::uint8_t { Device, Offline };

  // The default output device, playing; none when it cannot be opened.
  static std::unique_ptr<Audio> open();
  static std::unique_ptr<Audio> offline(std::uint32_t rate);

  ~Audio();
  Audio(const Audio&) = delete;
  Audio& operator=(const Audio&) = delete;

  Mode mode() const { return mode_; }
  bool running() const { return running_.load(); }
  float volume() const { return volume_; }
  bool is_muted() const { return muted_; }
  bool is_paused() const { return paused_; }

  void start();
  void pause();
  void send(const Command& c);

  void set_volume(float level);
  void set_muted(bool on);
  void set_paused(bool on);
  void listen(Vec3f position, Vec3f right, float time_scale) { send(cmd::Listener{position, right, time_scale}); }
  void play(const Play& p);
  void cue();
  void set_motion(float gust, float speed, float turn) { send(cmd::Motion{gust, speed, turn}); }
  void set_open_ground(bool on) { send(cmd::OpenGround{on}); }
  void set_weather(float wind, float front) { send(cmd::Weather{wind, front}); }
  void set_town(bool on) { send(cmd::Town{on}); }
  void set_tunnel(bool on) { send(cmd::Tunnel{on}); }
  void set_acoustics(float room, float echo) { send(cmd::Acoustics{room, echo}); }
  void set_pose(float p0, float p1, float p2, float p3) { send(cmd::Pose{p0, p1, p2, p3}); }
  void set_charge(float level) { send(cmd::Charge{level}); }
  void set_line_damage(float level) { send(cmd::LineDamage{level}); }
  void line_hit(float amount) { send(cmd::LineHit{amount}); }
  // Speaks a line: clips of the pack (the first eight), decoded off the audio thread.
  void say(const VoicePack& pack, std::span<const std::uint16_t> indices);
  void hush();

  // Offline: applies pending commands and mixes interleaved stereo into out, in pieces of at
  // most 512 samples. Device mode: out is left silent.
  void render_offline(std::span<float> out);
  // Offline: the commands still waiting for the engine, taken out in their order unapplied.
  // Device mode: none, the output's callback owns them.
  std::vector<Command> take_pending();

 private:
  explicit Audio(Mode mode) : mode_(mode) {}
  void drain_locked();

  Mode mode_;
  std::unique_ptr<Engine> engine_;  // offline only; guarded by engine_lock_
  std::mutex engine_lock_;
  std::unique_ptr<CommandChannel> channel_ = std::make_unique<CommandChannel>();
  std::unique_ptr<DeviceCallback> callback_;  // device only
  std::optional<platform::OutputStream> stream_;
  std::atomic<bool> running_{true};
  std::unique_ptr<Speaker> speaker_;  // device only
  float volume_ = 1.0f;
  bool muted_ = false;
  bool paused_ = false;
};

}  // namespace kor::audio
