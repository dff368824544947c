// Voice packs: the built-in pack, the parser's refusals, decoding, text to clips and the registry.
#include <gtest/gtest.h>

#include <random>

#include "alloc_watch.h"
#include "audio/speech.h"
#include "pack_support.h"

namespace kor::audio {
namespace {

using test::Bytes;
using test::PieceSpec;

Result<std::unique_ptr<VoicePack>> parse(const Bytes& b) { return VoicePack::parse(b); }

// A clip's index is its place in the list, so the pack must keep the list's order. Looking up each
// key must give that one clip and not a row of shorter ones.
TEST(VoicePack, BuiltInPackHoldsEveryListedClip) {
  const auto pack = VoicePack::parse(content::voice_pack());
  ASSERT_TRUE(pack) << pack.error().message;
  const std::vector<std::string> keys = test::clip_list();
  ASSERT_EQ((*pack)->clips().size(), keys.size());
  EXPECT_EQ((*pack)->rate(), 16000u);
  for (std::size_t i = 0; i < keys.size(); ++i) {
    EXPECT_EQ((*pack)->clips()[i].key, keys[i]);
    const auto clips = (*pack)->clips_for_text(keys[i]);
    ASSERT_TRUE(clips) << keys[i];
    EXPECT_EQ(*clips, std::vector<std::uint16_t>{static_cast<std::uint16_t>(i)}) << keys[i];
  }
}

TEST(VoicePack, SentencesWithAPlaceAreCoveredByTheirPieces) {
  const VoicePack* pack = speech::builtin_pack();
  ASSERT_NE(pack, nullptr);
  // The last text starts in lower case, so it also needs matching that ignores case.
  for (const char* text : {"A buried wreck, two o'clock. Shoot the sand off it.", "Movement, your six.",
                           "Last one, ahead.", "drone overhead, left. it's calling in their fire."}) {
    const auto clips = pack->clips_for_text(text);
    ASSERT_TRUE(clips) << text;
    EXPECT_GE(clips->size(), 2u) << text;
  }
  // A text that cannot be covered completely gives no result, not a partial line.
  EXPECT_FALSE(pack->clips_for_text("Something she never recorded."));
}

TEST(VoicePack, DecodedClipsHaveTheirLengthAndCarrySpeech) {
  const auto pack = VoicePack::parse(content::voice_pack());
  ASSERT_TRUE(pack);
  for (std::size_t i : {std::size_t{0}, (*pack)->clips().size() / 2, (*pack)->clips().size() - 1}) {
    const auto s = (*pack)->decode_clip(i);
    ASSERT_TRUE(s) << s.error().message;
    ASSERT_EQ(s->size(), (*pack)->clips()[i].sample_count);
    double sum = 0;
    for (std::int16_t v : *s) sum += double(v) * v;
    // An RMS above 300 on the 16-bit scale tells speech from a clip that decoded to silence or
    // near silence.
    EXPECT_GT(std::sqrt(sum / double(s->size())), 300.0) << (*pack)->clips()[i].key;
  }
}

// The decoder holds back less than a block (1,024 samples here); a clip declaring more than
// that beyond what its packets give is refused rather than padded.
TEST(VoicePack, DecodedCountIsCutPaddedOrRefused) {
  const auto real = VoicePack::parse(content::voice_pack());
  const std::uint32_t n = (*real)->clips()[0].sample_count;
  // All three hold the packets of real clip 0 and differ in the length they declare: half is cut,
  // 1,000 too many is under one block and padded, 4,000 too many is refused.
  Bytes b = test::make_pack({{"short", 0, n / 2}, {"long", 0, n + 1000}, {"longer", 0, n + 4000}});
  test::add_clip(b, "hush", 100 * 512, std::vector<Bytes>(100, Bytes{0}));  // silence, a short block each
  const auto pack = parse(b);
  ASSERT_TRUE(pack) << pack.error().message;
  const auto full = (*real)->decode_clip(0);
  const auto cut = (*pack)->decode_clip(0);
  const auto padded = (*pack)->decode_clip(1);
  // All three are checked before the first is dereferenced.
  ASSERT_TRUE(cut && padded && full);
  EXPECT_EQ(cut->size(), n / 2);
  // Cutting must drop samples from the end only, so the short clip equals the start of the full
  // one.
  EXPECT_TRUE(std::equal(cut->begin(), cut->end(), full->begin()));
  ASSERT_EQ(padded->size(), n + 1000);
  EXPECT_TRUE(std::all_of(padded->begin() + n, padded->end(), [](std::int16_t v) { return v == 0; }));
  const auto refused = (*pack)->decode_clip(2);
  ASSERT_FALSE(refused);
  EXPECT_TRUE(refused.error().message.starts_with("voice pack: clip \"longer\" decodes to ")) << refused.error().message;
  EXPECT_TRUE(refused.error().message.ends_with(fmt::format(" samples of its {}", n + 4000))) << refused.error().message;
  const auto hush = (*pack)->decode_clip(3);
  ASSERT_FALSE(hush);
  EXPECT_TRUE(hush.error().message.starts_with("voice pack: clip \"hush\" decodes to ")) << hush.error().message;
}

// One-byte packets decode to a short block of silence each: a small pack could declare minutes
// of them. Declared samples are bounded by the pack's bytes.
TEST(VoicePack, DeclaredSamplesAreBoundedByThePacksBytes) {
  Bytes b = test::make_pack({});
  // Each packet takes three bytes with its length, so a clip adds about 2,700 bytes, good for
  // 43,200 samples, but declares 460,800. At 28.8 s each, the clips stay under the 60 s limit, so
  // it is the bound on the whole pack that refuses them.
  for (int c = 0; c < 8; ++c) test::add_clip(b, fmt::format("hush {}", c), 900 * 512, std::vector<Bytes>(900, Bytes{0}));
  const auto r = parse(b);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message,
            fmt::format("voice pack: {} samples declared in {} bytes, more than 16 a byte", 8 * 900 * 512, b.size()));

