// Builds the built-in voice pack ("KORVOX01"): speaks every key of the clip list with espeak-ng
// in one voice (four clips at a time), resamples to 16 kHz, encodes each clip with libvorbis
// from one shared header pair and writes the pack in list order. The same espeak-ng and
// libvorbis give the same bytes.
//
//   voxbuild CLIPS.txt WORK_DIR OUT.bin
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <numbers>
#include <utility>
#include <string>
#include <vector>

#include <vorbis/vorbisenc.h>

// Each key passes through one chain: a child process writes a WAV, finish_speaking turns it into
// float samples, resample and trim shape them, and encode makes Vorbis packets. main drives this
// with a small ring of running children and appends one record per key to a buffer. The buffer
// reaches the output file only after the last clip, behind the shared headers. Failures that the
// code detects end in die, so there is no partial recovery. Key lengths and packet lengths are
// stored in 16 bits, which is why both are checked against 65535.
extern char** environ;

namespace {

constexpr long kRate = 16000;
constexpr float kQuality = 0.3f;

// Being noreturn, it lets finish_speaking end in a die call without returning a value.
[[noreturn]] void die(const std::string& what) {
  std::fprintf(stderr, "voxbuild: %s\n", what.c_str());
  std::exit(1);
}

// Blank lines and lines starting with '#' are skipped. Other lines are kept byte for byte, because
// the same string is both spoken and stored as the clip's key. Duplicates stay and give two
// records.
std::vector<std::string> read_keys(const char* path) {
  std::ifstream in(path);
  if (!in) die(std::string("cannot read ") + path);
  std::vector<std::string> keys;
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    if (line.size() > 65535) die("a key too long");
    keys.push_back(line);
  }
  return keys;
}

// espeak-ng with a fixed voice; the text goes through a file so nothing reaches a shell. A few
// run at once, each with its own files.
struct Spoken {
  std::vector<float> pcm;
  long rate;
};

// A running child. It must be passed to finish_speaking, which reaps the pid and reads the wav,
// before its slot's files are used again.
struct Speaking {
  pid_t pid;
  std::string text, wav;
};

Speaking start_speaking(const std::string& text, const std::string& dir, std::size_t slot) {
  const std::string txt = dir + "/clip" + std::to_string(slot) + ".txt", wav = dir + "/clip" + std::to_string(slot) + ".wav";
  {
    // The inner scope closes the stream, so the text is flushed to the file before the child opens
    // it.
    std::ofstream t(txt, std::ios::binary);
    t << text;
    if (!t) die("cannot write " + txt);
  }
  std::vector<std::string> args = {"espeak-ng", "-v", "en-gb+f3", "-s", "160", "-p", "52", "-a", "140",
                                   "-b", "1", "-w", wav, "-f", txt};
  // These pointers refer to the strings in args, so args must not change or go away before the
  // spawn. The list has to end in a null pointer.
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawnp(&pid, "espeak-ng", nullptr, nullptr, argv.data(), environ) != 0) die("cannot run espeak-ng");
  return {pid, text, wav};
}

Spoken finish_speaking(const Speaking& s) {
  int status = 0;
  if (waitpid(s.pid, &status, 0) < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) die("espeak-ng failed on: " + s.text);
  std::ifstream in(s.wav, std::ios::binary);
  std::vector<unsigned char> b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  auto u32 = [&](std::size_t at) { return std::uint32_t(b[at]) | std::uint32_t(b[at + 1]) << 8 | std::uint32_t(b[at + 2]) << 16 | std::uint32_t(b[at + 3]) << 24; };
  if (b.size() < 12 || std::memcmp(b.data(), "RIFF", 4) != 0) die("espeak-ng wrote no WAV");
  long rate = 0;
  // Chunks start after the 12 bytes of "RIFF", size and form type. The format chunk has to come
  // before the data chunk, since the samples are returned as soon as data is found.
  std::size_t at = 12;
  while (at + 8 <= b.size()) {
    const std::uint32_t len = u32(at + 4);
    if (std::memcmp(&b[at], "fmt ", 4) == 0 && at + 16 <= b.size()) rate = static_cast<long>(u32(at + 12));
    if (std::memcmp(&b[at], "data", 4) == 0) {
      // espeak-ng streams to the file and may leave the length open.
      const std::size_t n = std::min<std::size_t>(len, b.size() - at - 8) / 2;
      std::vector<float> pcm(n);
      for (std::size_t i = 0; i < n; ++i) {
        // The cast to 16 bits restores the sign: bytes 00 80 become -32768, and so -1.0.
        pcm[i] = static_cast<float>(static_cast<std::int16_t>(b[at + 8 + 2 * i] | b[at + 9 + 2 * i] << 8)) / 32768.0f;
      }
      if (rate <= 0) die("espeak-ng wrote no rate");
      return {std::move(pcm), rate};
    }
    // Chunks are padded to an even size, so a length of 5 moves on by 14 bytes.
    at += 8 + len + (len & 1);
  }
  die("espeak-ng wrote no samples");
}

