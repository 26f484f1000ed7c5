#include "console/prompt.h"

#include "model/colours.h"
#include "model/keys.h"
#include "model/markup.h"
#include "model/runtime_error.h"

namespace console {

namespace {

// Shows the terminal cursor while a line is edited and hides it again
// however the editor is left, an error included.
class VisibleCursor {
 public:
  explicit VisibleCursor(Screen& screen) : screen_(screen) { screen_.SetCursorVisible(true); }
  ~VisibleCursor() { screen_.SetCursorVisible(false); }
  VisibleCursor(const VisibleCursor&) = delete;
  VisibleCursor& operator=(const VisibleCursor&) = delete;

 private:
  Screen& screen_;
};

// Waits for a key of `allowed`, telling the host `offer`.
std::string GetOfferedKey(Console& con, std::string_view allowed, const KeyOffer& offer) {
  for (;;) {
    std::string key = con.ReadKey(offer);
    if (allowed.empty() || allowed.find(key[0]) != std::string_view::npos) return key;
    Beep(con);
  }
}

}  // namespace

void Beep(Console& con) {
  con.Bell();
  for (int i = 0; i < 2; ++i) {
    con.Sound(14000, 1);
    con.Sound(2000, 1);
  }
}

std::string GetKey(Console& con, std::string_view allowed) {
  if (allowed.empty()) return GetOfferedKey(con, allowed, KeyOffer::AnyKey());
  std::vector<Key> keys(allowed.begin(), allowed.end());
  return GetOfferedKey(con, allowed, KeyOffer::Keys(std::move(keys)));
}

std::string EditLine(Console& con, int max_length, std::string& allowed) {
  Screen& screen = con.screen();
  if (!allowed.empty()) allowed += {kEnter, kBackspace, kEsc, kCtrlX};
  const KeyOffer offer = KeyOffer::Line({Key(kEnter), Key(kBackspace), Key(kEsc), Key(kCtrlX)});
  std::string line;
  const int row = screen.CursorRow();
  const int start = screen.CursorColumn();
  VisibleCursor visible(screen);
  screen.Colour(kYellow, kBlue);
  Require(max_length >= 0);
  const std::string blanks(static_cast<std::size_t>(max_length), ' ');
  screen.Print(blanks);
  screen.Locate(row, start);

  // The cursor stands on the cell after the last typed character, start +
  // line length on the field's row. Moves are made from the noted field start
  // rather than from where the screen reports the cursor: the two agree while
  // the field fits the row, and a full line that ends in column 80 (where the
  // screen reports the next row) or a typed control character that moved the
  // cursor cannot carry the editor off its field.
  for (;;) {
    const std::string key = GetOfferedKey(con, allowed, offer);
    const char c = key[0];
    if (c == kEnter) break;
    if (c == kBackspace) {
      if (line.empty()) continue;
      const int column = start + static_cast<int>(line.size()) - 1;
      screen.Locate(row, column);
      screen.Print(" ");
      screen.Locate(row, column);
      line.pop_back();
    } else if (c == kCtrlX) {
      screen.Locate(row, start);
      screen.Print(blanks);
      screen.Locate(row, start);
      line.clear();
    } else if (c == kEsc) {
      screen.Locate(row, start);
      PrintMarkup(screen, "~BAborted" + blanks + "~!");
      line.clear();
      break;
    } else if (static_cast<int>(line.size()) < max_length) {
      screen.Colour(kYellow, std::nullopt);
      screen.Print(key);
      line += c;
    } else {
      Beep(con);
    }
  }
  screen.Colour(kLightGrey, kBlack);
  return line;
}

}  // namespace console
