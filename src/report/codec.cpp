// The reports' Protobuf codec. Each message lists its fields once (`Schema<M>::each`); one
// visitor sizes them, one writes them and one merges a decoded field, so the 13 messages
// share a single set of rules.
#include <bit>
#include <cstring>
#include <iterator>
#include <string_view>
#include <type_traits>

#include <fmt/core.h>

#include "report/codec.h"

namespace kor::report {
namespace {

// Append copies lists of fixed-width values out in one block and Reader::fixed copies values in
// the same way. Protobuf stores them little-endian, so another byte order would need swaps in both
// places.
static_assert(std::endian::native == std::endian::little, "fixed-width fields are copied as they lie");

// The kind is given apart from the C++ type because the type does not settle the encoding: a
// 32-bit integer may go out as a varint (U32) or as four bytes (Fx32). Str and Raw differ only in
// the UTF-8 check on reading.
enum class K : std::uint8_t { U32, I32, U64, Bool, F32, F64, Fx32, Fx64, Str, Raw, Msg };
template <K k>
struct Kind {
  // Each kind is a type of its own, so a visitor can recover it as a constant and choose its
  // branch with `if constexpr`; the branches that do not suit the member are discarded.
  static constexpr K value = k;
};
constexpr Kind<K::U32> u32;
constexpr Kind<K::I32> i32;
constexpr Kind<K::U64> u64;
constexpr Kind<K::Bool> boolean;
constexpr Kind<K::F32> f32;
constexpr Kind<K::F64> f64;
constexpr Kind<K::Fx32> fx32;
constexpr Kind<K::Fx64> fx64;
constexpr Kind<K::Str> str;
constexpr Kind<K::Raw> raw;
constexpr Kind<K::Msg> msg;

// The wire types as they stand in the low three bits of a key. Groups are not written here;
// skip_field steps over them in unknown fields.
constexpr std::uint32_t kVarint = 0, kSixtyFour = 1, kDelimited = 2, kStartGroup = 3, kEndGroup = 4,
                        kThirtyTwo = 5;
constexpr std::string_view kWireNames[6] = {"Varint",   "SixtyFourBit", "LengthDelimited",
                                            "StartGroup", "EndGroup",     "ThirtyTwoBit"};
// The levels that messages or unknown groups may nest, counted down by merge_field and skip_field,
// so that input cannot drive the recursion without bound. Report to InputLog to Stage uses two of
// them.
constexpr int kNesting = 100;
// Decoded fields cost far more memory than their wire bytes (an empty Check is two bytes on the
// wire, 56 in memory, twice that in a list that has just grown). A report from outside may take
// no more than this, counted as the lists and texts really take it, block by block and before
// each block is taken; what we write needs a small part of it.
constexpr std::size_t kHeldLimit = std::size_t{64} << 20;
constexpr std::size_t kBlockCost = 16;  // the allocator's share of a block

// The wire type of a single value. Lists of numbers are written packed, as one kDelimited run,
// whatever this returns.
constexpr std::uint32_t wire_of(K k) {
  switch (k) {
    case K::F64: case K::Fx64: return kSixtyFour;
    case K::F32: case K::Fx32: return kThirtyTwo;
    case K::Str: case K::Raw: case K::Msg: return kDelimited;
    default: return kVarint;
  }
}

// ---- The field lists.

template <class M>
struct Schema;

// In this and the lists below, the number and the kind are the wire format: changing either makes
// reports already encoded fail or decode differently. The name serves only the path in a decoding
// error. Fields are written in the order listed but read in whatever order they arrive. S is const
// when encoding and mutable when decoding, so one list serves both.
template <>
struct Schema<Device> {
  static constexpr std::string_view name = "Device";
  template <class S, class V>
  static void each(S& m, V&& v) {
    v(1, "os", str, m.os);
    v(2, "gpu", str, m.gpu);
    v(3, "backend", str, m.backend);
    v(4, "w", u32, m.w);
    v(5, "h", u32, m.h);
    v(6, "scale", f32, m.scale);
    v(7, "hz", f32, m.hz);
    v(8, "cores", u32, m.cores);
    v(9, "phone", boolean, m.phone);
    v(10, "battery", boolean, m.battery);
    v(11, "timestamps", boolean, m.timestamps);
    v(12, "arch", str, m.arch);
    v(13, "libm", str, m.libm);
  }
};

template <>
struct Schema<Look> {
  static constexpr std::string_view name = "Look";
  template <class S, class V>
  static void each(S& m, V&& v) {
    v(1, "preset", str, m.preset);
    v(2, "ron", str, m.ron);
    v(3, "render_scale", f32, m.render_scale);
    v(4, "adaptive", f32, m.adaptive);
    v(5, "msaa", u32, m.msaa);
    v(6, "target_fps", f32, m.target_fps);
    v(7, "period_ms", f32, m.period_ms);
  }
};

template <>
struct Schema<Scene> {
  static constexpr std::string_view name = "Scene";
  template <class S, class V>
  static void each(S& m, V&& v) {
    v(1, "map", str, m.map);
    v(2, "state", str, m.state);
    v(3, "highlight", str, m.highlight);
  }
};

template <>
struct Schema<Origin> {
  static constexpr std::string_view name = "Origin";
  template <class S, class V>
  static void each(S& m, V&& v) {
    v(1, "map", str, m.map);
    v(2, "seed", u64, m.seed);
    v(3, "sim_time", f64, m.sim_time);
    v(4, "player", f32, m.player);
    v(5, "robots", boolean, m.robots);
    v(6, "drone", str, m.drone);
    v(7, "run", boolean, m.run);
    v(8, "fly", boolean, m.fly);
    v(9, "tutorial", boolean, m.tutorial);
    v(10, "contract", str, m.contract);
    v(11, "legs", str, m.legs);
    v(12, "gun", str, m.gun);
    v(13, "paint", str, m.paint);
  }
};

template <>
struct Schema<Stage> {
  static constexpr std::string_view name = "Stage";
  template <class S, class V>
  static void each(S& m, V&& v) {
    v(1, "step", u64, m.step);
    v(2, "kind", str, m.kind);
    v(3, "args", f32, m.args);
  }
};

// The fixed kinds cost the same for every value. As a varint, a 32-bit value of 2^28 or more would
// take five bytes instead of four, and a 64-bit one of 2^56 or more at least nine instead of
// eight.
template <>
struct Schema<Check> {
  static constexpr std::string_view name = "Check";
  template <class S, class V>
  static void each(S& m, V&& v) {
    v(1, "step", u64, m.step);
    v(2, "player", fx32, m.player);
    v(3, "dice", fx32, m.dice);
    v(4, "mechs", u32, m.mechs);
    v(5, "bodies", u32, m.bodies);
    v(6, "chunks", u32, m.chunks);
    v(7, "state", fx64, m.state);
  }
};

// `columns` is raw, so its bytes are taken as they come, while a text such as `broken` must be
// valid UTF-8 to decode.
template <>
struct Schema<InputLog> {
  static constexpr std::string_view name = "InputLog";
  template <class S, class V>
  static void each(S& m, V&& v) {
    v(1, "steps", u64, m.steps);
    v(2, "columns", raw, m.columns);
    v(3, "stages", msg, m.stages);
    v(4, "checks", msg, m.checks);
    v(5, "broken", str, m.broken);
  }
};

// Numbers from 16 up cost a second key byte: 15 shifted by three is 120 and fits in seven bits, 16
// gives 128 and does not.
template <>
struct Schema<Counters> {
  static constexpr std::string_view name = "Counters";
  template <class S, class V>
  static void each(S& m, V&& v) {
    v(1, "mechs", u32, m.mechs);
    v(2, "mechs_alive", u32, m.mechs_alive);
    v(3, "projectiles", u32, m.projectiles);
    v(4, "lobs", u32, m.lobs);
    v(5, "loose", u32, m.loose);
    v(6, "wrecks", u32, m.wrecks);
    v(7, "rigid", u32, m.rigid);
    v(8, "awake", u32, m.awake);
    v(9, "colliders", u32, m.colliders);
    v(10, "chunks", u32, m.chunks);
    v(11, "chunks_moving", u32, m.chunks_moving);
    v(12, "heap", u32, m.heap);
    v(13, "billow", u32, m.billow);
    v(14, "glow", u32, m.glow);
    v(15, "dust_use", f32, m.dust_use);
    v(16, "cars_moving", u32, m.cars_moving);
    v(17, "boxes_moving", u32, m.boxes_moving);
    v(18, "storm", boolean, m.storm);
    v(19, "instances", u32, m.instances);
    v(20, "lights", u32, m.lights);
    v(21, "batches", u32, m.batches);
    v(22, "triangles", u64, m.triangles);
    v(23, "steps", u32, m.steps);
  }
};

template <>
struct Schema<Frames> {
  static constexpr std::string_view name = "Frames";
  template <class S, class V>
  static void each(S& m, V&& v) {
    v(1, "interval_ms", f32, m.interval_ms);
    v(2, "cpu_ms", f32, m.cpu_ms);
    v(3, "gpu_ms", f32, m.gpu_ms);
    v(4, "step", u64, m.step);
    v(5, "wait_ms", f32, m.wait_ms);
    v(6, "cpu_split", u32, m.cpu_split);
  }
};

template <>
struct Schema<Camera> {
  static constexpr std::string_view name = "Camera";
  template <class S, class V>
  static void each(S& m, V&& v) {
    v(1, "pos", f32, m.pos);
    v(2, "rot", f32, m.rot);
    v(3, "view", f32, m.view);
    v(4, "proj", f32, m.proj);
    v(5, "focus", f32, m.focus);
    v(6, "subject", f32, m.subject);
    v(7, "time", f32, m.time);
    v(8, "real_time", f32, m.real_time);
    v(9, "stress", f32, m.stress);
    v(10, "cut", f32, m.cut);
    v(11, "film", f32, m.film);
    v(12, "alpha", f32, m.alpha);
    v(13, "ahead", f32, m.ahead);
    v(14, "drone", str, m.drone);
  }
};

// `thermal` is the one signed kind in these lists. A negative value is sign-extended to 64 bits
// and takes ten bytes.
template <>
struct Schema<Signals> {
  static constexpr std::string_view name = "Signals";
  template <class S, class V>
  static void each(S& m, V&& v) {
    v(1, "thermal", i32, m.thermal);
    v(2, "rss_mb", u32, m.rss_mb);
    v(3, "avail_mb", u32, m.avail_mb);
    v(4, "low_memory", boolean, m.low_memory);
    v(5, "load_stalls", u32, m.load_stalls);
    v(6, "load_max_ms", f32, m.load_max_ms);
  }
};

template <>
struct Schema<Report> {
  static constexpr std::string_view name = "Report";
  template <class S, class V>
  static void each(S& m, V&& v) {
    v(1, "schema", u32, m.schema);
    v(2, "app", str, m.app);
    v(3, "commit", str, m.commit);
    v(4, "platform", str, m.platform);
    v(5, "kind", str, m.kind);
    v(6, "ms", f32, m.ms);
    v(7, "t", u64, m.t);
    v(8, "sid", str, m.sid);
    v(9, "device", msg, m.device);
    v(10, "look", msg, m.look);
    v(11, "scene", msg, m.scene);
    v(12, "origin", msg, m.origin);
    v(13, "inputs", msg, m.inputs);
    v(14, "step", u64, m.step);
    v(15, "counters", msg, m.counters);
    v(16, "frames", msg, m.frames);
    v(17, "camera", msg, m.camera);
    v(18, "signals", msg, m.signals);
  }
};

// A bug report as views into a record, so that a trimmed encoding copies nothing.
struct BugView {
  // encode_bug fills these members by position, so their order must stay in step with its
  // initialiser. Their names must match BugReport's, since both go through the same field list.
  std::string_view text, email;
  std::uint64_t t_ms = 0;
  std::string_view app, commit, version, platform, device_json, state_json;
  std::span<const std::uint8_t> screenshot;
  std::string_view screenshot_type, log;
  std::span<const std::uint8_t> repro;
  std::string_view aid, iid, sid, lang, trigger;
};

template <>
struct Schema<BugReport> {
  static constexpr std::string_view name = "BugReport";
  template <class S, class V>
  static void each(S& m, V&& v) {
    v(1, "text", str, m.text);
    v(2, "email", str, m.email);
    v(3, "t_ms", u64, m.t_ms);
    v(4, "app", str, m.app);
    v(5, "commit", str, m.commit);
    v(6, "version", str, m.version);
    v(7, "platform", str, m.platform);
    v(8, "device_json", str, m.device_json);
    v(9, "state_json", str, m.state_json);
    v(10, "screenshot", raw, m.screenshot);
    v(11, "screenshot_type", str, m.screenshot_type);
    v(12, "log", str, m.log);
    v(13, "repro", raw, m.repro);
    v(14, "aid", str, m.aid);
    v(15, "iid", str, m.iid);
    v(16, "sid", str, m.sid);
    v(17, "lang", str, m.lang);
    v(18, "trigger", str, m.trigger);
  }
};

// Sharing the list keeps a trimmed report's field numbers equal to those decode_bug reads.
template <>
struct Schema<BugView> : Schema<BugReport> {};

// ---- Member shapes.

template <class T>
struct IsVector : std::false_type {};
template <class T>
struct IsVector<std::vector<T>> : std::true_type {
  using Element = T;
};
template <class T>
struct IsOptional : std::false_type {};
// For a message field this separates a sub-message that may be absent from a repeated one.
template <class T>
struct IsOptional<std::optional<T>> : std::true_type {};

// A list of byte or text runs, one length-delimited field each; any other vector of a
// `raw` or `str` field is a single run (a byte string).
template <class T>
constexpr bool kRunList = std::is_same_v<T, std::vector<Bytes>> || std::is_same_v<T, std::vector<std::string>>;

// ---- Sizes.

constexpr std::size_t varint_len(std::uint64_t v) {
  // Bytes at seven bits each, without a loop. For 300 the top set bit is 8, and (8 * 9 + 73) / 64
  // = 2; for 127 it is 6, giving 127 / 64 = 1. The `| 1` lets zero count as one byte, as
  // countl_zero(0) would be 64.
  return static_cast<std::size_t>(((63 - std::countl_zero(v | 1)) * 9 + 73) / 64);
}
// The wire type is left out: it fills only the three low bits and cannot lengthen the key of a
// non-zero number.
constexpr std::size_t key_len(std::uint32_t number) { return varint_len(std::uint64_t{number} << 3); }
constexpr std::size_t delimited_len(std::size_t n) { return varint_len(n) + n; }

template <K k, class T>
std::size_t scalar_len(T v) {
  if constexpr (k == K::F32 || k == K::Fx32) return 4;
  else if constexpr (k == K::F64 || k == K::Fx64) return 8;
  else if constexpr (k == K::Bool) return 1;
  else if constexpr (k == K::I32) return varint_len(static_cast<std::uint64_t>(static_cast<std::int64_t>(v)));
  else return varint_len(static_cast<std::uint64_t>(v));
}

// Zero values are not written; a float compares, so -0.0 is zero and a NaN is not.
template <class T>
bool is_zero(T v) {
  if constexpr (std::is_same_v<T, bool>) return !v;
  else return v == T{};
}

// The size of the values alone, without key or length. Append writes this same number as the
// length of the packed run.
template <K k, class T>
std::size_t packed_len(const std::vector<T>& list) {
  if constexpr (k == K::F32 || k == K::Fx32) return 4 * list.size();
  else if constexpr (k == K::F64 || k == K::Fx64) return 8 * list.size();
  else {
    std::size_t n = 0;
    for (T v : list) n += scalar_len<k>(v);
    return n;
  }
}

template <class M>
std::size_t encoded_len(const M& m);

// Adds up what Append will write. The two visitors must take the same branches and skip the same
// values; encode() sizes its buffer by this one and panics when they disagree.
struct SizeOf {
  std::size_t n = 0;
  template <class Kd, class T>
  void operator()(std::uint32_t number, std::string_view, Kd, const T& m) {
    constexpr K k = Kd::value;
    if constexpr (k == K::Msg) {
      if constexpr (IsOptional<T>::value) {
        // A sub-message that is present is counted even when all its fields are zero, so its
        // presence survives the round trip.
        if (m) n += key_len(number) + delimited_len(encoded_len(*m));
      } else {
        for (const auto& e : m) n += key_len(number) + delimited_len(encoded_len(e));
      }
    } else if constexpr (k == K::Str || k == K::Raw) {
      if constexpr (kRunList<T>) {
        // Empty runs in a list are kept, as dropping one would shift the elements after it. A lone
        // empty text is left out below.
        for (const auto& e : m) n += key_len(number) + delimited_len(e.size());
      } else if (!m.empty()) {
        n += key_len(number) + delimited_len(m.size());
      }
    } else if constexpr (IsVector<T>::value) {
      if (!m.empty()) n += key_len(number) + delimited_len(packed_len<k>(m));
    } else if (!is_zero(m)) {
      n += key_len(number) + scalar_len<k>(m);
    }
  }
};

template <class M>
std::size_t encoded_len(const M& m) {
  SizeOf s;
  Schema<M>::each(m, s);
  return s.n;
}

// ---- Writing.

struct Writer {
  // The next byte to write. The buffer must already have the size encoded_len gave, as nothing
  // here grows it.
  std::uint8_t* p;

