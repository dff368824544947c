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
#include <utility>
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

using Tally = std::map<std::string, std::uint32_t, std::less<>>;

// Lifetime counts of counted lines, kept in voice.txt.
struct Heard {
  Tally counts;
  bool dirty = false;

  std::string to_text() const;
  // Empty counts when the first line is not "voice 1"; bad lines are skipped, the last line of a
  // key wins.
  static Heard parse(std::string_view text);
  // The first line, trimmed, is "voice 1".
  static bool tagged(std::string_view text);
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
  // The match flow's name for the same choice: one draw, one memory of the cue's last pick.
  std::size_t choose_variant(std::string_view cue, std::size_t n) { return pick_variant(cue, n); }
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

namespace kor::game {

// voice.txt, which the radio's Heard reads and writes through these: "voice 1", then one
// "key count" line a key, in key order.
std::string format_tally(const comms::Tally& tally);
// One entry line: trimmed, split at its first space; the count, trimmed, is an optional "+" and
// decimal digits within 32 bits. None for anything else.
std::optional<std::pair<std::string, std::uint32_t>> parse_tally_line(std::string_view line);

}  // namespace kor::game
