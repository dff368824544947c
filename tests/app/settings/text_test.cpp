/*
 * Checks the text notation of the settings and state records in both directions. The writer is
 * compared byte for byte in its pretty and compact forms, and the reader is tried on loose input
 * it must accept and on malformed input whose message and position are fixed. Both return results
 * that hold either a value or an error, so the tests assert success before they use a value that
 * may be missing. The round-trip test near the end joins the two halves, and the last test reads
 * values without a record type.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "app/settings/state_records.h"
#include "app/settings/text_codec.h"
#include "app/settings/tune.h"

namespace kor::text {
namespace {

using tune::Tune;

// Ends every line with CR LF, the last one included, whatever the platform.
std::string lines(std::initializer_list<std::string_view> ls) {
  std::string out;
  for (std::string_view l : ls) {
    out += l;
    out += "\r\n";
  }
  return out;
}

// The default record written in the pretty form, byte for byte.
std::string default_tune_text() {
  // The closing parenthesis is added outside lines() because the record's text ends without a line
  // break. Field order, defaults and number forms are all part of the expected bytes, so a change
  // to any default in Tune has to be made here as well.
  return lines({"(",
                "    look: (",
                "        sun_elevation_deg: 25.5,",
                "        sun_azimuth_deg: -146.3,",
                "        sun_intensity: 3.3,",
                "        sun_color: (1.0, 0.76, 0.52),",
                "        fog_density: 0.0021,",
                "        exposure: 1.0,",
                "        bloom: 0.12,",
                "        msaa: 4,",
                "        render_scale: 1.0,",
                "        grass_k: 160,",
                "        grass_mode: 1,",
                "        meadow_steps: 12,",
                "        meadow_height: 0.6,",
                "        tree_detail: 2,",
                "        lod_distance: 1.0,",
                "        shadow_taps: 12,",
                "        shadow_taps_far: 6,",
                "        shadow_size: 2048,",
                "        smoke_detail: 1,",
                "        gpu_smoke: false,",
                "        puff_scale: 1.0,",
                "        puff_cap: 0.0,",
                "        puff_lens: false,",
                "        lite: false,",
                "        adaptive: true,",
                "        debug_skip: 0,",
                "    ),",
                "    drone: (",
                "        pitch_high: 54.0,",
                "        pitch_low: 26.0,",
                "        distance: 64.0,",
                "        distance_max: 125.0,",
                "        slack: 35.0,",
                "        mech_y: -0.3,",
                "        margin: 0.2,",
                "        reach: 120.0,",
                "        turn_rate: 50.0,",
                "        speed: 24.0,",
                "        accel: 12.0,",
                "        lag: 1.0,",
                "        wind: 1.0,",
                "    ),",
                "    haptics_off: false,",
                "    map: Valley,",
                "    mechs: (",
                "        player_kmh: 23.039999,",
                "        enemy_kmh: 14.04,",
                "    ),",
                "    fps: 0,",
                "    calib: None,",
                "    manual: None,",
                "    start_gpu: \"\",",
                "    start_rev: 0,",
                "    auto_cap: None,",
                "    auto_rev: 0,"}) +
         ")";
}

TEST(TextForm, DefaultTuneIsWrittenByteForByte) {
  const WriteResult<std::string> text = Tune{}.to_text_pretty();
  ASSERT_TRUE(text);
  EXPECT_EQ(*text, default_tune_text());
  const ReadResult<Tune> back = Tune::from_text(*text);
  ASSERT_TRUE(back) << back.error().to_string();
  EXPECT_EQ(*back, Tune{});
  // Writing the value that was read must give the same bytes, which shows that nothing was
  // normalised on the way in.
  EXPECT_EQ(back->to_text_pretty().value(), *text);
}

TEST(TextForm, CompactRecordsHaveNoBlanks) {
  // The compact form also leaves out the comma after the last field, which the pretty form writes.
  // Whole floats keep their ".0" in both.
  EXPECT_EQ(to_text(tune::DroneTune{}, false).value(),
            "(pitch_high:54.0,pitch_low:26.0,distance:64.0,distance_max:125.0,slack:35.0,"
            "mech_y:-0.3,margin:0.2,reach:120.0,turn_rate:50.0,speed:24.0,accel:12.0,lag:1.0,"
            "wind:1.0)");
  EXPECT_EQ(to_text(tune::MechTune{}, false).value(), "(player_kmh:23.039999,enemy_kmh:14.04)");
  settings::Snapshot snap{{12.5f, 3.0f, -40.25f}, 95.5};
  EXPECT_EQ(snap.to_text().value(), "(player:(12.5,3.0,-40.25),time:95.5)");
  // An absent option is written as None, not left out.
  EXPECT_EQ((settings::Record{20437, 0, std::nullopt}.to_text().value()),
            "(first_day:20437,runs:0,asked_build:None)");
  EXPECT_EQ(settings::Saved{}.to_text().value(),
            "(share:Audience,asked:false,aid:\"\",aid_born:0,iid:None,reports:[],runs:[])");
}

TEST(TextForm, PrettyListsAndOptionalRecords) {
  Tune t;
  t.manual = 2;
  // Filled so that each kind of nesting shows: a list, a pair of integers, a pair of mixed numbers
  // and a text inside an optional record.
  t.calib = tune::Calib{3, "gpu", {1.5f, 2.0f}, {640, 360}, true, {4, 0.5f}, {0, 0.0f}, false,
                        true, "1.0"};
  const std::string text = t.to_text_pretty().value();
  // An optional plain value stays on one line.
  EXPECT_NE(text.find("    manual: Some(2),\r\n"), std::string::npos);
  // An optional record opens with "Some((" and its fields sit one level deeper, at 8 blanks. The
  // list puts each item on its own line at 12 blanks, while pairs such as size stay on one line.
  EXPECT_NE(text.find(lines({"    calib: Some((", "        rev: 3,", "        gpu: \"gpu\",",
                             "        costs: [", "            1.5,", "            2.0,",
                             "        ],", "        size: (640, 360),", "        timed: true,",
                             "        at30: (4, 0.5),", "        at60: (0, 0.0),"})),
            std::string::npos)
      << text;
  // Both parentheses of the optional record close together, at the indent of the field that opened
  // it.
  EXPECT_NE(text.find("        version: \"1.0\",\r\n    )),\r\n"), std::string::npos);
}

// The text is the shortest run of digits that reads back as the same number. It never uses an
// exponent, even for 1e30 or 1e-7, and a finite value always has a fraction.
TEST(TextForm, FloatsAreShortestAndPositional) {
  struct Case {
    float value;
    const char* text;
  };
  // The product 6.4f * 3.6f is computed in float, which is why it prints as 23.039999 and not
  // 23.04. The signs of zero and NaN are written too, and comparing texts is what makes NaN
  // testable, since it never equals itself.
  const std::vector<Case> cases = {
      {54.0f, "54.0"},
      {-0.0f, "-0.0"},
      {-0.3f, "-0.3"},
      {6.4f * 3.6f, "23.039999"},
      {0.0021f, "0.0021"},
      {1e30f, "1000000000000000000000000000000.0"},
      {1e-7f, "0.0000001"},
      {std::numeric_limits<float>::infinity(), "inf"},
      {-std::numeric_limits<float>::infinity(), "-inf"},
      {std::numeric_limits<float>::quiet_NaN(), "NaN"},
      {-std::numeric_limits<float>::quiet_NaN(), "-NaN"},
  };
  for (const Case& c : cases) EXPECT_EQ(format_f32(c.value), c.text) << c.text;
  EXPECT_EQ(format_f64(95.5), "95.5");
  EXPECT_EQ(format_f64(0.1), "0.1");
  EXPECT_EQ(format_f64(12.0), "12.0");
  // The debug form does switch to an exponent for very small and very large numbers, and leaves
  // out ".0" there; 0.0021 is still written out.
  EXPECT_EQ(debug_f32(0.00001f), "1e-5");
  EXPECT_EQ(debug_f32(2.5e16f), "2.5e16");
  EXPECT_EQ(debug_f32(0.0021f), "0.0021");
}

TEST(TextForm, TextsAreEscapedAndReadBack) {
  struct Case {
    std::string value;
    std::string text;
  };
  const std::vector<Case> cases = {
      {"a\"b\nc", "\"a\\\"b\\nc\""},
      {"tab\there", "\"tab\\there\""},
      {"it's \\", "\"it\\'s \\\\\""},
      {std::string("nul\0", 4), "\"nul\\0\""},
      {"\x07", "\"\\u{7}\""},
      {"caf\xC3\xA9", "\"caf\xC3\xA9\""},                      // printable, kept
      {"e\xCC\x81", "\"e\\u{301}\""},                          // combining mark
      {"\xE2\x80\xA8", "\"\\u{2028}\""},                       // line separator
  };
  for (const Case& c : cases) {
    EXPECT_EQ(quote(c.value), c.text);
    Tune t;
    t.start_gpu = c.value;
    // Goes through a whole record, so the reader has to undo each escape in the place where a real
    // text field stands.
    const ReadResult<Tune> back = Tune::from_text(t.to_text_pretty().value());
    ASSERT_TRUE(back) << back.error().to_string();
    EXPECT_EQ(back->start_gpu, c.value);
  }
}

TEST(TextForm, ReaderToleratesWhatTheNotationAllows) {
  struct Case {
    const char* text;
    // A plain function pointer, which lambdas convert to only while they capture nothing; each
    // check gets all it needs from its argument.
    void (*check)(const Tune&);
  };
  // Fields may be missing, unknown or in any order, and a skipped unknown field may hold nested
  // values. The record's name is optional, block comments nest, and U+0085, U+2028 and U+200E
  // count as blanks. The literal with those characters is split in pieces because a hex escape
  // takes every hex digit that follows: "\xA8" joined to "fps" would swallow the f.
  const std::vector<Case> cases = {
      {"()", [](const Tune& t) { EXPECT_EQ(t, Tune{}); }},
      {"Tune()", [](const Tune& t) { EXPECT_EQ(t, Tune{}); }},
      {"(fps: 4294967295)", [](const Tune& t) { EXPECT_EQ(t.fps, 4294967295u); }},
      {"(map: Wind)", [](const Tune& t) { EXPECT_EQ(t.map, Map::Wind); }},
      {"(mechs: (enemy_kmh: 10))",
       [](const Tune& t) {
         // A field missing from a nested record keeps that record's default, while the one given
         // as a whole number is read as a float.
         EXPECT_EQ(t.mechs.player_kmh, 6.4f * 3.6f);
         EXPECT_EQ(t.mechs.enemy_kmh, 10.0f);
       }},
      {"(foo: [1, 2, (a: 3)], fps: 30)", [](const Tune& t) { EXPECT_EQ(t.fps, 30u); }},
      {"(a: 'x', b: '\\'', fps: 31)", [](const Tune& t) { EXPECT_EQ(t.fps, 31u); }},
      {"// note\n( /* a /* b */ c */ fps /**/ : // x\n 30 , ) /* end */ ",
       [](const Tune& t) { EXPECT_EQ(t.fps, 30u); }},
      {"(mechs: MechTune(player_kmh: 5.4e1, enemy_kmh: -inf))",
       [](const Tune& t) {
         EXPECT_EQ(t.mechs.player_kmh, 54.0f);
         EXPECT_EQ(t.mechs.enemy_kmh, -std::numeric_limits<float>::infinity());
       }},
      {"(mechs: (player_kmh: 1e-50, enemy_kmh: 3.40282356e38))",  // rounds to zero, to the largest float
       [](const Tune& t) {
         // Too small a number is accepted as zero, whereas one too large is an error, as 1e39 is
         // in the malformed cases. 3.40282356e38 lies just above the largest float, about
         // 3.40282347e38, but is still nearest to it.
         EXPECT_EQ(t.mechs.player_kmh, 0.0f);
         EXPECT_EQ(t.mechs.enemy_kmh, std::numeric_limits<float>::max());
       }},
      {"(look: (sun_color: (1, 0.5, 0.25,), msaa: 1), manual: Some(3))",
       [](const Tune& t) {
         EXPECT_EQ(t.look.sun_color, (std::array<float, 3>{1.0f, 0.5f, 0.25f}));
         EXPECT_EQ(t.look.msaa, 1u);
         EXPECT_EQ(t.manual, 3u);
       }},
      {"\xC2\x85(\xE2\x80\xA8" "fps:\xE2\x80\x8E" "1)", [](const Tune& t) { EXPECT_EQ(t.fps, 1u); }},
      {"(calib: Some((rev: 3)))",
       [](const Tune& t) {
         // Returns from the lambda when the option is empty, so the lines below never look into a
         // missing record.
         ASSERT_TRUE(t.calib);
         EXPECT_EQ(t.calib->rev, 3u);
         EXPECT_TRUE(t.calib->costs.empty());
         EXPECT_FALSE(t.calib->usable_for(""));
       }},
  };
  for (const Case& c : cases) {
    const ReadResult<Tune> t = Tune::from_text(c.text);
    ASSERT_TRUE(t) << c.text << ": " << t.error().to_string();
    c.check(*t);
  }
}