  // The built-in pack keeps well within the bound.
  const auto builtin = VoicePack::parse(content::voice_pack());
  ASSERT_TRUE(builtin);
  std::uint64_t declared = 0;
  for (const Clip& c : (*builtin)->clips()) declared += c.sample_count;
  // Twice the declared samples must still fit, so the pack uses less than half of what is allowed.
  EXPECT_LT(declared * 2, 16 * content::voice_pack().size());
}

// Rewrites the built-in pack; each case breaks one thing.
struct Broken {
  // The bytes are built by a plain function pointer, so the lambdas in the table must not capture
  // anything, and they run only when their case does.
  const char* name;
  Bytes (*make)();
  const char* message;
};

// Writes a little-endian number over four existing bytes of its own copy. The caller must make
// sure that at + 4 lies within the buffer.
Bytes with_u32(Bytes b, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
  return b;
}
// Skips the four-byte clip count, then the two-byte key length and the key itself. With a key of 5
// bytes the sample count starts 4 + 2 + 5 = 11 bytes after the clip count; the packet count
// follows 4 bytes later. Works for the first clip only.
std::size_t first_clip_samples_at(const Bytes& b) {
  const std::size_t at = test::count_offset(b) + 4;
  return at + 2 + (b[at] | b[at + 1] << 8);
}

// The offsets follow the pack's layout: 8 bytes of magic, the rate at 8, the ident header's length
// at 12 and the header at 16, then the setup header's length and bytes. Byte 11 of a Vorbis ident
// header is its channel count, and byte 1 of either header begins the word "vorbis". 0xC3 opens a
// two-byte UTF-8 character that 0x28 cannot finish. 900,000 samples are 56.25 s at 16 kHz, so that
// case is refused for its bytes and not for the 60 s limit.
const Broken kBroken[] = {
    {"seven bytes", [] { return Bytes{'K', 'O', 'R', 'V', 'O', 'X', '0'}; }, "voice pack: cut short"},
    {"other magic", [] { return Bytes{'v', 'e', 'r', 's', 'i', 'o', 'n', ' '}; },
     "voice pack: not KORVOX01 (a Git LFS pointer?)"},
    {"magic only", [] { return Bytes{'K', 'O', 'R', 'V', 'O', 'X', '0', '1'}; }, "voice pack: cut short"},
    {"cut in the ident header", [] { Bytes b = test::builtin_bytes(); b.resize(30); return b; }, "voice pack: cut short"},
    {"cut in the setup header", [] { Bytes b = test::builtin_bytes(); b.resize(200); return b; }, "voice pack: cut short"},
    {"cut in the last clip", [] { Bytes b = test::builtin_bytes(); b.pop_back(); return b; }, "voice pack: cut short"},
    {"one byte too many", [] { Bytes b = test::builtin_bytes(); b.push_back(0); return b; },
     "voice pack: bytes after its last clip"},
    {"more clips declared than held",
     [] { Bytes b = test::builtin_bytes(); return with_u32(b, test::count_offset(b), 0xFFFFFFFFu); },
     "voice pack: cut short"},
    {"rate differs from the header", [] { return with_u32(test::builtin_bytes(), 8, 22050); },
     "voice pack: not mono at its rate"},
    {"stereo header", [] { Bytes b = test::builtin_bytes(); b[16 + 11] = 2; return b; },
     "voice pack: not mono at its rate"},
    {"not a vorbis header", [] { Bytes b = test::builtin_bytes(); b[17] = 'x'; return b; },
     "voice pack: ident header: not vorbis data"},
    {"broken setup header",
     [] { Bytes b = test::builtin_bytes(); const std::size_t a = test::get_u32(b, 12); b[20 + a + 1] = 'x'; return b; },
     "voice pack: setup header: not vorbis data"},
    {"key not UTF-8",
     [] { Bytes b = test::builtin_bytes(); b[test::count_offset(b) + 6] = 0xC3; b[test::count_offset(b) + 7] = 0x28; return b; },
     "voice pack: a key not UTF-8"},
    {"clip of four billion samples",
     [] { Bytes b = test::builtin_bytes(); return with_u32(b, first_clip_samples_at(b), 0xFFFFFFFFu); },
     "voice pack: a clip longer than its bytes or 60 s"},
    {"clip longer than its packets hold",
     [] { Bytes b = test::builtin_bytes(); return with_u32(b, first_clip_samples_at(b), 900000); },
     "voice pack: a clip longer than its bytes or 60 s"},
    {"packets declared beyond the bytes",
     [] { Bytes b = test::builtin_bytes(); return with_u32(b, first_clip_samples_at(b) + 4, 0x7FFFFFFFu); },
     "voice pack: cut short"},
};

class BrokenPack : public testing::TestWithParam<Broken> {};

TEST_P(BrokenPack, IsRefusedWithItsMessage) {
  const auto r = parse(GetParam().make());
  ASSERT_FALSE(r);
  // The whole message is compared, so a case refused by a different check than the intended one
  // fails.
  EXPECT_EQ(r.error().message, GetParam().message);
}

INSTANTIATE_TEST_SUITE_P(Cases, BrokenPack, testing::ValuesIn(kBroken), [](const auto& info) {
  std::string n = info.param.name;
  // GoogleTest accepts only letters, digits and underscores here, so "key not UTF-8" becomes
  // key_not_UTF_8. Names in the table must still differ after this.
  for (char& c : n) c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
  return n;
});

// A pack without clips is valid; it just covers no text.
TEST(VoicePack, NoClipsParsesEmpty) {
  const auto pack = parse(test::make_pack({}));
  ASSERT_TRUE(pack);
  EXPECT_TRUE((*pack)->clips().empty());
  EXPECT_FALSE((*pack)->clips_for_text("anything"));
}

TEST(VoicePack, RandomMutationsNeverCrashOrAllocatePastTheBound) {
  const Bytes good = test::builtin_bytes();
  // The fixed seed gives the same mutations on each run, so a failing round number can be
  // reproduced.
  std::mt19937 rng(7);
  int parsed = 0;
  for (int round = 0; round < 300; ++round) {
    Bytes b = good;
    const int edits = 1 + static_cast<int>(rng() % 4);
    for (int e = 0; e < edits; ++e) {
      // Mostly the header and the first clips, where the counts are.
      const std::size_t span = rng() % 2 ? 4096 : b.size();
      const std::size_t at = rng() % std::min(span, b.size());
      switch (rng() % 4) {
        case 0: b[at] = static_cast<std::uint8_t>(rng()); break;
        case 1: b.resize(at); break;
        case 2: b.insert(b.begin() + static_cast<long>(at), static_cast<std::uint8_t>(rng())); break;
        default: b[at] = 0xFF; break;
      }
      // A cut at position 0 empties the buffer, and the next edit would then take a remainder by
      // zero.
      if (b.empty()) break;
    }
    // Reset after the edits, so that copying and growing the buffer do not count, only parsing and
    // decoding. The value is filled by the replaced operator new in realtime_test.cpp.
    test::largest_allocation = 0;
    test::watch_largest = true;
    const auto pack = parse(b);
    if (pack) {
      ++parsed;
      const std::size_t n = (*pack)->clips().size();
      for (std::size_t i : {std::size_t{0}, n / 3, n - 1}) {
        // Also covers a pack with no clips, where n - 1 wraps round to the largest value.
        if (i >= n) continue;
        const auto s = (*pack)->decode_clip(i);
        // A mutated clip may fail to decode, but one that succeeds must have exactly its declared
        // length.
        if (s) {
          EXPECT_EQ(s->size(), (*pack)->clips()[i].sample_count);
        }
      }
    }
    test::watch_largest = false;
    // 60 s at 16 kHz of 16-bit samples, with the decoder's slack, against the pack itself.
    EXPECT_LE(test::largest_allocation.load(), std::max<std::size_t>(b.size(), (60 * 16000 + 1024) * 2) * 2) << round;
  }
  // If every mutation were refused, the decoding above would never have been tried.
  EXPECT_GT(parsed, 0);
}

TEST(VoicePack, LineSecondsAddGapsSquelchAndTail) {
  const Bytes b = test::make_pack({{"one", 0, 7368}, {"two", 1, 16000}});
  const auto pack = parse(b);
  ASSERT_TRUE(pack) << pack.error().message;
  const VoicePack& p = **pack;
  EXPECT_NEAR(p.clip_seconds(0), 0.4605f, 1e-6f);
  // An index beyond the clips counts as zero seconds.
  EXPECT_EQ(p.clip_seconds(60000), 0.0f);
  const std::uint16_t both[] = {0, 1};
  EXPECT_EQ(p.line_seconds({}), 0.0f);
  // 7,368 and 16,000 samples at 16 kHz are 0.4605 s and 1 s; the gap, squelch and tail add 0.36 s,
  // 1.8205 s in all. An empty line adds none of these and lasts 0 s.
  EXPECT_NEAR(p.line_seconds(both), 0.4605f + 1.0f + 0.06f + 0.3f, 1e-5f);
}

struct Cover {
  const char* text;
  std::vector<std::uint16_t> clips;  // empty: no cover
};

TEST(TextToClips, CoversTextsWithTheLongestKeysFirst) {
  std::vector<PieceSpec> keys;
  for (const char* k : {"A", "ahead", "A buried wreck,", "Shoot the sand off it.", "Shoot the sand off it",
                        "Last one,", "LAST ONE,", "left", "right", "二時", "方向", "Μέσος"}) {
    // Every key gets the same audio, since only the texts matter here. Its position in the list is
    // the clip number the cases below expect.
    keys.push_back({k, 0, -1});
  }
  const auto pack = parse(test::make_pack(keys));
  ASSERT_TRUE(pack) << pack.error().message;
  // "Ahead" must not be read as "A" plus a rest, and "Aleft" fails because a Latin key has to end
  // where the word does, while the Japanese keys may touch. Of two keys equal but for case, the
  // earlier wins: 5, not 6. With its full stop the sand sentence takes the longer key 3, without
  // it key 4. Eight clips are the most a text may need, so nine times "A" gives nothing. The Greek
  // case needs the final sigma to match the capital one.
  const Cover cases[] = {
      {"Ahead", {1}},
      {"a buried wreck, left. Shoot the sand off it.", {2, 7, 3}},
      {"A buried wreck left", {}},  // the key keeps its comma
      {"  Shoot the sand off it  ", {4}},
      {"last one, right!", {5, 8}},
      {"A A A A A A A A", {0, 0, 0, 0, 0, 0, 0, 0}},
      {"A A A A A A A A A", {}},
      {"二時方向", {9, 10}},
      {"ΜΈΣΟΣ", {11}},
      {"", {}},
      {" ... , ", {}},
      {"Aleft", {}},
  };
  for (const Cover& c : cases) {
    const auto got = (*pack)->clips_for_text(c.text);
    if (c.clips.empty()) {
      EXPECT_FALSE(got) << c.text;
    } else {
      ASSERT_TRUE(got) << c.text;
      EXPECT_EQ(*got, c.clips) << c.text;
    }
  }
}

TEST(Registry, InstallsReplaceByCodeAndKeepOldPacksAlive) {
  // Installed packs keep their bytes for the program's life.
  static const Bytes first = test::make_pack({{"Hallo.", 0, -1}});
  static const Bytes second = test::make_pack({{"Hallo.", 0, -1}, {"Links.", 1, -1}});
  // The registry outlives this test, so "de" stays installed for any test that runs later in the
  // same process.
  const auto a = speech::install_pack("de", first);
  ASSERT_TRUE(a);
  const auto b = speech::install_pack("de", second);
  ASSERT_TRUE(b);
  EXPECT_EQ(speech::pack_for("de"), *b);
  EXPECT_EQ((*a)->clips().size(), 1u);  // still valid for lines that hold it
  EXPECT_EQ(speech::pack_for("fr"), nullptr);
  // One byte short, so parsing fails; the pack installed before must stay in place.
  const Bytes bad(first.begin(), first.end() - 1);
  EXPECT_FALSE(speech::install_pack("de", bad));
  EXPECT_EQ(speech::pack_for("de"), *b);

  const VoicePack* builtin = speech::builtin_pack();
  ASSERT_NE(builtin, nullptr);
  const auto en = speech::install_pack("en", first);
  ASSERT_TRUE(en);
  // The code "en" belongs to the built-in pack: installing other bytes under it succeeds but
  // returns the built-in one.
  EXPECT_EQ(*en, builtin);
  EXPECT_EQ(speech::pack_for("en"), builtin);
  EXPECT_EQ(speech::file_name("en"), "voice.bin");
  EXPECT_EQ(speech::file_name("de"), "voice-de.bin");
}

TEST(VoicePack, AFailedClipIsSilentAndNotRetried) {
  // The packets of clip 1 under clip 0's key, declared as one packet short.
  Bytes b = test::make_pack({{"broken", 0, -1}});
  const std::size_t at = first_clip_samples_at(b) + 4;
  // Raises the packet count by one to match the packet added next. The pack's structure stays
  // consistent, so parsing accepts it and the fault shows only when the clip is decoded.
  b = with_u32(b, at, test::get_u32(b, at) + 1);
  // Length 1 in two little-endian bytes, then the packet. Its lowest bit is set, which in Vorbis
  // marks a header. It can go at the very end because the pack has just this clip.
  b.insert(b.end(), {1, 0, 0x01});  // one extra packet, a header rather than audio
  const auto pack = parse(b);
  ASSERT_TRUE(pack) << pack.error().message;
  EXPECT_FALSE((*pack)->decode_clip(0));
  // decode_clip only returns its result and stores nothing; clip_samples is the call that keeps
  // one.
  EXPECT_EQ((*pack)->decoded(0), nullptr);
  EXPECT_TRUE((*pack)->clip_samples(0).empty());
  // The failure is stored as an empty clip, which tells "tried and silent" from the null of "not
  // decoded yet".
  ASSERT_NE((*pack)->decoded(0), nullptr);
  EXPECT_TRUE((*pack)->decoded(0)->empty());
}

}  // namespace
}  // namespace kor::audio