// Windowed-sinc resampling with the cut-off below the new Nyquist frequency.
std::vector<float> resample(const std::vector<float>& in, long from, long to) {
  if (from == to) return in;
  const double ratio = static_cast<double>(to) / static_cast<double>(from);
  // Going down in rate, the cut-off shrinks with the ratio to hold back aliasing: 32000 to 16000
  // gives 0.45. Going up it stays at 0.9.
  const double cutoff = 0.9 * std::min(1.0, ratio);
  constexpr int kHalf = 24;
  const auto n = static_cast<std::size_t>(std::floor(static_cast<double>(in.size()) * ratio));
  std::vector<float> out(n);
  for (std::size_t j = 0; j < n; ++j) {
    const double x = static_cast<double>(j) / ratio;
    const auto c = static_cast<long>(std::floor(x));
    double sum = 0.0;
    // Up to 48 input samples around x are weighed. At 32000 to 16000, output 3 sits at x = 6 and
    // reads inputs -17 to 30; those outside the clip count as silence.
    for (long i = c - kHalf + 1; i <= c + kHalf; ++i) {
      if (i < 0 || i >= static_cast<long>(in.size())) continue;
      const double d = x - static_cast<double>(i);
      // At d = 0 the quotient would be 0/0, so its limit, the cut-off itself, is used. The window
      // below falls from 1 at the centre to 0 at a distance of 24.
      const double s = d == 0.0 ? cutoff : std::sin(std::numbers::pi * cutoff * d) / (std::numbers::pi * d);
      const double w = 0.5 + 0.5 * std::cos(std::numbers::pi * d / kHalf);
      sum += in[static_cast<std::size_t>(i)] * s * w;
    }
    out[j] = static_cast<float>(sum);
  }
  return out;
}

// Cuts the silence around the speech, keeping 20 ms either side.
std::vector<float> trim(const std::vector<float>& pcm) {
  std::size_t a = 0, b = pcm.size();
  while (a < b && std::abs(pcm[a]) < 0.004f) ++a;
  while (b > a && std::abs(pcm[b - 1]) < 0.004f) --b;
  // 320 samples at 16 kHz, so trim must run after resample. Speech starting at sample 1000 is cut
  // at 680, and at sample 100 the cut stays at 0. A clip that is silent throughout keeps at most
  // its last 320 samples.
  const std::size_t keep = kRate / 50;
  a = a > keep ? a - keep : 0;
  b = std::min(pcm.size(), b + keep);
  return {pcm.begin() + static_cast<long>(a), pcm.begin() + static_cast<long>(b)};
}

struct Encoded {
  std::vector<unsigned char> ident, setup;
  std::vector<std::vector<unsigned char>> packets;
};