// Gives the message as text, and "no error" when the reading succeeds, so a case that wrongly
// parses fails with a readable difference.
template <class T>
std::string error_of(std::string_view text) {
  const ReadResult<T> r = from_text<T>(text);
  return r ? "no error" : r.error().to_string();
}

TEST(TextForm, MalformedInputGivesTheReadersMessage) {
  struct Case {
    std::string text;
    std::string error;
  };
  // Positions are line:column, both counted from 1. In the first case the second fps starts at
  // column 11, after "(fps: 60, ". A tuple that is too short is reported at its closing
  // parenthesis, one that is too long at the first extra element. In the last case the brackets
  // start at column 7, so 128 of them are passed before column 135 hits the recursion limit.
  const std::vector<Case> cases = {
      {"(fps: 60, fps: 30)", "1:11: Unexpected duplicate field named `fps` in `Tune`"},
      {"(calib: Some((rev: 3, rev: 3)))", "1:23: Unexpected duplicate field named `rev` in `Calib`"},
      {"(fps: -1)", "1:7: Integer is out of bounds"},
      {"(fps: 4294967296)", "1:7: Integer is out of bounds"},
      {"(fps: 60.0)", "1:7: Expected integer"},
      {"(fps: _5)", "1:7: Unexpected leading underscore in a number"},
      {"(manual: 2)", "1:10: Expected option"},
      {"(manual: Some(2)", "1:17: Unexpected end of input"},
      {"(haptics_off: 1)", "1:15: Expected boolean"},
      {"(start_gpu: 5)", "1:13: Expected string"},
      {"(start_gpu: \"abc)", "1:13: Expected end of string"},
      {"(mechs: (player_kmh: x))", "1:22: Expected float"},
      {"(mechs: (player_kmh: 1_0.5))", "1:22: Unexpected underscore in float"},
      {"(mechs: (player_kmh: 1e39))", "1:22: number out of range for a 32-bit float"},
      {"(mechs: (player_kmh: -1e400))", "1:22: number out of range for a 32-bit float"},
      {"(look: (sun_color: (1, 3.5e38, 1)))", "1:24: number out of range for a 32-bit float"},
      {"(map: Storm)",
       "1:7: Unexpected variant named `Storm` in enum `Map`, expected one of `Valley`, `Desert`, "
       "`City`, `Port`, `Lake`, `Wind`, `Volcano` or `Canyon`"},
      {"(map: 3)", "1:7: Expected identifier"},
      {"(fps 60)", "1:6: Expected colon"},
      {"(fps: 60 map: City)", "1:10: Expected comma"},
      {"(5: 1)", "1:2: Expected identifier"},
      {"Look()", "1:1: Expected struct `Tune` but found `Look`"},
      {"Tune [", "1:6: Expected opening `(` for struct `Tune`"},
      {"[]", "1:1: Expected opening `(`"},
      {"(look: (sun_color: (1, 2)))",
       "1:25: Expected a tuple of 3 elements but found 2 elements instead"},
      {"(look: (sun_color: [1, 2, 3]))", "1:20: Expected opening `(`"},
      {"(look: (sun_color: (1, 2, 3, 4)))", "1:30: Expected closing `)`"},
      {"(foo: [1, 2", "1:12: Unexpected end of input"},
      {"(foo: #)", "1:7: Unexpected char '#'"},
      {"(fps: 60", "1:9: Unexpected end of input"},
      {"() x", "1:4: Non-whitespace trailing characters"},
      {"()\n/* a /* b */", "2:1: Unclosed block comment"},
      {"(foo: " + std::string(200, '['), "1:135: Exceeded recursion limit"},
  };
  for (const Case& c : cases) EXPECT_EQ(error_of<Tune>(c.text), c.error) << c.text;
}

