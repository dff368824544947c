/*
 * Checks the tool that turns translation text files into generated tables. A file is parsed into
 * entries first, which catches broken syntax; the entries are then checked against the key list,
 * and the sorted result is written out as source. Faults come back as one message that can name
 * several of them, each with its file and, where there is one, its line, so the tests search for
 * parts of it.
 */
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "table_file.h"

namespace {

using namespace kor::langc;

// In the key list a plain line is a key and its English text, and "= " below it gives the English
// plural. Such a key needs as many forms as the language has; any other needs exactly one.
constexpr std::string_view kKeys = R"(# keys
Back
{n} target
= {n} targets
[aim] Lock-on
Lock-on
)";

struct Case {
  const char* name;
  std::string_view table;
  // Forms the language needs for a plural key: 2 for German-like rules, 1 where there is no
  // plural.
  std::size_t plural_forms;
  std::vector<std::string_view> faults;  // each must appear in the message; none: it passes
};

// A wrong context yields two faults: "[camera] Lock-on" is an extra key and "[aim] Lock-on" is
// then missing. Wrong form counts are reported at the key's line, placeholder faults at the line
// of the form.
TEST(TableFile, ChecksEachTableAgainstTheKeys) {
  const Case cases[] = {
      {"good", "[aim] Lock-on\n= Zielerfassung\nLock-on\n= Aufschalten\n{n} target\n= {n} Ziel\n= {n} Ziele\nBack\n= Zurück\n",
       2, {}},
      {"misplaced context",
       "[camera] Lock-on\n= Zielerfassung\nLock-on\n= Aufschalten\n{n} target\n= {n} Ziel\n= {n} Ziele\nBack\n= Zurück\n",
       2,
       {"de.txt:1: extra key \"[camera] Lock-on\", not in the key list", "de.txt: missing key \"[aim] Lock-on\""}},
      {"placeholder mismatch",
       "[aim] Lock-on\n= Zielerfassung\nLock-on\n= Aufschalten\n{n} target\n= {n} Ziel\n= {m} Ziele\nBack\n= Zurück {n}\n",
       2,
       {"de.txt:5: key \"{n} target\": form 2 has placeholders {m} where the key has {n}",
        "de.txt:8: key \"Back\": form 1 has placeholders {n} where the key has none"}},
      {"duplicate",
       "[aim] Lock-on\n= a\nLock-on\n= b\n{n} target\n= c\n= d\nBack\n= e\nBack\n= f\n", 2,
       {"de.txt:10: duplicate key \"Back\" (first at line 8)"}},
      {"missing plural", "[aim] Lock-on\n= a\nLock-on\n= b\n{n} target\n= {n} c\nBack\n= e\n", 2,
       {"de.txt:5: key \"{n} target\": 1 form(s) where 2 are needed"}},
      {"plural where the language has none", "[aim] Lock-on\n= a\nLock-on\n= b\n{n} target\n= {n} c\n= {n} d\nBack\n= e\n",
       1, {"de.txt:5: key \"{n} target\": 2 form(s) where 1 is needed"}},
      {"two forms for a plain key", "[aim] Lock-on\n= a\nLock-on\n= b\n{n} target\n= {n} c\n= {n} d\nBack\n= e\n= f\n", 2,
       {"de.txt:8: key \"Back\": 2 form(s) where 1 is needed"}},
      {"missing key", "[aim] Lock-on\n= a\n{n} target\n= {n} c\n= {n} d\nBack\n= e\n", 2,
       {"de.txt: missing key \"Lock-on\""}},
  };
  auto keys = parse(kKeys, "keys.txt");
  ASSERT_TRUE(keys) << keys.error().message;
  ASSERT_TRUE(check_keys(*keys, "keys.txt"));
  for (const auto& c : cases) {
    auto entries = parse(c.table, "de.txt");
    // Every case must parse, so that its faults come from check_table alone.
    ASSERT_TRUE(entries) << c.name << ": " << entries.error().message;
    auto r = check_table(*keys, *entries, c.plural_forms, "de.txt");
    if (c.faults.empty()) {
      EXPECT_TRUE(r) << c.name << ": " << r.error().message;
      continue;
    }
    ASSERT_FALSE(r) << c.name;
    for (auto f : c.faults) EXPECT_NE(r.error().message.find(f), std::string::npos) << c.name << ":\n" << r.error().message;
  }
}

// Entries without a context come first, then bytes decide: "B" (0x42) precedes "a" (0x61), and "é"
// (0xC3 0xA9) follows all ASCII. The lookup searches the generated tables in this order, so a
// change here must be matched there.
TEST(TableFile, SortsByContextThenEnglishBytes) {
  auto keys = parse("b\nB\n[aim] a\nab\na\n\xc3\xa9\n", "keys.txt");
  ASSERT_TRUE(keys);
  auto entries = parse("[aim] a\n= 1\n\xc3\xa9\n= 2\nab\n= 3\na\n= 4\nb\n= 5\nB\n= 6\n", "xx.txt");
  ASSERT_TRUE(entries);
  auto r = check_table(*keys, *entries, 2, "xx.txt");
  ASSERT_TRUE(r) << r.error().message;
  std::vector<std::string> order;
  for (const auto& e : *r) order.push_back(key_label(e));
  EXPECT_EQ(order, (std::vector<std::string>{"B", "a", "ab", "b", "\xc3\xa9", "[aim] a"}));
  const std::string out = emit({{"xx", *r}});
  EXPECT_NE(out.find("xx_entries[]"), std::string::npos);
  EXPECT_LT(out.find("\"ab\""), out.find("\"b\""));
}

