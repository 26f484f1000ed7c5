/*
 * Converts text between code page 437 and Unicode, and upper-cases names byte by byte. One
 * 256-entry table is the source of both directions: a cached UTF-8 string per code serves the way
 * out, and a reverse table derived from it serves the way in. Two pairs of conversions stand on
 * these and differ below 128: Cp437ToUtf8 and Utf8ToCp437 carry control codes as glyphs, while
 * ToHostText and FromHostText carry them as the bytes they are. The ways in stop at the first
 * character they cannot convert and return nothing rather than a partial text.
 */
#include "model/cp437.h"

#include <array>

#include "model/utf8.h"

namespace console {

namespace {

// The position is the code, so an entry added or dropped shifts every later glyph. Codes 0 and 32
// share U+0020, which is why 0 needs its own handling on the way out.
constexpr std::array<char32_t, 256> kTable = {
    0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,  // 00
    0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,  // 08
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,  // 10
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,  // 18
    0x0020, 0x0021, 0x0022, 0x0023, 0x0024, 0x0025, 0x0026, 0x0027,  // 20
    0x0028, 0x0029, 0x002A, 0x002B, 0x002C, 0x002D, 0x002E, 0x002F, 0x0030, 0x0031, 0x0032,
    0x0033, 0x0034, 0x0035, 0x0036, 0x0037, 0x0038, 0x0039, 0x003A, 0x003B, 0x003C, 0x003D,
    0x003E, 0x003F, 0x0040, 0x0041, 0x0042, 0x0043, 0x0044, 0x0045, 0x0046, 0x0047,  // 40
    0x0048, 0x0049, 0x004A, 0x004B, 0x004C, 0x004D, 0x004E, 0x004F, 0x0050, 0x0051, 0x0052,
    0x0053, 0x0054, 0x0055, 0x0056, 0x0057, 0x0058, 0x0059, 0x005A, 0x005B, 0x005C, 0x005D,
    0x005E, 0x005F, 0x0060, 0x0061, 0x0062, 0x0063, 0x0064, 0x0065, 0x0066, 0x0067,  // 60
    0x0068, 0x0069, 0x006A, 0x006B, 0x006C, 0x006D, 0x006E, 0x006F, 0x0070, 0x0071, 0x0072,
    0x0073, 0x0074, 0x0075, 0x0076, 0x0077, 0x0078, 0x0079, 0x007A, 0x007B, 0x007C, 0x007D,
    0x007E, 0x2302, 0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,  // 80
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6,
    0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,  // 90
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1, 0x00ED, 0x00F3,
    0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,  // A0
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB, 0x2591, 0x2592, 0x2593,
    0x2502, 0x2524, 0x2561, 0x2562, 0x2556,  // B0
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510, 0x2514, 0x2534, 0x252C,
    0x251C, 0x2500, 0x253C, 0x255E, 0x255F,  // C0
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567, 0x2568, 0x2564, 0x2565,
    0x2559, 0x2558, 0x2552, 0x2553, 0x256B,  // D0
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580, 0x03B1, 0x00DF, 0x0393,
    0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,  // E0
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229, 0x2261, 0x00B1, 0x2265,
    0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,  // F0
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};

const std::array<std::string, 256>& Utf8Table() {
  // Built on the first call and kept, so the references Cp437Utf8 hands out stay valid and no
  // string is encoded twice.
  static const std::array<std::string, 256> table = [] {
    std::array<std::string, 256> t;
    for (int i = 0; i < 256; ++i) t[i] = EncodeUtf8(kTable[i]);
    return t;
  }();
  return table;
}

// One well-formed UTF-8 character from `text` at `i`, which moves past it;
// false on a malformed, overlong, surrogate or unfinished sequence.
bool NextCharacter(std::string_view text, std::size_t& i, char32_t& cp) {
  const Utf8Char c = DecodeUtf8(text.substr(i));
  // On failure `i` and `cp` stay untouched, so a caller must not read `cp` then.
  if (c.kind != Utf8Char::Kind::kCharacter) return false;
  cp = c.cp;
  i += c.length;
  return true;
}

}  // namespace

char32_t Cp437ToUnicode(std::uint8_t code) { return kTable[code]; }

const std::string& Cp437Utf8(std::uint8_t code) { return Utf8Table()[code]; }

std::optional<std::uint8_t> UnicodeToCp437(char32_t cp) {
  if (cp < 0x80) return static_cast<std::uint8_t>(cp);  // ASCII, controls and 127 are themselves
  // Every other glyph lies below kLimit; a flat table of them finds each at once.
  constexpr char32_t kLimit = 0x2670;
  // `reverse` is indexed by glyph, so a table entry at or above kLimit would land past its end;
  // this stops the build instead.
  static_assert([] {
    for (char32_t glyph : kTable)
      if (glyph >= kLimit) return false;
    return true;
  }());
  static const std::array<std::uint8_t, kLimit> reverse = [] {
    std::array<std::uint8_t, kLimit> r{};
    // 0 in `reverse` means no code has that glyph. That is unambiguous because code 0 is left out,
    // its blank being answered as 32 above. For example, kTable[0x82] is U+00E9, so reverse[0xE9]
    // becomes 0x82.
    for (int i = 1; i < 256; ++i)
      if (kTable[i] >= 0x80) r[kTable[i]] = static_cast<std::uint8_t>(i);
    return r;
  }();
  // The range test must come first, as it guards the index. U+20AC is within range but has no
  // code, so its 0 gives nothing.
  if (cp >= kLimit || reverse[cp] == 0) return std::nullopt;
  return reverse[cp];
}

std::string Cp437ToUtf8(std::string_view bytes) {
  std::string out;
  for (char c : bytes) {
    auto code = static_cast<std::uint8_t>(c);
    // The table would turn 0 into a space, which reads back as 32; a NUL byte reads back as 0.
    out += code == 0 ? std::string(1, '\0') : Cp437Utf8(code);
  }
  return out;
}

std::optional<std::string> Utf8ToCp437(std::string_view utf8, std::size_t* bad_at) {
  std::string out;
  out.reserve(utf8.size());
  std::size_t i = 0;
  while (i < utf8.size()) {
    // NextCharacter moves `i` past a well-formed character even when the code page lacks it, so
    // the start is kept for `bad_at`. In "A" followed by U+20AC, `i` is already 4 but the offset
    // reported is 1.
    const std::size_t at = i;
    char32_t cp;
    std::optional<std::uint8_t> code;
    if (NextCharacter(utf8, i, cp)) code = UnicodeToCp437(cp);
    if (!code) {
      if (bad_at) *bad_at = at;
      return std::nullopt;
    }
    out.push_back(static_cast<char>(*code));
  }
  return out;
}

std::string ToHostText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    auto code = static_cast<std::uint8_t>(c);
    if (code < 0x80) {
      out.push_back(c);
    } else {
      out += Cp437Utf8(code);
    }
  }
  return out;
}

