// The question a terminal is asked at start, whether it shows direct colour,
// and the reading of what it answers.
//
// The question sets a direct-colour background, asks with DECRQSS for the
// SGR in force, resets the colours and asks for the primary device
// attributes (DA1). Every terminal of the VT100 family answers DA1, and
// answers in order, so the DA1 answer ends the wait: whatever DECRQSS answer
// comes, comes before it. A terminal with direct colour reports the
// background it was given (xterm "48:2::1:2:3", kitty "48:2:1:2:3", either
// separator); one that maps it to its palette reports "48:5:16", and one that
// knows no DECRQSS sends nothing for it.
//
// The replies share the line with the keys typed meanwhile. ReplyFilter
// stands between the terminal and the key decoder: it takes the answers out,
// whole, and passes every other byte on in order. Until it has given up
// waiting, an Esc at the end of what came may start an answer and is held;
// after that an answer still comes out whole but a lone Esc is a key.
#pragma once

#include <string>
#include <string_view>

namespace vt {

// The bytes of the question (its own colours reset at its end).
inline constexpr std::string_view kDirectColourQuery =
    "\x1b[0;48;2;1;2;3m\x1bP$qm\x1b\\\x1b[0m\x1b[c";

// Whether the parameters of a DECRQSS answer for SGR ("0;48:2::1:2:3") hold
// the background the question set, in direct colour.
bool ReportsDirectBackground(std::string_view sgr);

class ReplyFilter {
 public:
  // An answer longer than this is no answer: its bytes go on as keys.
  static constexpr std::size_t kLongestReply = 64;

  // Appends bytes read from the terminal.
  void Feed(std::string_view bytes);
  // The bytes that are no part of an answer, in order, since the last call.
  std::string TakeKeys();
  // Stops waiting for the answers: a lone Esc held at the end goes to the keys.
  void GiveUp();

  // Whether the DA1 answer came: nothing more is owed.
  bool answered() const { return answered_; }
  // Whether a DECRQSS answer reported the question's background in direct colour.
  bool direct_colour() const { return direct_colour_; }

 private:
  // Moves what can be decided from the front of `pending_` to `keys_`.
  void Scan();

  std::string pending_;
  std::string keys_;
  bool answered_ = false;
  bool direct_colour_ = false;
  bool given_up_ = false;
};

}  // namespace vt
