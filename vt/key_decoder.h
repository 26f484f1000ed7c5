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
//
// A terminal sends a key pressed with Alt as Esc and the key, in one write.
// So Esc followed in the same read by a printable character is that
// character with Alt: the PC's Alt key for it, or nothing where the PC has
// none. An Esc at the end of one read and a character at the start of the
// next are two keys, as when Esc and then a letter were pressed.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/keys.h"

namespace vt {

class KeyDecoder {
 public:
  // How long a lone Esc waits for the rest of a sequence before it counts as the Esc key.
  static constexpr int kEscapeWaitMs = 50;

  // Appends the bytes of one read from the terminal.
  void Feed(std::string_view bytes);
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
  // The UTF-8 character that starts at `start`; `used` counts from there.
  Result DecodeUtf8(std::size_t start, std::optional<console::Key>* key, std::size_t* used) const;
  // Whether the bytes at `at` and the one before it came in different reads.
  bool ReadStartsAt(std::size_t at) const;
  // Drops the first `count` bytes.
  void Consume(std::size_t count);

  std::string buffer_;
  // Where in the buffer each read after the first still in it began.
  std::vector<std::size_t> read_starts_;
};

// The bytes an xterm-like terminal sends for a key, as the decoder reads
// them back: a character as its code page 437 glyph in UTF-8 (a control code
// as itself), an extended key as its escape sequence, Alt and a letter or
// digit as Esc before it. Empty for a key no terminal sends.
std::string KeyBytes(const console::Key& key);

}  // namespace vt