  // Seven bits at a time, lowest first, with the high bit set on all but the last byte: 300
  // becomes 0xAC, 0x02.
  void varint(std::uint64_t v) {
    while (v >= 0x80) {
      *p++ = static_cast<std::uint8_t>(v | 0x80);
      v >>= 7;
    }
    *p++ = static_cast<std::uint8_t>(v);
  }
  void key(std::uint32_t number, std::uint32_t wire) { varint((std::uint64_t{number} << 3) | wire); }
  void bytes(const void* data, std::size_t n) {
    // An empty span or vector may hand over a null pointer, which memcpy does not accept even for
    // zero bytes.
    if (n) std::memcpy(p, data, n);
    p += n;
  }
  // A single bool arrives here only when true, since Append leaves out zero values; hence the
  // constant 1.
  template <K k, class T>
  void scalar(T v) {
    if constexpr (k == K::F32 || k == K::Fx32 || k == K::F64 || k == K::Fx64) {
      bytes(&v, sizeof v);
    } else if constexpr (k == K::Bool) {
      *p++ = 1;
    } else if constexpr (k == K::I32) {
      varint(static_cast<std::uint64_t>(static_cast<std::int64_t>(v)));
    } else {
      varint(static_cast<std::uint64_t>(v));
    }
  }
};

template <class M>
void append(const M& m, Writer& w);

struct Append {
  Writer& w;
  template <class Kd, class T>
  void operator()(std::uint32_t number, std::string_view, Kd, const T& m) {
    constexpr K k = Kd::value;
    if constexpr (k == K::Msg) {
      if constexpr (IsOptional<T>::value) {
        if (m) message(number, *m);
      } else {
        for (const auto& e : m) message(number, e);
      }
    } else if constexpr (k == K::Str || k == K::Raw) {
      if constexpr (kRunList<T>) {
        for (const auto& e : m) run(number, e.data(), e.size());
      } else if (!m.empty()) {
        run(number, m.data(), m.size());
      }
    } else if constexpr (IsVector<T>::value) {
      // Without this an empty list would still cost a key and a zero length, which SizeOf does not
      // count.
      if (m.empty()) return;
      w.key(number, kDelimited);
      w.varint(packed_len<k>(m));
      if constexpr (k == K::F32 || k == K::Fx32 || k == K::F64 || k == K::Fx64) {
        // Fixed-width elements lie in memory just as on the wire, so the whole list goes out in
        // one copy.
        w.bytes(m.data(), m.size() * sizeof(typename T::value_type));
      } else {
        for (auto v : m) w.scalar<k>(v);
      }
    } else if (!is_zero(m)) {
      w.key(number, wire_of(k));
      w.scalar<k>(m);
    }
  }
  void run(std::uint32_t number, const void* data, std::size_t n) {
    w.key(number, kDelimited);
    w.varint(n);
    w.bytes(data, n);
  }
  template <class M>
  void message(std::uint32_t number, const M& m) {
    w.key(number, kDelimited);
    // The length stands before the contents, so the sub-message is sized again at each level: a
    // Stage in a Report is measured three times, for the whole, for its InputLog and for itself.
    w.varint(encoded_len(m));
    append(m, w);
  }
};

template <class M>
void append(const M& m, Writer& w) {
  Append a{w};
  Schema<M>::each(m, a);
}

// Two passes: the first finds the exact size, the second fills a buffer allocated once.
template <class M>
Bytes encode(const M& m) {
  const std::size_t n = encoded_len(m);
  Bytes out(n);
  Writer w{out.data()};
  append(m, w);
  // Catches a SizeOf and an Append that have drifted apart, for example after a new kind was added
  // to only one of them.
  if (w.p != out.data() + n) panic("report: an encoding missed its computed size");
  return out;
}

// ---- Reading.

struct Entry {
  std::string_view message, field;
};

struct Reader {
  const std::uint8_t* p;
  const std::uint8_t* end;  // of the whole input: a run past it is an underflow
  std::size_t held = 0;     // memory of the list elements decoded so far
  std::string reason;
  std::vector<Entry> stack;  // filled while a failure unwinds, innermost first