// These faults stop the parse itself. A form needs "= " with the space, so "=x" counts as empty.
TEST(TableFile, BrokenFiles) {
  struct Bad {
    std::string_view text, fault;
  };
  // The NUL case passes a length because a view made from the bare literal would end at the NUL.
  // The last literal is split so that "b" isn't read as part of the hex escape.
  const Bad cases[] = {
      {"= orphan\n", "x.txt:1: a form before any key"},
      {"Back\n=\n", "x.txt:2: key \"Back\": empty form"},
      {"Back\n=x\n", "x.txt:2: key \"Back\": empty form"},
      {"[aim Lock-on\n", "x.txt:1: context without \"] \""},
      // Control characters would end up raw inside the generated string literals.
      {"Back\n= Zur\rück\r\n", "x.txt:2: key \"Back\": control character U+000D"},
      {std::string_view("Ba\0ck\n= x\n", 11), "x.txt:1: key \"Ba<U+0000>ck\": control character U+0000"},
      {"[aim] Lock\x1bon\n", "x.txt:1: key \"[aim] Lock<U+001B>on\": control character U+001B"},
      {"Back\n= a\xc2\x85" "b\n", "x.txt:2: key \"Back\": control character U+0085"},
  };
  for (const auto& c : cases) {
    auto r = parse(c.text, "x.txt");
    ASSERT_FALSE(r) << c.text;
    EXPECT_NE(r.error().message.find(c.fault), std::string::npos) << r.error().message;
  }
  // parse accepts duplicate keys; check_keys reports them, together with a plural whose
  // placeholders differ from the key's.
  auto dup = parse("Back\nBack\n{n} x\n= {m} xs\n", "keys.txt");
  ASSERT_TRUE(dup);
  auto r = check_keys(*dup, "keys.txt");
  ASSERT_FALSE(r);
  EXPECT_NE(r.error().message.find("keys.txt:2: duplicate key \"Back\""), std::string::npos);
  EXPECT_NE(r.error().message.find("keys.txt:3: key \"{n} x\": form 1 has placeholders {m}"), std::string::npos);
}

// A CR directly before the line feed belongs to the line end and is removed, while one inside a
// line is a fault. The final no-break space survives, so it isn't trimmed.
TEST(TableFile, TabsAndLineEndsAreNoControlFaults) {
  auto r = parse("Back\r\n= Zur\tück \xc2\xa0\r\n", "x.txt");
  ASSERT_TRUE(r) << r.error().message;
  EXPECT_EQ((*r)[0].forms, std::vector<std::string>{"Zur\tück \xc2\xa0"});
}

// An argument is code, form count and path. Only the first two colons split it, so "c:/t/ja.txt"
// stays whole. The count must be a positive number that fits its type, and neither code nor path
// may be empty.
TEST(TableFile, TableArguments) {
  struct Case {
    std::string_view arg;
    std::optional<TableArg> want;
  };
  const Case cases[] = {
      {"de:2:/t/de.txt", TableArg{"de", 2, "/t/de.txt"}},
      {"ja:1:c:/t/ja.txt", TableArg{"ja", 1, "c:/t/ja.txt"}},
      {"de:x:de.txt", std::nullopt},
      {"de:99999999999999999999:de.txt", std::nullopt},
      {"de:0:de.txt", std::nullopt},
      {"de:-1:de.txt", std::nullopt},
      {"de::de.txt", std::nullopt},
      {"de:2:", std::nullopt},
      {":2:de.txt", std::nullopt},
      {"d-e:2:de.txt", std::nullopt},
      {"de2.txt", std::nullopt},
  };
  for (const Case& c : cases) {
    const auto r = parse_table_arg(c.arg);
    if (!c.want) {
      ASSERT_FALSE(r) << c.arg;
      EXPECT_EQ(r.error().message, "langc: bad table argument " + std::string(c.arg));
      continue;
    }
    ASSERT_TRUE(r) << c.arg << ": " << r.error().message;
    EXPECT_EQ(r->code, c.want->code);
    EXPECT_EQ(r->plural_forms, c.want->plural_forms);
    EXPECT_EQ(r->path, c.want->path);
  }
}

// Names are collected once each. An opening brace followed by another before any close is dropped,
// "{}" counts as an empty name, and an unclosed brace gives none.
TEST(TableFile, Placeholders) {
  EXPECT_EQ(placeholders("{a} {b} {a}"), (std::set<std::string>{"a", "b"}));
  EXPECT_EQ(placeholders("{ {a} }"), (std::set<std::string>{"a"}));
  EXPECT_EQ(placeholders("{}"), (std::set<std::string>{""}));
  EXPECT_TRUE(placeholders("no { close").empty());
}

}  // namespace
