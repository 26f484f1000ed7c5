// The colour question's reply filter on any bytes, read whole and in pieces
// at times 0, 0.01, 0.02...: no byte comes out that was not fed, in order;
// direct colour only from a DECRQSS answer; and once the wait is given up and
// every bound has passed, nothing is held.
#include "fuzz/fuzz_support.h"
#include "vt/colour_query.h"

namespace {

struct Outcome {
  std::string keys;
  bool answered, direct, held;
};

Outcome Filter(std::string_view bytes, std::string_view cuts) {
  vt::ReplyFilter filter;
  filter.Asked();
  std::string keys;
  std::size_t at = 0;
  double now = 0;
  for (unsigned char cut : cuts) {
    std::size_t end = std::min(bytes.size(), at + 1 + cut % 16);
    filter.Feed(bytes.substr(at, end - at), now);
    now += 0.01 * (cut % 32);
    keys += filter.TakeKeys();
    at = end;
    if (at >= bytes.size()) break;
  }
  if (at < bytes.size()) filter.Feed(bytes.substr(at), now);
  filter.GiveUp();
  filter.Expire(now + 1);
  keys += filter.TakeKeys();
  return Outcome{keys, filter.answered(), filter.direct_colour(), filter.deadline().has_value()};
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
  for (const Outcome& o : {whole, pieces}) {
    fuzz::Check(Subsequence(o.keys, parts.payload), "keys that were not fed");
    fuzz::Check(!o.direct || parts.payload.find("1$r") != std::string::npos,
                "direct colour without an answer");
    fuzz::Check(!o.held, "bytes held after every bound passed");
  }
  return 0;
}
