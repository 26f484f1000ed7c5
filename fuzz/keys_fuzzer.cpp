// The key decoder on any bytes, read in pieces: pieces that begin anywhere but
// just after an Esc (where Alt is told from Esc by the read) give the same keys
// as one read; no key is an ordinary NUL; once settled, nothing is left.
// And the UTF-8 decoder under it on the same bytes: every step passes over
// one to four bytes, a character encodes back to the bytes it came from, and
// only the end of the bytes leaves a character unfinished.
#include <vector>

#include "fuzz/fuzz_support.h"
#include "model/utf8.h"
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

void CheckUtf8(std::string_view bytes) {
  using Kind = console::Utf8Char::Kind;
  std::size_t characters = 0;
  bool well_formed = true;
  for (std::size_t at = 0; at < bytes.size();) {
    const console::Utf8Char c = console::DecodeUtf8(bytes.substr(at));
    fuzz::Check(c.length >= 1 && c.length <= 4 && at + c.length <= bytes.size(),
                "a UTF-8 step outside 1..4 bytes or past the end");
    if (c.kind == Kind::kCharacter) {
      fuzz::Check(console::EncodeUtf8(c.cp) == bytes.substr(at, c.length),
                  "a UTF-8 character does not encode back to its bytes");
      ++characters;
    } else {
      well_formed = false;
    }
    if (c.kind == Kind::kIncomplete)
      fuzz::Check(at + c.length == bytes.size(), "an unfinished character before the end");
    at += c.length;
  }
  if (well_formed)
    fuzz::Check(console::Utf8Length(bytes) == characters, "the count differs from the decoding");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Parts parts = fuzz::Split(data, size);
  CheckUtf8(parts.payload);
  std::vector<console::Key> whole = Decode(parts.payload, "");
  std::vector<console::Key> pieces = Decode(parts.payload, parts.keys);
  fuzz::Check(whole == pieces, "reading in pieces changed the keys");
  for (const console::Key& key : whole)
    fuzz::Check(key.extended() || key.character() != '\0', "an ordinary NUL key");
  return 0;
}
