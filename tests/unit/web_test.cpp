// The browser player's pieces that need no browser: its key table, the text
// copy of the screen, and the page wadpack web makes.
#include <gtest/gtest.h>

#include <map>

#include "archive/event_commands.h"
#include "model/keys.h"
#include "model/screen.h"
#include "tools/make/names.h"
#include "tools/media/tape.h"
#include "tools/media/web_page.h"
#include "web/browser_frame.h"
#include "web/browser_keys.h"
#include "web/key_buttons.h"

namespace {

using console::Key;
using web::KeyFromBrowser;

// Short for the tables below. An extended key has no character, only a scan code. Its number as
// the tests expect it is that code shifted up by eight bits, so PgDn is 81 << 8, while an ordinary
// key's number is its character code.
Key Extended(int scan) { return Key::Extended(scan); }

// Each row is one browser key event and the PC key it must become. The plain rows go by the text
// in key. The Ctrl and Alt rows go by the physical key in code, because with a modifier held the
// text may be another alphabet's letter or an accented one. A Ctrl letter is its place in the
// alphabet: Q is the 17th, so 0x11, with or without Shift.
TEST(BrowserKeys, EventsBecomeTheTerminalsPcCodes) {
  struct Case {
    // The text the key types in UTF-8, or the key's name, such as Enter.
    const char* key;
    // The physical key's name, which stays the same whatever the layout.
    const char* code;
    // Held modifiers as bits, so several can be joined with the or operator.
    int modifiers;
    Key want;
  } cases[] = {
      {"a", "KeyA", 0, Key('a')},
      {"A", "KeyA", web::kShiftHeld, Key('A')},
      {"5", "Digit5", 0, Key('5')},
      {" ", "Space", 0, Key(' ')},
      {"é", "KeyE", 0, Key('\x82')},  // through code page 437
      {"Enter", "Enter", 0, Key('\r')},
      {"Enter", "NumpadEnter", 0, Key('\r')},
      {"Backspace", "Backspace", 0, Key('\b')},
      {"Tab", "Tab", 0, Key('\t')},
      {"Escape", "Escape", 0, Key('\x1b')},
      {"ArrowUp", "ArrowUp", 0, Extended(console::kUp)},
      {"ArrowDown", "ArrowDown", web::kShiftHeld, Extended(console::kDown)},
      {"ArrowLeft", "ArrowLeft", 0, Extended(console::kLeft)},
      {"ArrowRight", "ArrowRight", 0, Extended(console::kRight)},
      {"PageUp", "PageUp", 0, Extended(console::kPgUp)},
      {"PageDown", "PageDown", 0, Extended(console::kPgDn)},
      {"Home", "Home", 0, Extended(console::kHome)},
      {"End", "End", 0, Extended(console::kEnd)},
      {"Insert", "Insert", 0, Extended(console::kIns)},
      {"Delete", "Delete", 0, Extended(console::kDel)},
      {"F1", "F1", 0, Extended(console::kF1)},
      {"F10", "F10", 0, Extended(console::kF1 + 9)},
      {"F11", "F11", 0, Extended(console::kF11)},
      {"F12", "F12", 0, Extended(console::kF12)},
      {"q", "KeyQ", web::kCtrlHeld, Key('\x11')},
      {"x", "KeyX", web::kCtrlHeld, Key('\x18')},
      {"Q", "KeyQ", web::kCtrlHeld | web::kShiftHeld, Key('\x11')},
      {"ф", "KeyA", web::kCtrlHeld, Key('\x01')},  // Ctrl letters by the physical key
      {"å", "KeyA", web::kAltHeld, Extended(30)},  // Alt-A
      {"q", "KeyQ", web::kAltHeld, Extended(16)},  // Alt-Q
      {"m", "KeyM", web::kAltHeld, Extended(50)},  // Alt-M
      {"z", "KeyZ", web::kAltHeld, Extended(44)},  // Alt-Z
  };
  for (const Case& c : cases) {
    std::optional<Key> got = KeyFromBrowser(c.key, c.code, c.modifiers);
    // Stops the test here, since the next lines dereference the optional.
    ASSERT_TRUE(got.has_value()) << c.key;
    EXPECT_EQ(*got, c.want) << c.key;
    // The key must also survive being turned into a plain number and back.
    EXPECT_EQ(web::KeyFromNumber(web::KeyNumber(*got)), *got) << c.key;
  }
}

// An empty result is the answer for these events. The byte rows check the UTF-8 decoding: a
// careless decoder would make 0xC1 0x81 into 1 * 64 + 1 = 65, the letter A, and 0xED 0xA0 0x80
// into the surrogate U+D800.
TEST(BrowserKeys, WhatThePcHasNoKeyForIsLeftToTheBrowser) {
  struct Case {
    const char* key;
    const char* code;
    int modifiers;
  } cases[] = {
      {"Shift", "ShiftLeft", web::kShiftHeld},
      {"Control", "ControlLeft", web::kCtrlHeld},
      {"F13", "F13", 0},
      {"€", "KeyE", 0},                               // not in code page 437
      {"Dead", "BracketLeft", 0},                     // a dead key before an accent
      {"c", "KeyC", web::kMetaHeld},                  // the system's shortcuts
      {"@", "KeyQ", web::kCtrlHeld | web::kAltHeld},  // AltGr
      {"1", "Digit1", web::kCtrlHeld},
      {",", "Comma", web::kAltHeld},
      {"Tab", "Tab", web::kShiftHeld},  // leaves the screen, as in any page
      {"Unidentified", "", 0},
      {"", "", 0},
      {"\xc1\x81", "KeyA", 0},      // an overlong "A" is no character
      {"\xe0\x81\x81", "KeyA", 0},  // nor in three bytes
      {"\xed\xa0\x80", "KeyA", 0},  // nor a surrogate
  };
  // This asks whether the optional is empty, not whether the key in it is zero.
  for (const Case& c : cases) EXPECT_FALSE(KeyFromBrowser(c.key, c.code, c.modifiers)) << c.key;
}

// The text copy turns code page 437 bytes into UTF-8 and drops the blanks at the end of a row. The
// frame is what two moments of the screen are compared by.
TEST(BrowserFrame, RowsAsTextAndWhatCountsAsAChange) {
  console::Screen screen;
  screen.Locate(2, 3);
  screen.Print("\xDA\xC4\xBF caf\x82  ");
  std::string text = web::RowsText(screen);
  // Row 1 is empty and gives the first line break, then row 2 keeps its two leading blanks because
  // printing began in column 3. With the 23 after it that makes 24 breaks between 25 rows, and
  // none after the last row.
  EXPECT_EQ(text, "\n  ┌─┐ café" + std::string(23, '\n'));

  web::Frame before = web::FrameOf(screen);
  screen.Print(" ");  // a blank over a blank changes no cell
  // The cursor is still hidden, so where it stands must not count as a change either.
  EXPECT_EQ(web::FrameOf(screen), before);
  screen.SetCursorVisible(true);
  web::Frame with_cursor = web::FrameOf(screen);
  // No cell differs here; showing the cursor is enough to make a new frame.
  EXPECT_NE(with_cursor, before);
  // The frame counts rows from 1, as Locate does.
  EXPECT_EQ(with_cursor.cursor_row, 2);
  screen.Print("x");
  EXPECT_NE(web::FrameOf(screen), with_cursor);
}

// The rows go through all three remainders of the length divided by three, which decide between
// two, one and no padding signs. The last row reaches the end of the alphabet: 00 FF FE splits
// into the six-bit values 0, 15, 63 and 62, which are A, P, / and +. Its length is given because a
// zero byte would end the literal.
TEST(WebPage, Base64) {
  struct Case {
    std::string bytes, text;
  } cases[] = {{"", ""},
               {"f", "Zg=="},
               {"fo", "Zm8="},
               {"foo", "Zm9v"},
               {"foob", "Zm9vYg=="},
               {"fooba", "Zm9vYmE="},
               {"foobar", "Zm9vYmFy"},
               {std::string("\0\xFF\xFE", 3), "AP/+"}};
  for (const Case& c : cases) EXPECT_EQ(tools::Base64(c.bytes), c.text) << c.bytes;
}

// The title must be escaped both as text and inside an attribute, and a marker the page maker does
// not know, @@x@@@, must stay as it is. The archive's own bytes contain the title marker, to show
// that an archive is not searched for markers.
TEST(WebPage, FillsTheTitleEverywhereAndTheArchiveOnce) {
  std::string player =
      "<title>@@TITLE@@</title><p aria-label=\"@@TITLE@@\">@@x@@@</p>"
      "<script>@@ARCHIVE@@</script>";
  std::string page = tools::MakeWebPage(player, "player.html", "Tom & \"Jerry\" <1>",
                                        std::string("\x01@@TITLE@@", 10));
  // The archive goes in compressed, which a browser inflates itself.
  const std::string archive_text = tools::Base64(tools::Deflate(std::string("\x01@@TITLE@@", 10)));
  EXPECT_EQ(page,
            "<title>Tom &amp; &quot;Jerry&quot; &lt;1&gt;</title>"
            "<p aria-label=\"Tom &amp; &quot;Jerry&quot; &lt;1&gt;\">@@x@@@</p>"
            "<script>" +
                archive_text + "</script>");
  // The marker inside the archive comes back untouched, not as the title.
  EXPECT_EQ(tools::Inflate(tools::FromBase64(archive_text)), std::string("\x01@@TITLE@@", 10));
  try {
    tools::MakeWebPage("<title>@@TITLE@@</title>", "player.html", "t", "a");
    // Reached only if nothing was thrown, so a page lacking the archive marker cannot pass
    // unnoticed.
    FAIL();
  } catch (const tools::ToolError& e) {
    EXPECT_EQ(std::string(e.what()), "player.html: is not the player's page (a marker is missing)");
  }
}

// Keys become their numbers and waits become milliseconds: 5 is 53, 1.5s is 1500 and PgDn is 81 <<
// 8. The key delay holds only from where it is set, so the 200 stands before A (65) and not before
// the two earlier keys.
TEST(WebPage, AttractTapeIsKeysAndWaitsInTheAttractMarker) {
  const std::string tape =
      "## Start\n5\nwait 1.5s\nexpect \"Press\"\nPgDn\nset key-delay 200ms\nA\n"
      "wait until \"a \\\"quote\\\" </script>\" within 2s\n";
  const std::string script = tools::AttractScript(tools::ParseTape(tape, "t.tape"));
  // The expectation and the section are no part of the loop; a key's delay is a wait before it.
  EXPECT_EQ(script, "[53,{\"wait\":1500}," + std::to_string(81 << 8) +
                        ",{\"wait\":200},65,{\"until\":\"a \\\"quote\\\" \\u003c/script\\u003e\","
                        "\"within\":2000}]");
  // The script goes in as it is, without the escaping the title gets. The two markers that touch
  // show that neighbours are told apart.
  EXPECT_EQ(
      tools::MakeWebPage("@@TITLE@@@@ARCHIVE@@<script>@@ATTRACT@@</script>", "p", "t", "", script),
      "t" + tools::Base64(tools::Deflate("")) + "<script>" + script + "</script>");
  // A page without a tape leaves the marker empty.
  EXPECT_EQ(tools::MakeWebPage("@@TITLE@@@@ARCHIVE@@[@@ATTRACT@@]", "p", "t", ""),
            "t" + tools::Base64(tools::Deflate("")) + "[]");
}

// The look a page draws the screen with, filled in where the page asks for it.
TEST(WebPage, TheLookOfEachPictureStyle) {
  const std::string player = "@@TITLE@@@@ARCHIVE@@<script>@@LOOK@@</script>";
  const std::string archive = tools::Base64(tools::Deflate(""));
  // With no look given the marker becomes an empty object, so the script around it still parses.
  EXPECT_EQ(tools::MakeWebPage(player, "p.html", "t", ""), "t" + archive + "<script>{}</script>");
  // The aspect depends on the letter width as well as on dos_aspect: 1.20 for letters 8 dots wide,
  // and 1.20 * 9 / 8 = 1.35 for 9. Without dos_aspect it stays 1.00.
  const std::vector<std::pair<tools::PictureStyle, std::string>> looks = {
      {{}, "{\"letterWidth\":8,\"aspect\":1.00,\"ice\":false}"},
      {{.letter_width = 9, .dos_aspect = true},
       "{\"letterWidth\":9,\"aspect\":1.35,\"ice\":false}"},
      {{.dos_aspect = true, .ice_colours = true},
       "{\"letterWidth\":8,\"aspect\":1.20,\"ice\":true}"},
  };
  for (const auto& [style, look] : looks) {
    EXPECT_EQ(tools::PageLook(style), look);
    // The empty fifth argument is the attract script; the look comes after it.
    EXPECT_EQ(tools::MakeWebPage(player, "p.html", "t", "", "", tools::PageLook(style)),
              "t" + archive + "<script>" + look + "</script>");
  }
}

// Both cases of a letter share one label. Enter, Tab, Backspace and Esc are control codes too, so
// their names must win over the Ctrl form that 0x0C, the 12th letter, gets as Ctrl-L. A scan code
// without a name falls back to its number, as 200 does.
TEST(KeyButtons, LabelsAreTheNamesOnThePcsKeys) {
  struct Case {
    Key key;
    const char* label;
  } cases[] = {
      {Key('v'), "V"},
      {Key('V'), "V"},
      {Key('5'), "5"},
      {Key('['), "["},
      {Key('\x82'), "é"},
      {Key(' '), "Space"},
      {Key('\r'), "Enter"},
      {Key('\x1b'), "Esc"},
      {Key('\b'), "Backspace"},
      {Key('\t'), "Tab"},
      {Key('\x0C'), "Ctrl-L"},
      {Extended(console::kUp), "Up"},
      {Extended(console::kPgDn), "PgDn"},
      {Extended(console::kF1 + 4), "F5"},
      {Extended(console::kF11), "F11"},
      {Extended(30), "Alt-A"},
      {Extended(129), "Alt-0"},
      {Extended(200), "Key 200"},
  };
  for (const Case& c : cases) EXPECT_EQ(web::KeyLabel(c.key), c.label) << c.label;
}

// The first line of the text is the kind of offer: keys, line or any. Each line after it holds a
// label, the key's number and a flag, parted by tabs. The flag is 0 for a key that is claimed but
// gets no button.
TEST(KeyButtons, OneButtonALabelAndTheQuitAliasesOnlyClaimed) {
  using console::KeyOffer;
  // Y and y have the same label, so the first one offered gives the number: 89, not 121. With Esc
  // in the offer, Ctrl-Q and Ctrl-X are only other ways to quit and get flag 0.
  const KeyOffer offer =
      KeyOffer::Keys({Key('Y'), Key('N'), Key('y'), Key('n'), Key('\r'), Key('\x1b'), Key('\x11'),
                      Key('\x18'), Extended(console::kF1 + 4)});
  EXPECT_EQ(web::OfferText(offer),
            "keys\nY\t89\t1\nN\t78\t1\nEnter\t13\t1\nEsc\t27\t1\nCtrl-Q\t17\t0\n"
            "Ctrl-X\t24\t0\nF5\t" +
                std::to_string(63 << 8) + "\t1");
  // Without Esc, Ctrl-X is a key of its own (the typed line's clearing).
  EXPECT_EQ(web::OfferText(KeyOffer::Line({Key('\r'), Key('\x18')})),
            "line\nEnter\t13\t1\nCtrl-X\t24\t1");
  EXPECT_EQ(web::OfferText(KeyOffer::AnyKey()), "any");
}

// Inflate and FromBase64 return optionals, so a damaged input gives nullopt instead of part of the
// data.
TEST(WebPage, CompressedBytesComeBackAndDamageIsNoted) {
  std::string bytes;
  // The pattern repeats every 251 bytes, which gives the compressor something to shorten.
  for (int i = 0; i < 5000; ++i) bytes += static_cast<char>(i * 7 % 251);
  const std::string packed = tools::Deflate(bytes);
  EXPECT_LT(packed.size(), bytes.size());
  EXPECT_EQ(tools::Inflate(packed), bytes);
  EXPECT_EQ(tools::FromBase64(tools::Base64(packed)), packed);
  // A line break inside the text is skipped.
  EXPECT_EQ(tools::FromBase64("Zm9v\nYmE="), "fooba");
  // Half a stream must fail as a whole, though its first bytes could be unpacked.
  EXPECT_EQ(tools::Inflate(packed.substr(0, packed.size() / 2)), std::nullopt);
  EXPECT_EQ(tools::Inflate("not compressed"), std::nullopt);
}

// The parts embedded in the one-page player move into files named after the given stem, and the
// page refers to them instead. The stem has a space on purpose: links need it as %20, while file
// names keep it.
TEST(WebPage, SeparateFormPutsEachPartInAFileOfItsOwn) {
  // The lengths are given because both literals begin with a zero byte.
  const std::string wasm("\0asm\x01\0\0\0", 8);
  const std::string decoder("\0asm\x01\0\0\0music", 13);
  const std::string music = "<script type=\"application/octet-stream\" id=\"music\">";
  const std::string player =
      "<link rel=\"icon\" href=\"data:,\">\n<title>@@TITLE@@</title>\n<style>\nb { }\n</style>\n"
      "<script type=\"application/octet-stream\" id=\"player\">" +
      tools::Base64(tools::Deflate(wasm)) +
      "</script>\n<script type=\"application/octet-stream\" id=\"archive\">@@ARCHIVE@@"
      "</script>\n" +
      music + tools::Base64(tools::Deflate(decoder)) + "</script>\n<script>\nplay();\n</script>\n";
  tools::SeparatePage page =
      tools::MakeSeparatePage(player, "player.html", "A & B", "UKOP", "my page");
  const std::string html =
      "<link rel=\"icon\" href=\"my%20page.svg\">\n<title>A &amp; B</title>\n"
      "<link rel=\"stylesheet\" href=\"my%20page.css\">\n"
      "<script type=\"application/octet-stream\" id=\"player\" "
      "data-src=\"my%20page.wasm\"></script>\n"
      "<script type=\"application/octet-stream\" id=\"archive\" "
      "data-src=\"my%20page.wad\"></script>\n";
  EXPECT_EQ(page.html, html +
                           "<script type=\"application/octet-stream\" id=\"music\" "
                           "data-src=\"my%20page-music.wasm\"></script>\n"
                           "<script src=\"my%20page.js\"></script>\n");
  // Style, player, archive, script, music decoder and icon.
  ASSERT_EQ(page.files.size(), 6u);
  // Looked up by name, so the order of the files is left open.
  std::map<std::string, std::string> files(page.files.begin(), page.files.end());
  EXPECT_EQ(files["my page.css"], "b { }\n");
  // Unpacked again: the file holds the plain module, not its compressed text.
  EXPECT_EQ(files["my page.wasm"], wasm);
  EXPECT_EQ(files["my page.wad"], "UKOP");
  EXPECT_EQ(files["my page.js"], "play();\n");
  EXPECT_EQ(files["my page-music.wasm"], decoder);
  EXPECT_TRUE(files["my page.svg"].starts_with("<svg"));
  // Without music the decoder is neither in the page nor beside it.
  const std::string plain = tools::WithoutMusic(player, "player.html");
  EXPECT_EQ(plain.find(tools::Base64(tools::Deflate(decoder))), std::string::npos);
  page = tools::MakeSeparatePage(plain, "player.html", "A & B", "UKOP", "my page");
  // The music element stays but is empty and has no data-src, and the file count falls from six to
  // five.
  EXPECT_EQ(page.html, html + music + "</script>\n<script src=\"my%20page.js\"></script>\n");
  EXPECT_EQ(page.files.size(), 5u);
  try {
    tools::MakeSeparatePage("<title>@@TITLE@@</title>@@ARCHIVE@@", "player.html", "t", "a", "p");
    FAIL();
  } catch (const tools::ToolError& e) {
    // The message names the piece of the page that was looked for and not found.
    EXPECT_EQ(std::string(e.what()),
              "player.html: is not the player's page (<link rel=\"icon\" href=\")");
  }
}

// One key with the music command is enough, wherever it stands in the table; an empty table or
// other commands need no decoder.
TEST(WebPage, OnlyAKeyTableThatPlaysMusicNeedsTheDecoder) {
  tools::ArchiveContents contents;
  EXPECT_FALSE(tools::PlaysMusic(contents));
  archive::KeyDefinition key;
  key.command = archive::kRunProgram;
  contents.keys.push_back(key);
  EXPECT_FALSE(tools::PlaysMusic(contents));
  key.command = archive::kPlayMusic;
  // The table now holds both keys, since push_back copied the first before its command was
  // changed.
  contents.keys.push_back(key);
  EXPECT_TRUE(tools::PlaysMusic(contents));
}

}  // namespace
