// UTF-8, the encoding of the host's names, command lines and terminals, and
// of wadpack's sources: the project's one decoder, encoder and counter.
//
// Only well-formed UTF-8 decodes: no overlong forms, no surrogates, nothing
// beyond U+10FFFF. Where the bytes are not, the decoder says how many to
// pass over (the longest start of a character they make, at least one byte),
// so a reader that goes on after a bad byte reads every good character that
// follows. Bytes that could still become a character when more come are told
// apart from bad ones, for readers of a stream that arrives in pieces.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace console {

struct Utf8Char {
  enum class Kind {
    kCharacter,   // `cp` is the character, `length` its bytes
    kIncomplete,  // the text ends inside a well-formed start of a character
    kMalformed,   // no character starts here; `length` bytes are to be passed over
  };
  Kind kind;
  char32_t cp;
  std::size_t length;
};

// The character at the front of `text`, which must not be empty.
Utf8Char DecodeUtf8(std::string_view text);
// The UTF-8 bytes of `cp`, a Unicode scalar value (not a surrogate, at most U+10FFFF).
std::string EncodeUtf8(char32_t cp);
// The characters of UTF-8 text, counted by their first bytes.
std::size_t Utf8Length(std::string_view text);

// Text from a file or a command line made safe to show in a message on a
// terminal: every control character a terminal would act on is written as an
// escape instead, C0 and DEL as \x1b, C1 as \u009b, and a byte that is no
// UTF-8 (which an 8-bit terminal might take for C1) as \xe9. The rest,
// backslashes included, stays as it is.
std::string EscapedControls(std::string_view text);

}  // namespace console