std::optional<std::string> FromHostText(std::string_view name) {
  std::string out;
  out.reserve(name.size());
  std::size_t i = 0;
  while (i < name.size()) {
    char32_t cp;
    if (!NextCharacter(name, i, cp)) return std::nullopt;
    if (cp < 0x80) {
      out.push_back(static_cast<char>(cp));
      continue;
    }
    // Only codes from 128 up cross as glyphs; a glyph of a control code does not.
    std::optional<std::uint8_t> code = UnicodeToCp437(cp);
    // U+263A has code 1, for instance. Accepting it would put a control byte in the name, which
    // ToHostText would send back as byte 1, a different name from the host's.
    if (!code || *code < 0x80) return std::nullopt;
    out.push_back(static_cast<char>(*code));
  }
  return out;
}

char NameUpper(char c) {
  // The accented lower-case letters whose upper-case form the code page holds:
  // u umlaut, e acute, a umlaut, a ring, c cedilla, ae, o umlaut, n tilde.
  static constexpr std::uint8_t kLower[] = {0x81, 0x82, 0x84, 0x86, 0x87, 0x91, 0x94, 0xA4};
  // Paired with kLower by position, so both lists must keep the same length and order: 0x82
  // becomes 0x90.
  static constexpr std::uint8_t kUpper[] = {0x9A, 0x90, 0x8E, 0x8F, 0x80, 0x92, 0x99, 0xA5};
  // Where char is signed, codes from 128 up are negative and would match nothing in kLower without
  // this cast.
  const auto code = static_cast<std::uint8_t>(c);
  for (std::size_t k = 0; k < std::size(kLower); ++k)
    if (code == kLower[k]) return static_cast<char>(kUpper[k]);
  return AsciiUpper(c);
}

std::string NameUpper(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = NameUpper(c);
  return out;
}

std::string AsciiUpper(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = AsciiUpper(c);
  return out;
}

}  // namespace console
