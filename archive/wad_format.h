// The archive's records as they lie in the file: a header ("UKOR" and the
// entry count), a directory of 20-byte entries at position 9 + 20 * (i - 1),
// and the key table entry "KEYDEF" of 60-byte records. Numbers are
// little-endian and signed; positions are 1-based.
//
// The in-memory tables are numbered from 1, as the key table and directory
// are: slot 0 is unused, and slots above the count stay zero.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace archive {

inline constexpr char kMagic[] = "UKOR";
inline constexpr int kMaxEntries = 2000;
inline constexpr int kMaxKeys = 99;
inline constexpr int kDirectoryRecordSize = 20;
inline constexpr int kKeyRecordSize = 60;
inline constexpr int kArgument1Width = 15;
inline constexpr int kArgument2Width = 41;

std::int16_t ReadInt16(std::string_view bytes, std::size_t at);
std::int32_t ReadInt32(std::string_view bytes, std::size_t at);
void AppendInt16(std::string& out, std::int16_t value);
void AppendInt32(std::string& out, std::int32_t value);

// Removes leading and trailing blanks (code 32 only).
std::string TrimBlanks(std::string_view text);

// The 1-based position of directory record i, computed in 32 bits.
inline std::int32_t DirectoryPosition(std::int32_t i) { return 9 + 20 * (i - 1); }

struct DirectoryEntry {
  std::array<char, 8> name{};
  std::array<char, 4> reserved{};
  std::int32_t size = 0;
  std::int32_t position = 0;

  static DirectoryEntry Parse(std::string_view record);  // 20 bytes
  std::string Serialize() const;
  // The name with its blank filler removed; other bytes (NUL) stay.
  std::string TrimmedName() const { return TrimBlanks(std::string_view(name.data(), 8)); }
};

struct KeyDefinition {
  std::int16_t key_code = 0;
  std::int16_t command = 0;
  std::array<char, kArgument1Width> argument1{};
  std::array<char, kArgument2Width> argument2{};

  static KeyDefinition Parse(std::string_view record);  // 60 bytes
  std::string Serialize() const;
  // The fields exactly as stored, length byte and filler included.
  std::string Argument1Text() const { return std::string(argument1.data(), argument1.size()); }
  std::string Argument2Text() const { return std::string(argument2.data(), argument2.size()); }
};

struct Catalogue {
  std::int32_t entry_count = 0;
  std::vector<DirectoryEntry> slots = std::vector<DirectoryEntry>(kMaxEntries + 1);
  std::int16_t keydef_index = 0;
  std::int16_t userscrn_index = 0;
  std::int16_t exitscrn_index = 0;
};

struct KeyTable {
  std::int16_t key_count = 0;
  std::array<KeyDefinition, kMaxKeys + 1> slots{};
};

}  // namespace archive