  // Returns false so that a failing step can record its reason and leave in one statement; callers
  // pass the false upwards without touching the reason.
  bool fail(std::string why) {
    reason = std::move(why);
    return false;
  }
  std::size_t left() const { return static_cast<std::size_t>(end - p); }

  bool varint(std::uint64_t& v) {
    v = 0;
    for (int i = 0; i < 10; ++i) {
      if (p == end) return fail("invalid varint");
      const std::uint8_t b = *p++;
      // Nine bytes carry 63 bits, so the tenth has room for bit 63 alone: a larger value, or a
      // continuation bit, would overflow 64 bits.
      if (i == 9 && b > 1) return fail("invalid varint");
      v |= std::uint64_t{b & 0x7Fu} << (7 * i);
      if (b < 0x80) return true;
    }
    return fail("invalid varint");
  }
  // Splits a key into its parts: 0x4A is 74, so wire type 74 & 7 = 2 and field number 74 >> 3 = 9.
  bool key(std::uint32_t& number, std::uint32_t& wire) {
    std::uint64_t k = 0;
    if (!varint(k)) return false;
    if (k > 0xFFFFFFFFu) return fail(fmt::format("invalid key value: {}", k));
    wire = static_cast<std::uint32_t>(k & 7);
    // Wire types 6 and 7 do not exist. Refusing them here also keeps the index into kWireNames, in
    // expect(), within its six names.
    if (wire > 5) return fail(fmt::format("invalid wire type value: {}", wire));
    number = static_cast<std::uint32_t>(k) >> 3;
    if (number == 0) return fail("invalid tag value: 0");
    return true;
  }
  bool expect(std::uint32_t found, std::uint32_t wanted) {
    if (found == wanted) return true;
    return fail(fmt::format("invalid wire type: {} (expected {})", kWireNames[found], kWireNames[wanted]));
  }
  // A length-delimited run; the bytes stay in the input.
  bool run(std::span<const std::uint8_t>& out) {
    std::uint64_t n = 0;
    if (!varint(n)) return false;
    // Compared with the bytes left before the pointer moves, so a huge length cannot carry `p`
    // beyond the input.
    if (n > left()) return fail("buffer underflow");
    out = {p, static_cast<std::size_t>(n)};
    p += n;
    return true;
  }
  bool fixed(void* out, std::size_t n) {
    if (n > left()) return fail("buffer underflow");
    std::memcpy(out, p, n);
    p += n;
    return true;
  }
  bool hold(std::size_t bytes) {
    held += bytes;
    if (held > kHeldLimit) return fail("more than 64 MiB once decoded");
    return true;
  }
  // Room for `need` values in a list or text, counted before the block is taken: while the
  // values move over, the old block and the new one are both held. A list that grows one value
  // at a time doubles, as it would by itself.
  template <class V>
  bool room(V& v, std::size_t need, bool one_more) {
    const std::size_t had = v.capacity();
    if (need <= had) return true;
    // With room for 4 and a need of 5, growing by one takes 8. When the final count is known the
    // block is exactly that size.
    const std::size_t next = one_more ? std::max(need, 2 * had) : need;
    constexpr std::size_t size = sizeof(typename V::value_type);
    if (!hold(next * size + kBlockCost)) return false;
    // After this the caller's push_back or assign fits in the block already counted and takes no
    // other.
    v.reserve(next);
    // The old block, when there was one (a short text lives in the string itself).
    if (had > V().capacity()) held -= had * size + kBlockCost;
    return true;
  }
  template <class V>
  bool one_more(V& v) {
    return room(v, v.size() + 1, true);
  }

