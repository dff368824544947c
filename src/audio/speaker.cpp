/*
 * Sends a spoken line at once when its clips are decoded and nothing is ahead of it, otherwise
 * queues it for one detached thread. Caller and thread share SpeakerState under its lock, which
 * the thread releases while it decodes or waits. The handle's end raises stop, and the thread then
 * leaves without working off the queue.
 */
#include "audio/speaker.h"

#include <algorithm>
#include <thread>

#include "audio/speech.h"
#include "base/error.h"
#include "base/log.h"
#include "platform/thread.h"

namespace kor::audio {
namespace {
constexpr std::string_view kSpeakerTarget = "kor_audio::speaker";
}

namespace speaker {

cmd::Say payload(const VoicePack& pack, std::span<const std::uint16_t> indices) {
  cmd::Say s;
  s.count = static_cast<std::uint8_t>(std::min<std::size_t>(indices.size(), 8));
  std::copy_n(indices.begin(), s.count, s.clips.begin());
  s.pack = &pack == speech::parsed_builtin() ? nullptr : &pack;
  return s;
}

void run(const std::shared_ptr<SpeakerState>& state) {
  SpeakerState& st = *state;
  for (;;) {
    std::unique_lock lock(st.lock);
    st.wake.wait(lock, [&] { return st.stop || !st.jobs.empty(); });
    if (st.stop) return;
    const SpeakJob job = st.jobs.front();
    st.jobs.pop_front();
    st.busy = true;
    lock.unlock();
    for (std::uint8_t i = 0; i < job.say.count; ++i) {
      const std::uint16_t c = job.say.clips[i];
      if (c >= job.pack->clips().size()) panic("voice: a clip index beyond its pack");
      (void)job.pack->clip_samples(c);
    }
    lock.lock();
    st.busy = false;
    // A hush during decoding raises the generation, so a line taken at 4 is dropped once it reads
    // 5. Sending under the lock keeps a hush from slipping in between this test and the send.
    if (!st.stop && job.generation == st.generation && st.running->load()) (void)st.channel->try_send(job.say);
    st.wake.notify_all();
  }
}

}  // namespace speaker

std::unique_ptr<Speaker> Speaker::spawn(CommandChannel* channel, const std::atomic<bool>* running) {
  auto state = std::make_shared<SpeakerState>();
  state->channel = channel;
  state->running = running;
  try {
    std::thread([state] {
      platform::name_this_thread("voice-decode");
      speaker::run(state);
    }).detach();
  } catch (const std::system_error& e) {
    log::warn(kSpeakerTarget, "voice: no decoding thread ({}): her lines wait", e.what());
  }
  return std::unique_ptr<Speaker>(new Speaker(std::move(state)));
}

Speaker::~Speaker() {
  std::lock_guard lock(state_->lock);
  // The thread is not joined: it holds its own reference to the state and checks stop under the
  // lock before using channel or running.
  state_->stop = true;
  state_->wake.notify_all();
}

SpeakJob Speaker::admit(const VoicePack& pack, std::span<const std::uint16_t> indices) {
  SpeakJob job{&pack, state_->generation, speaker::payload(pack, indices)};
  // Even a fully decoded line queues while the thread is busy, or it would overtake the one being
  // decoded.
  bool ready = state_->jobs.empty() && !state_->busy;
  for (std::uint8_t i = 0; ready && i < job.say.count; ++i) {
    ready = job.say.clips[i] < pack.clips().size() && pack.decoded(job.say.clips[i]) != nullptr;
  }
  if (ready) return job;
  state_->jobs.push_back(job);
  state_->wake.notify_all();
  return SpeakJob{nullptr, 0, {}};
}

}  // namespace kor::audio
