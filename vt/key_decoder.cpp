#include "vt/key_decoder.h"

#include "model/cp437.h"
#include "model/keys.h"
#include "model/utf8.h"

namespace vt {

using console::kBackspace, console::kDel, console::kDown, console::kEnd, console::kEnter,
    console::kEsc, console::kF1, console::kF11, console::kF12, console::kHome, console::kIns,
    console::kLeft, console::kPgDn, console::kPgUp, console::kRight, console::kUp;
using console::Key;

namespace {

// The key of a final letter shared by the CSI and SS3 forms (ESC [ A, ESC O A, ...); 0 if none.
int LetterScan(char final) {
  switch (final) {
    case 'A':
      return kUp;
    case 'B':
      return kDown;
    case 'C':
      return kRight;
    case 'D':
      return kLeft;
    case 'H':
      return kHome;
    case 'F':
      return kEnd;
    case 'P':
      return kF1;
    case 'Q':
      return kF1 + 1;
    case 'R':
      return kF1 + 2;
    case 'S':
      return kF1 + 3;
    default:
      return 0;
  }
}

// The key of ESC [ n ~ (and rxvt's ^ $ @ forms, which carry modifiers); 0 if none.
int TildeScan(int n) {
  switch (n) {
    case 1:
    case 7:
      return kHome;
    case 2:
      return kIns;
    case 3:
      return kDel;
    case 4:
    case 8:
      return kEnd;
    case 5:
      return kPgUp;
    case 6:
      return kPgDn;
    case 11:
    case 12:
    case 13:
    case 14:
    case 15:
      return kF1 + (n - 11);
    case 17:
    case 18:
    case 19:
    case 20:
    case 21:
      return kF1 + 5 + (n - 17);
    case 23:
      return kF11;
    case 24:
      return kF12;
    default:
      return 0;
  }
}

bool IsParameter(unsigned char c) { return c >= 0x30 && c <= 0x3F; }
bool IsIntermediate(unsigned char c) { return c >= 0x20 && c <= 0x2F; }
bool IsFinal(unsigned char c) { return c >= 0x40 && c <= 0x7E; }

}  // namespace

void KeyDecoder::Feed(std::string_view bytes) {
  if (bytes.empty()) return;
  if (!buffer_.empty()) read_starts_.push_back(buffer_.size());
  buffer_.append(bytes);
}

bool KeyDecoder::ReadStartsAt(std::size_t at) const {
  for (std::size_t start : read_starts_)
    if (start == at) return true;
  return false;
}

void KeyDecoder::Consume(std::size_t count) {
  buffer_.erase(0, count);
  std::vector<std::size_t> kept;
  for (std::size_t start : read_starts_)
    if (start > count) kept.push_back(start - count);
  read_starts_ = std::move(kept);
}

std::optional<Key> KeyDecoder::Next(bool settle) {
  while (!buffer_.empty()) {
    std::optional<Key> key;
    std::size_t used = 0;
    Result result = DecodeFront(&key, &used);
    if (result == Result::kIncomplete) {
      if (!settle) return std::nullopt;
      // Nothing more came: a lone Esc is the key itself; Esc O was no SS3
      // sequence but Alt-O from one read, or Esc and then O; a cut sequence is noise.
      if (buffer_ == "\x1bO" && ReadStartsAt(1)) {
        Consume(1);
        return Key(kEsc);
      }
      std::optional<Key> settled;
      if (buffer_ == "\x1b") settled = Key(kEsc);
      if (buffer_ == "\x1bO") settled = console::AltKey('O');
      Consume(buffer_.size());
      return settled;
    }
    Consume(used);
    if (result == Result::kKey) return key;
  }
  return std::nullopt;
}

KeyDecoder::Result KeyDecoder::DecodeFront(std::optional<Key>* key, std::size_t* used) const {
  auto c = static_cast<unsigned char>(buffer_[0]);
  *used = 1;
  if (c == 0x1b) return DecodeEscape(key, used);
  if (c >= 0x80) return DecodeUtf8(0, key, used);
  if (c == 0) return Result::kSkip;
  if (c == '\r' || c == '\n') {
    *key = Key(kEnter);
  } else if (c == 0x7F || c == 0x08) {
    *key = Key(kBackspace);
  } else {
    *key = Key(static_cast<char>(c));
  }
  return Result::kKey;
}

KeyDecoder::Result KeyDecoder::DecodeEscape(std::optional<Key>* key, std::size_t* used) const {
  const std::string& b = buffer_;
  if (b.size() < 2) return Result::kIncomplete;
  const auto second = static_cast<unsigned char>(b[1]);
  if (second != '[' && second != 'O') {
    const bool same_read = !ReadStartsAt(1);
    if (same_read && second >= 0x20 && second < 0x7F) {
      // A printable character pressed with Alt; where the PC has no such key, nothing.
      *used = 2;
      *key = console::AltKey(static_cast<char>(second));
      return *key ? Result::kKey : Result::kSkip;
    }
    if (same_read && second >= 0x80) {
      // Alt with a character beyond ASCII: no PC key has it; the character goes too.
      Result result = DecodeUtf8(1, key, used);
      *key = std::nullopt;
      ++*used;
      return result == Result::kIncomplete ? result : Result::kSkip;
    }
    // Esc followed by another Esc, a control code, or a key of a later read:
    // the Esc stands alone and the next byte is read as a key of its own.
    *key = Key(kEsc);
    *used = 1;
    return Result::kKey;
  }
  // Esc [ and Esc O start a sequence even when its rest comes in a later read.
  if (b.size() < 3) return Result::kIncomplete;
  bool ss3 = b[1] == 'O';

  // The Linux console's F1..F5: ESC [ [ A..E.
  if (!ss3 && b[2] == '[') {
    if (b.size() < 4) return Result::kIncomplete;
    *used = 4;
    if (b[3] >= 'A' && b[3] <= 'E') {
      *key = Key::Extended(kF1 + (b[3] - 'A'));
      return Result::kKey;
    }
    return Result::kSkip;
  }

  // ESC [ or ESC O, parameter bytes, intermediate bytes, one final byte.
  std::size_t i = 2;
  while (i < b.size() && IsParameter(static_cast<unsigned char>(b[i]))) ++i;
  std::size_t params_end = i;
  // rxvt ends its shifted keys with '$' (ESC [ 5 $), which is an intermediate byte elsewhere.
  bool rxvt_dollar = i < b.size() && b[i] == '$' && params_end > 2;
  if (!rxvt_dollar) {
    while (i < b.size() && IsIntermediate(static_cast<unsigned char>(b[i]))) ++i;
  }
  if (i >= b.size()) return Result::kIncomplete;
  auto final = static_cast<unsigned char>(b[i]);
  if (!rxvt_dollar && !IsFinal(final)) {
    // A broken sequence: drop what came before the stray byte and read that byte afresh.
    *used = i;
    return Result::kSkip;
  }
  *used = i + 1;

  std::string_view params(b.data() + 2, params_end - 2);
  if (i != params_end && !rxvt_dollar) return Result::kSkip;  // intermediates: not a key
  if (!params.empty() && (params[0] < '0' || params[0] > ';')) return Result::kSkip;  // private
  int first = 0;
  bool have_first = false;
  for (char p : params) {
    if (p < '0' || p > '9') break;
    first = first * 10 + (p - '0');
    have_first = true;
    if (first > 1000) return Result::kSkip;
  }

  int scan = 0;
  if (final == '~' || final == '^' || final == '$' || final == '@') {
    if (!ss3 && have_first) scan = TildeScan(first);
  } else {
    scan = LetterScan(static_cast<char>(final));
  }
  if (scan == 0) return Result::kSkip;
  *key = Key::Extended(scan);
  return Result::kKey;
}

KeyDecoder::Result KeyDecoder::DecodeUtf8(std::size_t start, std::optional<Key>* key,
                                          std::size_t* used) const {
  const console::Utf8Char c = console::DecodeUtf8(std::string_view(buffer_).substr(start));
  *used = c.length;
  if (c.kind == console::Utf8Char::Kind::kIncomplete) return Result::kIncomplete;
  // A bad byte goes alone; what follows it is read afresh.
  if (c.kind == console::Utf8Char::Kind::kMalformed) return Result::kSkip;
  std::optional<std::uint8_t> code = console::UnicodeToCp437(c.cp);
  if (!code || *code == 0) return Result::kSkip;
  *key = Key(static_cast<char>(*code));
  return Result::kKey;
}

namespace {

struct SentKey {
  int scan;
  const char* bytes;
};

constexpr SentKey kSentKeys[] = {
    {console::kUp, "\x1b[A"},       {console::kDown, "\x1b[B"},     {console::kRight, "\x1b[C"},
    {console::kLeft, "\x1b[D"},     {console::kHome, "\x1b[H"},     {console::kEnd, "\x1b[F"},
    {console::kIns, "\x1b[2~"},     {console::kDel, "\x1b[3~"},     {console::kPgUp, "\x1b[5~"},
    {console::kPgDn, "\x1b[6~"},    {console::kF1, "\x1bOP"},       {console::kF1 + 1, "\x1bOQ"},
    {console::kF1 + 2, "\x1bOR"},   {console::kF1 + 3, "\x1bOS"},   {console::kF1 + 4, "\x1b[15~"},
    {console::kF1 + 5, "\x1b[17~"}, {console::kF1 + 6, "\x1b[18~"}, {console::kF1 + 7, "\x1b[19~"},
    {console::kF1 + 8, "\x1b[20~"}, {console::kF1 + 9, "\x1b[21~"}, {console::kF11, "\x1b[23~"},
    {console::kF12, "\x1b[24~"},
};

}  // namespace

std::string KeyBytes(const console::Key& key) {
  if (!key.extended()) {
    auto code = static_cast<std::uint8_t>(key.character());
    if (code < 0x20 || code == 0x7F) return std::string(1, static_cast<char>(code));
    return console::Cp437Utf8(code);
  }
  for (const SentKey& k : kSentKeys)
    if (k.scan == key.scan()) return k.bytes;
  for (char c : std::string_view("abcdefghijklmnopqrstuvwxyz0123456789-="))
    if (console::AltKey(c) == key) return std::string("\x1b") + c;
  return "";
}

}  // namespace vt
