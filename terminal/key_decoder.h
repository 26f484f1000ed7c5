// Turns the bytes a terminal sends for key presses into PC keys: ordinary
// keys with their code page 437 character, extended keys with their scan code.
//
// The decoder knows nothing of time or devices: the host feeds it the bytes
// it read and asks for keys. Bytes that do not yet make a whole key (a lone
// Esc, the start of an escape sequence, part of a UTF-8 character) stay
// buffered until more bytes come or the host, after a short quiet time, asks
// for them to be settled: a lone Esc is then the Esc key, anything else
// incomplete is dropped. No byte is lost between calls, and nothing the
// decoder does not recognise comes out as stray characters.
//
// Understood: the cursor, editing and function keys of xterm, tmux, rxvt and
// the Linux console in their CSI and SS3 forms, with any modifiers ignored;
// Enter as CR or LF (13), Backspace as DEL or ^H (8); UTF-8 characters that
// code page 437 has (others are dropped). NUL is dropped, since a lone NUL
// would read as the first half of an extended key.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "console/keys.h"

namespace terminal {

class KeyDecoder {
 public:
  // How long a lone Esc waits for the rest of a sequence before it counts as the Esc key.
  static constexpr int kEscapeWaitMs = 50;

  // Appends bytes read from the terminal.
  void Feed(std::string_view bytes) { buffer_.append(bytes); }
  // The next whole key, or nothing. With `settle`, an incomplete sequence at
  // the front is resolved first (lone Esc: the Esc key; others: dropped).
  std::optional<console::Key> Next(bool settle = false);
  // Whether bytes are waiting that make no whole key yet.
  bool Pending() const { return !buffer_.empty(); }

 private:
  enum class Result { kKey, kSkip, kIncomplete };
  // Decodes the key at the front of the buffer; `used` is the bytes it took.
  Result DecodeFront(std::optional<console::Key>* key, std::size_t* used) const;
  Result DecodeEscape(std::optional<console::Key>* key, std::size_t* used) const;
  Result DecodeUtf8(std::optional<console::Key>* key, std::size_t* used) const;

  std::string buffer_;
};

}  // namespace terminal
