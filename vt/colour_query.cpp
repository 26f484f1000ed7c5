#include "vt/colour_query.h"

#include <vector>

namespace vt {

namespace {

constexpr char kEsc = '\x1b';

bool IsParameter(char c) { return c >= 0x30 && c <= 0x3F; }
bool IsIntermediate(char c) { return c >= 0x20 && c <= 0x2F; }
bool IsFinal(char c) { return c >= 0x40 && c <= 0x7E; }

}  // namespace

bool ReportsDirectBackground(std::string_view sgr) {
  // The parameters, split at both separators; an empty one stays (the colour space of 48:2::r:g:b).
  std::vector<std::string_view> p;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= sgr.size(); ++i)
    if (i == sgr.size() || sgr[i] == ';' || sgr[i] == ':') {
      p.push_back(sgr.substr(start, i - start));
      start = i + 1;
    }
  for (std::size_t i = 0; i + 4 < p.size(); ++i) {
    if (p[i] != "48" || p[i + 1] != "2") continue;
    std::size_t k = i + 2;
    if (p[k].empty() && k + 3 < p.size()) ++k;  // colour space left out
    if (k + 2 < p.size() && p[k] == "1" && p[k + 1] == "2" && p[k + 2] == "3") return true;
  }
  return false;
}

void ReplyFilter::Feed(std::string_view bytes) {
  pending_ += bytes;
  Scan();
}

std::string ReplyFilter::TakeKeys() {
  std::string keys;
  keys.swap(keys_);
  return keys;
}

void ReplyFilter::GiveUp() {
  given_up_ = true;
  Scan();
}

void ReplyFilter::Scan() {
  std::size_t i = 0;
  const std::string& b = pending_;
  while (i < b.size()) {
    if (answered_) {
      keys_.append(b, i, std::string::npos);
      i = b.size();
      break;
    }
    if (b[i] != kEsc) {
      keys_ += b[i++];
      continue;
    }
    if (i + 1 == b.size()) {
      if (!given_up_) break;  // perhaps the start of an answer
      keys_ += b[i++];
      continue;
    }
    if (b[i + 1] == 'P') {
      // A DECRQSS answer ("1$r" or "0$r" and on) up to its string terminator;
      // anything else after Esc P is keys (Alt with P), as is Esc P alone at
      // the end once the wait is over.
      std::string_view start = std::string_view(b).substr(i + 2, 3);
      bool answer_start = std::string_view("1$r").substr(0, start.size()) == start ||
                          std::string_view("0$r").substr(0, start.size()) == start;
      if (!answer_start || (start.empty() && given_up_)) {
        keys_ += b[i++];
        continue;
      }
      std::size_t end = b.find("\x1b\\", i + 2);
      if (end == std::string::npos && b.size() - i <= kLongestReply) break;  // the rest comes later
      if (end == std::string::npos || end + 2 - i > kLongestReply) {
        keys_ += b[i++];
        continue;
      }
      std::string_view body(b.data() + i + 2, end - i - 2);
      if (body.substr(0, 3) == "1$r" && body.size() > 3 && body.back() == 'm')
        direct_colour_ = direct_colour_ || ReportsDirectBackground(body.substr(3, body.size() - 4));
      i = end + 2;
      continue;
    }
    if (b[i + 1] == '[' && i + 2 < b.size() && b[i + 2] == '?') {
      // CSI ? parameters final: 'c' is the DA1 answer; no key starts so.
      std::size_t j = i + 3;
      while (j < b.size() && IsParameter(b[j])) ++j;
      while (j < b.size() && IsIntermediate(b[j])) ++j;
      if (j == b.size() && b.size() - i <= kLongestReply) break;
      if (j == b.size() || j + 1 - i > kLongestReply) {
        keys_ += b[i++];
        continue;
      }
      if (IsFinal(b[j]) && b[j] == 'c') {
        answered_ = true;
        i = j + 1;
        continue;
      }
      keys_.append(b, i, j + 1 - i);
      i = j + 1;
      continue;
    }
    if (b[i + 1] == '[' && i + 2 == b.size() && !given_up_) break;  // ESC [ alone: wait
    keys_ += b[i++];
  }
  pending_.erase(0, i);
}

}  // namespace vt
