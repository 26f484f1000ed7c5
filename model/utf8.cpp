/*
 * Decodes, encodes and counts UTF-8, and escapes control characters for display. DecodeUtf8 judges
 * one character at the front of a text and reports how many bytes it took, and EscapedControls
 * loops on it, dropping that front until nothing is left. The functions keep no state between
 * calls.
 */
#include "model/utf8.h"

#include <algorithm>

namespace console {

Utf8Char DecodeUtf8(std::string_view text) {
  using Kind = Utf8Char::Kind;
  const auto lead = static_cast<unsigned char>(text[0]);
  if (lead < 0x80) return {Kind::kCharacter, lead, 1};
  // The well-formed sequences: the lead gives the length and the range of
  // the second byte (narrower after E0, ED, F0 and F4, which is what keeps
  // out overlong forms, surrogates and what lies beyond U+10FFFF).
  std::size_t length;
  unsigned char low = 0x80, high = 0xBF;
  char32_t cp;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, cp = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, cp = lead & 0x0F;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, cp = lead & 0x07;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return {Kind::kMalformed, 0, 1};  // a continuation byte, or no lead of UTF-8 at all
  }
  // A missing byte counts as incomplete only when those before it fitted: E2 82 alone gives
  // kIncomplete with length 2, while E2 41 gives kMalformed with length 1, leaving the 41 to be
  // read next.
  for (std::size_t k = 1; k < length; ++k) {
    if (k >= text.size()) return {Kind::kIncomplete, 0, k};
    const auto c = static_cast<unsigned char>(text[k]);
    if (c < (k == 1 ? low : 0x80) || c > (k == 1 ? high : 0xBF)) return {Kind::kMalformed, 0, k};
    // Each continuation byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
    cp = (cp << 6) | (c & 0x3F);
  }
  return {Kind::kCharacter, cp, length};
}

std::string EncodeUtf8(char32_t cp) {
  std::string out;
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
  return out;
}

std::size_t Utf8Length(std::string_view text) {
  // Continuation bytes have the form 10xxxxxx, so every other byte counts as one character;
  // nothing is validated.
  return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](char c) {
    return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  }));
}

std::string EscapedControls(std::string_view text) {
  static const char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(text.size());
  while (!text.empty()) {
    Utf8Char c = DecodeUtf8(text);
    // Bad or incomplete input advances by a single byte, so each such byte gets an escape of its
    // own.
    std::size_t length = c.kind == Utf8Char::Kind::kCharacter ? c.length : 1;
    // Tested first because a C1 character takes two bytes, C2 9B for U+009B, and is shown by its
    // code point, not its bytes.
    if (c.kind == Utf8Char::Kind::kCharacter && c.cp >= 0x80 && c.cp < 0xA0) {
      out += "\\u00";
      out.push_back(kHex[c.cp >> 4]);
      out.push_back(kHex[c.cp & 0xF]);
    } else if (c.kind != Utf8Char::Kind::kCharacter || c.cp < 0x20 || c.cp == 0x7F) {
      auto byte = static_cast<unsigned char>(text[0]);
      out += "\\x";
      out.push_back(kHex[byte >> 4]);
      out.push_back(kHex[byte & 0xF]);
    } else {
      out.append(text.substr(0, length));
    }
    text.remove_prefix(length);
  }
  return out;
}

}  // namespace console
