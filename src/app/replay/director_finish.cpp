// The director's last stage of a highlight: its fields of view smoothed, the edit completed, the
// job turned into the published record, and the lines that tell what was chosen.
#include <cmath>
#include <cstdio>

#include <fmt/format.h>

#include "app/replay/director.h"
#include "app/settings/switches.h"
#include "base/log.h"

namespace kor::replay_director {
namespace {

// Turns a worked job into its finished edit and describes the result as text. finish smooths the
// fields of view, completes the cuts without a deadline and then moves the job's data into a
// HighlightEdit, so the job is used up. The debug and summary lines read only the highlight and
// that edit, and look up shot names through each cut's index into cands.
constexpr std::string_view kDirectorTarget = "kor_app::replay::director";

// Widened over 13 samples, then averaged over 7, both windows cut at the ends.
void smooth_fov(std::vector<float>& v) {
  // The average spans 3 samples either way and the maximum 6, so apart from rounding no field of
  // view ends up narrower than it was. A lone 60 among 40s at sample 20 gives 60 from 17 to 23 and
  // about 51.4 at 14.
  const std::size_t n = v.size();
  std::vector<float> wide(n, 0.0f);
  for (std::size_t i = 0; i < n; ++i) {
    float m = 0.0f;
    for (std::size_t k = i >= 6 ? i - 6 : 0; k < std::min(n, i + 7); ++k)
      if (v[k] > m) m = v[k];
    wide[i] = m;
  }
  for (std::size_t i = 0; i < n; ++i) {
    const std::size_t a = i >= 3 ? i - 3 : 0, b = std::min(n, i + 4);
    float sum = 0.0f;
    for (std::size_t k = a; k < b; ++k) sum += wide[k];
    v[i] = sum / static_cast<float>(b - a);
  }
}

std::string cut_triples(const HighlightEdit& e, std::size_t side) {
  std::string out = "[";
  for (const replay::Cut& c : e.cuts[side]) {
    if (out.size() > 1) out += ", ";
    // The order is start, shot, end, with the end exclusive.
    out += fmt::format("({}, {}, {})", c.start, replay::shot_name(e.cands[static_cast<std::size_t>(c.cand)].shot),
                       c.end);
  }
  return out + "]";
}

std::string shot_list(const HighlightEdit& e, std::size_t side) {
  std::string out = "[";
  for (const replay::Cut& c : e.cuts[side]) {
    if (out.size() > 1) out += ", ";
    out += replay::shot_name(e.cands[static_cast<std::size_t>(c.cand)].shot);
  }
  return out + "]";
}

std::string counters(const replay::HiddenCounts& h) {
  std::string out = "[";
  for (std::size_t i = 0; i < h.size(); ++i) out += fmt::format("{}{}", i ? ", " : "", h[i]);
  return out + "]";
}

}  // namespace

std::string edit_debug_lines(const HighlightClip& highlight, const HighlightEdit& e) {
  std::string out;
  for (std::size_t side = 0; side < 2; ++side) {
    out += fmt::format("director {}: {} samples, {} cands, edit {}{}\n", replay::kind_name(highlight.kind),
                       e.sample_count, e.cand_count, cut_triples(e, side), e.relaxed[side] ? " (relaxed)" : "");
    // The labels are fixed text matched to the counters by position, so both must keep the same
    // order. The evaluation count is shared by the two framings.
    out += fmt::format("  hidden by [ground, building, still, tree, mech, smoke, frame] {} of {}\n",
                       counters(e.hidden_by[side]), e.evaluations);
  }
  return out;
}

HighlightEdit finish(HighlightJob job) {
  job.sample_count = job.sample_ticks.size();
  for (replay::CandTrack& t : job.tracks) {
    smooth_fov(t.fov_landscape);
    smooth_fov(t.fov_portrait);
  }
  // With no deadline the edit runs to its end, resuming any saved pass, so the result needs no
  // check. It reads the candidates and tracks and must come before they are moved out below.
  edit(job, std::nullopt);
  HighlightEdit e;
  if (!job.cut_lists.empty()) e.cuts[0] = std::move(job.cut_lists[0]);
  if (job.cut_lists.size() > 1) e.cuts[1] = std::move(job.cut_lists[1]);
  e.cands = std::move(job.cands);
  e.tracks = std::move(job.tracks);
  e.cand_count = job.cand_count;
  e.sample_count = job.sample_count;
  e.hidden_by = job.hidden_by;
  e.shares = job.shares;
  e.evaluations = job.evaluations;
  e.evaluate_seconds = job.evaluate_seconds;
  e.stepping_seconds = job.stepping_seconds;
  e.relaxed = job.relaxed;
  // Without samples the edit is anchored at the highlight's own start.
  e.first_tick = job.sample_ticks.empty() ? job.highlight.start : job.sample_ticks.front();
  if (env::reel_debug()) {
    const std::string lines = edit_debug_lines(job.highlight, e);
    std::fputs(lines.c_str(), stderr);
  }
  return e;
}

std::string summary_line(std::uint64_t index, const HighlightClip& h, const HighlightEdit& e) {
  std::array<std::string, 2> hidden;
  std::array<float, 2> share{};
  for (std::size_t side = 0; side < 2; ++side) {
    const std::string foreseen = fmt::format(" (hidden {:.0f} % foreseen)", e.shares[2 + side] * 100.0f);
    hidden[side] = e.relaxed[side] ? fmt::format(" (none clear over {:.0f} %){}", e.shares[side] * 100.0f, foreseen)
                                   : foreseen;
    std::uint64_t sum = 0;
    for (std::uint32_t v : e.hidden_by[side]) sum += v;
    // All causes are added up, so 300 hidden out of 1200 evaluations print as 25 %. The floor of 1
    // avoids a division by zero when nothing was evaluated.
    share[side] = static_cast<float>(sum) / static_cast<float>(std::max<std::uint32_t>(e.evaluations, 1)) * 100.0f;
  }
  return fmt::format(
      "director: highlight {} {} ({:.0f}: drama {:.0f} action {:.0f} danger {:.0f}), {} candidates × {} samples in "
      "{:.0f} ms ({:.0f} stepping); landscape {}{}, portrait {}{}; candidate-samples hidden {:.0f} % / {:.0f} %",
      index, replay::kind_name(h.kind), h.score, h.base_score, h.motion_bonus, h.action_bonus, e.cand_count,
      e.sample_count, e.evaluate_seconds * 1000.0f, e.stepping_seconds * 1000.0f, shot_list(e, 0), hidden[0],
      shot_list(e, 1), hidden[1], share[0], share[1]);
}

void log_summary(std::uint64_t index, const HighlightClip& h, const HighlightEdit& e) {
  // Checked first so that the line is not built when nobody would read it.
  if (!log::enabled(log::Level::Info, kDirectorTarget)) return;
  log::write(log::Level::Info, kDirectorTarget, summary_line(index, h, e));
}

}  // namespace kor::replay_director
