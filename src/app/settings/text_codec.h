/*
 * Picks a reader and a writer for a type at compile time and nests them, so a record holding
 * arrays is handled by one Codec calling the next. A single Reader or Writer passes by reference
 * through the levels, so each codec must consume or emit exactly its own value. field() ties a
 * member to its Codec, ValueCodec and DebugCodec, and the record Codec and from_value walk the
 * resulting table. Text reading reports errors through the Reader; generic values report them as
 * returned strings, empty for success.
 */
#pragma once
// Typed records in the text notation: one field table per record (name, member, whether the
// field has a default) drives its reader, its writer and its reading from a generic value.
//
//   template <> struct RecordInfo<MechTune> {
//     static constexpr std::string_view name = "MechTune";
//     static constexpr auto fields = std::array{field<&MechTune::player_kmh>("player_kmh"), ...};
//   };
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <fmt/core.h>

#include "app/settings/text_reader.h"
#include "app/settings/text_writer.h"

namespace kor::text {

template <class T>
struct RecordInfo;  // specialised per record
template <class E>
struct EnumInfo;  // specialised per enumeration: name, names (by underlying value)

// Has no general definition, so a type without a matching specialisation stops the build. A type
// with both RecordInfo fields and EnumInfo names would match two of them and be ambiguous.
template <class T>
struct Codec;

template <class T>
concept IsRecord = requires { RecordInfo<T>::fields; };
template <class E>
concept IsEnum = requires { EnumInfo<E>::names; };

template <>
struct Codec<float> {
  static float read(Reader& r) { return r.read_f32(); }
  static void write(Writer& w, float v) { w.f32(v); }
};
template <>
struct Codec<double> {
  static double read(Reader& r) { return r.read_f64(); }
  static void write(Writer& w, double v) { w.f64(v); }
};
template <>
struct Codec<std::uint32_t> {
  static std::uint32_t read(Reader& r) { return r.read_u32(); }
  static void write(Writer& w, std::uint32_t v) { w.u64(v); }
};
template <>
struct Codec<std::uint64_t> {
  static std::uint64_t read(Reader& r) { return r.read_u64(); }
  static void write(Writer& w, std::uint64_t v) { w.u64(v); }
};
template <>
struct Codec<std::int64_t> {
  static std::int64_t read(Reader& r) { return r.read_i64(); }
  static void write(Writer& w, std::int64_t v) { w.i64(v); }
};
template <>
struct Codec<bool> {
  static bool read(Reader& r) { return r.read_bool(); }
  static void write(Writer& w, bool v) { w.boolean(v); }
};
template <>
struct Codec<std::string> {
  static std::string read(Reader& r) { return r.read_string(); }
  static void write(Writer& w, const std::string& v) { w.string(v); }
};

template <class T>
struct Codec<std::optional<T>> {
  static std::optional<T> read(Reader& r) {
    if (!r.open_option()) return std::nullopt;
    T v = Codec<T>::read(r);
    r.close_option();
    return v;
  }
  static void write(Writer& w, const std::optional<T>& v) {
    if (!v) {
      w.raw("None");
      return;
    }
    w.raw("Some(");
    Codec<T>::write(w, *v);
    w.raw(")");
  }
};

template <class T>
struct Codec<std::vector<T>> {
  static std::vector<T> read(Reader& r) {
    std::vector<T> out;
    r.open_list();
    while (r.list_has_item()) {
      out.push_back(Codec<T>::read(r));
      r.after_list_item();
    }
    return out;
  }
  static void write(Writer& w, const std::vector<T>& v) {
    w.open_list();
    for (const T& item : v) {
      w.item();
      Codec<T>::write(w, item);
    }
    w.close_list();
  }
};

template <class T, std::size_t N>
struct Codec<std::array<T, N>> {
  static std::array<T, N> read(Reader& r) {
    std::array<T, N> out{};
    r.open_tuple();
    for (std::size_t i = 0; i < N; ++i) {
      r.tuple_item(i, N);
      out[i] = Codec<T>::read(r);
    }
    r.close_tuple();
    return out;
  }
  static void write(Writer& w, const std::array<T, N>& v) {
    w.open_tuple();
    for (const T& item : v) {
      w.tuple_item();
      Codec<T>::write(w, item);
    }
    w.close_tuple();
  }
};

// Uses the same tuple form as a two-element array, but the sides may differ in type. Both must be
// default constructible, since out exists before either is read.
template <class A, class B>
struct Codec<std::pair<A, B>> {
  static std::pair<A, B> read(Reader& r) {
    std::pair<A, B> out{};
    r.open_tuple();
    r.tuple_item(0, 2);
    out.first = Codec<A>::read(r);
    r.tuple_item(1, 2);
    out.second = Codec<B>::read(r);
    r.close_tuple();
    return out;
  }
  static void write(Writer& w, const std::pair<A, B>& v) {
    w.open_tuple();
    w.tuple_item();
    Codec<A>::write(w, v.first);
    w.tuple_item();
    Codec<B>::write(w, v.second);
    w.close_tuple();
  }
};

// "`Valley`, `Desert`, ..." for the unknown-variant message.
template <class E>
std::string variant_list() {
  std::string out;
  const auto& names = EnumInfo<E>::names;
  for (std::size_t i = 0; i < names.size(); ++i) {
    // Three names come out as `A`, `B` or `C`; two as `A` or `B`.
    if (i > 0) out += i + 1 == names.size() ? " or " : ", ";
    out += fmt::format("`{}`", names[i]);
  }
  return out;
}

// names is indexed by the underlying value, so the enumerators must run from 0 without gaps in the
// order of names, and write needs a value below names.size().
template <IsEnum E>
struct Codec<E> {
  static E read(Reader& r) {
    // Skipping comes before the offset is taken, so an error points at the variant's name rather
    // than at what precedes it.
    r.skip();
    const std::size_t at = r.offset();
    const std::string_view id = r.read_identifier();
    const auto& names = EnumInfo<E>::names;
    for (std::size_t i = 0; i < names.size(); ++i)
      if (names[i] == id) return static_cast<E>(i);
    r.fail_at(at, fmt::format("Unexpected variant named `{}` in enum `{}`, expected one of {}", id,
                              EnumInfo<E>::name, variant_list<E>()));
  }
  static void write(Writer& w, E v) { w.raw(EnumInfo<E>::names[static_cast<std::size_t>(v)]); }
};

// Reading from a generic value (the look override): the message of a value of the wrong kind.
std::string found_text(const TextValue& v);
// Fallback for field types without a specialisation below, such as std::string: the record still
// compiles, and from_value fails with this message once the map names such a field.
template <class T>
struct ValueCodec {
  static std::string take(const TextValue&, T&) { return "Unsupported field kind"; }
};
template <>
struct ValueCodec<float> {
  static std::string take(const TextValue& v, float& out);
};
template <>
struct ValueCodec<std::uint32_t> {
  static std::string take(const TextValue& v, std::uint32_t& out);
};
template <>
struct ValueCodec<bool> {
  static std::string take(const TextValue& v, bool& out);
};
template <std::size_t N>
struct ValueCodec<std::array<float, N>> {
  static std::string take(const TextValue& v, std::array<float, N>& out) {
    // Items go to got first, so out changes only when the count and all items fit. An item's own
    // message is dropped for the one about the whole tuple.
    std::array<float, N> got{};
    bool ok = v.kind == TextValue::Kind::Seq && v.items.size() == N;
    for (std::size_t i = 0; ok && i < N; ++i) ok = ValueCodec<float>::take(v.items[i], got[i]).empty();
    if (ok) {
      out = got;
      return {};
    }
    return fmt::format("Expected a tuple of {} numbers but found {} instead", N, found_text(v));
  }
};

// The log's debug text of a value: reals in exponent form when tiny or huge, groups in [].
template <class T>
struct DebugCodec {
  static std::string text(const T& v) {
    Writer w(false);
    Codec<T>::write(w, v);
    return w.take().value_or("");
  }
};
template <>
struct DebugCodec<float> {
  static std::string text(float v) { return debug_f32(v); }
};
template <std::size_t N>
struct DebugCodec<std::array<float, N>> {
  static std::string text(const std::array<float, N>& v) {
    std::string out = "[";
    for (std::size_t i = 0; i < N; ++i) out += (i > 0 ? ", " : "") + debug_f32(v[i]);
    return out + "]";
  }
};

// Hides the member's type behind function pointers that take the whole record, so a float field
// and a bool field can sit in one std::array.
template <class T>
struct FieldDef {
  std::string_view name;
  bool required;
  void (*read)(Reader&, T&);
  void (*write)(Writer&, const T&);
  std::string (*take)(const TextValue&, T&);
  std::string (*debug)(const T&);
};

// Splits a pointer-to-member type: for float MechTune::* Owner is MechTune and Value is float.
template <class>
struct MemberOf;
template <class T, class V>
struct MemberOf<V T::*> {
  using Owner = T;
  using Value = V;
};

// M is a template argument, so the lambdas capture nothing and convert to the plain pointers of
// FieldDef. All four are built for each field, so V needs a Codec even if the record is only read
// from generic values.
template <auto M>
constexpr FieldDef<typename MemberOf<decltype(M)>::Owner> field(std::string_view name,
                                                                bool required = false) {
  using T = typename MemberOf<decltype(M)>::Owner;
  using V = typename MemberOf<decltype(M)>::Value;
  return {name, required, [](Reader& r, T& t) { t.*M = Codec<V>::read(r); },
          [](Writer& w, const T& t) { Codec<V>::write(w, t.*M); },
          [](const TextValue& v, T& t) { return ValueCodec<V>::take(v, t.*M); },
          [](const T& t) { return DebugCodec<V>::text(t.*M); }};
}

template <IsRecord T>
struct Codec<T> {
  static T read(Reader& r) {
    using Info = RecordInfo<T>;
    constexpr std::size_t n = Info::fields.size();
    r.open_record(Info::name);
    // Fields absent from the text keep the values that T's own initialisers give.
    T out{};
    std::array<bool, n> seen{};
    while (auto name = r.next_field()) {
      const std::size_t at = r.offset_of(*name);
      std::size_t i = 0;
      while (i < n && Info::fields[i].name != *name) ++i;
      // An unknown field's value is still parsed and thrown away, which moves the Reader past it
      // before after_field runs.
      if (i == n) {
        (void)r.read_value();
      } else {
        // Tested before the value is read, so a repeated field fails at its second name instead of
        // overwriting the first value.
        if (seen[i])
          r.fail_at(at, fmt::format("Unexpected duplicate field named `{}` in `{}`", *name,
                                    Info::name));
        seen[i] = true;
        Info::fields[i].read(r, out);
      }
      r.after_field();
    }
    // With several required fields absent, the first in table order is the one reported.
    for (std::size_t i = 0; i < n; ++i)
      if (Info::fields[i].required && !seen[i])
        r.fail(fmt::format("Unexpected missing field named `{}` in `{}`", Info::fields[i].name,
                           Info::name));
    return out;
  }
  // Writes each field in table order, defaults included, so a later change of a default does not
  // alter what the text reads back as.
  static void write(Writer& w, const T& t) {
    w.open_record();
    for (const auto& f : RecordInfo<T>::fields) {
      w.field(f.name);
      f.write(w, t);
    }
    w.close_record();
  }
};

template <IsRecord T>
ReadResult<T> from_text(std::string_view text) {
  return Reader::run(text, [](Reader& r) { return Codec<T>::read(r); });
}

// Takes any type that has a Codec, while from_text is limited to records.
template <class T>
WriteResult<std::string> to_text(const T& value, bool pretty) {
  Writer w(pretty);
  Codec<T>::write(w, value);
  return w.take();
}

// Fields of `map` over `base`: names of no field are skipped; a missing field keeps `base`'s.
// Gives the message of the first value of the wrong kind.
template <IsRecord T>
std::expected<T, std::string> from_value(const TextValue& map, T base) {
  // Entries apply in order, so the later value wins when a key comes twice. base is this
  // function's own copy: after an error the fields already set are lost with it and the caller
  // gets the message alone. The required flag plays no part here.
  for (const auto& [key, value] : map.entries) {
    for (const auto& f : RecordInfo<T>::fields) {
      if (f.name != key) continue;
      if (std::string why = f.take(value, base); !why.empty()) return std::unexpected(why);
    }
  }
  return base;
}

}  // namespace kor::text