TEST(TextForm, StateRecordsReadByTheirRules) {
  using settings::Record;
  using settings::Saved;
  using settings::Snapshot;
  // Snapshot has no optional fields, unlike the other two records, which read "()" as their
  // defaults. A missing field is noticed once the record has closed, so the position is just past
  // its last parenthesis: the text is 22 characters long and the error is at column 23.
  EXPECT_EQ(error_of<Snapshot>("(player:(1.0,2.0,3.0))"),
            "1:23: Unexpected missing field named `time` in `Snapshot`");
  EXPECT_EQ(error_of<Snapshot>("(time:5)"),
            "1:9: Unexpected missing field named `player` in `Snapshot`");
  EXPECT_EQ(error_of<Snapshot>("(player:(1,2),time:5)"),
            "1:13: Expected a tuple of 3 elements but found 2 elements instead");
  // Fields may come in another order than the writer's, and whole numbers serve as floats.
  ASSERT_TRUE(Snapshot::from_text("(time:5.0,player:(1,2,3))"));
  EXPECT_EQ(*Snapshot::from_text("(time:5.0,player:(1,2,3))"), (Snapshot{{1, 2, 3}, 5.0}));

  EXPECT_EQ(*Record::from_text("()"), Record{});
  EXPECT_EQ(Record::from_text("(runs:4294967295)")->runs, 4294967295u);
  EXPECT_EQ(error_of<Record>("(runs:4294967296)"), "1:7: Integer is out of bounds");
  // first_day may be negative, while runs is limited to 32 unsigned bits.
  const auto r = Record::from_text("(first_day:-3,runs:1,asked_build:Some(681))");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->to_text().value(), "(first_day:-3,runs:1,asked_build:Some(681))");

  EXPECT_EQ(*Saved::from_text("()"), Saved{});
  // Variant names are case-sensitive and must be bare words; the same name in quotes is refused
  // below as no identifier.
  EXPECT_EQ(error_of<Saved>("(share:full)"),
            "1:8: Unexpected variant named `full` in enum `Share`, expected one of `Full`, "
            "`Audience` or `Off`");
  EXPECT_EQ(error_of<Saved>("(share:\"Full\")"), "1:8: Expected identifier");
  // An unknown field is skipped, so a text with additional fields can still be read.
  EXPECT_EQ(Saved::from_text("(share:Off,colour:3)")->share, settings::Share::Off);
  EXPECT_EQ(Saved::from_text("(reports:[1,2,])")->reports, (std::vector<std::uint64_t>{1, 2}));
  EXPECT_TRUE(Saved::from_text("(reports:[])")->reports.empty());
  EXPECT_EQ(error_of<Saved>("(reports:[-1])"), "1:11: Integer is out of bounds");
}

