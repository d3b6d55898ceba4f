#include "interface/shell/core/json_walk.h"

#include <gtest/gtest.h>

#include <QString>
#include <optional>
#include <random>

#include "interface/shell/core/json_text.h"

using namespace kelvora;

namespace {

// The tree the walk builds, or none when it declines.
std::optional<Json> walked(std::string_view text, int maxDepth = 128) {
  Json result;
  JsonTreeBuilder builder(result, maxDepth);
  // The tree may be half built when the walk declines, so it is dropped rather than returned.
  if (!walkJson(text, builder)) return std::nullopt;
  return result;
}

// nlohmann's strict reading, or none when it refuses the text.
std::optional<Json> parsed(std::string_view text) {
  // With exceptions off, a refused text gives a discarded value, which is distinct from a JSON
  // null.
  Json result = Json::parse(text.begin(), text.end(), nullptr, /*allow_exceptions=*/false);
  if (result.is_discarded()) return std::nullopt;
  return result;
}

// Same values with the same types (CBOR tells an integer from a double and keeps the order).
void expectSameTree(const Json& a, const Json& b, std::string_view text) {
  // Comparing the trees with == would not do: nlohmann counts the integer 1 and the double 1.0 as
  // equal, whereas their CBOR bytes differ.
  EXPECT_EQ(Json::to_cbor(a), Json::to_cbor(b)) << text;
}

// Whatever the walk accepts, nlohmann accepts as the same tree.
void expectNeverDiffers(std::string_view text) {
  const auto fast = walked(text);
  // Declining is allowed whatever the reference says, so such a text passes without a comparison.
  if (!fast) return;
  const auto reference = parsed(text);
  ASSERT_TRUE(reference) << "accepted by the walk only: " << text;
  expectSameTree(*fast, *reference, text);
}

}  // namespace

// The long integers sit on the limits of their types: 18446744073709551615 is the largest unsigned
// 64-bit value, -9223372036854775808 the smallest signed one, and 9223372036854775808 is one too
// many for signed. The repeated key must be resolved as nlohmann resolves it.
TEST(JsonWalk, ReadsWhatNlohmannReadsWithTheSameTypes) {
  const char* texts[] = {
      R"({"a":1,"b":-1,"c":0,"d":-0,"e":1.5,"f":-2e-3,"g":1E+2,"h":18446744073709551615})",
      R"({"i":-9223372036854775808,"j":9223372036854775808,"k":0.1,"l":5e-324,"m":1.7976931348623157e308})",
      R"( [ true , false , null , [] , {} , [[]] , {"x":{}} ] )",
      "{\"t\":\"caf\xC3\xA9 \xE2\x80\x99 \xF0\x9F\x98\x80\"}",
      R"(["\"\\\/\b\f\n\r\t","\u0041\u00e9\u2019\u0000","a\nb"])",
      R"({"dup":1,"other":2,"dup":3})",
      "\r\n\t\"alone\" ",
      "42",
  };
  for (const char* text : texts) {
    const auto fast = walked(text);
    ASSERT_TRUE(fast) << text;
    const auto reference = parsed(text);
    ASSERT_TRUE(reference) << text;
    expectSameTree(*fast, *reference, text);
  }
}

TEST(JsonWalk, DeclinesInvalidTexts) {
  // Besides broken grammar, the list has malformed UTF-8: an overlong form (C0 AF), an encoded
  // surrogate (ED A0 80), a code point past U+10FFFF (F4 90 80 80) and a sequence cut short (E2
  // 80). The last entry escapes a surrogate without its partner.
  const char* texts[] = {
      "",
      " ",
      "{",
      "[1,]",
      "{\"a\":1,}",
      "{\"a\" 1}",
      "{1:2}",
      "01",
      "1.",
      ".5",
      "1e",
      "-",
      "+1",
      "tru",
      "nul",
      "[1] [2]",
      "{\"a\":1}x",
      "\"a",
      "\"a\tb\"",
      "\"\\x\"",
      "\"\\u12\"",
      "\"\xC0\xAF\"",
      "\"\xED\xA0\x80\"",
      "\"\xF4\x90\x80\x80\"",
      "\"\xE2\x80\"",
      "[\"a\"\"b\"]",
      "NaN",
      "[1,,2]",
      "{\"a\":}",
      "]",
      "\"\\uD800\"",
  };
  for (const char* text : texts) EXPECT_FALSE(walked(text)) << text;
}