Encoded encode(const std::vector<float>& pcm) {
  Encoded e;
  vorbis_info vi;
  vorbis_info_init(&vi);
  if (vorbis_encode_init_vbr(&vi, 1, kRate, kQuality) != 0) die("the encoder refused the rate");
  vorbis_comment vc;
  vorbis_comment_init(&vc);
  vorbis_dsp_state vd;
  vorbis_block vb;
  vorbis_analysis_init(&vd, &vi);
  vorbis_block_init(&vd, &vb);
  ogg_packet h0, h1, h2;
  vorbis_analysis_headerout(&vd, &vc, &h0, &h1, &h2);
  // The packets belong to libvorbis, so their bytes are copied out. The comment header h1 is not
  // kept, so a reader that needs all three Vorbis headers has to supply that one.
  e.ident.assign(h0.packet, h0.packet + h0.bytes);
  e.setup.assign(h2.packet, h2.packet + h2.bytes);
  std::size_t at = 0;
  bool done = false;
  while (!done) {
    if (at < pcm.size()) {
      const std::size_t n = std::min<std::size_t>(4096, pcm.size() - at);
      float** buf = vorbis_analysis_buffer(&vd, static_cast<int>(n));
      std::memcpy(buf[0], pcm.data() + at, n * sizeof(float));
      vorbis_analysis_wrote(&vd, static_cast<int>(n));
      at += n;
    } else {
      // Writing zero samples marks the end of the stream, and the loop below then drains the last
      // blocks. Empty input comes straight here.
      vorbis_analysis_wrote(&vd, 0);
      done = true;
    }
    while (vorbis_analysis_blockout(&vd, &vb) == 1) {
      vorbis_analysis(&vb, nullptr);
      vorbis_bitrate_addblock(&vb);
      ogg_packet op;
      while (vorbis_bitrate_flushpacket(&vd, &op) != 0) {
        if (op.bytes > 65535) die("an audio packet too long");
        e.packets.emplace_back(op.packet, op.packet + op.bytes);
      }
    }
  }
  vorbis_block_clear(&vb);
  vorbis_dsp_clear(&vd);
  vorbis_comment_clear(&vc);
  vorbis_info_clear(&vi);
  return e;
}

void put_u16(std::vector<unsigned char>& out, std::size_t v) {
  out.push_back(static_cast<unsigned char>(v));
  out.push_back(static_cast<unsigned char>(v >> 8));
}
void put_u32(std::vector<unsigned char>& out, std::size_t v) {
  // Low byte first whatever the host: 16000 is written as 80 3E 00 00.
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<unsigned char>(v >> (8 * i)));
}
void put(std::vector<unsigned char>& out, const std::vector<unsigned char>& b) { out.insert(out.end(), b.begin(), b.end()); }

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) die("usage: voxbuild CLIPS.txt WORK_DIR OUT.bin");
  const std::vector<std::string> keys = read_keys(argv[1]);
  const std::string dir = argv[2];
  std::vector<unsigned char> clips;
  Encoded first;
  constexpr std::size_t kAtOnce = 4;
  std::vector<Speaking> speaking;
  for (std::size_t k = 0; k < keys.size() && k < kAtOnce; ++k) speaking.push_back(start_speaking(keys[k], dir, k));
  for (std::size_t k = 0; k < keys.size(); ++k) {
    const Spoken raw = finish_speaking(speaking[k % kAtOnce]);
    // The slot is refilled only after its WAV has been read, as the new child reuses the same file
    // names. Clip 5 thus starts in slot 1 once clip 1 is finished. Waiting in key order keeps the
    // pack in list order even if children end out of order.
    if (k + kAtOnce < keys.size()) speaking[k % kAtOnce] = start_speaking(keys[k + kAtOnce], dir, k % kAtOnce);
    const std::vector<float> pcm = trim(resample(raw.pcm, raw.rate, kRate));
    Encoded e = encode(pcm);
    if (k == 0) {
      first.ident = e.ident;
      first.setup = e.setup;
    } else if (e.ident != first.ident || e.setup != first.setup) {
      die("the encoder changed its headers between clips");
    }
    put_u16(clips, keys[k].size());
    clips.insert(clips.end(), keys[k].begin(), keys[k].end());
    // The sample count after trimming is stored because the bare packets do not carry the clip's
    // exact length.
    put_u32(clips, pcm.size());
    put_u32(clips, e.packets.size());
    for (const std::vector<unsigned char>& p : e.packets) {
      put_u16(clips, p.size());
      put(clips, p);
    }
  }
  // An empty list still yields a valid header pair, followed by a clip count of zero.
  if (keys.empty()) first = encode({});
  std::vector<unsigned char> out = {'K', 'O', 'R', 'V', 'O', 'X', '0', '1'};
  put_u32(out, kRate);
  put_u32(out, first.ident.size());
  put(out, first.ident);
  put_u32(out, first.setup.size());
  put(out, first.setup);
  put_u32(out, keys.size());
  put(out, clips);
  std::FILE* f = std::fopen(argv[3], "wb");
  // fclose is checked too, since buffered bytes may fail to reach the disk only at that point.
  if (f == nullptr || std::fwrite(out.data(), 1, out.size(), f) != out.size() || std::fclose(f) != 0) {
    die(std::string("cannot write ") + argv[3]);
  }
  return 0;
}
