/*
 * Turns cell bytes and expected text into rows of Unicode code points, so that an index into a row
 * is a screen column whatever the length of a glyph in UTF-8. The comparisons work on those rows
 * and stop at the first row that differs; UTF-8 is made only for the text handed back. Rows and
 * columns count from 0 inside and from 1 in messages and in RowDifference's argument. Cell offsets
 * are not checked, so callers must pass all 4000 bytes.
 */
#include "tools/media/screen_text.h"

#include <cstdio>
#include <vector>

#include "model/cp437.h"
#include "model/utf8.h"
#include "tools/media/tape.h"

namespace tools {

namespace {

constexpr int kColumns = 80, kRows = 25;

// The character is the even byte of a pair, the attribute the odd one after it: row 1, column 2
// has its character at (80 + 2) * 2 = 164 and its attribute at 165.
char32_t Glyph(std::string_view cells, int row, int column) {
  auto code =
      static_cast<std::uint8_t>(cells[static_cast<std::size_t>(row * kColumns + column) * 2]);
  return code == 0 ? U' ' : console::Cp437ToUnicode(code);
}

std::uint8_t Attribute(std::string_view cells, int row, int column) {
  return static_cast<std::uint8_t>(
      cells[static_cast<std::size_t>(row * kColumns + column) * 2 + 1]);
}

std::string Text(const std::u32string& glyphs) {
  std::string out;
  for (char32_t c : glyphs) out += console::EncodeUtf8(c);
  return out;
}

std::u32string RowGlyphs(std::string_view cells, int row) {
  std::u32string glyphs;
  for (int c = 0; c < kColumns; ++c) glyphs += Glyph(cells, row, c);
  return glyphs;
}

// Maps code 0 to a blank just as Glyph does; otherwise a NUL in the text would not match a blank
// cell.
std::u32string Glyphs(std::string_view cp437) {
  std::u32string glyphs;
  for (char c : cp437)
    glyphs += c == '\0' ? U' ' : console::Cp437ToUnicode(static_cast<std::uint8_t>(c));
  return glyphs;
}

// "row R, column C: expected "x", shown "y"" for columns [from, to) of a row.
std::string Told(int row, int from, int to, const std::u32string& want,
                 const std::u32string& shown) {
  to = std::max(to, from + 1);
  auto part = [&](const std::u32string& glyphs) {
    // A start past the end reads as one blank: when an 82-glyph text matches all 80 columns,
    // `from` is 80, beyond the shown row.
    std::u32string piece =
        from < static_cast<int>(glyphs.size())
            ? glyphs.substr(static_cast<std::size_t>(from), static_cast<std::size_t>(to - from))
            : U" ";
    return TapeQuoted(Text(piece));
  };
  return "row " + std::to_string(row + 1) + ", column " + std::to_string(from + 1) + ": expected " +
         part(want) + ", shown " + part(shown);
}

// The first difference of two rows of glyphs, 80 each.
std::optional<std::string> Compare(int row, const std::u32string& want,
                                   const std::u32string& shown) {
  // The run spans from the first to the last difference, equal cells between included: differences
  // at indexes 3 and 7 tell five glyphs from column 4.
  int first = -1, last = -1;
  for (int c = 0; c < kColumns; ++c)
    if (want[c] != shown[c]) {
      if (first < 0) first = c;
      last = c;
    }
  if (first < 0) return std::nullopt;
  return Told(row, first, last + 1, want, shown);
}

std::u32string Padded(std::u32string glyphs) {
  glyphs.resize(kColumns, U' ');
  return glyphs;
}

}  // namespace

std::string ScreenRowsText(std::string_view cells) {
  std::string text;
  for (int r = 0; r < kRows; ++r) {
    std::u32string row = RowGlyphs(cells, r);
    while (!row.empty() && row.back() == U' ') row.pop_back();
    text += Text(row) + "\n";
  }
  return text;
}

// Each row is searched by itself, so text that wraps onto the next row is not found; empty text is
// found at once.
bool ScreenShows(std::string_view cells, std::string_view text) {
  std::u32string wanted = Glyphs(text);
  for (int r = 0; r < kRows; ++r)
    if (RowGlyphs(cells, r).find(wanted) != std::u32string::npos) return true;
  return false;
}

std::optional<std::string> RowDifference(std::string_view cells, int row, std::string_view text) {
  std::u32string want = Glyphs(text), shown = RowGlyphs(cells, row - 1);
  // Only the columns the text covers are compared, and the run told goes on to the text's end:
  // "ABCD" against "AXCD" gives "BCD" and "XCD".
  for (std::size_t c = 0; c < want.size(); ++c)
    if (c >= shown.size() || want[c] != shown[c])
      return Told(row - 1, static_cast<int>(c), static_cast<int>(want.size()), want, shown);
  return std::nullopt;
}

std::optional<std::string> CellsDifference(std::string_view cells, std::string_view want) {
  for (int r = 0; r < kRows; ++r) {
    std::u32string wanted = RowGlyphs(want, r), shown = RowGlyphs(cells, r);
    // A row's glyphs go before its colours, so past this point both sides have the same glyph in
    // each column and one quoted glyph serves for both.
    if (std::optional<std::string> told = Compare(r, wanted, shown)) return told;
    for (int c = 0; c < kColumns; ++c) {
      if (Attribute(want, r, c) == Attribute(cells, r, c)) continue;
      char colours[2][16];
      std::snprintf(colours[0], sizeof colours[0], " (attribute %02X)", Attribute(want, r, c));
      std::snprintf(colours[1], sizeof colours[1], " (attribute %02X)", Attribute(cells, r, c));
      std::string glyph = TapeQuoted(Text(wanted.substr(static_cast<std::size_t>(c), 1)));
      return "row " + std::to_string(r + 1) + ", column " + std::to_string(c + 1) + ": expected " +
             glyph + colours[0] + ", shown " + glyph + colours[1];
    }
  }
  return std::nullopt;
}

std::optional<std::string> TextDifference(std::string_view cells, std::string_view want) {
  if (want.substr(0, 3) == "\xEF\xBB\xBF") want.remove_prefix(3);
  for (int r = 0; r < kRows; ++r) {
    std::size_t end = want.find('\n');
    std::string_view line = want.substr(0, end);
    // Once the text runs out, the rest stays empty and the remaining rows are expected blank;
    // lines after the 25th are not looked at.
    want = end == std::string_view::npos ? std::string_view() : want.substr(end + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    std::u32string wanted;
    for (std::size_t i = 0; i < line.size();) {
      console::Utf8Char c = console::DecodeUtf8(line.substr(i));
      wanted += c.kind == console::Utf8Char::Kind::kCharacter ? c.cp : U'\uFFFD';
      // Steps at least one byte, so a decode of length 0 cannot loop forever.
      i += c.length ? c.length : 1;
    }
    if (wanted.size() > kColumns) wanted.resize(kColumns);
    if (std::optional<std::string> told = Compare(r, Padded(wanted), RowGlyphs(cells, r)))
      return told;
  }
  return std::nullopt;
}

}  // namespace tools