  // Reads one value of the kind. Bytes of a fixed-width value go straight into `v`, while any
  // non-zero varint makes a bool true.
  template <K k, class T>
  bool scalar(T& v) {
    if constexpr (k == K::F32 || k == K::Fx32 || k == K::F64 || k == K::Fx64) {
      return fixed(&v, sizeof v);
    } else {
      std::uint64_t x = 0;
      if (!varint(x)) return false;
      if constexpr (k == K::Bool) v = x != 0;
      else v = static_cast<T>(x);  // 32-bit fields keep the low 32 bits
      return true;
    }
  }
};

template <class M>
bool merge_loop(M& m, Reader& r, const std::uint8_t* limit, int budget);

// The fields of a length-delimited sub-message, which must end where its length says.
template <class M>
bool merge_delimited(M& m, Reader& r, int budget) {
  std::uint64_t n = 0;
  if (!r.varint(n)) return false;
  if (n > r.left()) return r.fail("buffer underflow");
  // The length was checked against the whole input, not against the enclosing message. If it
  // reaches past that message, the enclosing merge_delimited finds `p` beyond its own limit and
  // fails.
  const std::uint8_t* limit = r.p + n;
  if (!merge_loop(m, r, limit, budget)) return false;
  // The loop stops at or after the limit. Being after it means the last field ran over the
  // sub-message's end.
  if (r.p != limit) return r.fail("delimited length exceeded");
  return true;
}

// Steps over a field that the message's list does not have, so a report with added fields can
// still be read. Nothing is stored, but the framing is still checked.
bool skip_field(std::uint32_t wire, std::uint32_t number, Reader& r, int budget) {
  if (budget == 0) return r.fail("recursion limit reached");
  std::uint64_t n = 0;
  switch (wire) {
    case kVarint: return r.varint(n);
    case kSixtyFour: n = 8; break;
    case kThirtyTwo: n = 4; break;
    case kDelimited:
      if (!r.varint(n)) return false;
      break;
    // A group has no length, so its fields are skipped one by one until the end key with the same
    // number. Each nested group spends one level of the budget. `n` stays 0, so nothing more is
    // skipped after the loop.
    case kStartGroup:
      for (;;) {
        std::uint32_t inner = 0, inner_wire = 0;
        if (!r.key(inner, inner_wire)) return false;
        if (inner_wire == kEndGroup) {
          if (inner != number) return r.fail("unexpected end group tag");
          break;
        }
        if (!skip_field(inner_wire, inner, r, budget - 1)) return false;
      }
      break;
    // Of the types key() lets through only kEndGroup gets here: an end with no group open.
    default: return r.fail("unexpected end group tag");
  }
  if (n > r.left()) return r.fail("buffer underflow");
  r.p += n;
  return true;
}

// Decodes one field whose key has been read. The message's list gives the kind and the key gives
// the wire type; a known field with an unsuitable wire type is an error and is not skipped.
template <class Kd, class T>
bool merge_field(T& m, std::uint32_t wire, Reader& r, int budget) {
  constexpr K k = Kd::value;
  if constexpr (k == K::Msg) {
    if (!r.expect(wire, kDelimited)) return false;
    if (budget == 0) return r.fail("recursion limit reached");
    if constexpr (IsOptional<T>::value) {
      // A sub-message that occurs again merges into the one already there: fields it carries
      // replace or extend the old ones, and the others stay.
      if (!m) m.emplace();
      return merge_delimited(*m, r, budget - 1);
    } else {
      typename T::value_type e{};
      // The element is decoded first, counting its own lists and texts as it goes, and only then
      // is its slot in this list counted.
      if (!merge_delimited(e, r, budget - 1) || !r.one_more(m)) return false;
      m.push_back(std::move(e));
      return true;
    }
  } else if constexpr (k == K::Str || k == K::Raw) {
    if (!r.expect(wire, kDelimited)) return false;
    std::span<const std::uint8_t> bytes;
    if (!r.run(bytes)) return false;
    // Checked while the bytes still lie in the input, before memory is taken for a copy.
    if (k == K::Str && !detail::valid_utf8(bytes))
      return r.fail("invalid string value: data is not UTF-8 encoded");
    if constexpr (kRunList<T>) {
      typename T::value_type e;
      // The element's text is counted apart from its slot in the list. The move below hands its
      // content over without a second charge.
      if (!r.room(e, bytes.size(), false) || !r.one_more(m)) return false;
      e.assign(bytes.begin(), bytes.end());
      m.push_back(std::move(e));
    } else {
      // A repeated text or byte string replaces the earlier one, unlike lists, which go on
      // growing.
      m.clear();
      if (!r.room(m, bytes.size(), false)) return false;
      m.assign(bytes.begin(), bytes.end());
    }
    return true;
  } else if constexpr (IsVector<T>::value) {
    using E = typename T::value_type;
    // A list of numbers is accepted unpacked as well, one key for each value, and the two forms
    // may be mixed within a message; both append.
    if (wire != kDelimited) {
      if (!r.expect(wire, wire_of(k))) return false;
      E v{};
      if (!r.scalar<k>(v) || !r.one_more(m)) return false;
      m.push_back(v);
      return true;
    }
    std::uint64_t n = 0;
    if (!r.varint(n)) return false;
    if (n > r.left()) return r.fail("buffer underflow");
    const std::uint8_t* limit = r.p + n;
    // Fixed-width values: the count is known, so the list takes its size in one block.
    if constexpr (k == K::F32 || k == K::Fx32 || k == K::F64 || k == K::Fx64)
      if (!r.room(m, m.size() + n / sizeof(E), false)) return false;
    // Varints have no known count, so the list grows by doubling as they come. Several packed runs
    // of one field add up to one list.
    while (r.p < limit) {
      E v{};
      if (!r.scalar<k>(v) || !r.one_more(m)) return false;
      m.push_back(v);
    }
    // A length that is no whole number of values ends here: with 6 bytes of four-byte values the
    // second read stops at 8. At the very end of the input that read fails as an underflow
    // instead.
    if (r.p != limit) return r.fail("delimited length exceeded");
    return true;
  } else {
    return r.expect(wire, wire_of(k)) && r.scalar<k>(m);
  }
}

// Reads fields until `limit`. Each key walks the message's whole list to find its number, and
// merge_field decodes into the member found.
template <class M>
bool merge_loop(M& m, Reader& r, const std::uint8_t* limit, int budget) {
  while (r.p < limit) {
    std::uint32_t number = 0, wire = 0;
    if (!r.key(number, wire)) return false;
    bool known = false, ok = true;
    Schema<M>::each(m, [&](std::uint32_t n, std::string_view field, auto kind, auto& member) {
      // The list cannot be left early, so once a field has matched, the remaining entries return
      // at once.
      if (known || n != number) return;
      known = true;
      ok = merge_field<decltype(kind)>(member, wire, r, budget);
      // Each enclosing level adds its own entry as the false travels up. A bad Stage.step leaves
      // Stage.step, InputLog.stages and Report.inputs, in that order.
      if (!ok) r.stack.push_back({Schema<M>::name, field});
    });
    if (!known) ok = skip_field(wire, number, r, budget);
    if (!ok) return false;
  }
  return true;
}

// All or nothing: on failure the partly filled message is dropped and only the error goes back.
// Empty input gives a message with its default values, as zero fields are not written.
template <class M>
Result<M> decode(std::span<const std::uint8_t> bytes) {
  M m{};
  Reader r{bytes.data(), bytes.data() + bytes.size(), 0, {}, {}};
  if (merge_loop(m, r, r.end, kNesting)) return m;
  std::string text(kDecodePrefix);
  // The path is printed innermost first, as the stack was filled, with the reason at the end.
  for (const Entry& e : r.stack) fmt::format_to(std::back_inserter(text), "{}.{}: ", e.message, e.field);
  text += r.reason;
  return std::unexpected(Error{std::move(text)});
}

}  // namespace

Bytes Report::encode_to_vec() const { return encode(*this); }

// The qualified name is needed: a plain `decode` here would find this member function and hide the
// template.
Result<Report> Report::decode(std::span<const std::uint8_t> bytes) { return report::decode<Report>(bytes); }

Bytes BugReport::encode_raw() const { return encode(*this); }

namespace detail {

Result<BugReport> decode_bug(std::span<const std::uint8_t> bytes) { return report::decode<BugReport>(bytes); }

// Encodes the report without the parts the cut names. The record itself is unchanged, and the
// views need `b` only until encode() returns.
Bytes encode_bug(const BugReport& b, const BugCut& cut) {
  BugView v{b.text, b.email, b.t_ms, b.app, b.commit, b.version, b.platform, b.device_json, b.state_json,
            b.screenshot, b.screenshot_type, b.log, b.repro, b.aid, b.iid, b.sid, b.lang, b.trigger};
  if (cut.repro) v.repro = {};
  if (cut.screenshot) {
    v.screenshot = {};
    // The type goes with the image, so no type is left describing a screenshot that is not there.
    v.screenshot_type = {};
  }
  // Keeps the log from `log_from` onwards. The clamp matters because substr throws for a start
  // beyond the end; a start at the end leaves an empty log, which is not written.
  v.log = v.log.substr(std::min(cut.log_from, v.log.size()));
  return encode(v);
}

// An offset near the middle at which the log can be cut without splitting a character. Bytes 0x80
// to 0xBF continue a UTF-8 character, so the search moves on to the next byte that starts one. If
// there is none, the result is the log's size.
std::size_t later_half(std::string_view log) {
  for (std::size_t i = log.size() / 2; i < log.size(); ++i) {
    const auto b = static_cast<std::uint8_t>(log[i]);
    if (b < 0x80 || b > 0xBF) return i;
  }
  return log.size();
}

// Accepts only well-formed UTF-8. The first byte fixes the length and the range of the second
// byte; any later bytes need only be continuations.
bool valid_utf8(std::span<const std::uint8_t> s) {
  std::size_t i = 0;
  const std::size_t n = s.size();
  while (i < n) {
    const std::uint8_t b = s[i];
    if (b < 0x80) {
      ++i;
      continue;
    }
    std::size_t len = 0;
    std::uint8_t lo = 0x80, hi = 0xBF;  // the allowed range of the second byte
    // 0xC0 and 0xC1 are left out as they could only spell values below 0x80 in two bytes. The
    // raised lower bounds after 0xE0 and 0xF0 refuse overlong forms in the same way.
    if (b >= 0xC2 && b <= 0xDF) len = 2;
    else if (b == 0xE0) len = 3, lo = 0xA0;
    else if (b == 0xED) len = 3, hi = 0x9F;  // no surrogates
    else if (b >= 0xE1 && b <= 0xEF) len = 3;
    else if (b == 0xF0) len = 4, lo = 0x90;
    else if (b >= 0xF1 && b <= 0xF3) len = 4;
    else if (b == 0xF4) len = 4, hi = 0x8F;  // nothing above U+10FFFF
    else return false;
    // Must come before the continuation bytes are read, as a character cut off at the end of the
    // input would otherwise be read past it.
    if (n - i < len) return false;
    if (s[i + 1] < lo || s[i + 1] > hi) return false;
    for (std::size_t j = 2; j < len; ++j)
      if (s[i + j] < 0x80 || s[i + j] > 0xBF) return false;
    i += len;
  }
  return true;
}

}  // namespace detail
}  // namespace kor::report
