#include "vt/key_decoder.h"

#include <gtest/gtest.h>

#include <vector>

namespace vt {
namespace {

using console::Key;

Key Ext(int scan) { return Key::Extended(scan); }

// Every key the bytes give, settling what is left at the end as after a quiet spell.
std::vector<Key> DecodeAll(std::string_view bytes) {
  KeyDecoder d;
  d.Feed(bytes);
  std::vector<Key> keys;
  while (std::optional<Key> k = d.Next()) keys.push_back(*k);
  while (std::optional<Key> k = d.Next(true)) keys.push_back(*k);
  EXPECT_FALSE(d.Pending());
  return keys;
}

struct Case {
  const char* what;
  std::string bytes;
  std::vector<Key> keys;
};

TEST(KeyDecoder, TerminalSequencesGivePcCodes) {
  const std::vector<Case> cases = {
      // Cursor keys: normal and application mode, and with modifiers (ignored).
      {"up", "\x1b[A", {Ext(72)}},
      {"down", "\x1b[B", {Ext(80)}},
      {"right", "\x1b[C", {Ext(77)}},
      {"left", "\x1b[D", {Ext(75)}},
      {"ss3 up", "\x1bOA", {Ext(72)}},
      {"ss3 down", "\x1bOB", {Ext(80)}},
      {"ctrl up", "\x1b[1;5A", {Ext(72)}},
      {"shift left", "\x1b[1;2D", {Ext(75)}},
      // Home and End in all their forms.
      {"home csi H", "\x1b[H", {Ext(71)}},
      {"end csi F", "\x1b[F", {Ext(79)}},
      {"home ss3", "\x1bOH", {Ext(71)}},
      {"end ss3", "\x1bOF", {Ext(79)}},
      {"home 1~", "\x1b[1~", {Ext(71)}},
      {"end 4~", "\x1b[4~", {Ext(79)}},
      {"home 7~", "\x1b[7~", {Ext(71)}},
      {"end 8~", "\x1b[8~", {Ext(79)}},
      {"home rxvt ctrl", "\x1b[7^", {Ext(71)}},
      {"end rxvt shift", "\x1b[8$", {Ext(79)}},
      // Editing and page keys.
      {"ins", "\x1b[2~", {Ext(82)}},
      {"del", "\x1b[3~", {Ext(83)}},
      {"pgup", "\x1b[5~", {Ext(73)}},
      {"pgdn", "\x1b[6~", {Ext(81)}},
      {"ctrl pgdn", "\x1b[6;5~", {Ext(81)}},
      // Function keys: xterm SS3, xterm/rxvt tilde, the Linux console.
      {"f1 ss3", "\x1bOP", {Ext(59)}},
      {"f2 ss3", "\x1bOQ", {Ext(60)}},
      {"f3 ss3", "\x1bOR", {Ext(61)}},
      {"f4 ss3", "\x1bOS", {Ext(62)}},
      {"f1 csi mod", "\x1b[1;2P", {Ext(59)}},
      {"f1 11~", "\x1b[11~", {Ext(59)}},
      {"f4 14~", "\x1b[14~", {Ext(62)}},
      {"f5", "\x1b[15~", {Ext(63)}},
      {"f6", "\x1b[17~", {Ext(64)}},
      {"f10", "\x1b[21~", {Ext(68)}},
      {"linux f1", "\x1b[[A", {Ext(59)}},
      {"linux f5", "\x1b[[E", {Ext(63)}},
      // Enter and Backspace whatever the terminal sends; control keys as codes.
      {"cr", "\r", {'\r'}},
      {"lf", "\n", {'\r'}},
      {"del as backspace", "\x7f", {'\b'}},
      {"ctrl-h", "\x08", {'\b'}},
      {"ctrl keys", "\x03\x11\x13\x18", {'\x03', '\x11', '\x13', '\x18'}},
      {"tab", "\t", {'\t'}},
      // Several keys in one read, none lost.
      {"burst", "a\x1b[Ab\x1bOPc", {'a', Ext(72), 'b', Ext(59), 'c'}},
      // Unknown or foreign sequences vanish without stray characters.
      {"unknown tilde", "\x1b[99~x", {'x'}},
      {"mouse sgr", "\x1b[<0;10;5Mx", {'x'}},
      {"focus in", "\x1b[Iy", {'y'}},
      {"keypad begin", "\x1b[E\x1bOE", {}},
      {"shift tab", "\x1b[Z", {}},
      {"unknown linux", "\x1b[[Zq", {'q'}},
      {"kitty", "\x1b[97;5u", {}},
      {"broken by a control byte", "\x1b[1\rz", {'\r', 'z'}},
      // NUL would look like the first half of an extended key.
      {"nul dropped", std::string("a\0b", 3), {'a', 'b'}},
      // Esc: alone, twice, before a control code or a cursor key.
      {"lone esc", "\x1b", {'\x1b'}},
      {"esc esc", "\x1b\x1b", {'\x1b', '\x1b'}},
      {"esc then up", "\x1b\x1b[A", {'\x1b', Ext(72)}},
      {"esc then enter", "\x1b\r", {'\x1b', '\r'}},
      // Alt with a letter, digit, minus or equals: the PC's Alt keys, either case alike.
      {"alt-x", "\x1bx", {Ext(45)}},
      {"alt-v and alt-shift-v", "\x1bv\x1bV", {Ext(47), Ext(47)}},
      {"alt-q a z m",
       "\x1bq\x1b"
       "a\x1bz\x1bm",
       {Ext(16), Ext(30), Ext(44), Ext(50)}},
      {"alt-1 9 0",
       "\x1b"
       "1\x1b"
       "9\x1b"
       "0",
       {Ext(120), Ext(128), Ext(129)}},
      {"alt-minus equals", "\x1b-\x1b=", {Ext(130), Ext(131)}},
      {"alt-o, no ss3", "\x1bo", {Ext(24)}},
      {"alt-shift-o alone", "\x1bO", {Ext(24)}},
      // Alt combinations the PC has no key for are dropped whole.
      {"alt-space semicolon", "\x1b \x1b;a", {'a'}},
      {"alt-e acute",
       "\x1b\xc3\xa9"
       "b",
       {'b'}},
      // A sequence cut short is dropped once nothing more comes.
      {"cut csi", "\x1b[1;", {}},
      {"alt-[ alone", "\x1b[", {}},
      // UTF-8: characters of code page 437 come as their codes, others are dropped.
      {"e acute", "\xc3\xa9", {'\x82'}},
      {"full block", "\xe2\x96\x88", {'\xdb'}},
      {"smiley", "\xe2\x98\xba", {'\x01'}},
      {"euro sign",
       "\xe2\x82\xac"
       "a",
       {'a'}},
      {"emoji",
       "\xf0\x9f\x98\x80"
       "b",
       {'b'}},
      {"overlong",
       "\xc0\xaf"
       "c",
       {'c'}},
      {"stray continuation",
       "\x80"
       "d",
       {'d'}},
      {"lead then ascii",
       "\xc3"
       "e",
       {'e'}},
      {"cut utf-8", "\xe2\x96", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(DecodeAll(c.bytes), c.keys) << c.what;
}

TEST(KeyDecoder, IncompleteSequenceWaitsForTheRest) {
  KeyDecoder d;
  d.Feed("\x1b");
  EXPECT_FALSE(d.Next().has_value());
  EXPECT_TRUE(d.Pending());
  d.Feed("[");
  EXPECT_FALSE(d.Next().has_value());
  d.Feed("5");
  EXPECT_FALSE(d.Next().has_value());
  d.Feed("~");
  EXPECT_EQ(d.Next(), Ext(73));
  EXPECT_FALSE(d.Pending());

  // UTF-8 split across reads.
  d.Feed("\xe2");
  EXPECT_FALSE(d.Next().has_value());
  d.Feed("\x96\x91");
  EXPECT_EQ(d.Next(), Key('\xb0'));
}

TEST(KeyDecoder, EscAndACharacterOfALaterReadAreTwoKeys) {
  for (const char* later : {"v", "O"}) {
    KeyDecoder d;
    d.Feed("\x1b");
    EXPECT_FALSE(d.Next().has_value());
    d.Feed(later);
    std::vector<Key> keys;
    while (std::optional<Key> k = d.Next(true)) keys.push_back(*k);
    EXPECT_EQ(keys, (std::vector<Key>{'\x1b', later[0]})) << later;
  }
  // A sequence split between reads is still one key.
  KeyDecoder d;
  d.Feed("x\x1b");
  EXPECT_EQ(d.Next(), Key('x'));
  d.Feed("OA\x1bv");
  EXPECT_EQ(d.Next(), Ext(72));
  EXPECT_EQ(d.Next(), Ext(47));
}

TEST(KeyDecoder, LoneEscapeIsTheEscKeyOnlyWhenSettled) {
  KeyDecoder d;
  d.Feed("q\x1b");
  EXPECT_EQ(d.Next(), Key('q'));
  EXPECT_FALSE(d.Next().has_value());  // the rest of a sequence may still come
  EXPECT_EQ(d.Next(true), Key('\x1b'));
  EXPECT_FALSE(d.Pending());
  // Settling never takes a whole key that follows.
  d.Feed("z");
  EXPECT_EQ(d.Next(true), Key('z'));
}

}  // namespace
}  // namespace vt

namespace vt {
namespace {

// What a recording tells of a key reads back as that key: every character
// but NUL, every extended key a terminal has, Alt with letters and digits.
TEST(KeyBytes, ReadBackByTheDecoder) {
  std::vector<Key> keys;
  for (int code = 1; code < 256; ++code)
    if (code != 0x1B) keys.push_back(Key(static_cast<char>(code)));
  for (int scan : {console::kUp, console::kDown, console::kLeft, console::kRight, console::kHome,
                   console::kEnd, console::kIns, console::kDel, console::kPgUp, console::kPgDn,
                   console::kF11, console::kF12})
    keys.push_back(Ext(scan));
  for (int f = 0; f < 10; ++f) keys.push_back(Ext(console::kF1 + f));
  for (char c : std::string_view("aqz09")) keys.push_back(*console::AltKey(c));
  for (const Key& key : keys) {
    std::string bytes = KeyBytes(key);
    ASSERT_FALSE(bytes.empty()) << key.scan();
    std::vector<Key> back = DecodeAll(bytes);
    // The terminal's Backspace is DEL, and its Ctrl-J a line feed, which the
    // decoder reads as the PC's Backspace and Enter.
    if (!key.extended() && (key.character() == 0x7F || key.character() == '\n')) continue;
    EXPECT_EQ(back, std::vector<Key>{key}) << testing::PrintToString(bytes);
  }
  EXPECT_EQ(KeyBytes(Key('\x1B')), "\x1b");
  EXPECT_EQ(KeyBytes(Ext(console::kDown)), "\x1b[B");
  EXPECT_EQ(KeyBytes(Key('\x82')), "é");
}

}  // namespace
}  // namespace vt
