#include "model/markup.h"

#include <algorithm>
#include <optional>

#include "model/colours.h"

namespace console {

namespace {

// The letters name the eight base colours in ANSI order: black, red, green,
// brown, blue, magenta, cyan, light grey.
int LetterColour(int letter) { return ScreenFromAnsiColour(letter); }

bool IsColourCode(char code) {
  return (code >= 'a' && code <= 'h') || (code >= 'A' && code <= 'H') ||
         (code >= 'i' && code <= 'p') || code == '0' || code == 'q';
}

// Carries out one code character.
void RunCode(Screen& screen, char code) {
  if (code >= 'a' && code <= 'h') {
    screen.Colour(LetterColour(code - 'a'), std::nullopt);
  } else if (code >= 'A' && code <= 'H') {
    screen.Colour(LetterColour(code - 'A') + 8, std::nullopt);
  } else if (code >= 'i' && code <= 'p') {
    screen.Colour(std::nullopt, LetterColour(code - 'i'));
  } else if (code == '0') {
    screen.Colour(7, 0);
  } else if (code == 'q') {
    screen.Colour(25, 0);  // blinking light blue on black
  } else if (code == '!') {
    screen.Print("", true);
  } else {
    // "~" and every character outside the tables print themselves.
    screen.Print(std::string_view(&code, 1));
  }
}

}  // namespace

int MarkupWidth(std::string_view text) {
  int widest = 0, width = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '~') {
      ++width;
    } else if (i + 1 < text.size()) {  // a trailing "~" is dropped
      char code = text[++i];
      if (code == '!')
        width = 0;
      else if (!IsColourCode(code))
        ++width;
    }
    widest = std::max(widest, width);
  }
  return widest;
}

void PrintMarkup(Screen& screen, std::string_view text) {
  std::size_t pos = 0;
  for (;;) {
    const std::size_t tilde = text.find('~', pos);
    if (tilde == std::string_view::npos) {
      screen.Print(text.substr(pos));
      return;
    }
    screen.Print(text.substr(pos, tilde - pos));
    if (tilde + 1 == text.size()) return;  // a trailing "~" is dropped
    RunCode(screen, text[tilde + 1]);
    pos = tilde + 2;
  }
}

}  // namespace console
