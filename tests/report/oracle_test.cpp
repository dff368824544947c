// Our codec against libprotobuf's: random messages built through its reflection, serialized by
// it, must decode with ours and encode back to the very same bytes, which it parses again.
#include <gtest/gtest.h>

#include <bit>
#include <random>
#include <string>

#include <google/protobuf/descriptor.h>
#include <google/protobuf/message.h>

#include "report.pb.h"
#include "report/messages.h"

namespace kor::report {
namespace {

using google::protobuf::FieldDescriptor;
using google::protobuf::Message;

// Fills libprotobuf messages with random values through reflection, so fields are found from the
// descriptor and not named here. Both tests then follow one path: fill, serialize with
// libprotobuf, decode and encode with our codec, compare the bytes, and let libprotobuf parse them
// again. The global ::Report and ::BugReport are the generated types; the unqualified names are
// ours. Seeds are fixed, but a test's messages share one generator, so an added draw changes what
// comes after it.
class Filler {
 public:
  explicit Filler(std::uint64_t seed) : rng_(seed) {}

  // Depth holds back singular sub-messages alone; list elements are filled one level deeper
  // whatever the depth.
  void fill(Message& m, int depth) {
    const auto* d = m.GetDescriptor();
    const auto* r = m.GetReflection();
    for (int i = 0; i < d->field_count(); ++i) {
      const FieldDescriptor* f = d->field(i);
      // Must come before the message check: a repeated message field also has CPPTYPE_MESSAGE, but
      // MutableMessage takes singular fields.
      if (f->is_repeated()) {
        const int n = static_cast<int>(rng_() % 5);
        for (int k = 0; k < n; ++k) add(m, f, depth);
      } else if (f->cpp_type() == FieldDescriptor::CPPTYPE_MESSAGE) {
        // MutableMessage makes the field present even if nothing inside gets set, so empty
        // sub-messages are covered too.
        if (depth < 3 && rng_() % 3 != 0) fill(*r->MutableMessage(&m, f), depth + 1);
      } else if (rng_() % 4 != 0) {
        set(m, f);
      }
    }
  }

 private:
  // The random shift of 0 to 63 spreads the values over all bit lengths, and so over short and
  // long varints; unshifted draws would nearly all need nine or ten bytes.
  std::uint64_t wide() { return rng_() >> (rng_() % 64); }
  // Any bit pattern, NaNs included; a lone -0.0 is the one value we write differently.
  float any_float(bool lone) {
    std::uint32_t bits = static_cast<std::uint32_t>(rng_());
    // About a third of the values become quarters from -250 to 249.75, which include a plain 0.0.
    if (rng_() % 3 == 0) bits = std::bit_cast<std::uint32_t>(static_cast<float>(rng_() % 2000) * 0.25f - 250.0f);
    // List elements are written with their bits even when zero, so add() passes false and may keep
    // a -0.0.
    if (lone && bits == 0x80000000u) bits = 0;
    return std::bit_cast<float>(bits);
  }
  double any_double(bool lone) {
    std::uint64_t bits = rng_();
    if (rng_() % 3 == 0) bits = std::bit_cast<std::uint64_t>(static_cast<double>(rng_() % 100000) * 0.125);
    if (lone && bits == 0x8000000000000000ull) bits = 0;
    return std::bit_cast<double>(bits);
  }
  // Joins whole UTF-8 characters of one to four bytes, so the result is valid text; our decoder
  // refuses a string field that is not.
  std::string text() {
    static const char* const kPieces[] = {"a", "run", " ", "\"", "\n", "\xC3\xA9", "\xE2\x82\xAC", "\xF0\x9F\x92\xA5",
                                          "\xE6\xBC\xA2", "\x7F", "valley"};
    std::string s;
    const int n = static_cast<int>(rng_() % 6);
    for (int i = 0; i < n; ++i) s += kPieces[rng_() % std::size(kPieces)];
    return s;
  }
  std::string bytes() {
    std::string s(static_cast<std::size_t>(rng_() % 40), '\0');
    for (char& c : s) c = static_cast<char>(rng_());
    return s;
  }

