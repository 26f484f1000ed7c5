// The colour question's reply filter on any bytes, read in pieces: the keys
// it passes on, and what it learns of the terminal, are those of one read once
// it has given up waiting; no byte comes out that was not fed, in order.
#include "fuzz/fuzz_support.h"
#include "vt/colour_query.h"

namespace {

struct Outcome {
  std::string keys;
  bool answered, direct;
  bool operator==(const Outcome&) const = default;
};

Outcome Filter(std::string_view bytes, std::string_view cuts) {
  vt::ReplyFilter filter;
  std::string keys;
  std::size_t at = 0;
  for (unsigned char cut : cuts) {
    std::size_t end = std::min(bytes.size(), at + 1 + cut % 16);
    filter.Feed(bytes.substr(at, end - at));
    keys += filter.TakeKeys();
    at = end;
    if (at >= bytes.size()) break;
  }
  if (at < bytes.size()) filter.Feed(bytes.substr(at));
  filter.GiveUp();
  keys += filter.TakeKeys();
  return Outcome{keys, filter.answered(), filter.direct_colour()};
}

// Whether `part` is `whole` with some of its bytes left out.
bool Subsequence(std::string_view part, std::string_view whole) {
  std::size_t k = 0;
  for (char c : whole)
    if (k < part.size() && part[k] == c) ++k;
  return k == part.size();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Parts parts = fuzz::Split(data, size);
  Outcome whole = Filter(parts.payload, "");
  Outcome pieces = Filter(parts.payload, parts.keys);
  fuzz::Check(whole == pieces, "reading in pieces changed what the filter found");
  fuzz::Check(Subsequence(whole.keys, parts.payload), "keys that were not fed");
  fuzz::Check(!whole.direct || parts.payload.find("\x1bP") != std::string::npos,
              "direct colour without an answer");
  return 0;
}