// A refusal by the walk does not prove the text invalid. The reference reads 1e-400, too small for
// a double, and turns integers beyond 64 bits into doubles, but it refuses 1e400.
TEST(JsonWalk, LeavesToNlohmannWhatItDoesNotTakeForCertain) {
  // Escaped surrogate pairs, numbers out of their type's range: nlohmann reads them, or refuses
  // an overflow to infinity.
  const struct {
    const char* text;
    bool readable;
  } cases[] = {{"\"\\ud83d\\ude00\"", true},     {"[1e-400]", true}, {"[99999999999999999999]", true},
               {"[-9223372036854775809]", true}, {"[1e400]", false}, {"[-1e400]", false}};
  for (const auto& c : cases) {
    EXPECT_FALSE(walked(c.text)) << c.text;
    EXPECT_EQ(parsed(c.text).has_value(), c.readable) << c.text;
  }
}

TEST(JsonWalk, StopsPastTheDepthLimit) {
  std::string deep;
  for (int i = 0; i < 3; ++i) deep += '[';
  for (int i = 0; i < 3; ++i) deep += ']';
  // The limit counts open brackets and is inclusive: three levels pass with 3 and fail with 2.
  EXPECT_TRUE(walked(deep, 3));
  EXPECT_FALSE(walked(deep, 2));
  // Far deeper than any thread stack: refused without recursion.
  const std::string hostile = std::string(1'000'000, '[') + std::string(1'000'000, ']');
  EXPECT_FALSE(walked(hostile, 128));
}

TEST(JsonWalk, WritingThenWalkingGivesTheTextBack) {
  // Every byte value a text can hold, and UTF-16 with a pair and a run longer than a slice.
  std::string bytes;
  // This range holds the quote, the backslash and the control characters, which JSON requires to
  // be escaped.
  for (int c = 1; c < 0x80; ++c) bytes += char(c);
  // One character each of two, three and four bytes in UTF-8.
  bytes += "\xC3\xA9\xE2\x80\x99\xF0\x9F\x98\x80";
  std::string out;
  appendJsonString(out, bytes);
  const auto back = walked(out);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->get<std::string>(), bytes);

  // The pattern is 131 UTF-16 units long: 127 ASCII characters, two single units and a surrogate
  // pair. Repeated 1000 times and followed by one more pair, it makes 131002 units.
  QString text = QString::fromUtf8(bytes.data(), qsizetype(bytes.size())).repeated(1000);
  text += QString::fromUtf8("\xF0\x9F\x98\x80");
  std::string fromUtf16;
  appendJsonString(fromUtf16, QStringView(text));
  // The predicted length must match the written one exactly, with quotes and escapes counted.
  EXPECT_EQ(fromUtf16.size(), jsonStringLength(text));
  std::string fromUtf8;
  appendJsonString(fromUtf8, text.toStdString());
  // The UTF-16 and UTF-8 overloads must write the same bytes.
  EXPECT_EQ(fromUtf16, fromUtf8);
}

