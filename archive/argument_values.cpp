/*
 * Turns argument text into numbers in two steps. ReadNumber scans the text once, gathers the
 * number's characters into a clean copy for strtod and reports whether it found a number; ToInt16
 * or ToInt32 then rounds the double into a fixed size. NumericValue and HoldsNumber share that one
 * scan, so both judge a text by the same rules. StartupArgumentText stands apart and only trims a
 * field.
 */
#include "archive/argument_values.h"

#include <cctype>
#include <cmath>
#include <cstdlib>

#include "archive/wad_format.h"

namespace archive {

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

int DigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  // Larger than either radix, so a character that is no digit ends the loop in RadixValue.
  return 99;
}

// The whole number after "&H" or "&O"/"&", read without skipping blanks.
double RadixValue(std::string_view digits, int radix) {
  double value = 0;
  for (char c : digits) {
    int d = DigitValue(c);
    if (d >= radix) break;
    value = value * radix + d;
  }
  return value;
}

}  // namespace

std::string StartupArgumentText(std::string_view field) {
  if (field.empty() || field.front() != ' ') return TrimBlanks(field);
  std::size_t last = field.find_last_not_of(' ');
  // Only trailing blanks go: " AB  " becomes " AB", and a field of nothing but blanks keeps one.
  return std::string(field.substr(0, last == std::string_view::npos ? 1 : last + 1));
}

namespace {

// The number at the start of a text; `found` tells whether it held one.
double ReadNumber(std::string_view text, bool& found) {
  found = true;
  std::size_t i = 0;
  auto skip = [&] {
    while (i < text.size() && IsBlank(text[i])) ++i;
  };
  skip();
  if (i < text.size() && text[i] == '&') {
    std::string_view rest = text.substr(i + 1);
    if (!rest.empty() && (rest[0] == 'H' || rest[0] == 'h')) return RadixValue(rest.substr(1), 16);
    if (!rest.empty() && (rest[0] == 'O' || rest[0] == 'o')) return RadixValue(rest.substr(1), 8);
    return RadixValue(rest, 8);
  }
  // Gather the number's characters, blanks skipped wherever they stand.
  std::string number;
  auto peek = [&]() -> char {
    // Each look skips blanks first, so i already stands on the character that text[i++] takes: "1
    // 2 . 5" reads as 12.5. The '\0' at the end matches no test, which ends every digit loop.
    skip();
    return i < text.size() ? text[i] : '\0';
  };
  if (char c = peek(); c == '+' || c == '-') {
    number.push_back(c);
    ++i;
  }
  bool digits = false;
  while (std::isdigit(static_cast<unsigned char>(peek()))) {
    number.push_back(text[i++]);
    digits = true;
  }
  if (peek() == '.') {
    number.push_back(text[i++]);
    while (std::isdigit(static_cast<unsigned char>(peek()))) {
      number.push_back(text[i++]);
      digits = true;
    }
  }
  if (!digits) {
    found = false;
    return 0;
  }
  if (char c = peek(); c == 'E' || c == 'e' || c == 'D' || c == 'd') {
    std::size_t mark = i;
    ++i;
    std::string exponent = "e";
    if (char s = peek(); s == '+' || s == '-') {
      exponent.push_back(s);
      ++i;
    }
    bool exponent_digits = false;
    while (std::isdigit(static_cast<unsigned char>(peek()))) {
      exponent.push_back(text[i++]);
      exponent_digits = true;
    }
    // An exponent counts only with a digit in it, so "12E+" reads as 12. D is written as the e
    // that strtod knows: "1D2" is 100.
    if (exponent_digits) {
      number += exponent;
    } else {
      i = mark;
    }
  }
  return std::strtod(number.c_str(), nullptr);
}

}  // namespace

double NumericValue(std::string_view text) {
  bool found = false;
  return ReadNumber(text, found);
}

bool HoldsNumber(std::string_view text) {
  bool found = false;
  ReadNumber(text, found);
  return found;
}

std::int16_t ToInt16(double value) {
  double r = std::nearbyint(value);
  // Tested after rounding, so 32767.4 fits and 32767.5 does not. The negated form also catches
  // NaN, for which both comparisons are false, before a cast that would be undefined.
  if (!(r >= -32768 && r <= 32767)) return INT16_MIN;
  return static_cast<std::int16_t>(r);
}

std::int32_t ToInt32(double value) {
  double r = std::nearbyint(value);
  if (!(r >= -2147483648.0 && r <= 2147483647.0)) return INT32_MIN;
  return static_cast<std::int32_t>(r);
}

}  // namespace archive
