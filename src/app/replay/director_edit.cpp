// The director's edit: an exact dynamic programme over cut points on every second sample, once
// for landscape and once for portrait, that stops at a deadline and resumes where it stopped.
#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <optional>

#include "app/replay/director.h"
#include "app/replay/director_edit.h"

namespace kor::replay_director {
namespace {

using replay::Cut;
using replay::EditState;

// Chooses, for each framing, the sequence of candidate shots with the highest total over all
// samples. build turns the job's samples into prefix sums and reach tables, so that run_grid can
// price any shot without rescanning it; run_grid fills one row per cut point from the finished
// rows before it, and close_pass follows the back links from the last row to list the cuts. edit
// takes landscape before portrait and uses the length of job.cut_lists as its stage. A pass
// stopped by the deadline leaves its tables and cursor in the job for the next call.
constexpr float kNone = -std::numeric_limits<float>::infinity();
constexpr std::array<std::uint32_t, 4> kLongestRun{3, 6, 12, std::numeric_limits<std::uint32_t>::max()};
// Charged per sample, so 20 samples at tier 1 lose 16 points that tier 0 would keep.
constexpr std::array<float, 4> kTierCost{0.0f, 0.8f, 1.6f, 3.0f};

struct Tables {
  EditState& s;
  float sum(std::size_t c, std::size_t i) const { return s.sums[c * (s.n + 1) + i]; }
  std::uint32_t flag(std::size_t f, std::size_t c, std::size_t i) const {
    return s.flags[(c * 3 + f) * (s.n + 1) + i];
  }
  std::uint32_t reach(std::size_t t, std::size_t c, std::size_t start) const {
    return s.reach[(t * s.cc + c) * s.n + start];
  }

  // The best tier that candidate c qualifies for over [a, e).
  std::optional<std::uint8_t> tier(std::size_t c, std::size_t a, std::size_t e) const {
    const auto n = static_cast<float>(e - a);
    const auto h = static_cast<float>(flag(0, c, e) - flag(0, c, a));
    const std::uint32_t b = flag(1, c, e) - flag(1, c, a);
    const auto g = static_cast<float>(flag(2, c, e) - flag(2, c, a));
    // A 16-sample shot passes tier 0 with at most 4 samples off centre, 2 spoiled and 3 too wide.
    // Tier 1 takes 4 spoiled and tier 2 takes 6, and neither looks at too wide.
    if (g <= 0.3f * n) {
      if (reach(0, c, a) >= e && h <= n / 6.0f && e - a >= 5 * static_cast<std::size_t>(b)) return 0;
      if (reach(1, c, a) >= e && h <= 0.25f * n) return 1;
      if (reach(2, c, a) >= e && h <= 0.4f * n) return 2;
    }
    // h never exceeds n, so tier 3 asks only that the camera stays usable from a to e.
    if (reach(3, c, a) >= e && h <= n) return 3;
    return std::nullopt;
  }