// Writing and reading back gives the same record, and writing again the same bytes.
template <class T>
void expect_round_trip(const T& value) {
  // Both forms must be readable, although they differ in blanks, line breaks and closing commas.
  for (bool pretty : {false, true}) {
    const std::string text = to_text(value, pretty).value();
    const ReadResult<T> back = from_text<T>(text);
    // Leaves the helper when the reading failed, before the result is used as a record; the calls
    // after it still run.
    ASSERT_TRUE(back) << text << ": " << back.error().to_string();
    EXPECT_EQ(*back, value) << text;
    // Comparing texts also catches what comparing values can miss: -0.0 equals 0.0 as a number,
    // but is written differently.
    EXPECT_EQ(to_text(*back, pretty).value(), text);
  }
}

TEST(TextForm, EveryRecordRoundTrips) {
  Tune t;
  t.look = render::Look::for_quality(t.look, 1);
  // Values at the edges of the number forms: a tenth with no exact binary form, a negative one and
  // a very small one. Below come the largest float, a negative zero and a third.
  t.look.sun_color = {0.1f, -2.5f, 1e-9f};
  t.look.exposure = 3.4028235e38f;
  t.drone.mech_y = -0.0f;
  t.haptics_off = true;
  t.map = Map::Canyon;
  t.mechs.player_kmh = 1.0f / 3.0f;
  t.fps = 1000;
  // The texts hold quotes, a line break and a backslash, and the count is the largest unsigned
  // 64-bit number, which a detour through a double would change.
  t.calib = tune::Calib{3, "Some \"GPU\"\n", {1, 2, 3, 4, 5, 6, 7, 8}, {1280, 720}, true,
                        {18446744073709551615ull, 0.25f}, {2, 16.5f}, true, false, "v\\1"};
  t.manual = 0;
  t.start_gpu = "llvmpipe (LLVM 15.0.7, 256 bits)";
  t.start_rev = 4;
  t.auto_cap = 2;
  t.auto_rev = 3;
  expect_round_trip(t);
  expect_round_trip(Tune{});
  expect_round_trip(*t.calib);
  expect_round_trip(tune::Calib{});
  expect_round_trip(t.look);
  expect_round_trip(t.drone);
  expect_round_trip(t.mechs);
  expect_round_trip(settings::Snapshot{{12.5f, 3.0f, -40.25f}, 1.0 / 60.0 * 12345.0});
  // The smallest signed 64-bit number is written as a subtraction because its digits without the
  // minus sign do not fit the signed type.
  expect_round_trip(settings::Record{-9223372036854775807 - 1, 7, 681});
  expect_round_trip(settings::Saved{settings::Share::Full, true,
                                    "0123456789abcdef0123456789abcdef", 1700000000000,
                                    "fedcba9876543210fedcba9876543210", {1, 2}, {3}});
}

