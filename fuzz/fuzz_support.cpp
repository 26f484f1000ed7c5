/*
 * Packs keys and payload into one byte string and takes it apart again, and gives the process one
 * reusable scratch folder. Split reverses Join, and Keys reads what KeyBytes wrote, so a change to
 * either layout must be made on both sides. The folder's path sits in one global, filled on first
 * use.
 */
#include "fuzz/fuzz_support.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

namespace fuzz {

namespace {

std::filesystem::path g_scratch;

// Takes the error_code overload because an exception leaving an atexit handler would end the
// process through std::terminate.
void RemoveScratch() {
  std::error_code ignored;
  if (!g_scratch.empty()) std::filesystem::remove_all(g_scratch, ignored);
}

}  // namespace

Parts Split(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return {std::string(reinterpret_cast<const char*>(data), size), ""};
  std::size_t n = data[0] | (std::size_t{data[1]} << 8);
  std::string_view rest(reinterpret_cast<const char*>(data) + 2, size - 2);
  // A length past the end is cut to what is left: 05 00 'a' 'b' gives the keys "ab" and an empty
  // payload.
  if (n > rest.size()) n = rest.size();
  return {std::string(rest.substr(0, n)), std::string(rest.substr(n))};
}

std::string Join(std::string_view keys, std::string_view payload) {
  std::string out;
  // The length keeps 16 bits, so keys must stay under 65536 bytes to split back.
  out.push_back(static_cast<char>(keys.size() & 0xFF));
  out.push_back(static_cast<char>((keys.size() >> 8) & 0xFF));
  out += keys;
  out += payload;
  return out;
}

std::vector<std::optional<console::Key>> Keys(std::string_view bytes) {
  std::vector<std::optional<console::Key>> keys;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    // A zero in last place has no scan code after it and becomes an ordinary key.
    if (bytes[i] == '\0' && i + 1 < bytes.size()) {
      keys.push_back(console::Key::Extended(static_cast<unsigned char>(bytes[++i])));
    } else {
      keys.push_back(console::Key(bytes[i]));
    }
  }
  return keys;
}

std::string KeyBytes(const std::vector<console::Key>& keys) {
  std::string bytes;
  for (const console::Key& k : keys) {
    if (k.extended()) {
      bytes.push_back('\0');
      bytes.push_back(static_cast<char>(k.scan()));
    } else {
      bytes.push_back(k.character());
    }
  }
  return bytes;
}

std::filesystem::path FreshScratchFolder() {
  if (g_scratch.empty()) {
    // In memory where the machine has it: the tools sync every file they write.
    std::filesystem::path base = std::getenv("TMPDIR") == nullptr && ::access("/dev/shm", W_OK) == 0
                                     ? std::filesystem::path("/dev/shm")
                                     : std::filesystem::temp_directory_path();
    std::string pattern = (base / "wadshell-fuzz-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) Fail("no scratch folder");
    g_scratch = pattern;
    std::atexit(RemoveScratch);
  }
  for (const auto& entry : std::filesystem::directory_iterator(g_scratch))
    std::filesystem::remove_all(entry.path());
  return g_scratch;
}

void Fail(const std::string& what) {
  std::fprintf(stderr, "fuzz check failed: %s\n", what.c_str());
  std::abort();
}

}  // namespace fuzz
