#include "audio/speech.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <thread>

#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>
#include <vorbis/codec.h>

#include "base/log.h"
#include "content/blobs.h"
#include "platform/thread.h"

namespace kor::audio {
namespace {

constexpr std::string_view kSpeechTarget = "kor_audio::speech";
constexpr std::string_view kMagic = "KORVOX01";
// The highest rate a pack may have; beyond it 60 seconds of clip would no longer bound memory.
constexpr std::uint32_t kMaxRate = 192000;
// Samples a pack may declare per byte of its own. Speech at the built-in pack's quality takes
// about four; silence packed into one-byte packets would take over a thousand, and decoded
// samples are kept for the program's life.
constexpr std::uint64_t kSamplesPerByte = 16;

std::string_view vorbis_error_name(int code) {
  switch (code) {
    case OV_EREAD: return "read error";
    case OV_EFAULT: return "internal fault";
    case OV_EIMPL: return "not implemented";
    case OV_EINVAL: return "invalid argument";
    case OV_ENOTVORBIS: return "not vorbis data";
    case OV_EBADHEADER: return "bad header";
    case OV_EVERSION: return "unknown version";
    case OV_ENOTAUDIO: return "not an audio packet";
    case OV_EBADPACKET: return "bad packet";
    default: return "decoder error";
  }
}

bool valid_utf8(std::span<const std::uint8_t> s) {
  std::int32_t i = 0;
  const auto n = static_cast<std::int32_t>(s.size());
  while (i < n) {
    UChar32 c;
    U8_NEXT(s.data(), i, n, c);
    if (c < 0) return false;
  }
  return true;
}

ogg_packet packet_of(std::span<const std::uint8_t> bytes, bool first, std::int64_t number) {
  ogg_packet op{};
  op.packet = const_cast<unsigned char*>(bytes.data());
  op.bytes = static_cast<long>(bytes.size());
  op.b_o_s = first ? 1 : 0;
  op.granulepos = -1;
  op.packetno = number;
  return op;
}

bool is_separator(char32_t c) {
  static constexpr std::u32string_view kPunctuation =
      U",.;:!?\u2026\u2014\u2013-\"'\u00AB\u00BB\u201C\u201D\u00A1\u00BF\u3001\u3002\uFF0C\uFF01\uFF1F\uFF1A\uFF1B"
      U"\u300C\u300D\u300E\u300F\uFF08\uFF09\u30FB";
  if (u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_WHITE_SPACE)) return true;
  return kPunctuation.find(c) != std::u32string_view::npos;
}

// Alphanumeric below U+2E80: a piece may not end inside such a word.
bool word_char(char32_t c) {
  if (c >= 0x2E80) return false;
  if (c < 0x80) return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
  if (c < 0xAA) return false;
  const auto u = static_cast<UChar32>(c);
  return u_hasBinaryProperty(u, UCHAR_ALPHABETIC) || u_getIntPropertyValue(u, UCHAR_NUMERIC_TYPE) != U_NT_NONE;
}

}  // namespace

struct VoicePack::Headers {
  vorbis_info info{};
  vorbis_comment comment{};
  Headers() {
    vorbis_info_init(&info);
    vorbis_comment_init(&comment);
  }
  ~Headers() {
    vorbis_comment_clear(&comment);
    vorbis_info_clear(&info);
  }
  Headers(const Headers&) = delete;
  Headers& operator=(const Headers&) = delete;
};

VoicePack::~VoicePack() = default;

Result<std::uint16_t> PackReader::read_u16() {
  if (remaining() < 2) return fail("voice pack: cut short");
  const auto v = static_cast<std::uint16_t>(bytes_[pos_] | (bytes_[pos_ + 1] << 8));
  pos_ += 2;
  return v;
}

Result<std::uint32_t> PackReader::read_u32() {
  if (remaining() < 4) return fail("voice pack: cut short");
  std::uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | bytes_[pos_ + static_cast<std::size_t>(i)];
  pos_ += 4;
  return v;
}

Result<std::span<const std::uint8_t>> PackReader::read_bytes(std::size_t n) {
  if (remaining() < n) return fail("voice pack: cut short");
  const std::span<const std::uint8_t> s = bytes_.subspan(pos_, n);
  pos_ += n;
  return s;
}