  // FAIL leaves just this function and the fill goes on, but the test is marked failed, so a field
  // type not handled here cannot go untested unnoticed.
  void set(Message& m, const FieldDescriptor* f) {
    const auto* r = m.GetReflection();
    switch (f->cpp_type()) {
      case FieldDescriptor::CPPTYPE_UINT32: r->SetUInt32(&m, f, static_cast<std::uint32_t>(wide())); break;
      case FieldDescriptor::CPPTYPE_INT32: r->SetInt32(&m, f, static_cast<std::int32_t>(wide())); break;
      case FieldDescriptor::CPPTYPE_UINT64: r->SetUInt64(&m, f, wide()); break;
      case FieldDescriptor::CPPTYPE_BOOL: r->SetBool(&m, f, rng_() % 2 != 0); break;
      case FieldDescriptor::CPPTYPE_FLOAT: r->SetFloat(&m, f, any_float(true)); break;
      case FieldDescriptor::CPPTYPE_DOUBLE: r->SetDouble(&m, f, any_double(true)); break;
      case FieldDescriptor::CPPTYPE_STRING:
        // Text and bytes fields share one C++ type; the declared type tells which of them may hold
        // arbitrary bytes.
        r->SetString(&m, f, f->type() == FieldDescriptor::TYPE_BYTES ? bytes() : text());
        break;
      default: FAIL() << f->full_name();
    }
  }
  void add(Message& m, const FieldDescriptor* f, int depth) {
    const auto* r = m.GetReflection();
    switch (f->cpp_type()) {
      case FieldDescriptor::CPPTYPE_UINT32: r->AddUInt32(&m, f, static_cast<std::uint32_t>(wide())); break;
      case FieldDescriptor::CPPTYPE_UINT64: r->AddUInt64(&m, f, wide()); break;
      case FieldDescriptor::CPPTYPE_FLOAT: r->AddFloat(&m, f, any_float(false)); break;
      // Draws arbitrary bytes without looking at f->type(), which suits repeated bytes fields; a
      // repeated text field would need text() as in set().
      case FieldDescriptor::CPPTYPE_STRING: r->AddString(&m, f, bytes()); break;
      case FieldDescriptor::CPPTYPE_MESSAGE: fill(*r->AddMessage(&m, f), depth + 1); break;
      default: FAIL() << f->full_name();
    }
  }

  std::mt19937_64 rng_;
};

TEST(ReportOracle, RandomReportsEncodeToLibprotobufsBytesAndParseBack) {
  Filler filler(7);
  for (int i = 0; i < 400; ++i) {
    ::Report m;
    filler.fill(m, 0);
    const std::string theirs = m.SerializeAsString();
    const Result<Report> decoded =
        Report::decode(std::span(reinterpret_cast<const std::uint8_t*>(theirs.data()), theirs.size()));
    ASSERT_TRUE(decoded) << i << ": " << decoded.error().message;
    const Bytes ours = decoded->encode_to_vec();
    // Comparing bytes, not fields, also pins field order, packing and which zeros are left out.
    ASSERT_EQ(std::string(ours.begin(), ours.end()), theirs) << i << "\n" << m.DebugString();
    ::Report again;
    ASSERT_TRUE(again.ParseFromArray(ours.data(), static_cast<int>(ours.size())));
    EXPECT_EQ(again.SerializeAsString(), theirs) << i;
  }
}

TEST(ReportOracle, RandomBugReportsEncodeToLibprotobufsBytesAndParseBack) {
  Filler filler(11);
  for (int i = 0; i < 400; ++i) {
    ::BugReport m;
    filler.fill(m, 0);
    // from_bytes refuses a record whose app is not "korvale" or whose text is empty. Random text
    // is empty in about 3 of 8 messages: unset in a quarter, and with no pieces in a sixth of the
    // rest.
    m.set_app("korvale");
    if (m.text().empty()) m.set_text("it fell through the ice");
    const std::string theirs = m.SerializeAsString();
    const Result<BugReport> decoded = BugReport::from_bytes(
        std::span(reinterpret_cast<const std::uint8_t*>(theirs.data()), theirs.size()));
    ASSERT_TRUE(decoded) << decoded.error().message;
    // encode_raw gives the plain message; to_bytes would pack it, and the bytes could not be
    // compared with libprotobuf's.
    const Bytes ours = decoded->encode_raw();
    ASSERT_EQ(std::string(ours.begin(), ours.end()), theirs) << m.DebugString();
    ::BugReport again;
    ASSERT_TRUE(again.ParseFromArray(ours.data(), static_cast<int>(ours.size())));
    EXPECT_EQ(again.SerializeAsString(), theirs);
  }
}

}  // namespace
}  // namespace kor::report