TEST(TextForm, GenericValuesKeepKindsAndSortKeys) {
  // Read without a record type: the name Look is dropped and the bare word Valley becomes a Unit.
  // The four fields written give three entries, sorted by key, because b appears twice.
  const ReadResult<TextValue> v = parse_value("Look(b: [1, 2.5, \"x\"], a: Some(true), c: Valley, b: ())");
  ASSERT_TRUE(v) << v.error().to_string();
  ASSERT_EQ(v->kind, TextValue::Kind::Map);
  ASSERT_EQ(v->entries.size(), 3u);
  EXPECT_EQ(v->entries[0].first, "a");
  EXPECT_EQ(v->entries[1].first, "b");
  EXPECT_EQ(v->find("b")->kind, TextValue::Kind::Unit);  // the last of a repeated key wins
  EXPECT_EQ(v->find("a")->kind, TextValue::Kind::Option);
  EXPECT_EQ(v->find("c")->kind, TextValue::Kind::Unit);
  const ReadResult<TextValue> seq = parse_value("[1, -2, 2.5]");
  ASSERT_TRUE(seq);
  // The sign and the integer property are kept as separate flags, so -2 stays distinct from a
  // float.
  EXPECT_TRUE(seq->items[1].integer);
  EXPECT_TRUE(seq->items[1].negative);
  EXPECT_FALSE(seq->items[2].integer);
  // Empty parentheses are a Unit, but with one element they are a sequence and not the bare
  // number.
  EXPECT_EQ(parse_value("()")->kind, TextValue::Kind::Unit);
  EXPECT_EQ(parse_value("(4)")->kind, TextValue::Kind::Seq);
}

}  // namespace
}  // namespace kor::text
