// What the shell takes a terminal to do: terminfo's entries for the common
// terminals, the sequences and colours chosen from them, and the reading of
// the answers to the direct-colour question among the keys.
#include "vt/capabilities.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "terminal/terminal_capabilities.h"
#include "vt/colour_query.h"
#include "vt/renderer.h"

namespace vt {
namespace {

// terminfo's entry for a TERM, read as the host reads it.
TerminfoEntry EntryFor(const char* term) {
  // Reads the entry through the environment: TERM is swapped for the name asked about,
  // ReadTerminfo runs, and the caller's TERM is put back, so one test's lookup does not leak into
  // the next.
  const char* was = std::getenv("TERM");
  // The value is copied before setenv, which may overwrite or invalidate what getenv returned.
  // After that, `was` is tested only for null, which keeps an unset TERM apart from an empty one.
  std::string saved = was ? was : "";
  setenv("TERM", term, 1);
  TerminfoEntry entry = terminal::ReadTerminfo();
  if (was)
    setenv("TERM", saved.c_str(), 1);
  else
    unsetenv("TERM");
  return entry;
}

TEST(Terminfo, EachOperationAsTheEntryListsIt) {
  struct {
    // The flags stand in the order they are checked below: vt100's row, for example, grants only
    // the scroll region, reverse index and relative moves.
    const char* term;
    bool ech, lines, region, ri, vpa, hpa, relative, visibility;
  } cases[] = {
      {"vt100", false, false, true, true, false, false, true, false},
      {"xterm-256color", true, true, true, true, true, true, true, true},
      {"linux", true, true, true, true, true, true, true, true},
      // tmux's own entry lists no erase-characters.
      {"tmux-256color", false, true, true, true, true, true, true, true},
  };
  for (const auto& c : cases) {
    TerminfoEntry e = EntryFor(c.term);
    // Stops the whole test when the machine's terminfo database lacks the entry, as every later
    // check would then be comparing the fallback for an unknown terminal.
    ASSERT_TRUE(e.known) << c.term << " has no terminfo entry here";
    EXPECT_TRUE(e.cursor_addressing) << c.term;
    Operations ops = ChooseOperations(e);
    EXPECT_EQ(ops.erase_characters, c.ech) << c.term;
    EXPECT_EQ(ops.insert_delete_lines, c.lines) << c.term;
    EXPECT_EQ(ops.scroll_region, c.region) << c.term;
    EXPECT_EQ(ops.reverse_index, c.ri) << c.term;
    EXPECT_EQ(ops.vertical_address, c.vpa) << c.term;
    EXPECT_EQ(ops.horizontal_address, c.hpa) << c.term;
    EXPECT_EQ(ops.relative_moves, c.relative) << c.term;
    EXPECT_EQ(ops.cursor_visibility, c.visibility) << c.term;
    EXPECT_FALSE(e.direct_colour) << c.term;
  }
  // A TERM terminfo does not know keeps every sequence, as before.
  TerminfoEntry unknown = EntryFor("no-such-terminal-anywhere");
  EXPECT_FALSE(unknown.known);
  Operations all = ChooseOperations(unknown);
  EXPECT_TRUE(all.erase_characters && all.insert_delete_lines && all.scroll_region &&
              all.reverse_index && all.vertical_address && all.horizontal_address &&
              all.relative_moves && all.cursor_visibility);
}

TEST(Colours, DirectColourFromTerminfoAndWhomToAsk) {
  EXPECT_EQ(ChooseColourDepth(256, "xterm-direct", "", true), ColourDepth::kDirect);
  EXPECT_EQ(ChooseColourDepth(256, "xterm-256color", "", false), ColourDepth::k256);
  // These entries are named locals because the table below holds references to them; a temporary
  // could not be relied on to outlive its row. `unknown` is never looked up and keeps its default
  // values.
  TerminfoEntry xterm = EntryFor("xterm-256color"), vt100 = EntryFor("vt100"),
                linux_console = EntryFor("linux"), unknown{};
  struct {
    const TerminfoEntry& entry;
    // Given by the row rather than worked out from the entry, so the first two rows share entry
    // and TERM and differ in depth alone: at kDirect there is nothing left to ask.
    ColourDepth depth;
    const char* term;
    bool ask;
  } cases[] = {
      {xterm, ColourDepth::k256, "xterm-256color", true},
      {xterm, ColourDepth::kDirect, "xterm-256color", false},  // COLORTERM said so
      {vt100, ColourDepth::kEight, "vt100", false},            // no colours at all
      {linux_console, ColourDepth::kEight, "linux", false},
      {unknown, ColourDepth::kSixteen, "xterm-new-and-unheard-of", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(WorthAskingForDirectColour(c.entry, c.depth, c.term), c.ask) << c.term;
}

TEST(Terminfo, AKnownTerminalGetsWhatItsEntryLeavesOut) {
  const Operations tmux_entry = ChooseOperations(EntryFor("tmux-256color"));
  // The starting point must lack erase characters, or a true in the loop below would not show that
  // the name had added it.
  ASSERT_FALSE(tmux_entry.erase_characters);
  struct {
    const char* name;
    bool known;
  } cases[] = {
      {"tmux", true},        // by $TMUX
      {"tmux 3.3a", true},   // tmux's answer
      {"xterm(390)", true},  // xterm's
      {"WezTerm 20240203", true},
      {"tmuxlike 1.0", false},  // another name that starts alike
      {"screen", false},
      {"", false},  // no answer
  };
  for (const auto& c : cases) {
    Operations ops = WithKnownTerminal(tmux_entry, c.name);
    EXPECT_EQ(ops.erase_characters, c.known) << c.name;
    EXPECT_TRUE(ops.insert_delete_lines) << c.name;  // what the entry has stays
  }
  EXPECT_TRUE(TmuxByEnvironment("tmux-256color", true, false));
  // The same TERM gives both results here and on the next line, so the third argument alone
  // decides between them.
  EXPECT_TRUE(TmuxByEnvironment("screen", true, false));
  EXPECT_FALSE(TmuxByEnvironment("screen", true, true));  // GNU screen inside
  EXPECT_FALSE(TmuxByEnvironment("vt100", true, false));  // set by hand
  EXPECT_FALSE(TmuxByEnvironment("tmux-256color", false, false));
  ReplyFilter f;
  f.Asked();
  // One read holds a name string ended by ESC \, then a device attributes reply ending in c, then
  // a typed q. Only the q may come out as a key.
  f.Feed("\x1bP>|tmux 3.3a\x1b\\\x1b[?1;2cq");
  EXPECT_EQ(f.TakeKeys(), "q");
  EXPECT_EQ(f.terminal_name(), "tmux 3.3a");
  EXPECT_TRUE(f.answered());
}

TEST(Colours, DirectColourIsTheCgaTableItself) {
  // 0x1E splits into foreground 14, yellow 255;255;85, and background 1, blue 0;0;170. In 0xF6 the
  // top bit is blink, sent as the closing 5, which leaves background 7, grey 170;170;170, and
  // foreground 6, brown 170;85;0.
  EXPECT_EQ(SgrParameters(0x1E, ColourDepth::kDirect), "38;2;255;255;85;48;2;0;0;170");
  EXPECT_EQ(SgrParameters(0xF6, ColourDepth::kDirect), "38;2;170;85;0;48;2;170;170;170;5");
}

struct Replies {
  std::string keys;
  bool answered, direct;
};

// What the filter makes of `bytes` read in pieces of `piece` bytes (0: one read).
Replies Filter(const std::string& bytes, std::size_t piece, bool give_up = false) {
  ReplyFilter f;
  f.Asked();
  Replies r{"", false, false};
  // Zero needs its own branch, since a step of zero would never move the loop below forward.
  if (piece == 0) {
    f.Feed(bytes);
  } else {
    for (std::size_t at = 0; at < bytes.size(); at += piece) f.Feed(bytes.substr(at, piece));
  }
  // Comes before TakeKeys so that bytes held back as a possible answer are counted among the keys.
  if (give_up) f.GiveUp();
  r.keys = f.TakeKeys();
  r.answered = f.answered();
  r.direct = f.direct_colour();
  return r;
}

TEST(ColourQuery, AnswersAreTakenOutAndKeysPassOnInOrder) {
  // A device attributes reply, which is what marks the question as answered: the one row without
  // such a reply expects `answered` to be false.
  const std::string da1 = "\x1b[?64;1;2;6;9;15;16;17;18;21;22;28c";
  struct {
    const char* what;
    // The 8-bit rows break their literals after \x90, because a hex escape would otherwise take
    // the following 1 as one more digit.
    std::string bytes;
    std::string keys;
    // `direct` is expected only where colour 1, 2, 3 comes back as a 48;2 colour, with colons or
    // semicolons; 1:2:4 or the palette's 48:5:16 does not count.
    bool answered, direct;
  } cases[] = {
      {"xterm", "\x1bP1$r0;48:2::1:2:3m\x1b\\" + da1, "", true, true},
      {"kitty", "\x1bP1$r48:2:1:2:3m\x1b\\\x1b[?62;c", "", true, true},
      {"semicolons", "\x1bP1$r0;48;2;1;2;3m\x1b\\\x1b[?1;2c", "", true, true},
      {"xterm without direct colour", "\x1bP1$r0;48:5:16m\x1b\\" + da1, "", true, false},
      {"DECRQSS refused", "\x1bP0$r\x1b\\" + da1, "", true, false},
      {"DA1 alone (tmux, alacritty)", "\x1b[?1;2c", "", true, false},
      {"another colour", "\x1bP1$r0;48:2::1:2:4m\x1b\\" + da1, "", true, false},
      {"keys around the answers", "5\x1b[B\x1bP1$r0;48:2::1:2:3m\x1b\\x" + da1 + "\x1b[A q",
       "5\x1b[Bx\x1b[A q", true, true},
      {"8-bit controls",
       "\x90"
       "1$r0;48:2::1:2:3m\x9c\x9b?62;c",
       "", true, true},
      {"8-bit controls in UTF-8",
       "\xc2\x90"
       "1$r0;48:2::1:2:3m\xc2\x9c\xc2\x9b?62;c",
       "", true, true},
      {"UTF-8 keys ending in the bytes of C1 codes", "\xc3\x9b\xc3\x90" + da1, "\xc3\x9b\xc3\x90",
       true, false},
      {"no answer yet", "ab", "ab", false, false},
      {"Alt with P is no answer", "\x1bPq" + da1, "\x1bPq", true, false},
      {"a string far too long for an answer", "\x1bP" + std::string(80, 'z') + "\x1b\\" + da1,
       "\x1bP" + std::string(80, 'z') + "\x1b\\", true, false},
  };
  for (const auto& c : cases)
    for (std::size_t piece : {0, 1, 3}) {
      // Pieces of one byte cut inside every sequence and every two-byte character, so the result
      // must not depend on where a read happens to end.
      Replies r = Filter(c.bytes, piece);
      EXPECT_EQ(r.keys, c.keys) << c.what << ", pieces of " << piece;
      EXPECT_EQ(r.answered, c.answered) << c.what << ", pieces of " << piece;
      EXPECT_EQ(r.direct, c.direct) << c.what << ", pieces of " << piece;
    }
}

TEST(ColourQuery, AnEscAtTheEndWaitsOnlyUntilTheWaitIsGivenUp) {
  // A lone ESC may be the start of an answer, so it is held while the q before it passes on.
  EXPECT_EQ(Filter("q\x1b", 0).keys, "q");
  EXPECT_EQ(Filter("q\x1b", 0, true).keys, "q\x1b");
  EXPECT_EQ(Filter("q\x1bP", 0).keys, "q");
  EXPECT_EQ(Filter("q\x1bP", 0, true).keys, "q\x1bP");
  // After giving up, a late answer still comes out whole.
  ReplyFilter f;
  f.Asked();
  f.Feed("\x1b");
  f.GiveUp();
  EXPECT_EQ(f.TakeKeys(), "\x1b");
  f.Feed("\x1bP1$r0;48:2::1:2:3m");
  // Ends the colour string but stops one byte short of the second reply, so nothing may come out
  // yet; the c of the next read completes it and the j is a key.
  f.Feed("\x1b\\\x1b[?1;2");
  EXPECT_EQ(f.TakeKeys(), "");
  f.Feed("cj");
  EXPECT_EQ(f.TakeKeys(), "j");
  EXPECT_TRUE(f.answered());
  EXPECT_TRUE(f.direct_colour());
}

TEST(ColourQuery, AnAnswerIsNeverTakenForKeysAndHoldsNoKeys) {
  const std::string da1 = "\x1b[?1;2c";
  struct Read {
    std::string bytes;
    // Seconds on the clock handed to Feed, so the bounds are tested without real waiting.
    double at;
  };
  struct {
    const char* what;
    // Letters cannot carry on the numbers of a cut answer, so "ab" comes out after only 0.05
    // seconds. Digits could, so those rows wait 0.3 seconds and only the elapsed time makes them
    // keys.
    std::vector<Read> reads;
    std::string keys;  // at once, without waiting for any bound
  } cases[] = {
      {"an earlier run's answers after this run's",
       {{da1, 0}, {"\x1bP1$r0;48:5:16m\x1b\\" + da1 + "q", 1.0}},
       "q"},
      {"a string that never ends, then letters",
       {{da1, 0}, {"\x1bP1$r0;48:2:", 0.5}, {"ab", 0.55}},
       "ab"},
      {"a string that never ends, then digits after its bound",
       {{da1, 0}, {"\x1bP1$r0;48", 0.5}, {"12", 0.8}},
       "12"},
      {"a dangling CSI ?, then digits after its bound", {{"\x1b[?", 0}, {"123", 0.3}}, "123"},
      {"an Esc once this run's answer came", {{da1, 0}, {"\x1b", 1.0}}, "\x1b"},
  };
  // Where no question was asked, an Esc is a key at once, and answers are still no keys.
  ReplyFilter unasked;
  unasked.Feed("\x1b[?1;2cq\x1b", 0);
  EXPECT_EQ(unasked.TakeKeys(), "q\x1b");
  for (const auto& c : cases) {
    ReplyFilter f;
    f.Asked();
    std::string keys;
    for (const Read& r : c.reads) {
      f.Feed(r.bytes, r.at);
      // Taken after each read, so a key held back beyond the last read would be missing from the
      // result.
      keys += f.TakeKeys();
    }
    EXPECT_EQ(keys, c.keys) << c.what;
  }
  // An answer cut short is held until its bound, then dropped: the next key comes at once.
  ReplyFilter f;
  f.Asked();
  f.Feed(da1, 0);
  f.Feed("\x1bP1$r0;4", 1.0);
  EXPECT_EQ(f.TakeKeys(), "");
  // Guards the dereference on the next line, which needs a deadline to be set.
  ASSERT_TRUE(f.deadline());
  EXPECT_DOUBLE_EQ(*f.deadline(), 1.0 + ReplyFilter::kAnswerSeconds);
  // The two calls bracket the bound: 0.1 seconds after the read the cut answer is still held, at
  // 0.2 it is gone.
  f.Expire(1.1);
  EXPECT_TRUE(f.deadline());
  f.Expire(1.2);
  EXPECT_FALSE(f.deadline());
  EXPECT_EQ(f.TakeKeys(), "");
  // A digit is the telling key here: had the string ending in 4 still been held, the 5 could have
  // been taken as part of its number.
  f.Feed("5", 1.3);
  EXPECT_EQ(f.TakeKeys(), "5");
}

}  // namespace
}  // namespace vt