  // Length is free up to 50 samples and then costs quadratically: 60 samples lose 0.5, 80 lose
  // 4.5. The cost of the cut into the shot is left to the caller.
  float score(std::size_t c, std::size_t a, std::size_t e, std::uint8_t t) const {
    const auto n = static_cast<float>(e - a);
    const auto h = static_cast<float>(flag(0, c, e) - flag(0, c, a));
    const float over = std::max(0.0f, n - 50.0f);
    const float w = t == 0 ? 1.5f : 3.0f;
    return (sum(c, e) - sum(c, a)) - 0.005f * over * over - h * w - n * kTierCost[t];
  }
};

// The cost of a cut at sample x by where it falls against the key moment, in tenths of a second
// (whole samples, so that the bounds are exact).
float cut_base(std::size_t x, std::size_t key) {
  // With the key at sample 40, a cut at 39 to 47 costs 5, at 31 to 36 costs 1, and anywhere else,
  // 37 and 38 included, 2.
  const std::int64_t d = static_cast<std::int64_t>(x) - static_cast<std::int64_t>(key);
  if (d >= -1 && d <= 7) return 5.0f;   // -0.15 s <= a < 0.8 s
  if (d >= -9 && d <= -4) return 1.0f;  // -0.9 s <= a < -0.3 s
  return 2.0f;
}

bool pairs_by_side(const Cand& a, const Cand& b) {
  const bool neutral = a.shot == Shot::Reverse || a.shot == Shot::Long || b.shot == Shot::Reverse ||
                       b.shot == Shot::Long;
  return !neutral && !(a.side == b.side);
}

std::unique_ptr<EditState> build(const HighlightJob& job, std::size_t side) {
  auto st = std::make_unique<EditState>();
  EditState& s = *st;
  s.side = side;
  s.n = static_cast<std::size_t>(job.sample_ticks.size());
  s.cc = job.cands.size();
  const std::size_t n = s.n, cc = s.cc;
  s.sums.assign(cc * (n + 1), 0.0f);
  s.flags.assign(cc * 3 * (n + 1), 0);
  s.reach.assign(4 * cc * n, 0);
  std::vector<std::uint32_t> run(n + 1, 0);
  std::vector<std::size_t> unclear(n + 1, n);
  for (std::size_t c = 0; c < cc; ++c) {
    const std::vector<replay::ShotSample>& list = job.samples[side][c];
    float* sums = &s.sums[c * (n + 1)];
    std::uint32_t* f1 = &s.flags[(c * 3 + 0) * (n + 1)];
    std::uint32_t* f2 = &s.flags[(c * 3 + 1) * (n + 1)];
    std::uint32_t* f3 = &s.flags[(c * 3 + 2) * (n + 1)];
    for (std::size_t i = 0; i < n; ++i) {
      // A missing sample scores 0 before the bias and carries all three flags, so a short list
      // counts against its candidate.
      const replay::ShotSample x = i < list.size() ? list[i] : replay::ShotSample{0.0f, 1, 1, 1};
      sums[i + 1] = sums[i] + (x.score + shot_bias(job, c, i));
      f1[i + 1] = f1[i] + (x.spoiled != 0 ? 1u : 0u);
      f2[i + 1] = f2[i] + (x.too_wide != 0 ? 1u : 0u);
      f3[i + 1] = f3[i] + (x.off_centre != 0 ? 1u : 0u);
    }
    // The length of the spoiled run from each sample on, and the next sample whose camera was
    // not usable; together they give every tier's reach in one pass.
    const std::vector<std::uint8_t>& clear = job.tracks[c].clear;
    run[n] = 0;
    unclear[n] = n;
    for (std::size_t i = n; i-- > 0;) {
      const bool spoiled = i < list.size() ? list[i].spoiled != 0 : true;
      run[i] = spoiled ? run[i + 1] + 1 : 0;
      unclear[i] = (i < clear.size() && clear[i] == 1) ? unclear[i + 1] : i;
    }
    for (std::size_t t = 0; t < 4; ++t) {
      const std::uint32_t limit = kLongestRun[t];
      std::uint32_t* r = &s.reach[(t * cc + c) * n];
      // The first sample from i on where a run longer than the limit begins, runs seen from i.
      std::size_t next_bad = std::numeric_limits<std::size_t>::max();
      for (std::size_t i = n; i-- > 0;) {
        const bool starts = i == 0 || run[i - 1] == 0;
        if (starts && run[i] > limit) next_bad = i;
        // From inside a run only its rest counts. With limit 3 and samples 10 to 14 spoiled, start
        // 11 still sees 4 and reaches nothing, while start 12 sees 3 and may go on.
        const std::size_t bad = run[i] > limit ? i : next_bad;
        std::size_t e = unclear[i];
        // A long run ends the reach at its first sample, unless the camera is lost before the run
        // can exceed the limit. With limit 3 and a long run from 10, start 5 reaches 10, but 13
        // when the camera is unusable at 13.
        if (bad != std::numeric_limits<std::size_t>::max() && static_cast<std::uint64_t>(unclear[i]) >
                                                                   static_cast<std::uint64_t>(bad) + limit)
          e = bad;
        r[i] = static_cast<std::uint32_t>(e);
      }
    }
  }
  // Cut points lie on even samples, with n added so that the final shot can end with the
  // highlight: 7 samples give 0, 2, 4, 6, 7.
  for (std::size_t x = 0; x < n; x += 2) s.grid.push_back(x);
  s.grid.push_back(n);
  const std::size_t g = s.grid.size();
  s.best.assign(g * cc, kNone);
  s.back.assign(g * cc, -1);
  s.tier.assign(g * cc, 0);
  s.row_max.assign(g, kNone);
  s.extra.assign(cc * cc, 0.0f);
  for (std::size_t c = 0; c < cc; ++c)
    for (std::size_t p = 0; p < cc; ++p) {
      // Two Wide candidates on opposite sides cost 3.5 on top of cut_base.
      float e = job.cands[p].shot == job.cands[c].shot ? 2.5f : 0.0f;
      if (pairs_by_side(job.cands[p], job.cands[c])) e += 1.0f;
      s.extra[c * cc + p] = e;
    }
  // A highlight under 16 samples lowers the minimum to its own length, so that one shot can still
  // cover it.
  s.min_len = std::min<std::size_t>(n, 16);
  // Stays n when no sample reaches the key tick; every possible cut then lies at least 10 samples
  // before it and costs 2.
  s.key_sample = n;
  for (std::size_t i = 0; i < n; ++i)
    if (job.sample_ticks[i] >= job.key.tick) {
      s.key_sample = i;
      break;
    }
  return st;
}

// Runs the pass's steps from the cursor; false when the deadline stopped it.
bool run_grid(EditState& s, const HighlightJob& job, const Deadline& deadline) {
  const Tables tb{s};
  const std::size_t cc = s.cc, g = s.grid.size();
  const bool history_shot = !job.history.empty();
  const Shot last_shot = history_shot ? job.history.back() : Shot::Wide;
  const std::size_t shortest = std::min<std::size_t>(s.min_len, 10);
  bool first = true;
  for (std::size_t j = s.j; j < g; ++j) {
    const std::size_t x = s.grid[j];
    for (std::size_t c = j == s.j ? s.c : 0; c < cc; ++c) {
      // The first cell of a call is computed even past the deadline, so repeated calls always
      // advance. The clock is read before a cell is touched, hence the saved cursor names a cell
      // still to be done.
      if (!first && deadline && Clock::now() >= *deadline) {
        s.j = j;
        s.c = c;
        return false;
      }
      first = false;
      float& best = s.best[j * cc + c];
      std::int32_t& back = s.back[j * cc + c];
      std::uint8_t& tier = s.tier[j * cc + c];
      if (x >= s.min_len)
        if (const std::optional<std::uint8_t> t = tb.tier(c, 0, x)) {
          // The opening shot pays for no cut, but loses 3 when it repeats the last shot kind of
          // the history.
          const float r = history_shot && last_shot == job.cands[c].shot ? -3.0f : 0.0f;
          const float v = tb.score(c, 0, x, *t) + r;
          if (v > best) {
            best = v;
            back = -1;
            tier = *t;
          }
        }
      if (j < 2) continue;
      const float* extra = &s.extra[c * cc];
      for (std::size_t k = 1; k < j; ++k) {
        const std::size_t y = s.grid[k];
        const std::size_t len = x - y;
        if (len < shortest || s.row_max[k] == kNone) continue;
        const std::optional<std::uint8_t> t = tb.tier(c, y, x);
        // A later shot may be as short as 10 samples, but below min_len only when its best tier is
        // 1 or higher.
        if (!t || (len < s.min_len && *t == 0)) continue;
        const float q = tb.score(c, y, x, *t);
        const float base = cut_base(y, s.key_sample);
        // No candidate of this row can beat the best so far: rounding is monotonic and every
        // cut costs at least the base.
        if (!((s.row_max[k] + q) - base > best)) continue;
        const float* row = &s.best[k * cc];
        for (std::size_t p = 0; p < cc; ++p) {
          if (p == c || row[p] == kNone) continue;
          const float v = (row[p] + q) - (base + extra[p]);
          // Strictly greater, so a tie keeps what was found first: the opening shot, then the
          // earlier cut point, then the lower candidate.
          if (v > best) {
            best = v;
            // With 138 candidates, position 5 and candidate 7 are stored as 697; close_pass
            // divides by cc to get both back.
            back = static_cast<std::int32_t>(k * cc + p);
            tier = *t;
          }
        }
      }
    }
    float m = kNone;
    for (std::size_t c = 0; c < cc; ++c)
      if (s.best[j * cc + c] > m) m = s.best[j * cc + c];
    s.row_max[j] = m;
  }
  s.j = g;
  s.c = 0;
  return true;
}

void close_pass(HighlightJob& job, EditState& s) {
  const Tables tb{s};
  const std::size_t cc = s.cc, last = s.grid.size() - 1;
  std::optional<std::size_t> end;
  for (std::size_t c = 0; c < cc; ++c) {
    const float v = s.best[last * cc + c];
    if (v == kNone) continue;
    if (!end || !nan_low_less(v, s.best[last * cc + *end])) end = c;
  }
  std::vector<Cut> cuts;
  const std::size_t side = s.side;
  // No chain of shots reaches the end, for instance when one sample is unusable for every
  // candidate. The whole highlight becomes one shot of the candidate with the most usable samples,
  // the later one winning a tie, without alternates.
  if (!end) {
    std::size_t pick = 0;
    std::uint64_t most = 0;
    for (std::size_t c = 0; c < cc; ++c) {
      const std::vector<std::uint8_t>& clear = job.tracks[c].clear;
      const std::uint64_t sum = std::accumulate(clear.begin(), clear.end(), std::uint64_t{0});
      if (c == 0 || sum >= most) {
        most = sum;
        pick = c;
      }
    }
    cuts.push_back(Cut{{}, 0, s.n, pick});
    job.relaxed[side] = true;
    job.shares[side] = 1.0f;
    job.cut_lists.push_back(std::move(cuts));
    return;
  }
  std::vector<std::uint8_t> tiers;
  std::size_t k = last, d = *end;
  // Walks from the end back to the opening shot. Tiers and cuts are gathered in step and both
  // reversed, so that tiers[i] stays the tier of cuts[i].
  for (;;) {
    tiers.push_back(s.tier[k * cc + d]);
    const std::int32_t b = s.back[k * cc + d];
    if (b < 0) {
      cuts.push_back(Cut{{}, 0, s.grid[k], d});
      break;
    }
    const std::size_t kk = static_cast<std::size_t>(b) / cc, dd = static_cast<std::size_t>(b) % cc;
    cuts.push_back(Cut{{}, s.grid[kk], s.grid[k], d});
    k = kk;
    d = dd;
  }
  std::ranges::reverse(cuts);
  std::ranges::reverse(tiers);
  std::uint64_t relaxed_samples = 0, hidden = 0;
  for (std::size_t i = 0; i < cuts.size(); ++i) {
    Cut& cut = cuts[i];
    const auto a = static_cast<std::size_t>(cut.start), e = static_cast<std::size_t>(cut.end);
    std::vector<std::pair<float, std::size_t>> others;
    for (std::size_t p = 0; p < cc; ++p) {
      if (p == cut.cand) continue;
      // An alternate must qualify over the same samples at a tier no worse than the chosen one. It
      // is ranked by its own score, without the cost of cutting to it.
      const std::optional<std::uint8_t> t = tb.tier(p, a, e);
      if (t && *t <= tiers[i]) others.emplace_back(tb.score(p, a, e, *t), p);
    }
    std::ranges::stable_sort(others, [](const auto& l, const auto& r) { return nan_low_less(r.first, l.first); });
    for (std::size_t q = 0; q < others.size() && q < 4; ++q) cut.alternates.push_back(others[q].second);
    if (tiers[i] != 0) relaxed_samples += e - a;
    hidden += tb.flag(0, static_cast<std::size_t>(cut.cand), e) - tb.flag(0, static_cast<std::size_t>(cut.cand), a);
  }
  job.relaxed[side] = relaxed_samples != 0;
  job.shares[side] = static_cast<float>(relaxed_samples) / static_cast<float>(s.n);
  job.shares[2 + side] = static_cast<float>(hidden) / static_cast<float>(s.n);
  job.cut_lists.push_back(std::move(cuts));
}

// One framing's pass; false when the deadline stopped it, its state then saved in the job.
bool pass(HighlightJob& job, std::size_t side, const Deadline& deadline) {
  // An empty list is still appended, because edit counts the lists to find the next framing.
  if (job.sample_ticks.empty() || job.cands.empty()) {
    job.cut_lists.emplace_back();
    return true;
  }
  std::unique_ptr<EditState> s = std::move(job.edit_state);
  // A resumed pass keeps its tables, so the job's samples and candidates must not change between
  // calls.
  if (!s || s->side != side) s = build(job, side);
  if (!run_grid(*s, job, deadline)) {
    job.edit_state = std::move(s);
    return false;
  }
  close_pass(job, *s);
  return true;
}

}  // namespace

bool edit(HighlightJob& job, Deadline deadline) {
  while (job.cut_lists.size() < 2) {
    const std::size_t side = job.cut_lists.size();
    if (!pass(job, side, deadline)) return false;
    if (side == 0 && deadline && Clock::now() >= *deadline) return false;
  }
  return true;
}

}  // namespace kor::replay_director
