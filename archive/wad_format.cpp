#include "archive/wad_format.h"

#include <cstring>

namespace archive {

std::int16_t ReadInt16(std::string_view bytes, std::size_t at) {
  auto b = [&](std::size_t i) { return static_cast<std::uint8_t>(bytes[at + i]); };
  return static_cast<std::int16_t>(b(0) | (b(1) << 8));
}

std::int32_t ReadInt32(std::string_view bytes, std::size_t at) {
  auto b = [&](std::size_t i) {
    return static_cast<std::uint32_t>(static_cast<std::uint8_t>(bytes[at + i]));
  };
  return static_cast<std::int32_t>(b(0) | (b(1) << 8) | (b(2) << 16) | (b(3) << 24));
}

void AppendInt16(std::string& out, std::int16_t value) {
  auto v = static_cast<std::uint16_t>(value);
  out.push_back(static_cast<char>(v & 0xFF));
  out.push_back(static_cast<char>(v >> 8));
}

void AppendInt32(std::string& out, std::int32_t value) {
  auto v = static_cast<std::uint32_t>(value);
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

std::string TrimBlanks(std::string_view text) {
  std::size_t first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return "";
  std::size_t last = text.find_last_not_of(' ');
  return std::string(text.substr(first, last - first + 1));
}

DirectoryEntry DirectoryEntry::Parse(std::string_view record) {
  DirectoryEntry e;
  std::memcpy(e.name.data(), record.data(), 8);
  std::memcpy(e.reserved.data(), record.data() + 8, 4);
  e.size = ReadInt32(record, 12);
  e.position = ReadInt32(record, 16);
  return e;
}

std::string DirectoryEntry::Serialize() const {
  std::string out(name.data(), 8);
  out.append(reserved.data(), 4);
  AppendInt32(out, size);
  AppendInt32(out, position);
  return out;
}

KeyDefinition KeyDefinition::Parse(std::string_view record) {
  KeyDefinition k;
  k.key_code = ReadInt16(record, 0);
  k.command = ReadInt16(record, 2);
  std::memcpy(k.argument1.data(), record.data() + 4, kArgument1Width);
  std::memcpy(k.argument2.data(), record.data() + 4 + kArgument1Width, kArgument2Width);
  return k;
}

std::string KeyDefinition::Serialize() const {
  std::string out;
  AppendInt16(out, key_code);
  AppendInt16(out, command);
  out.append(argument1.data(), argument1.size());
  out.append(argument2.data(), argument2.size());
  return out;
}

}  // namespace archive
