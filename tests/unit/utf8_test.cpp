// The project's one UTF-8 decoder: what decodes, what is passed over and by
// how much, what waits for more; and its encoder and counter.
#include "model/utf8.h"

#include <gtest/gtest.h>

#include <string>

namespace console {
namespace {

using Kind = Utf8Char::Kind;

TEST(Utf8, DecodesWellFormedAndRefusesTheRestByTheBytesToPassOver) {
  struct Case {
    const char* what;
    // A std::string rather than a C string, because the nul case needs an explicit length to hold
    // its one zero byte.
    std::string bytes;
    Kind kind;
    char32_t cp;  // for a character
    // For malformed input this is the longest start that could still have become a character, and
    // at least 1: E2 96 before "A" gives 2, but E0 80 80 gives 1, since 80 cannot follow E0. For
    // incomplete input it is all the bytes given.
    std::size_t length;
  } cases[] = {
      {"ascii", "A!", Kind::kCharacter, U'A', 1},
      {"nul", std::string(1, '\0'), Kind::kCharacter, 0, 1},
      {"two bytes", "\xc3\xa9x", Kind::kCharacter, U'\u00e9', 2},
      {"lowest of two", "\xc2\x80", Kind::kCharacter, 0x80, 2},
      {"three bytes", "\xe2\x96\x91", Kind::kCharacter, U'\u2591', 3},
      {"lowest of three", "\xe0\xa0\x80", Kind::kCharacter, 0x800, 3},
      {"last before surrogates", "\xed\x9f\xbf", Kind::kCharacter, 0xD7FF, 3},
      {"four bytes", "\xf0\x9f\x98\x80", Kind::kCharacter, 0x1F600, 4},
      {"highest", "\xf4\x8f\xbf\xbf", Kind::kCharacter, 0x10FFFF, 4},
      {"stray continuation", "\x80", Kind::kMalformed, 0, 1},
      {"overlong of two (C0)", "\xc0\x80", Kind::kMalformed, 0, 1},
      {"overlong A (C1)", "\xc1\x81", Kind::kMalformed, 0, 1},
      {"overlong of three", "\xe0\x80\x80", Kind::kMalformed, 0, 1},
      {"overlong of four", "\xf0\x80\x80\x80", Kind::kMalformed, 0, 1},
      {"surrogate", "\xed\xa0\x80", Kind::kMalformed, 0, 1},
      {"beyond U+10FFFF", "\xf4\x90\x80\x80", Kind::kMalformed, 0, 1},
      {"no lead (F5)", "\xf5\x80\x80\x80", Kind::kMalformed, 0, 1},
      {"no lead (FF)", "\xff", Kind::kMalformed, 0, 1},
      {"lead then ascii",
       "\xc3"
       "A",
       Kind::kMalformed, 0, 1},
      {"third byte wrong",
       "\xe2\x96"
       "A",
       Kind::kMalformed, 0, 2},
      {"fourth byte wrong",
       "\xf0\x9f\x98"
       "A",
       Kind::kMalformed, 0, 3},
      {"cut after the lead", "\xe2", Kind::kIncomplete, 0, 1},
      {"cut after two of four", "\xf0\x9f", Kind::kIncomplete, 0, 2},
  };
  for (const Case& c : cases) {
    Utf8Char got = DecodeUtf8(c.bytes);
    EXPECT_EQ(got.kind, c.kind) << c.what;
    EXPECT_EQ(got.length, c.length) << c.what;
    // The 0 in the table's other rows is only a filler, so cp goes unchecked there.
    if (c.kind == Kind::kCharacter) {
      EXPECT_EQ(got.cp, c.cp) << c.what;
    }
  }
}

TEST(Utf8, EveryScalarValueEncodesAndDecodesBack) {
  for (char32_t cp = 0; cp <= 0x10FFFF; ++cp) {
    // Surrogates are not scalar values and have no UTF-8 form; the table above expects ED A0 80 to
    // be malformed.
    if (cp >= 0xD800 && cp <= 0xDFFF) continue;
    const std::string bytes = EncodeUtf8(cp);
    const Utf8Char got = DecodeUtf8(bytes);
    // ASSERT ends the test at the first bad value, where EXPECT could report over a million.
    ASSERT_EQ(got.kind, Kind::kCharacter) << std::hex << static_cast<unsigned>(cp);
    ASSERT_EQ(got.cp, cp);
    ASSERT_EQ(got.length, bytes.size());
    ASSERT_EQ(Utf8Length(bytes), 1u);
  }
}

TEST(Utf8, CountsCharactersNotBytes) {
  EXPECT_EQ(Utf8Length(""), 0u);
  // The multiplication sign takes two bytes, so 8 bytes count as 7.
  EXPECT_EQ(Utf8Length("80 \u00d7 25"), 7u);
  // Three characters of three bytes and one of four: 13 bytes count as 4.
  EXPECT_EQ(Utf8Length("\u2591\u2592\u2593\xf0\x9f\x98\x80"), 4u);
}

TEST(Utf8, ControlCharactersAreEscapedForMessages) {
  const std::pair<std::string, std::string> cases[] = {
      {"plain text \\ \u00e9 \u2591", "plain text \\ \u00e9 \u2591"},
      {"\x1b[2J\x07", "\\x1b[2J\\x07"},
      {std::string("a\0b\tc\rd\x7f", 8), "a\\x00b\\x09c\\x0dd\\x7f"},
      {"\u009b31m \u0085", "\\u009b31m \\u0085"},  // C1 as characters
      {"\x9b\xe9x", "\\x9b\\xe9x"},                // bytes that are no UTF-8
      {"end \xe2\x96", "end \\xe2\\x96"},          // a character cut short
  };
  for (const auto& [text, shown] : cases) EXPECT_EQ(EscapedControls(text), shown) << shown;
}

}  // namespace
}  // namespace console