Result<std::unique_ptr<VoicePack>> VoicePack::parse(std::span<const std::uint8_t> bytes) {
  if (bytes.size() < 8) return fail("voice pack: cut short");
  if (std::memcmp(bytes.data(), kMagic.data(), 8) != 0) return fail("voice pack: not KORVOX01 (a Git LFS pointer?)");
  PackReader r(bytes);
  (void)r.read_bytes(8);
  const Result<std::uint32_t> rate = r.read_u32();
  const Result<std::uint32_t> ident_len = r.read_u32();
  if (!rate || !ident_len) return fail("voice pack: cut short");
  const Result<std::span<const std::uint8_t>> ident = r.read_bytes(*ident_len);
  if (!ident) return std::unexpected(ident.error());
  const Result<std::uint32_t> setup_len = r.read_u32();
  if (!setup_len) return std::unexpected(setup_len.error());
  const Result<std::span<const std::uint8_t>> setup = r.read_bytes(*setup_len);
  if (!setup) return std::unexpected(setup.error());

  std::unique_ptr<VoicePack> pack(new VoicePack());
  pack->bytes_ = bytes;
  pack->rate_ = *rate;
  pack->headers_ = std::make_unique<Headers>();
  Headers& h = *pack->headers_;
  ogg_packet op = packet_of(*ident, true, 0);
  if (const int e = vorbis_synthesis_headerin(&h.info, &h.comment, &op); e != 0) {
    return fail("voice pack: ident header: {}", vorbis_error_name(e));
  }
  if (h.info.channels != 1 || h.info.rate != static_cast<long>(*rate)) return fail("voice pack: not mono at its rate");
  if (*rate > kMaxRate) return fail("voice pack: rate out of range");
  // The decoder wants a comment header between the two; the pack has none, so an empty one.
  static constexpr std::uint8_t kEmptyComment[] = {3, 'v', 'o', 'r', 'b', 'i', 's', 0, 0, 0, 0, 0, 0, 0, 0, 1};
  op = packet_of(kEmptyComment, false, 1);
  if (const int e = vorbis_synthesis_headerin(&h.info, &h.comment, &op); e != 0) {
    return fail("voice pack: setup header: {}", vorbis_error_name(e));
  }
  op = packet_of(*setup, false, 2);
  if (const int e = vorbis_synthesis_headerin(&h.info, &h.comment, &op); e != 0) {
    return fail("voice pack: setup header: {}", vorbis_error_name(e));
  }
  {
    // One decoder start here builds the shared codebooks, so later decodes on several threads
    // only read the headers.
    vorbis_dsp_state vd;
    if (vorbis_synthesis_init(&vd, &h.info) != 0) return fail("voice pack: setup header: {}", vorbis_error_name(OV_EFAULT));
    vorbis_dsp_clear(&vd);
  }
  const long half_block = vorbis_info_blocksize(&h.info, 1) / 2;
  const std::uint64_t max_samples = std::uint64_t{kMaxClipSeconds} * *rate;
  pack->long_block_ = static_cast<std::uint32_t>(2 * half_block);
  std::uint64_t declared = 0;

  const Result<std::uint32_t> count = r.read_u32();
  if (!count) return std::unexpected(count.error());
  for (std::uint32_t c = 0; c < *count; ++c) {
    const Result<std::uint16_t> key_len = r.read_u16();
    if (!key_len) return std::unexpected(key_len.error());
    const Result<std::span<const std::uint8_t>> key = r.read_bytes(*key_len);
    if (!key) return std::unexpected(key.error());
    if (!valid_utf8(*key)) return fail("voice pack: a key not UTF-8");
    const Result<std::uint32_t> samples = r.read_u32();
    if (!samples) return std::unexpected(samples.error());
    const Result<std::uint32_t> packets = r.read_u32();
    if (!packets) return std::unexpected(packets.error());
    const std::size_t start = r.position();
    for (std::uint32_t p = 0; p < *packets; ++p) {
      const Result<std::uint16_t> m = r.read_u16();
      if (!m) return std::unexpected(m.error());
      if (Result<std::span<const std::uint8_t>> b = r.read_bytes(*m); !b) return std::unexpected(b.error());
    }
    // A clip may not ask for more samples than 60 seconds, nor more than its packets can hold.
    if (*samples > max_samples || *samples > std::uint64_t{*packets} * static_cast<std::uint64_t>(half_block)) {
      return fail("voice pack: a clip longer than its bytes or 60 s");
    }
    declared += *samples;
    pack->clips_.push_back(Clip{std::string(reinterpret_cast<const char*>(key->data()), key->size()),
                                bytes.subspan(start, r.position() - start), *samples, *packets});
  }
  if (r.remaining() != 0) return fail("voice pack: bytes after its last clip");
  if (pack->clips_.size() > 65535) return fail("voice pack: too many clips");
  if (declared > kSamplesPerByte * bytes.size()) {
    return fail("voice pack: {} samples declared in {} bytes, more than {} a byte", declared, bytes.size(),
                kSamplesPerByte);
  }

  pack->keys_.reserve(pack->clips_.size());
  for (std::size_t i = 0; i < pack->clips_.size(); ++i) {
    pack->keys_.push_back(Key{speech::lower_chars(pack->clips_[i].key), static_cast<std::uint16_t>(i)});
  }
  std::stable_sort(pack->keys_.begin(), pack->keys_.end(),
                   [](const Key& a, const Key& b) { return a.chars.size() > b.chars.size(); });
  pack->cells_ = std::make_unique<Cell[]>(pack->clips_.size());
  return pack;
}

