// The entry types of a manifest and the forms of their sources, as one table
// that build and unpack share: for each, the entry type, the screen format
// (screens only) and the file extension. Build takes a screen's format from
// its source's extension when the entry names none; unpack names each source
// file with the extension of what it writes.
//
// The key table is a type without a source; every other row has an extension.
// Two rows may share an extension (a text entry's and a markup screen's .txt):
// build guesses only among the screen rows.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace tools {

struct SourceFormat {
  std::string_view type;       // the entry's "type"
  std::string_view format;     // a screen's "format", else ""
  std::string_view extension;  // lower case, with its dot; "" for the key table
};

inline constexpr auto kSourceFormats = std::to_array<SourceFormat>({
    {"keys", "", ""},
    {"screen", "markup", ".txt"},
    {"screen", "ansi", ".ans"},
    {"screen", "cells", ".bin"},
    {"screen", "image", ".img"},
    {"text", "", ".txt"},
    {"file", "", ".dat"},
});

// The row of a type and format ("" for a type without formats); nothing for another pair.
inline const SourceFormat* FindSourceFormat(std::string_view type, std::string_view format) {
  for (const SourceFormat& f : kSourceFormats)
    if (f.type == type && f.format == format) return &f;
  return nullptr;
}

// Whether a manifest's "type" names an entry type.
inline bool IsEntryType(std::string_view type) {
  for (const SourceFormat& f : kSourceFormats)
    if (f.type == type) return true;
  return false;
}

// The screen format a lower-case extension stands for, or nothing.
inline const SourceFormat* ScreenFormatOfExtension(std::string_view extension) {
  for (const SourceFormat& f : kSourceFormats)
    if (f.type == "screen" && f.extension == extension) return &f;
  return nullptr;
}

// Words as a list for a message: "a, b, c or d" (`last` joins the last two).
inline std::string WordList(const std::vector<std::string_view>& words, std::string_view last) {
  std::string list;
  for (std::size_t i = 0; i < words.size(); ++i) {
    if (i > 0) list += i + 1 == words.size() ? " " + std::string(last) + " " : ", ";
    list += words[i];
  }
  return list;
}

// "keys, screen, text or file".
inline std::string EntryTypeList() {
  std::vector<std::string_view> types;
  for (const SourceFormat& f : kSourceFormats)
    if (types.empty() || types.back() != f.type) types.push_back(f.type);
  return WordList(types, "or");
}

// The screen formats, "markup, ansi, cells or image", or with `extensions`
// their extensions, ".txt, .ans, .bin and .img".
inline std::string ScreenFormatList(bool extensions = false) {
  std::vector<std::string_view> words;
  for (const SourceFormat& f : kSourceFormats)
    if (f.type == "screen") words.push_back(extensions ? f.extension : f.format);
  return WordList(words, extensions ? "and" : "or");
}

}  // namespace tools
