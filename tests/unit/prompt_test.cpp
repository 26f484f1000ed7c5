#include "console/prompt.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/runtime_error.h"
#include "testhost/memory_host.h"

namespace console {
namespace {

constexpr double kTick = 1 / 18.2;

// Records whether the cursor was shown each time the screen was presented,
// that is every time the program waited for a key.
class WatchingHost : public MemoryHost {
 public:
  void Present(const Screen& screen) override {
    cursor_shown.push_back(screen.CursorVisible());
    MemoryHost::Present(screen);
  }
  std::vector<bool> cursor_shown;
};

class PromptTest : public ::testing::Test {
 protected:
  WatchingHost host_;
  Console con_{host_.host()};
  Screen& screen_ = con_.screen();

  // The characters of `count` cells of a row from `column`.
  std::string Cells(int row, int column, int count) const {
    return screen_.RowText(row).substr(column - 1, count);
  }
  // Whether `count` cells of a row from `column` all have the attribute.
  bool AllAttr(int row, int column, int count, std::uint8_t attr) const {
    for (int c = column; c < column + count; ++c)
      if (screen_.At(row, c).attr != attr) return false;
    return true;
  }
  std::string Edit(int row, int column, int max_length, const std::string& keys,
                   std::string allowed = "") {
    screen_.Locate(row, column);
    host_.PushText(keys);
    return EditLine(con_, max_length, allowed);
  }
};

TEST_F(PromptTest, BeepIsOneBellAndFourQueuedTones) {
  const double t0 = host_.Monotonic();
  Beep(con_);
  EXPECT_EQ(host_.bells, 1);
  ASSERT_EQ(host_.tones.size(), 4u);
  const int frequencies[] = {14000, 2000, 14000, 2000};
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(host_.tones[i].frequency, frequencies[i]);
    EXPECT_NEAR(host_.tones[i].seconds, kTick, 1e-9);
    // Each tone starts when the one before it ends.
    EXPECT_NEAR(host_.tones[i].start - t0, i * kTick, 1e-6);
  }
  // The third tone had to wait for the first to end, the fourth for the
  // second: a beep returns two ticks after it began, with two tones still queued.
  EXPECT_NEAR(host_.Monotonic() - t0, 2 * kTick, 0.003);

