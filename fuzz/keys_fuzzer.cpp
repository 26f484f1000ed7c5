// The key decoder on any bytes, read in pieces: pieces that begin anywhere but
// just after an Esc (where Alt is told from Esc by the read) give the same keys
// as one read; no key is an ordinary NUL; once settled, nothing is left.
#include <vector>

#include "fuzz/fuzz_support.h"
#include "vt/key_decoder.h"

namespace {

std::vector<console::Key> Decode(std::string_view bytes, std::string_view cuts) {
  vt::KeyDecoder decoder;
  std::vector<console::Key> keys;
  auto take = [&](bool settle) {
    while (std::optional<console::Key> key = decoder.Next(settle)) keys.push_back(*key);
  };
  std::size_t at = 0;
  for (unsigned char cut : cuts) {
    std::size_t end = std::min(bytes.size(), at + 1 + cut % 16);
    while (end < bytes.size() && end > at && bytes[end - 1] == '\x1B') ++end;
    decoder.Feed(bytes.substr(at, end - at));
    take(false);
    at = end;
    if (at >= bytes.size()) break;
  }
  if (at < bytes.size()) decoder.Feed(bytes.substr(at));
  take(false);
  take(true);
  fuzz::Check(!decoder.Pending(), "bytes are left after settling");
  return keys;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Parts parts = fuzz::Split(data, size);
  std::vector<console::Key> whole = Decode(parts.payload, "");
  std::vector<console::Key> pieces = Decode(parts.payload, parts.keys);
  fuzz::Check(whole == pieces, "reading in pieces changed the keys");
  for (const console::Key& key : whole)
    fuzz::Check(key.extended() || key.character() != '\0', "an ordinary NUL key");
  return 0;
}
