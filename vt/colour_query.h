// The question a terminal is asked at start, whether it shows direct colour,
// and the reading of what it answers.
//
// The question sets a direct-colour background, asks with DECRQSS for the
// SGR in force, resets the colours, asks the terminal's name and version
// (XTVERSION, which tmux, xterm and several emulators answer and the others
// ignore) and asks for the primary device attributes (DA1). Every terminal of the VT100 family
// answers DA1, and answers in order, so the DA1 answer ends the wait: whatever DECRQSS answer
// comes, comes before it. A terminal with direct colour reports the
// background it was given (xterm "48:2::1:2:3", kitty "48:2:1:2:3", either
// separator); one that maps it to its palette reports "48:5:16", and one that
// knows no DECRQSS sends nothing for it.
//
// The replies share the line with the keys typed meanwhile. ReplyFilter
// stands between the terminal and the key decoder for the whole run: an
// answer is only ever taken as an answer, also one that comes late or was
// owed to an earlier run on the same terminal, and every other byte passes on
// in order. Answers come in 7-bit form (ESC [ ?, ESC P) or 8-bit form (the
// C1 bytes CSI, DCS and ST, raw or UTF-8 encoded; a raw one only where no
// UTF-8 character is under way).
//
// An answer is recognised by its start ("ESC [ ?", "ESC P 1 $ r", "ESC P 0 $
// r", "ESC P > |") and read by its grammar (DA1: digits and ';' up to 'c';
// DECRQSS for SGR: digits, ';' and ':', an 'm', the string terminator; the
// name: printable characters up to the string terminator). A byte the
// grammar does not allow ends it there: what came before is dropped as a
// broken answer and that byte is read afresh. An answer comes whole within
// kAnswerSeconds of its first byte; bytes that arrive later are no part of
// it, and one not complete by then is dropped (Expire), so keys typed after
// it go on at once. The filter keeps no clock: time is passed in.
//
// While the run's own answer is awaited (from Asked until GiveUp or the DA1 answer), an
// Esc, "ESC [" or "ESC P" at the end of what came may start an answer and is
// held; after that they are keys at once, and only an unmistakable start is
// held, on the bound.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vt {

// The bytes of the question (its own colours reset at its end).
inline constexpr std::string_view kDirectColourQuery =
    "\x1b[0;48;2;1;2;3m\x1bP$qm\x1b\\\x1b[0m\x1b[>0q\x1b[c";

// Whether the parameters of a DECRQSS answer for SGR ("0;48:2::1:2:3") hold
// the background the question set, in direct colour.
bool ReportsDirectBackground(std::string_view sgr);

class ReplyFilter {
 public:
  // An answer longer than this is no answer: it ends where the bound falls.
  static constexpr std::size_t kLongestReply = 64;
  // How long an answer may take from its first byte to its last.
  static constexpr double kAnswerSeconds = 0.15;

  // Appends bytes read from the terminal at `now` (seconds on any clock the
  // caller keeps to).
  void Feed(std::string_view bytes, double now = 0);
  // The bytes that are no part of an answer, in order, since the last call.
  std::string TakeKeys();
  // Settles what has waited past its bound by `now`: an answer not complete
  // is dropped, a start that made no answer goes on as keys.
  void Expire(double now);
  // When the bytes held now are settled by Expire at the latest; nothing
  // when none are held, or they wait for GiveUp.
  std::optional<double> deadline() const { return deadline_; }
  // The question went out: its answer is awaited.
  void Asked() { asked_ = true; }
  // Stops waiting for the run's own answer: an Esc held at the end goes to the keys.
  void GiveUp();

  // Whether a DA1 answer came: nothing more is owed.
  bool answered() const { return answered_; }
  // Whether a DECRQSS answer reported the question's background in direct colour.
  bool direct_colour() const { return direct_colour_; }
  // The name and version the terminal gave ("tmux 3.3a"), or "".
  const std::string& terminal_name() const { return terminal_name_; }

 private:
  // Moves what can be decided from the front of `pending_` to `keys_`.
  void Scan();
  // When the byte at `at` of `pending_` came.
  double ArrivalOf(std::size_t at) const;

  std::string pending_;
  // Where in `pending_` each read began, and when it came.
  std::vector<std::pair<std::size_t, double>> arrivals_;
  std::string keys_;
  std::string terminal_name_;
  double now_ = 0;  // the latest time fed or expired
  std::optional<double> deadline_;
  int utf8_left_ = 0;  // continuation bytes owed to a UTF-8 character passed on as keys
  bool answered_ = false;
  bool direct_colour_ = false;
  bool asked_ = false;
  bool given_up_ = false;
};

}  // namespace vt
