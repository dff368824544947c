/*
 * Decides which radio line is heard, when it starts and how long it stays. Ordinary lines enter
 * pending through say and wait for pick, which starts one when priority and silence allow;
 * scripted lines run back to back, and say_event empties both queues and speaks at once. Time
 * passes only through tick, which ages the current line, starts the next scripted one and then
 * lets pick try. pick books lifetime counts, cooldowns and chatter when a line starts, so one that
 * expires unheard costs nothing.
 */
#include "app/comms/comms.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "app/comms/feed.h"
#include "platform/env.h"

namespace kor::comms {
namespace {

// Seconds a line may wait before pick drops it. Set against the silence pick demands, this decides
// who gets heard: a priority 0 line lives 1.5 s but needs 8 s of silence, so it has a chance only
// if 6.5 s have passed already when it is queued. Urgent lines take the default.
double longest_wait(std::uint8_t priority) {
  switch (priority) {
    case 0: return 1.5;
    case 1: return 4.0;
    case 2: return 8.0;
    default: return 1.0;
  }
}

std::string_view trim(std::string_view s) {
  const auto space = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; };
  while (!s.empty() && space(s.front())) s.remove_prefix(1);
  while (!s.empty() && space(s.back())) s.remove_suffix(1);
  return s;
}

}  // namespace

// The names must match the cues passed to say; an unlisted cue waits 25 s. Zero lets a cue repeat
// at once.
double cooldown_of(std::string_view cue) {
  if (cue == "hot" || cue == "dry") return 90.0;
  if (cue == "lock" || cue == "rockets") return 60.0;
  if (cue == "hull-50" || cue == "hull-25") return 120.0;
  if (cue == "double" || cue == "one-left") return 45.0;
  if (cue == "wave" || cue == "start" || cue == "quiet") return 0.0;
  return 25.0;
}

std::string Heard::to_text() const { return game::format_tally(counts); }

bool Heard::tagged(std::string_view text) { return trim(text.substr(0, text.find('\n'))) == "voice 1"; }

Heard Heard::parse(std::string_view text) {
  if (!tagged(text)) return {};
  Heard h;
  std::size_t at = text.find('\n');
  while (at != std::string_view::npos) {
    const std::size_t from = at + 1;
    at = text.find('\n', from);
    // Without a further newline at is npos, which as a length takes the rest of the text. After a
    // final newline the piece is empty and gives no entry.
    if (auto entry = game::parse_tally_line(text.substr(from, at == std::string_view::npos ? at : at - from)))
      h.counts.insert_or_assign(std::move(entry->first), entry->second);
  }
  return h;
}

Comms::Comms(Heard h) : heard(std::move(h)) {}