  // A second beep at once waits for the queue too: its first tone follows the last one.
  Beep(con_);
  ASSERT_EQ(host_.tones.size(), 8u);
  EXPECT_NEAR(host_.tones[4].start - t0, 4 * kTick, 1e-6);
  EXPECT_EQ(host_.bells, 2);
}

TEST_F(PromptTest, GetKeyAcceptsOnlyTheAllowedSet) {
  struct Case {
    const char* what;
    std::string allowed;
    std::vector<std::optional<Key>> keys;
    std::string expected;
    int beeps;
  };
  const Case cases[] = {
      {"empty set takes any key", "", {'\x05'}, "\x05", 0},
      {"lower case y comes back as it is", "YNyn\r", {'X', ' ', 'y'}, "y", 2},
      {"Enter is in the question's set", "YNyn\r", {'\r'}, "\r", 0},
      {"comparison is case-sensitive", "YN", {'y', 'n', 'N'}, "N", 2},
      {"digit question refuses 0", "123456789", {'0', '9'}, "9", 1},
      // An extended key is two reads; each half is tested by itself.
      {"extended key halves", "123456789", {Key::Extended('1')}, "1", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MemoryHost host;
    Console con(host.host());
    host.PushKeys(c.keys);
    EXPECT_EQ(GetKey(con, c.allowed), c.expected);
    EXPECT_EQ(host.bells, c.beeps);
    EXPECT_EQ(host.tones.size(), 4u * c.beeps);
    EXPECT_EQ(host.KeysLeft(), 0u);
    EXPECT_EQ(con.screen().RowText(1), std::string(80, ' '));  // nothing is echoed
  }
}

TEST_F(PromptTest, GetKeyWithEmptySetReturnsNulThenScanCode) {
  host_.PushKeys({Key::Extended(kUp)});
  EXPECT_EQ(GetKey(con_, ""), std::string(1, '\0'));
  EXPECT_EQ(GetKey(con_, ""), "H");  // 72, the Up key's scan code
  EXPECT_EQ(host_.bells, 0);
}

TEST_F(PromptTest, EachWaitOffersTheKeysItAccepts) {
  host_.PushText("5y");
  GetKey(con_, "57");
  GetKey(con_, "");
  host_.PushText("ab\r");
  std::string allowed;
  screen_.Locate(3, 1);
  EditLine(con_, 5, allowed);
  const KeyOffer line = KeyOffer::Line({Key('\r'), Key('\b'), Key('\x1b'), Key('\x18')});
  EXPECT_EQ(host_.offers, (std::vector<KeyOffer>{KeyOffer::Keys({Key('5'), Key('7')}),
                                                 KeyOffer::AnyKey(), line, line, line}));
}

TEST_F(PromptTest, TypedLineStaysInTheFieldAfterEnter) {
  screen_.Colour(2, 3);
  EXPECT_EQ(Edit(5, 10, 3, "abcd\r"), "abc");
  EXPECT_EQ(host_.bells, 1);  // the fourth letter does not fit
  EXPECT_EQ(Cells(5, 10, 4), "abc ");
  EXPECT_TRUE(AllAttr(5, 10, 3, 0x1E));     // yellow on blue
  EXPECT_EQ(screen_.At(5, 13).attr, 0x07);  // the field is three cells wide
  EXPECT_EQ(screen_.CursorRow(), 5);        // Enter prints no line end
  EXPECT_EQ(screen_.CursorColumn(), 13);
  EXPECT_EQ(screen_.Foreground(), 7);
  EXPECT_EQ(screen_.Background(), 0);
}

TEST_F(PromptTest, FullLineIsMaxLengthNotOneLess) {
  EXPECT_EQ(Edit(2, 1, 5, "12345\r"), "12345");
  EXPECT_EQ(host_.bells, 0);
}

TEST_F(PromptTest, EmptyFieldIsABlueBarWithTheCursorOnItsFirstCell) {
  screen_.Locate(3, 20);
  host_.PushText("\r");
  std::string allowed;
  EXPECT_EQ(EditLine(con_, 6, allowed), "");
  EXPECT_EQ(Cells(3, 20, 6), "      ");
  EXPECT_TRUE(AllAttr(3, 20, 6, 0x1E));
  EXPECT_EQ(screen_.At(3, 26).attr, 0x07);
  EXPECT_EQ(screen_.CursorColumn(), 20);
  EXPECT_EQ(allowed, "");  // an empty set stays empty
}

TEST_F(PromptTest, BackspaceBlanksTheLastCell) {
  EXPECT_EQ(Edit(5, 10, 5, "ab\b\r"), "a");
  EXPECT_EQ(Cells(5, 10, 2), "a ");
  EXPECT_EQ(screen_.At(5, 11).attr, 0x1E);  // a blue blank again
  EXPECT_EQ(screen_.CursorColumn(), 11);
  EXPECT_EQ(host_.bells, 0);

  // On the empty line it does nothing and makes no sound.
  EXPECT_EQ(Edit(7, 10, 5, "\b\bz\r"), "z");
  EXPECT_EQ(Cells(7, 9, 3), " z ");
  EXPECT_EQ(host_.bells, 0);
  EXPECT_TRUE(host_.tones.empty());

  // Typing after a Backspace overwrites the freed cell.
  EXPECT_EQ(Edit(9, 10, 5, "abc\b\bXY\r"), "aXY");
  EXPECT_EQ(Cells(9, 10, 5), "aXY  ");
}

TEST_F(PromptTest, CtrlXClearsTheWholeField) {
  EXPECT_EQ(Edit(5, 10, 5, "abc\x18z\r"), "z");
  EXPECT_EQ(Cells(5, 10, 6), "z     ");
  EXPECT_TRUE(AllAttr(5, 10, 5, 0x1E));
  EXPECT_EQ(screen_.CursorColumn(), 11);
  // Also on an empty line.
  EXPECT_EQ(Edit(6, 10, 5, "\x18q\r"), "q");
  EXPECT_EQ(Cells(6, 10, 2), "q ");
}

TEST_F(PromptTest, EscPrintsTheNoticeOverTheField) {
  EXPECT_EQ(Edit(5, 10, 5, "ab\x1b"), "");
  // "Aborted" and five blanks in light red on blue from the field start.
  EXPECT_EQ(Cells(5, 10, 13), "Aborted      ");
  EXPECT_TRUE(AllAttr(5, 10, 12, 0x1C));
  EXPECT_EQ(screen_.At(5, 22).attr, 0x07);
  EXPECT_EQ(screen_.CursorRow(), 6);
  EXPECT_EQ(screen_.CursorColumn(), 1);
  EXPECT_EQ(screen_.Foreground(), 7);
  EXPECT_EQ(screen_.Background(), 0);
}

TEST_F(PromptTest, EscNoticeThatDoesNotFitStartsTheNextRow) {
  // From column 70 the field fits (70 + 5 <= 80) but the twelve-character
  // notice needs column 81, so it goes to column 1 of the next row.
  EXPECT_EQ(Edit(5, 70, 5, "ab\x1b"), "");
  EXPECT_EQ(Cells(5, 70, 5), "ab   ");  // the field keeps its typed text
  EXPECT_TRUE(AllAttr(5, 70, 5, 0x1E));
  EXPECT_EQ(Cells(6, 1, 13), "Aborted      ");
  EXPECT_TRUE(AllAttr(6, 1, 12, 0x1C));
  EXPECT_EQ(screen_.CursorRow(), 7);
  EXPECT_EQ(screen_.CursorColumn(), 1);

  // From column 69 it just fits, ending in column 80; the line end then
  // moves down one row only.
  EXPECT_EQ(Edit(10, 69, 5, "\x1b"), "");
  EXPECT_EQ(Cells(10, 69, 12), "Aborted     ");
  EXPECT_EQ(Cells(11, 1, 7), "       ");
  EXPECT_EQ(screen_.CursorRow(), 11);
  EXPECT_EQ(screen_.CursorColumn(), 1);
}

TEST_F(PromptTest, ZeroLengthFieldTakesNoCharacters) {
  EXPECT_EQ(Edit(5, 10, 0, "ab\r"), "");
  EXPECT_EQ(host_.bells, 2);
  EXPECT_EQ(screen_.At(5, 10).attr, 0x07);  // no field drawn
  EXPECT_EQ(Cells(5, 10, 2), "  ");

  EXPECT_EQ(Edit(8, 10, 0, "\x1b"), "");
  EXPECT_EQ(Cells(8, 10, 8), "Aborted ");
  EXPECT_TRUE(AllAttr(8, 10, 7, 0x1C));
  EXPECT_EQ(screen_.CursorRow(), 9);
  EXPECT_EQ(screen_.CursorColumn(), 1);
}

TEST_F(PromptTest, AllowedSetGainsTheEditingKeysInTheCallersVariable) {
  std::string digits = "0123456789";
  screen_.Locate(5, 10);
  host_.PushText("1a2\r");
  EXPECT_EQ(EditLine(con_, 4, digits), "12");
  EXPECT_EQ(host_.bells, 1);  // the "a" is refused inside the key prompt
  EXPECT_EQ(Cells(5, 10, 3), "12 ");
  EXPECT_EQ(digits, "0123456789\r\b\x1b\x18");

  screen_.Locate(6, 10);
  host_.PushText(
      "3x\b9\x18"
      "4\r");
  EXPECT_EQ(EditLine(con_, 4, digits), "4");
  EXPECT_EQ(digits, "0123456789\r\b\x1b\x18\r\b\x1b\x18");
  EXPECT_EQ(host_.bells, 2);
}

TEST_F(PromptTest, TypedCharactersArePrintedNotMarkedUp) {
  EXPECT_EQ(Edit(5, 10, 6, "~B~!\r"), "~B~!");
  EXPECT_EQ(Cells(5, 10, 4), "~B~!");
  EXPECT_TRUE(AllAttr(5, 10, 4, 0x1E));
}

TEST_F(PromptTest, ControlCharacterIsPartOfTheLine) {
  // Tab is handed to the screen like any other character: it moves to the next tab column.
  EXPECT_EQ(Edit(5, 1, 10, "\ta\r"), "\ta");
  EXPECT_EQ(Cells(5, 1, 10), "        a ");
  EXPECT_EQ(screen_.CursorColumn(), 10);
}

TEST_F(PromptTest, NegativeLengthIsError5AfterTheColours) {
  std::string allowed = "ab";
  screen_.Locate(5, 10);
  host_.PushText("a\r");
  try {
    EditLine(con_, -1, allowed);
    FAIL() << "no error";
  } catch (const RuntimeError& e) {
    EXPECT_EQ(e.number(), kIllegalFunctionCall);
  }
  EXPECT_EQ(allowed, "ab\r\b\x1b\x18");
  EXPECT_EQ(screen_.Foreground(), 14);
  EXPECT_EQ(screen_.Background(), 1);
  EXPECT_EQ(screen_.RowText(5), std::string(80, ' '));
  EXPECT_EQ(host_.KeysLeft(), 2u);  // no key was read
  EXPECT_FALSE(screen_.CursorVisible());
}

TEST_F(PromptTest, CursorIsShownOnlyWhileEditing) {
  EXPECT_FALSE(screen_.CursorVisible());
  Edit(5, 10, 3, "ab\r");
  ASSERT_FALSE(host_.cursor_shown.empty());
  for (bool shown : host_.cursor_shown) EXPECT_TRUE(shown);
  EXPECT_FALSE(screen_.CursorVisible());

  // An end of the run while waiting for a key hides it too.
  screen_.Locate(6, 10);
  std::string allowed;
  EXPECT_THROW(EditLine(con_, 3, allowed), Terminated);
  EXPECT_FALSE(screen_.CursorVisible());
}

TEST_F(PromptTest, FullWidthFieldKeepsEditing) {
  // A field that ends in column 80: after a full line the screen reports the
  // cursor on the next row, yet Backspace, Ctrl-X and Esc still work on the field.
  const std::string full(80, 'x');
  EXPECT_EQ(Edit(5, 1, 80, full + "y\by\r"), std::string(79, 'x') + "y");
  EXPECT_EQ(host_.bells, 1);
  EXPECT_EQ(screen_.RowText(5), std::string(79, 'x') + "y");
  EXPECT_EQ(screen_.RowText(6), std::string(80, ' '));

  EXPECT_EQ(Edit(10, 71, 10,
                 std::string(10, 'x') + "\x18"
                                        "ab\r"),
            "ab");
  EXPECT_EQ(Cells(10, 71, 10), "ab        ");

  EXPECT_EQ(Edit(15, 1, 80, full + "\x1b"), "");
  EXPECT_EQ(screen_.RowText(15).substr(0, 8), "Aborted ");
  EXPECT_EQ(Cells(16, 1, 8), "        ");
  EXPECT_TRUE(AllAttr(16, 1, 7, 0x1C));
  EXPECT_EQ(screen_.CursorRow(), 17);
  EXPECT_EQ(screen_.CursorColumn(), 1);
}

}  // namespace
}  // namespace console