Result<std::vector<std::int16_t>> VoicePack::decode_clip(std::size_t index) const {
  if (index >= clips_.size()) panic("voice pack: clip index out of range");
  const Clip& clip = clips_[index];
  std::vector<std::int16_t> out;
  out.reserve(std::size_t{clip.sample_count} + 1024);
  vorbis_dsp_state vd;
  vorbis_block vb;
  if (vorbis_synthesis_init(&vd, &headers_->info) != 0) return fail("{}", vorbis_error_name(OV_EFAULT));
  vorbis_block_init(&vd, &vb);
  std::string error;
  std::span<const std::uint8_t> region = clip.packets;
  std::uint32_t found = 0;
  while (found < clip.packet_count) {
    if (region.size() < 2) break;
    const std::size_t m = region[0] | (region[1] << 8);
    if (m > region.size() - 2) break;
    ogg_packet op = packet_of(region.subspan(2, m), false, 3 + found);
    region = region.subspan(2 + m);
    ++found;
    if (const int e = vorbis_synthesis(&vb, &op); e != 0) {
      error = vorbis_error_name(e);
      break;
    }
    vorbis_synthesis_blockin(&vd, &vb);
    float** pcm = nullptr;
    int n = 0;
    while ((n = vorbis_synthesis_pcmout(&vd, &pcm)) > 0) {
      // Never past the declared length: it is the bound the pack was checked against.
      const std::size_t room = std::size_t{clip.sample_count} + 1024 - std::min(out.size(), std::size_t{clip.sample_count} + 1024);
      const std::size_t take = std::min<std::size_t>(static_cast<std::size_t>(n), room);
      for (std::size_t i = 0; i < take; ++i) {
        const float v = std::clamp(pcm[0][i] * 32768.0f, -32768.0f, 32767.0f);
        out.push_back(static_cast<std::int16_t>(v));
      }
      vorbis_synthesis_read(&vd, n);
    }
  }
  vorbis_block_clear(&vb);
  vorbis_dsp_clear(&vd);
  if (!error.empty()) return std::unexpected(Error{error});
  if (found < clip.packet_count) return fail("voice pack: cut short");
  // The decoder holds back part of the last block, so a clip may come up short by one block;
  // shorter packets than that would be padded with silence kept for the program's life.
  if (out.size() + long_block_ < clip.sample_count) {
    return fail("voice pack: clip \"{}\" decodes to {} samples of its {}", clip.key, out.size(), clip.sample_count);
  }
  out.resize(clip.sample_count, 0);
  return out;
}

const std::vector<std::int16_t>& VoicePack::clip_samples(std::uint16_t index) const {
  if (index >= clips_.size()) panic("voice pack: clip index out of range");
  Cell& cell = cells_[index];
  std::call_once(cell.once, [&] {
    Result<std::vector<std::int16_t>> r = decode_clip(index);
    if (r) {
      cell.samples = std::move(*r);
    } else {
      log::warn(kSpeechTarget, "voice: clip {}: {}", clips_[index].key, r.error().message);
    }
    cell.ready.store(true, std::memory_order_release);
  });
  return cell.samples;
}

const std::vector<std::int16_t>* VoicePack::decoded(std::uint16_t index) const {
  if (index >= clips_.size()) return nullptr;
  const Cell& cell = cells_[index];
  return cell.ready.load(std::memory_order_acquire) ? &cell.samples : nullptr;
}

float VoicePack::clip_seconds(std::uint16_t index) const {
  if (index >= clips_.size()) return 0.0f;
  return static_cast<float>(clips_[index].sample_count) / static_cast<float>(rate_);
}

float VoicePack::line_seconds(std::span<const std::uint16_t> indices) const {
  if (indices.empty()) return 0.0f;
  float s = 0.0f;
  for (const std::uint16_t i : indices) s += clip_seconds(i);
  return s + 0.06f * static_cast<float>(indices.size() - 1) + 0.15f + 0.15f;
}

std::optional<std::vector<std::uint16_t>> VoicePack::clips_for_text(std::string_view text) const {
  const std::u32string t = speech::lower_chars(text);
  std::vector<bool> memo(t.size() + 1, false);
  std::vector<std::uint16_t> result;
  if (split_at_punctuation(t, 0, memo, result)) return result;
  return std::nullopt;
}

