#pragma once
// The speaker: decodes the clips of a spoken line on its own thread, never on the audio
// callback's, then hands the line to the engine as a Say. Lines reach the engine in the order
// they were asked for; a hush cancels what it still holds.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <span>

#include "audio/channel.h"
#include "audio/command.h"

namespace kor::audio {

struct SpeakJob {
  const VoicePack* pack;
  std::uint64_t generation;
  cmd::Say say;
};

struct SpeakerState {
  std::mutex lock;
  std::deque<SpeakJob> jobs;
  std::uint64_t generation = 0;
  bool busy = false;
  bool stop = false;
  std::condition_variable wake;
  // The thread's own sender and the handle's running flag; touched only under the lock while
  // stop is clear, so the handle may end at any time.
  CommandChannel* channel = nullptr;
  const std::atomic<bool>* running = nullptr;
};

class Speaker {
 public:
  static std::unique_ptr<Speaker> spawn(CommandChannel* channel, const std::atomic<bool>* running);
  ~Speaker();
  Speaker(const Speaker&) = delete;
  Speaker& operator=(const Speaker&) = delete;

  // send is the handle's sender (Audio::send); it is called under the speaker's lock.
  template <class Send>
  void say(Send&& send, const VoicePack& pack, std::span<const std::uint16_t> indices) {
    if (indices.empty()) return;
    std::lock_guard lock(state_->lock);
    SpeakJob job = admit(pack, indices);
    if (job.pack != nullptr) send(Command{job.say});
  }
  template <class Send>
  void hush(Send&& send) {
    std::lock_guard lock(state_->lock);
    state_->generation += 1;
    state_->jobs.clear();
    send(Command{cmd::Hush{}});
  }
  // The state is shared with the thread; tests watch it.
  const SpeakerState& state() const { return *state_; }

 private:
  explicit Speaker(std::shared_ptr<SpeakerState> s) : state_(std::move(s)) {}
  // Under the lock: the job to send now, or a job without pack after queueing it.
  SpeakJob admit(const VoicePack& pack, std::span<const std::uint16_t> indices);
  std::shared_ptr<SpeakerState> state_;
};

namespace speaker {
void run(const std::shared_ptr<SpeakerState>& state);
// The Say payload of a line: the first eight indices; no pack for the built-in one.
cmd::Say payload(const VoicePack& pack, std::span<const std::uint16_t> indices);
}  // namespace speaker

}  // namespace kor::audio