std::uint64_t Comms::next() {
  rng += 0x9E3779B97F4A7C15ull;
  std::uint64_t z = rng;
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

// When the text is not the English one, the longer time holds: a 2 s clip under text estimated at
// 3 s stays for 3 s.
float Comms::duration(const std::string& t, const std::string& e) const {
  const std::optional<float> c = speech::clip_length(t, e);
  if (!c) return text::speak_seconds(t);
  if (e == t) return *c;
  const float estimate = text::speak_seconds(t);
  return std::isnan(estimate) ? *c : std::max(*c, estimate);
}

void Comms::reset(std::uint64_t seed) {
  clear();
  rng = seed ^ 0x9E3779B97F4A7C15ull;
  chatter = 0;
  burst_times.clear();
  last_said.clear();
  last_variant.clear();
  shown.reset();
  // Must follow clear, which may have just set last_end to the current clock. Eight seconds back
  // meets the longest gap pick asks for. clock and burst_last are kept, so the 600 s limit in
  // recent_count spans a reset.
  last_end = clock - 8.0;
  quiet = false;
}

void Comms::clear() {
  if (current) {
    current.reset();
    last_end = clock;
  }
  pending.clear();
  scripted.clear();
}

void Comms::tick(float dt) {
  clock += static_cast<double>(dt);
  if (current) {
    current->seconds -= dt;
    if (current->seconds <= 0.0f) {
      current.reset();
      last_end = clock;
      // Runs before pick, so a waiting scripted line takes the turn ahead of ordinary ones, with
      // no gap.
      queue_scripted_next();
    }
  }
  if (!pending.empty()) pick();
}

void Comms::say(std::string_view cue, std::uint8_t priority, RadioLine line, bool counted, bool is_chatter) {
  if (quiet && priority != 3) return;
  if (const auto it = last_said.find(cue); it != last_said.end() && cooldown_of(cue) > clock - it->second) return;
  // cue is stored as a view, so its characters must outlive the queue entry.
  QueuedLine q{text::normalize_for_speech(line.text), text::normalize_for_speech(line.english), cue, 0.0f, counted,
               is_chatter, priority};
  q.seconds = duration(q.text, q.english);
  // One waiting line per cue: the newer replaces the older, and its wait starts afresh.
  std::erase_if(pending, [&](const PendingLine& p) { return p.line.cue == cue; });
  pending.push_back(PendingLine{std::move(q), clock});
  pick();
}

void Comms::say_by_chance(std::string_view cue, std::uint8_t priority, double chance, RadioLine line) {
  if (chatter > 5) return;
  // The top 53 bits scaled to [0, 1), so a chance of 1.0 passes on every draw.
  const double u = static_cast<double>(next() >> 11) * 0x1p-53;
  if (chance > u) say(cue, priority, std::move(line), false, true);
}

// True means the limit was not used up, not that the line will be heard: say may refuse it or it
// may expire, and the count then stays as it was.
bool Comms::say_limited(std::string_view cue, std::uint32_t max, std::uint8_t priority, RadioLine line) {
  if (heard_fewer(cue, max)) {
    say(cue, priority, std::move(line), true, false);
    return true;
  }
  return false;
}

bool Comms::heard_fewer(std::string_view cue, std::uint32_t n) const {
  const auto it = heard.counts.find(cue);
  return (it == heard.counts.end() ? 0u : it->second) < n;
}

// Ignores quiet, cooldowns and gaps, and leaves last_said untouched.
void Comms::queue_scripted(std::string_view cue, RadioLine line) {
  QueuedLine q{text::normalize_for_speech(line.text), text::normalize_for_speech(line.english), cue, 0.0f, false, false, 1};
  const float estimate = text::speak_seconds_words(q.text);
  const std::optional<float> c = speech::clip_length(q.text, q.english);
  q.seconds = c ? std::max(*c, estimate) : estimate;
  scripted.push_back(std::move(q));
  if (!current) queue_scripted_next();
}

void Comms::replace_scripted(std::string_view cue, RadioLine line) {
  // Only the waiting lines go; the one playing now finishes.
  scripted.clear();
  queue_scripted(cue, std::move(line));
}

void Comms::queue_scripted_next() {
  if (scripted.empty()) return;
  QueuedLine q = std::move(scripted.front());
  scripted.pop_front();
  shown = ShownLine{q.text, clock, q.english};
  current = std::move(q);
}

void Comms::say_event(std::string_view cue, RadioLine line) {
  if (quiet) return;
  clear();
  QueuedLine q{text::normalize_for_speech(line.text), text::normalize_for_speech(line.english), cue, 0.0f, false, false, 1};
  q.seconds = duration(q.text, q.english);
  last_said.insert_or_assign(std::string(cue), clock);
  shown = ShownLine{q.text, clock, q.english};
  current = std::move(q);
}

void Comms::pick() {
  const double now = clock;
  std::erase_if(pending, [&](const PendingLine& p) { return now - p.queued_at > longest_wait(p.line.priority); });
  if (pending.empty()) return;
  std::size_t best = 0;
  for (std::size_t i = 1; i < pending.size(); ++i) {
    const PendingLine& a = pending[i];
    const PendingLine& b = pending[best];
    // Later in the list wins a full tie.
    if (a.line.priority > b.line.priority ||
        (a.line.priority == b.line.priority && !(b.queued_at < a.queued_at))) {
      best = i;
    }
  }
  const PendingLine& c = pending[best];
  if (c.line.priority == 3) {
    if (current) {
      // An urgent line expires after 1 s, so an ordinary current one keeps at most 0.3 s. A
      // current urgent line is left to finish.
      if (current->priority != 3) current->seconds = std::min(current->seconds, 0.3f);
      return;
    }
  } else {
    const double gap = c.line.priority == 2 ? 5.0 : 8.0;
    // The 0.4 s hold gives a more important line queued just afterwards the chance to win the
    // turn.
    if (current || now - last_end < gap || now - c.queued_at < 0.4) return;
  }
  QueuedLine line = std::move(pending[best].line);
  pending[best] = std::move(pending.back());
  pending.pop_back();
  // Ordinary lines passed over are dropped, not saved for the next silence.
  std::erase_if(pending, [](const PendingLine& p) { return p.line.priority != 3; });
  if (line.counted) {
    heard.counts[std::string(line.cue)] += 1;
    heard.dirty = true;
  }
  if (line.chatter) chatter += 1;
  last_said.insert_or_assign(std::string(line.cue), now);
  shown = ShownLine{line.text, now, line.english};
  current = std::move(line);
}

std::size_t Comms::pick_variant(std::string_view cue, std::size_t n) {
  if (n < 2) return 0;
  std::size_t r = static_cast<std::size_t>(next() % n);
  if (const auto it = last_variant.find(cue); it != last_variant.end() && it->second == r) {
    // Steps 1 to n - 1 places on, which cannot land on the last pick: with n = 3, last pick 2 and
    // a draw of 1, (2 + 1 + 1) % 3 gives 1.
    r = (it->second + 1 + static_cast<std::size_t>(next() % (n - 1))) % n;
  }
  last_variant.insert_or_assign(std::string(cue), r);
  return r;
}

// True on the third event within 120 s, at most once in 600 s per cue. Events are still recorded
// while that limit blocks, so the first one after it can succeed at once.
bool Comms::recent_count(std::string_view cue) {
  auto it = burst_times.find(cue);
  if (it == burst_times.end()) it = burst_times.emplace(std::string(cue), std::vector<double>{}).first;
  std::vector<double>& times = it->second;
  std::erase_if(times, [&](double t) { return !(clock - t < 120.0); });
  const std::size_t kept = times.size();
  times.push_back(clock);
  if (kept < 2) return false;
  if (const auto last = burst_last.find(cue); last != burst_last.end() && clock - last->second < 600.0) return false;
  times.clear();
  burst_last.insert_or_assign(std::string(cue), clock);
  return true;
}

}  // namespace kor::comms

// The tally file's text, beside the Heard that reads and writes it.
namespace kor::game {

std::string format_tally(const comms::Tally& tally) {
  std::string out = "voice 1\n";
  for (const auto& [key, count] : tally) out += key + " " + std::to_string(count) + "\n";
  return out;
}

std::optional<std::pair<std::string, std::uint32_t>> parse_tally_line(std::string_view line) {
  line = comms::trim(line);
  // The first space ends the key, so a key must not contain one.
  const std::size_t space = line.find(' ');
  if (space == std::string_view::npos) return std::nullopt;
  const std::optional<std::uint64_t> n = platform::parse_count(comms::trim(line.substr(space + 1)));
  // Checked before the cast, which would turn 4294967296 into 0.
  if (!n || *n > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
  return std::pair{std::string(line.substr(0, space)), static_cast<std::uint32_t>(*n)};
}

}  // namespace kor::game