bool VoicePack::split_at_punctuation(const std::u32string& text, std::size_t p, std::vector<bool>& memo,
                                     std::vector<std::uint16_t>& result) const {
  const std::size_t n = text.size();
  while (p < n && is_separator(text[p])) ++p;
  if (p == n) return !result.empty();
  if (memo[p] || result.size() >= 8) return false;
  for (const Key& k : keys_) {
    const std::size_t e = p + k.chars.size();
    if (k.chars.empty() || e > n) continue;
    if (std::u32string_view(text).substr(p, k.chars.size()) != k.chars) continue;
    if (word_char(k.chars.back()) && e < n && word_char(text[e])) continue;
    result.push_back(k.index);
    if (split_at_punctuation(text, e, memo, result)) return true;
    result.pop_back();
  }
  memo[p] = true;
  return false;
}

namespace speech {
namespace {

std::atomic<const VoicePack*> g_builtin{nullptr};
std::mutex g_builtin_lock;
std::once_flag g_parse_started;

struct Entry {
  std::string code;
  const VoicePack* pack;
};
struct Registry {
  std::mutex lock;
  std::vector<Entry> entries;
  // Packs the registry replaced: still held by queued lines and the engine, so kept for good.
  std::vector<const VoicePack*> retired;
};

// Never destroyed: the speaker thread may still look packs up while the program exits, and the
// packs stay reachable to the end.
Registry& registry() {
  static Registry* r = new Registry;
  return *r;
}

}  // namespace

std::u32string lower_chars(std::string_view text) {
  icu::UnicodeString s = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<std::int32_t>(text.size())));
  s.toLower(icu::Locale::getRoot());
  std::u32string out;
  out.reserve(static_cast<std::size_t>(s.length()));
  for (std::int32_t i = 0; i < s.length(); i = s.moveIndex32(i, 1)) out.push_back(static_cast<char32_t>(s.char32At(i)));
  return out;
}

void start_parse() {
  std::call_once(g_parse_started, spawn_parse);
}

void spawn_parse() {
  try {
    std::thread([] {
      platform::name_this_thread("voice-pack-parse");
      (void)builtin_pack();
    }).detach();
  } catch (const std::system_error& e) {
    log::warn(kSpeechTarget, "voice: {}; parsed here", e.what());
    (void)builtin_pack();
  }
}

const VoicePack* builtin_pack() {
  if (parsed_builtin() == nullptr) {
    if (Result<const VoicePack*> r = adopt_builtin(content::voice_pack()); !r) {
      log::warn(kSpeechTarget, "voice: {}", r.error().message);
    }
  }
  return parsed_builtin();
}

const VoicePack* parsed_builtin() { return g_builtin.load(std::memory_order_acquire); }

Result<const VoicePack*> adopt_builtin(std::span<const std::uint8_t> bytes) {
  // Held across the parse: a second first user waits for this one and shares its pack.
  std::lock_guard lock(g_builtin_lock);
  if (const VoicePack* p = parsed_builtin()) return p;
  Result<std::unique_ptr<VoicePack>> r = VoicePack::parse(bytes);
  if (!r) return std::unexpected(r.error());
  log::info(kSpeechTarget, "voice: {} clips, {} kB", (*r)->clips().size(), bytes.size() / 1000);
  g_builtin.store(r->release(), std::memory_order_release);
  return parsed_builtin();
}

const VoicePack* pack_for(std::string_view code) {
  if (code == "en") return parsed_builtin();
  Registry& reg = registry();
  std::lock_guard lock(reg.lock);
  for (const Entry& e : reg.entries) {
    if (e.code == code) return e.pack;
  }
  return nullptr;
}

Result<const VoicePack*> install_pack(std::string_view code, std::span<const std::uint8_t> bytes) {
  if (code == "en") return adopt_builtin(bytes);
  Result<std::unique_ptr<VoicePack>> r = VoicePack::parse(bytes);
  if (!r) return std::unexpected(r.error());
  const VoicePack* pack = r->release();  // kept for the program's life
  log::info(kSpeechTarget, "voice ({}): {} clips, {} kB", code, pack->clips().size(), bytes.size() / 1000);
  Registry& reg = registry();
  std::lock_guard lock(reg.lock);
  std::erase_if(reg.entries, [&](const Entry& e) {
    if (e.code != code) return false;
    reg.retired.push_back(e.pack);
    return true;
  });
  reg.entries.push_back(Entry{std::string(code), pack});
  return pack;
}

std::string file_name(std::string_view code) {
  if (code == "en") return "voice.bin";
  return "voice-" + std::string(code) + ".bin";
}

}  // namespace speech
}  // namespace kor::audio