TEST(JsonWalk, NestedStringsReachAShallowReaderEmpty) {
  // A reader of the top-level members: values one level down arrive empty, yet are checked.
  struct Strings : nlohmann::json_sax<Json> {
    // Keys and string values together, in order of arrival. The other events just return true,
    // which tells the walk to go on.
    std::vector<std::string> seen;
    bool null() override { return true; }
    bool boolean(bool) override { return true; }
    bool number_integer(number_integer_t) override { return true; }
    bool number_unsigned(number_unsigned_t) override { return true; }
    bool number_float(number_float_t, const string_t&) override { return true; }
    bool string(string_t& v) override {
      seen.push_back(v);
      return true;
    }
    bool binary(binary_t&) override { return true; }
    bool start_object(std::size_t) override { return true; }
    bool key(string_t& k) override {
      seen.push_back(k);
      return true;
    }
    bool end_object() override { return true; }
    bool start_array(std::size_t) override { return true; }
    bool end_array() override { return true; }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
      return false;
    }
  };
  Strings reader;
  ASSERT_TRUE(walkJson(R"({"name":"n","data":{"content":"big"},"list":["x"]})", reader, 1));
  // With a depth of 1, the nested key "content", its value "big" and the list item "x" still raise
  // their events, but with empty text. That accounts for the two empty strings after "data" and
  // the one after "list".
  EXPECT_EQ(reader.seen, (std::vector<std::string>{"name", "n", "data", "", "", "list", ""}));
  Strings checking;
  // The malformed bytes lie in a string whose text would not be handed over, and the walk must
  // fail all the same.
  EXPECT_FALSE(walkJson("{\"data\":{\"content\":\"\xC0\xAF\"}}", checking, 1));
}

TEST(JsonWalk, MutatedDocumentsNeverReadOtherwiseThanNlohmann) {
  const std::string seed =
      R"({"format":"kelvora-project","version":1,"name":"Caf\u00e9 \"test\"","dataset":{"content":"a,b\n1,2\n"},)"
      R"("runs":[{"weights":"AAAA","curve":[{"step":0,"loss":0.25},{"step":1,"loss":-1.5e-7}]}],"x":[true,null]})";
  // Structural characters, digits, letters of the literals, a control character and the two bytes
  // of an accented letter: edits drawn from these tend to hit the grammar or split a UTF-8
  // sequence.
  const std::string alphabet = "{}[],:\"\\0123456789.-+eEtrufalsn u\x01\xC3\xA9";
  // A fixed seed and plain remainders give the same documents on each run, so a failure can be
  // reproduced.
  std::mt19937 rng(20241215);
  for (int i = 0; i < 20000; ++i) {
    std::string text = seed;
    const int edits = 1 + int(rng() % 3);
    for (int e = 0; e < edits; ++e) {
      // At most three characters can be erased from a much longer seed, so the size is never zero
      // here.
      const size_t at = rng() % text.size();
      const char c = alphabet[rng() % alphabet.size()];
      switch (rng() % 3) {
        case 0:
          text[at] = c;
          break;
        case 1:
          text.insert(at, 1, c);
          break;
        default:
          text.erase(at, 1);
      }
    }
    // Edits accumulate within one document, while the next round starts again from the intact
    // seed.
    expectNeverDiffers(text);
  }
}

TEST(JsonWalk, ObjectsOfManyMembersAreBuiltWithTheTreesOwnLookup) {
  // Past a few members keys are found by hash: repeated keys keep their first place and take
  // the later value, as nlohmann's own tree does, under the walk and under nlohmann's parser.
  std::string text = "{\"a\":{";
  for (int k = 0; k < 2000; ++k) text += "\"k" + std::to_string(k % 7 == 6 ? k / 2 : k) + "\":" + std::to_string(k) + ",";
  text += "\"z\":{\"k1\":1,\"k1\":2}},\"b\":[{\"x\":1}]}";
  const auto reference = parsed(text);
  ASSERT_TRUE(reference);
  const auto fast = walked(text);
  ASSERT_TRUE(fast);
  expectSameTree(*fast, *reference, "many members");
  Json viaNlohmann;
  JsonTreeBuilder builder(viaNlohmann, 128);
  ASSERT_TRUE(Json::sax_parse(text.begin(), text.end(), &builder));
  expectSameTree(viaNlohmann, *reference, "many members, nlohmann's events");
  // Half a million members: each key costs its own length, not the count of those before it.
  std::string large = "{";
  for (int k = 0; k < 500000; ++k) large += "\"m" + std::to_string(k) + "\":0,";
  large += "\"m0\":1}";
  const auto big = walked(large);
  ASSERT_TRUE(big);
  EXPECT_EQ(big->size(), 500000u);
  EXPECT_EQ((*big)["m0"], 1);
}
