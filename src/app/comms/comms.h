#pragma once
// The co-pilot's radio queue: which lines may be said (cooldowns, lifetime limits, chance, a
// chatter cap), in which order, with silence between them, urgent lines cutting in, tutorial
// lines back to back, and the line playing now. Runs on the event-loop thread, once a frame.
#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kor::comms {

struct RadioLine {
  std::string text;     // in the current language
  std::string english;  // keys the voice clips and the timing
};

struct QueuedLine {
  std::string text, english;
  std::string_view cue;  // a static key
  float seconds = 0.0f;  // remaining while current
  bool counted = false;
  bool chatter = false;
  std::uint8_t priority = 1;  // 0 idle chatter .. 3 urgent
};

struct PendingLine {
  QueuedLine line;
  double queued_at = 0.0;
};

struct ShownLine {
  std::string text;
  double at = 0.0;
  std::string english;
};

// Lifetime counts of counted lines, kept in voice.txt.
struct Heard {
  std::map<std::string, std::uint32_t, std::less<>> counts;
  bool dirty = false;

  std::string to_text() const;
  static Heard parse(std::string_view text);
};

class Comms {
 public:
  explicit Comms(Heard heard);

  void reset(std::uint64_t seed);
  void clear();
  void tick(float dt);
  void say(std::string_view cue, std::uint8_t priority, RadioLine line, bool counted, bool chatter);
  void say_by_chance(std::string_view cue, std::uint8_t priority, double chance, RadioLine line);
  bool say_limited(std::string_view cue, std::uint32_t max, std::uint8_t priority, RadioLine line);
  void queue_scripted(std::string_view cue, RadioLine line);
  void replace_scripted(std::string_view cue, RadioLine line);
  void queue_scripted_next();
  void say_event(std::string_view cue, RadioLine line);
  void pick();
  std::size_t pick_variant(std::string_view cue, std::size_t n);
  bool recent_count(std::string_view cue);
  bool heard_fewer(std::string_view cue, std::uint32_t n) const;

  std::vector<PendingLine> pending;
  std::deque<QueuedLine> scripted;
  std::optional<QueuedLine> current;
  std::optional<ShownLine> shown;
  Heard heard;
  double last_end = -8.0;
  std::map<std::string, double, std::less<>> last_said;
  double clock = 0.0;
  std::uint64_t rng = 0;
  std::map<std::string, std::size_t, std::less<>> last_variant;
  std::map<std::string, std::vector<double>, std::less<>> burst_times;
  std::map<std::string, double, std::less<>> burst_last;
  std::uint32_t chatter = 0;
  bool quiet = false;

 private:
  std::uint64_t next();
  float duration(const std::string& text, const std::string& english) const;
};

// Seconds a cue waits after it last started before it may be said again.
double cooldown_of(std::string_view cue);

namespace text {
float speak_seconds(std::string_view text);
float speak_seconds_words(std::string_view text);
std::string normalize_for_speech(std::string_view text);
}  // namespace text

}  // namespace kor::comms
