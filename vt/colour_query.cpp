#include "vt/colour_query.h"

#include <algorithm>
#include <array>

namespace vt {

namespace {

enum class Kind { kDeviceAttributes, kSettingReport, kName };

struct Start {
  std::string_view bytes;
  Kind kind;
};

// Every way an answer starts: 7-bit, raw C1 and UTF-8 encoded C1 (the C1
// byte apart from the hex escape, which would take the digit after it).
// clang-format off
constexpr std::array<Start, 12> kStarts = {{
    {"\x1b[?", Kind::kDeviceAttributes},
    {"\x9b?", Kind::kDeviceAttributes},
    {"\xc2\x9b?", Kind::kDeviceAttributes},
    {"\x1bP1$r", Kind::kSettingReport},
    {"\x1bP0$r", Kind::kSettingReport},
    {"\x90" "1$r", Kind::kSettingReport},
    {"\x90" "0$r", Kind::kSettingReport},
    {"\xc2\x90" "1$r", Kind::kSettingReport},
    {"\xc2\x90" "0$r", Kind::kSettingReport},
    {"\x1bP>|", Kind::kName},
    {"\x90>|", Kind::kName},
    {"\xc2\x90>|", Kind::kName},
}};
// clang-format on

// The starts that are keys as well, held only while the run's own answer is awaited.
bool MayBeKeys(std::string_view held) {
  return held == "\x1b" || held == "\x1b[" || held == "\x1bP" || held == "\xc2";
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

int Utf8Continuations(unsigned char lead) {
  if (lead >= 0xC2 && lead <= 0xDF) return 1;
  if (lead >= 0xE0 && lead <= 0xEF) return 2;
  if (lead >= 0xF0 && lead <= 0xF4) return 3;
  return 0;
}

// The length of the string terminator at the front of `rest` (ESC \, or ST
// raw or encoded); 0 when there is none, -1 when `rest` may be the start of one.
int TerminatorLength(std::string_view rest) {
  for (std::string_view st :
       {std::string_view("\x1b\\"), std::string_view("\x9c"), std::string_view("\xc2\x9c")}) {
    if (rest.substr(0, st.size()) == st) return static_cast<int>(st.size());
    if (rest.size() < st.size() && st.substr(0, rest.size()) == rest) return -1;
  }
  return 0;
}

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

void ReplyFilter::Feed(std::string_view bytes, double now) {
  now_ = std::max(now_, now);
  if (bytes.empty()) return;
  arrivals_.emplace_back(pending_.size(), now);
  pending_ += bytes;
  Scan();
}

std::string ReplyFilter::TakeKeys() {
  std::string keys;
  keys.swap(keys_);
  return keys;
}

void ReplyFilter::Expire(double now) {
  now_ = std::max(now_, now);
  Scan();
}

void ReplyFilter::GiveUp() {
  given_up_ = true;
  Scan();
}

double ReplyFilter::ArrivalOf(std::size_t at) const {
  double when = now_;
  for (const auto& [start, time] : arrivals_) {
    if (start > at) break;
    when = time;
  }
  return when;
}

void ReplyFilter::Scan() {
  const std::string_view b = pending_;
  const bool waiting = asked_ && !answered_ && !given_up_;
  deadline_.reset();
  std::size_t i = 0;
  while (i < b.size()) {
    const auto byte = static_cast<unsigned char>(b[i]);
    if (utf8_left_ > 0) {
      if (byte >= 0x80 && byte <= 0xBF) {
        --utf8_left_;
        keys_ += b[i++];
        continue;
      }
      utf8_left_ = 0;
    }
    // Which answer starts here: whole, or cut off by the end of what came.
    const Start* whole = nullptr;
    bool cut = false;
    const std::string_view rest = b.substr(i);
    for (const Start& s : kStarts) {
      if (rest.substr(0, s.bytes.size()) == s.bytes) {
        whole = &s;
        break;
      }
      if (rest.size() < s.bytes.size() && s.bytes.substr(0, rest.size()) == rest) cut = true;
    }
    const double bound = ArrivalOf(i) + kAnswerSeconds;
    if (!whole && cut) {
      if (waiting) break;  // GiveUp or the rest decides
      if (!MayBeKeys(rest) && now_ < bound) {
        deadline_ = bound;
        break;
      }
    }
    if (!whole) {
      utf8_left_ = Utf8Continuations(byte);
      keys_ += b[i++];
      continue;
    }
    // An answer: its bytes up to the first that comes too late, too far on,
    // or breaks its grammar.
    std::size_t limit = std::min(b.size(), i + kLongestReply);
    for (const auto& [start, time] : arrivals_)
      if (start > i && time > bound) {
        limit = std::min(limit, start);
        break;
      }
    const std::string_view body = b.substr(0, limit);
    std::size_t j = i + whole->bytes.size();
    bool complete = false;
    if (whole->kind == Kind::kDeviceAttributes) {
      while (j < body.size() && (IsDigit(body[j]) || body[j] == ';')) ++j;
      if (j < body.size() && body[j] == 'c') {
        ++j;
        complete = true;
        answered_ = true;
      }
    } else if (whole->kind == Kind::kName) {
      const std::size_t name = j;
      while (j < body.size() && body[j] >= 0x20 && body[j] <= 0x7E) ++j;
      const std::size_t name_end = j;
      const int st = j < body.size() ? TerminatorLength(body.substr(j)) : -1;
      if (st > 0) {
        terminal_name_ = std::string(b.substr(name, name_end - name));
        j += static_cast<std::size_t>(st);
        complete = true;
      } else if (st < 0) {
        j = body.size();
      }
    } else {
      const std::size_t report = j;
      while (j < body.size() && (IsDigit(body[j]) || body[j] == ';' || body[j] == ':')) ++j;
      const std::size_t report_end = j;
      if (j < body.size() && body[j] == 'm') ++j;
      const bool sgr = j > report_end;
      const int st = j < body.size() ? TerminatorLength(body.substr(j)) : -1;
      if (st > 0) {
        if (sgr && b.substr(i, whole->bytes.size()).find('1') != std::string_view::npos)
          direct_colour_ =
              direct_colour_ || ReportsDirectBackground(b.substr(report, report_end - report));
        j += static_cast<std::size_t>(st);
        complete = true;
      } else if (st < 0) {
        j = body.size();  // the terminator may be on its way
      }
    }
    if (!complete && j == b.size() && now_ < bound) {
      deadline_ = bound;
      break;  // the rest comes later
    }
    // Complete, or cut short (what came is dropped, the byte that ended it is read afresh).
    i = j;
  }
  // The reads still held keep their times; the one the cut falls in now begins at 0.
  std::vector<std::pair<std::size_t, double>> kept;
  for (std::size_t k = 0; k < arrivals_.size(); ++k) {
    const std::size_t next = k + 1 < arrivals_.size() ? arrivals_[k + 1].first : b.size();
    if (next <= i) continue;
    const std::size_t start = arrivals_[k].first;
    kept.emplace_back(start > i ? start - i : 0, arrivals_[k].second);
  }
  pending_.erase(0, i);
  arrivals_ = std::move(kept);
}

}  // namespace vt
