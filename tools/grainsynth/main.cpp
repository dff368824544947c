// Builds the grain bank: synthesises every grain of the grain table at its slice, encodes the
// four streams with libvorbis and writes the bank ("KORGRN02"). Fixed seeds and a fixed Ogg
// serial per stream, so two runs give the same bytes.
//
//   grainsynth OUT.bin
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <numbers>
#include <string>
#include <vector>

#include <vorbis/vorbisenc.h>

#include "audio/grain_table.h"

namespace {

using kor::audio::Grain;
namespace grains = kor::audio::grains;

// Phases in this program are counted in turns, not radians, and are multiplied by this just inside
// the sine. That lets a sawtooth be read straight from a phase's fractional part.
constexpr double kTau = 2.0 * std::numbers::pi;

// An xorshift generator. The state must not be zero, since zero shifts and xors to zero for good.
// Each draw advances the state, so adding, removing or reordering a draw changes all the material
// synthesised after it in the same grain.
struct Rng {
  std::uint32_t s;
  double unit() {
    s ^= s << 13;
    s ^= s >> 17;
    s ^= s << 5;
    // The top 24 bits over 2^24 give a value from 0 up to but not including 1, exact in a double.
    return static_cast<double>(s >> 8) / 16777216.0;
  }
  double bi() { return 2.0 * unit() - 1.0; }
  double range(double a, double b) { return a + (b - a) * unit(); }
};

// Trapezoidal state-variable filter.
struct Filter {
  // ic1 and ic2 are the filter's memory; the others are coefficients. `tune` leaves the memory
  // alone, so the cutoff can be moved at each sample, as many grains do, without restarting the
  // filter.
  double ic1 = 0, ic2 = 0, k = 1, a1 = 0, a2 = 0, a3 = 0;
  void tune(double fc, double q, double rate) {
    // The tangent below grows without bound as fc nears half the rate, so the cutoff stops at 0.45
    // of it: at 8000 Hz a request for 5000 becomes 3600. The lower bound also catches sweeps that
    // dip below zero.
    fc = std::clamp(fc, 10.0, 0.45 * rate);
    const double g = std::tan(std::numbers::pi * fc / rate);
    k = 1.0 / q;
    a1 = 1.0 / (1.0 + g * (g + k));
    a2 = g * a1;
    a3 = g * a2;
  }
  struct Out {
    double low, band, high;
  };
  Out run(double x) {
    const double d = x - ic2;
    const double band = a1 * ic1 + a2 * d;
    const double low = ic2 + a2 * ic1 + a3 * d;
    ic1 = 2 * band - ic1;
    ic2 = 2 * low - ic2;
    // Scaling the band by k holds its gain at the centre frequency to 1 whatever q is. The high
    // output is what remains, so low + band + high gives back x.
    return {low, k * band, x - k * band - low};
  }
};

// A leaky average that turns white noise into a darker one. With `input` 0.05 a new sample weighs
// 0.05 / 1.05, about 4.8 percent; a larger `input` follows the noise faster and sounds brighter.
// For noise in -1 to 1 the result stays within 3.5 either way.
struct Brown {
  double level = 0;
  double run(double b, double input) {
    level = (level + b * input) / (1.0 + input);
    return level * 3.5;
  }
};

using Buf = std::vector<double>;

void normalise(Buf& b, double peak) {
  double m = 0;
  for (double v : b) m = std::max(m, std::abs(v));
  // A silent buffer has no peak to scale by and is left as it is, which avoids a division by zero.
  if (m > 0) for (double& v : b) v *= peak / m;
}

void set_rms(Buf& b, double rms, double peak_cap) {
  double s = 0, m = 0;
  for (double v : b) {
    s += v * v;
    m = std::max(m, std::abs(v));
  }
  // Covers silence and an empty buffer, before the divisions by the mean square and by the size.
  if (s <= 0) return;
  double gain = rms / std::sqrt(s / static_cast<double>(b.size()));
  // The peak cap wins over the loudness. With an RMS of 0.07, a target of 0.14 and a peak of 0.5,
  // the gain of 2 would reach 1.0; under a cap of 0.9 it drops to 1.8 and the RMS ends at 0.126.
  if (m * gain > peak_cap) gain = peak_cap / m;
  for (double& v : b) v *= gain;
}

// A short resonant strike: band-passed noise burst plus a few inharmonic partials.
void strike(Buf& b, double rate, std::size_t at, double f0, double decay, double level, Rng& r) {
  static constexpr double kRatios[] = {1.0, 2.76, 5.4, 8.93};
  Filter f;
  f.tune(f0 * 2.0, 1.5, rate);
  // Runs for six decay times, when the slowest partial is down to e^-6, about 0.25 percent, and is
  // cut at the end of the buffer. A start past the end gives n = 0, so callers may place strikes
  // freely.
  const std::size_t n = std::min(b.size() - std::min(at, b.size()), static_cast<std::size_t>(decay * 6 * rate));
  double phase[4];
  for (double& p : phase) p = r.unit();
  for (std::size_t i = 0; i < n; ++i) {
    const double t = static_cast<double>(i) / rate;
    double v = f.run(r.bi()).band * std::exp(-t / (decay * 0.3));
    // Higher partials are both quieter and shorter: the fourth starts at a quarter of the first
    // one's amplitude and dies four times as fast.
    for (int p = 0; p < 4; ++p) {
      v += std::sin(kTau * (phase[p] + f0 * kRatios[p] * t)) * std::exp(-t * (1.0 + p) / decay) / (1.0 + p);
    }
    // Added, not assigned, so overlapping strikes sum; the caller normalises once they are all in.
    b[at + i] += v * level;
  }
}

// One-shot material, by grain kind. t runs over the grain, n samples at rate.
Buf make_grain(const Grain& g, std::uint32_t ordinal) {
  const double rate = g.rate;
  const std::size_t n = g.len;
  Buf b(n, 0.0);
  // The seed depends on kind and ordinal alone, so grains of one kind differ from each other while
  // each keeps its sound from run to run. Moving a row among others of its kind changes its
  // ordinal and with it the sound.
  Rng r{0x9e3779b9u ^ (static_cast<std::uint32_t>(g.kind) * 7919u + ordinal * 104729u + 1u)};
  // Close seeds give related first values in a generator of this sort, so a few are thrown away
  // before the first one used.
  for (int i = 0; i < 8; ++i) r.unit();
  const double len_s = static_cast<double>(n) / rate;
  auto tt = [&](std::size_t i) { return static_cast<double>(i) / rate; };
  // Fade the last 5 ms so a grain never ends on a step.
  auto tail_fade = [&] {
    const std::size_t f = std::min<std::size_t>(n, static_cast<std::size_t>(0.005 * rate));
    // Counts back from the end: i = 0 is the last sample and becomes exactly zero. With f = 5 the
    // last five samples are scaled by 0.8, 0.6, 0.4, 0.2 and 0.
    for (std::size_t i = 0; i < f; ++i) b[n - 1 - i] *= static_cast<double>(i) / static_cast<double>(f);
  };
  Filter f1, f2;
  Brown br;
  switch (g.kind) {
    case 0: {  // blast crack
      const double d = r.range(0.012, 0.03);
      f1.tune(r.range(1200, 2200), 0.7, rate);
      double ph = 0;
      for (std::size_t i = 0; i < n; ++i) {
        const double t = tt(i);
        const double e = std::exp(-t / d);
        const double fr = 140.0 * std::exp(-t * 12.0) + 45.0;
        // The pitch falls from 185 Hz towards 45, so the phase is summed sample by sample.
        // Multiplying the current frequency by t would give another pitch, because the past
        // frequencies would be lost.
        ph += fr / rate;
        b[i] = f1.run(r.bi()).high * e + 0.6 * std::sin(kTau * ph) * std::exp(-t / (4 * d)) +
               std::tanh(3.0 * r.bi() * std::exp(-t / 0.003));
      }
      normalise(b, 0.92);
      break;
    }
    case 1:    // cannon body
    case 5: {  // heavy hit
      const bool heavy = g.kind == 5;
      const double f0 = heavy ? r.range(60, 75) : r.range(80, 95);
      const double d = heavy ? r.range(0.16, 0.22) : r.range(0.2, 0.28);
      double ph = 0;
      for (std::size_t i = 0; i < n; ++i) {
        const double t = tt(i);
        // Drops from f0 towards 45 percent of it: a start at 90 Hz settles near 40.5.
        const double fr = f0 * (0.45 + 0.55 * std::exp(-t * 7.0));
        ph += fr / rate;
        f1.tune(2400.0 * std::exp(-t * 6.0) + 180.0, 0.8, rate);
        const double body = std::sin(kTau * ph) * std::exp(-t / d);
        const double noise = f1.run(r.bi()).low * std::exp(-t / (0.7 * d));
        const double ring = heavy ? 0.15 * std::sin(kTau * 410.0 * t) * std::exp(-t / 0.05) : 0.0;
        // The tanh rounds off the peaks, which adds harmonics and keeps the sum within 1 before
        // normalising.
        b[i] = std::tanh(1.6 * (body + 0.8 * noise + ring));
      }
      normalise(b, 0.9);
      break;
    }
    case 2: {  // explosion body: a long low roar with crackle
      const double d = len_s * r.range(0.25, 0.35);
      for (std::size_t i = 0; i < n; ++i) {
        const double t = tt(i);
        // The first factor is a 4 ms rise that starts from zero; the second is the decay, scaled
        // to the grain's length through d.
        const double env = (1.0 - std::exp(-t / 0.004)) * std::exp(-t / d);
        f1.tune(3000.0 * std::exp(-t * 2.5) + 160.0, 0.7, rate);
        f2.tune(45.0, 0.9, rate);
        const double roar = f1.run(br.run(r.bi(), 0.05) + 0.4 * r.bi()).low;
        // The chance is per sample, starting at 0.4 percent and falling with time. The second draw
        // happens just when a crackle fires, so changing the chance shifts the noise that follows.
        const double crackle = r.unit() < 0.004 * std::exp(-t * 2.0) ? r.bi() * 2.0 : 0.0;
        const double low = f2.run(r.bi() * 3.0).low;
        b[i] = std::tanh(1.4 * env * (roar + crackle + low));
      }
      normalise(b, 0.9);
      break;
    }
    case 3:
    case 7: {  // stone hits and debris clatter
      const bool clatter = g.kind == 7;
      // Clatter scales with length, a one-second grain aiming at 22 hits, while stone takes 2 to 5
      // whatever the length. The loop can stop sooner, at 85 percent of the grain.
      const int hits = clatter ? 4 + static_cast<int>(len_s * 18) : 2 + static_cast<int>(r.unit() * 4);
      double at = 0.0;
      double level = 1.0;
      for (int h = 0; h < hits && at < len_s * 0.85; ++h) {
        const double f0 = clatter ? r.range(900, 3200) : r.range(500, 1600);
        strike(b, rate, static_cast<std::size_t>(at * rate), f0, clatter ? r.range(0.008, 0.02) : r.range(0.015, 0.04),
               level * r.range(0.5, 1.0), r);
        // Gaps widen as the hits go on: the fifth (h = 4) is followed by a gap 1.6 times as long
        // as its draw.
        at += (clatter ? r.range(0.01, 0.08) : r.range(0.03, 0.12)) * (1.0 + h * 0.15);
        level *= clatter ? 0.9 : 0.75;
      }
      normalise(b, 0.85);
      break;
    }
    case 4: {  // light impact
      double ph = 0;
      f1.tune(r.range(1200, 1800), 0.7, rate);
      for (std::size_t i = 0; i < n; ++i) {
        const double t = tt(i);
        ph += (120.0 * std::exp(-t * 10.0) + 55.0) / rate;
        b[i] = std::sin(kTau * ph) * std::exp(-t / 0.06) + f1.run(r.bi()).low * std::exp(-t / 0.025);
      }
      normalise(b, 0.88);
      break;
    }
    case 6: {  // metal ping
      static constexpr double kRatios[] = {1.0, 2.32, 2.76, 4.18, 5.4, 6.8};
      const double f0 = r.range(700, 2400);
      double ph[6];
      double dec[6];
      for (int p = 0; p < 6; ++p) {
        ph[p] = r.unit();
        dec[p] = r.range(0.03, 0.08) / (1.0 + 0.4 * p);
      }
      for (std::size_t i = 0; i < n; ++i) {
        const double t = tt(i);
        double v = 0.4 * r.bi() * std::exp(-t / 0.0015);
        for (int p = 0; p < 6; ++p) v += std::sin(kTau * (ph[p] + f0 * kRatios[p] * t)) * std::exp(-t / dec[p]) / (1.0 + 0.5 * p);
        b[i] = v;
      }
      normalise(b, 0.85);
      break;
    }
    case 8: {  // shatter: bright bursts and glassy pings
      f1.tune(3500, 0.8, rate);
      for (std::size_t i = 0; i < n; ++i) {
        const double t = tt(i);
        b[i] = f1.run(r.bi()).high * std::exp(-t / (0.08 + 0.1 * len_s)) * 0.6;
      }
      const int pings = 10 + static_cast<int>(len_s * 30);
      for (int p = 0; p < pings; ++p) {
        // Squaring crowds the pings towards the start: a draw of 0.5 lands at 22.5 percent of the
        // length, not 45. The factor 0.9 keeps starts out of the last tenth.
        const double at = len_s * std::pow(r.unit(), 2.0) * 0.9;
        const double f0 = r.range(2500, 8000);
        const double d = r.range(0.004, 0.03);
        const double lv = r.range(0.2, 0.7) * std::exp(-at * 2.0);
        const double p0 = r.unit();
        const std::size_t s0 = static_cast<std::size_t>(at * rate);
        // Each ping lasts six of its decay times or until the grain ends, whichever comes first,
        // and is added over the noise bed already in b.
        for (std::size_t i = s0; i < n && i < s0 + static_cast<std::size_t>(d * 6 * rate); ++i) {
          const double t = tt(i - s0);
          b[i] += lv * std::sin(kTau * (p0 + f0 * t)) * std::exp(-t / d);
        }
      }
      normalise(b, 0.85);
      break;
    }
    case 9:
    case 10:
    case 11: {  // rocket launch, ignition, rocket hiss
      const double a = g.kind == 9 ? 0.01 : (g.kind == 10 ? 0.08 : 0.15);
      for (std::size_t i = 0; i < n; ++i) {
        const double t = tt(i);
        const double x = t / len_s;
        // Launch dies away within a few tenths of a second. The other two hold full level until x
        // reaches 5/6, then fall in a straight line to zero at the end.
        const double env = (1.0 - std::exp(-t / a)) * (g.kind == 9 ? std::exp(-t / 0.12) : std::min(1.0, (1.0 - x) * 6.0));
        // The launch band climbs from 600 to 3400 Hz over the grain; the others waver between 2400
        // and 3200 three times a second.
        f1.tune(g.kind == 9 ? 600.0 + 2800.0 * x : 2800.0 + 400.0 * std::sin(kTau * 3.0 * t), g.kind == 11 ? 0.9 : 0.6, rate);
        f2.tune(320.0, 0.7, rate);
        const double hiss = f1.run(r.bi()).band;
        const double roar = f2.run(br.run(r.bi(), 0.1)).low;
        const double crackle = r.unit() < (g.kind == 10 ? 0.01 : 0.002) ? r.bi() * 1.5 : 0.0;
        b[i] = env * (hiss + 0.7 * roar + crackle);
      }
      normalise(b, 0.85);
      break;
    }
    case 15: {  // servo whirr: a gliding buzz
      // The sixth and seventh rows of this kind, ordinals 5 and 6, glide down and the rest up, so
      // the order of these rows in the table matters.
      const bool rising = ordinal < 5 || ordinal > 6;
      const double f0 = r.range(280, 520);
      const double glide = rising ? r.range(1.4, 2.0) : r.range(0.45, 0.7);
      double ph = 0;
      f1.tune(f0 * 3.0, 2.0, rate);
      for (std::size_t i = 0; i < n; ++i) {
        const double t = tt(i);
        const double x = t / len_s;
        // The frequency moves geometrically from f0 to f0 * glide: 400 Hz with a glide of 1.5 ends
        // at 600, passing about 490 halfway.
        ph += f0 * std::pow(glide, x) / rate;
        const double saw = 2.0 * (ph - std::floor(ph)) - 1.0;
        const double env = std::min(1.0, t / 0.015) * std::pow(1.0 - x, 1.5);
        b[i] = env * (0.5 * f1.run(saw + 0.3 * r.bi()).band + 0.3 * std::sin(kTau * ph * 0.5));
      }
      normalise(b, 0.8);
      break;
    }
    case 17: {  // footstep tail: settling rubble
      f1.tune(380, 0.7, rate);
      for (std::size_t i = 0; i < n; ++i) {
        const double t = tt(i);
        b[i] = f1.run(br.run(r.bi(), 0.08)).low * std::exp(-t / 0.45) * std::min(1.0, t / 0.02);
      }
      // Six strikes at random times in the first 1.2 s. In a shorter grain, `strike` drops those
      // that would start past the end.
      for (int h = 0; h < 6; ++h) strike(b, rate, static_cast<std::size_t>(r.range(0.02, 1.2) * rate), r.range(150, 420), 0.03, 0.2, r);
      normalise(b, 0.8);
      break;
    }
    // A kind without a case leaves the buffer silent; no error is raised.
    default:
      break;
  }
  tail_fade();
  return b;
}

// A loop of n samples whose sample n - 1 continues into sample 0 (the player wraps by n - 1).
Buf make_loop(const Grain& g, std::uint32_t ordinal) {
  const double rate = g.rate;
  // The last sample is a copy of the first, so the loop proper is one sample shorter than the
  // grain. Whatever has to repeat is timed by this, not by g.len.
  const std::size_t period = g.len - 1;
  const std::size_t fade = static_cast<std::size_t>(0.6 * rate);
  // Renders 0.6 s past the loop's end; that surplus is blended over the start below. The loop has
  // to be longer than the fade for the blend to finish.
  const std::size_t total = period + fade;
  Buf raw(total, 0.0);
  Rng r{0x51ed270bu + static_cast<std::uint32_t>(g.kind) * 977u + ordinal * 31u};
  for (int i = 0; i < 8; ++i) r.unit();
  const double loop_s = static_cast<double>(period) / rate;
  // Modulations that repeat exactly over the loop.
  auto cyc = [&](double t, int cycles, double phase) { return std::sin(kTau * (t / loop_s * cycles + phase)); };
  Filter f1, f2;
  Brown br;
  const double p1 = r.unit(), p2 = r.unit();
  for (std::size_t i = 0; i < total; ++i) {
    const double t = static_cast<double>(i) / rate;
    switch (g.kind) {
      case 12: {  // wind: brown noise through a slowly moving band
        // The cutoff can swing from 1050 down to -50 Hz when both waves bottom out together; the
        // clamp in `tune` turns the low end into 10.
        f1.tune(500.0 + 350.0 * cyc(t, 3, p1) + 200.0 * cyc(t, 7, p2), 0.9, rate);
        raw[i] = f1.run(br.run(r.bi(), 0.12)).low * (0.8 + 0.2 * cyc(t, 5, p2));
        break;
      }
      case 13: {  // air: broadband, gently moving
        f1.tune(ordinal == 0 ? 2500.0 : 5000.0, 0.6, rate);
        const double white = r.bi();
        raw[i] = (0.55 * f1.run(white).low + 0.35 * white + 0.3 * br.run(r.bi(), 0.2)) * (0.85 + 0.15 * cyc(t, 4 + static_cast<int>(ordinal), p1));
        break;
      }
      case 14: {  // rumble at rising speed: a low engine throb of whole cycles
        const double base = 34.0 + 12.0 * ordinal;
        // Rounded to a whole number of cycles per loop, so the throb meets itself at the seam and
        // in the crossfade: 46 Hz over 1.3 s is 59.8 cycles, which becomes 60, or about 46.15 Hz.
        // The modulation rate below is treated likewise.
        const double f0 = std::round(base * loop_s) / loop_s;
        const double fm = std::round((4.0 + 2.0 * ordinal) * loop_s) / loop_s;
        const double ph = f0 * t;
        const double saw = 2.0 * (ph - std::floor(ph)) - 1.0;
        f1.tune(220.0 + 60.0 * ordinal, 0.8, rate);
        f2.tune(90.0, 0.7, rate);
        const double throb = 0.75 + 0.25 * std::sin(kTau * fm * t);
        raw[i] = throb * f1.run(saw).low + 0.5 * f2.run(br.run(r.bi(), 0.2)).low;
        break;
      }
      default:
        break;
    }
  }
  Buf b(g.len, 0.0);
  for (std::size_t i = 0; i < period; ++i) {
    if (i < fade) {
      // At i = 0 the result is raw[period] alone, the sample that follows raw[period - 1], so the
      // wrap is seamless. The square roots keep the power of two unrelated noises steady; plain
      // linear weights would dip in the middle, where each is 0.707 here.
      const double w = static_cast<double>(i) / static_cast<double>(fade);
      b[i] = raw[i] * std::sqrt(w) + raw[period + i] * std::sqrt(1.0 - w);
    } else {
      b[i] = raw[i];
    }
  }
  // Copied before the gain is applied, so both ends are scaled alike and stay equal. No tail fade
  // is used here, as it would break the seam.
  b[period] = b[0];
  set_rms(b, g.kind == 14 ? 0.18 : 0.14, 0.9);
  return b;
}

std::vector<unsigned char> encode(const std::vector<float>& pcm, long rate, int serial) {
  std::vector<unsigned char> out;
  vorbis_info vi;
  vorbis_info_init(&vi);
  // One channel, at quality 0.3 on libvorbis's scale of -0.1 to 1.
  if (vorbis_encode_init_vbr(&vi, 1, rate, 0.3f) != 0) {
    std::fprintf(stderr, "grainsynth: the encoder refused %ld Hz\n", rate);
    std::exit(1);
  }
  vorbis_comment vc;
  vorbis_comment_init(&vc);
  vorbis_dsp_state vd;
  vorbis_block vb;
  vorbis_analysis_init(&vd, &vi);
  vorbis_block_init(&vd, &vb);
  ogg_stream_state os;
  ogg_stream_init(&os, serial);
  ogg_packet h0, h1, h2;
  vorbis_analysis_headerout(&vd, &vc, &h0, &h1, &h2);
  // The three header packets must come first, in this order. The flush loop below then forces them
  // out on pages of their own, so audio starts on a fresh page, as Ogg Vorbis requires.
  ogg_stream_packetin(&os, &h0);
  ogg_stream_packetin(&os, &h1);
  ogg_stream_packetin(&os, &h2);
  ogg_page og;
  auto put = [&](const ogg_page& p) {
    out.insert(out.end(), p.header, p.header + p.header_len);
    out.insert(out.end(), p.body, p.body + p.body_len);
  };
  while (ogg_stream_flush(&os, &og) != 0) put(og);
  const std::size_t chunk = 4096;
  std::size_t at = 0;
  bool eos = false;
  while (!eos) {
    if (at < pcm.size()) {
      const std::size_t n = std::min(chunk, pcm.size() - at);
      float** buf = vorbis_analysis_buffer(&vd, static_cast<int>(n));
      std::memcpy(buf[0], pcm.data() + at, n * sizeof(float));
      vorbis_analysis_wrote(&vd, static_cast<int>(n));
      at += n;
    } else {
      // Writing zero samples tells the encoder that the input is over. It then marks its last
      // packet, and the page that carries the mark ends the outer loop.
      vorbis_analysis_wrote(&vd, 0);
    }
    // A write may yield no block or several, so blocks, packets and pages are each drained until
    // none is ready before more input goes in.
    while (vorbis_analysis_blockout(&vd, &vb) == 1) {
      vorbis_analysis(&vb, nullptr);
      vorbis_bitrate_addblock(&vb);
      ogg_packet op;
      while (vorbis_bitrate_flushpacket(&vd, &op) != 0) {
        ogg_stream_packetin(&os, &op);
        while (ogg_stream_pageout(&os, &og) != 0) {
          put(og);
          if (ogg_page_eos(&og) != 0) eos = true;
        }
      }
    }
  }
  // The info goes last, because the block and the analysis state still refer to it while they are
  // being cleared.
  ogg_stream_clear(&os);
  vorbis_block_clear(&vb);
  vorbis_dsp_clear(&vd);
  vorbis_comment_clear(&vc);
  vorbis_info_clear(&vi);
  return out;
}

// Little-endian whatever the machine: 0x01020304 is stored as 04 03 02 01.
void put_u32(std::vector<unsigned char>& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<unsigned char>(v >> (8 * i)));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: grainsynth OUT.bin\n");
    return 2;
  }
  std::vector<std::vector<float>> streams;
  // Grain starts count through all the streams laid end to end, and `first` is where the current
  // one begins. With streams of 1000 and 500 samples, a row at 1200 lies in the second and is
  // written at 200.
  std::uint32_t first = 0;
  for (std::size_t s = 0; s < grains::kStreamSamples.size(); ++s) {
    const std::uint32_t count = grains::kStreamSamples[s];
    std::vector<float> pcm(count, 0.0f);
    std::uint32_t ordinal[18] = {};
    for (const Grain& g : grains::kTable) {
      // Counted before the range test, so rows of other streams advance it too. A grain thus gets
      // its ordinal from the whole table, the same on each pass. The kind indexes an array of 18
      // and must be below that.
      const std::uint32_t ord = ordinal[g.kind]++;
      if (g.start < first || g.start >= first + count) continue;
      // A grain running over the stream's end would write past pcm below, and one at another rate
      // would play at the wrong pitch, so either stops the build.
      if (g.start + g.len > first + count || static_cast<std::uint32_t>(g.rate) != grains::kStreamRates[s]) {
        std::fprintf(stderr, "grainsynth: row at %u does not fit its stream\n", g.start);
        return 1;
      }
      const Buf b = g.looped != 0 ? make_loop(g, ord) : make_grain(g, ord);
      for (std::size_t i = 0; i < b.size(); ++i) pcm[g.start - first + i] = static_cast<float>(b[i]);
    }
    streams.push_back(std::move(pcm));
    first += count;
  }
  // Layout: the eight-byte tag, the stream count, then for each stream its sample count, its Ogg
  // size in bytes and the Ogg data itself.
  std::vector<unsigned char> bank{'K', 'O', 'R', 'G', 'R', 'N', '0', '2'};
  put_u32(bank, static_cast<std::uint32_t>(streams.size()));
  for (std::size_t s = 0; s < streams.size(); ++s) {
    const std::vector<unsigned char> ogg =
        encode(streams[s], static_cast<long>(grains::kStreamRates[s]), 0x4b4f5200 + static_cast<int>(s));
    put_u32(bank, grains::kStreamSamples[s]);
    put_u32(bank, static_cast<std::uint32_t>(ogg.size()));
    bank.insert(bank.end(), ogg.begin(), ogg.end());
  }
  const std::string path = argv[1];
  FILE* f = std::fopen(path.c_str(), "wb");
  // The tests run left to right, so a null file is not written to. Closing is checked as well,
  // since buffered bytes may reach the disk just then and a full disk would show up there.
  if (f == nullptr || std::fwrite(bank.data(), 1, bank.size(), f) != bank.size() || std::fclose(f) != 0) {
    std::fprintf(stderr, "grainsynth: cannot write %s\n", path.c_str());
    return 1;
  }
  return 0;
}
