/*
 * Turns the keys a wait offers into the text handed to the page. OfferText writes the kind of
 * wait, then a line for each entry of KeyButtons, which labels keys through KeyLabel and numbers
 * them with KeyNumber. Nothing is kept between calls, so BrowserHost::Offer can compare the text
 * with the last one to skip a repeated offer.
 */
#include "web/key_buttons.h"

#include <algorithm>
#include <cstdint>

#include "model/cp437.h"
#include "web/browser_keys.h"

namespace web {

namespace {

using console::Key;

struct ScanName {
  int scan;
  const char* name;
};

constexpr ScanName kScanNames[] = {
    {console::kUp, "Up"},       {console::kDown, "Down"}, {console::kLeft, "Left"},
    {console::kRight, "Right"}, {console::kPgUp, "PgUp"}, {console::kPgDn, "PgDn"},
    {console::kHome, "Home"},   {console::kEnd, "End"},   {console::kIns, "Ins"},
    {console::kDel, "Del"},     {console::kF11, "F11"},   {console::kF12, "F12"},
};

// The character whose Alt key has scan code `scan`, or NUL.
char AltCharacter(int scan) {
  // Tries AltKey forwards instead of keeping a reverse table, so labels follow its mapping.
  for (char c : std::string_view("abcdefghijklmnopqrstuvwxyz0123456789-="))
    if (console::AltKey(c) == Key::Extended(scan)) return c;
  return '\0';
}

}  // namespace

std::string KeyLabel(const Key& key) {
  if (key.extended()) {
    const int scan = key.scan();
    for (const ScanName& named : kScanNames)
      if (named.scan == scan) return named.name;
    if (scan >= console::kF1 && scan < console::kF1 + 10)
      return "F" + std::to_string(scan - console::kF1 + 1);
    if (char c = AltCharacter(scan); c != '\0')
      return std::string("Alt-") + static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    return "Key " + std::to_string(scan);
  }
  // Unsigned, or codes from 0x80 up could be negative and pass the control test below.
  const auto c = static_cast<std::uint8_t>(key.character());
  switch (c) {
    case console::kEnter:
      return "Enter";
    case console::kEsc:
      return "Esc";
    case console::kBackspace:
      return "Backspace";
    case '\t':
      return "Tab";
    case ' ':
      return "Space";
    default:
      break;
  }
  // Must follow the switch, since Tab (9) would otherwise read "Ctrl-I". Adding 0x40 gives the
  // letter: 0x0C becomes 0x4C, "Ctrl-L".
  if (c < 0x20) return std::string("Ctrl-") + static_cast<char>(c + 0x40);
  if (c >= 'a' && c <= 'z') return std::string(1, static_cast<char>(c - 'a' + 'A'));
  return console::Cp437Utf8(c);
}

std::vector<KeyButton> KeyButtons(const console::KeyOffer& offer) {
  std::vector<KeyButton> buttons;
  const bool esc =
      std::find(offer.keys.begin(), offer.keys.end(), Key(console::kEsc)) != offer.keys.end();
  for (const Key& key : offer.keys) {
    std::string label = KeyLabel(key);
    // Letters differing only in case share a label: 'v' then 'V' leaves one "V" with the number of
    // 'v'.
    if (std::any_of(buttons.begin(), buttons.end(),
                    [&](const KeyButton& b) { return b.label == label; }))
      continue;
    const bool alias = esc && (key == Key(console::kCtrlQ) || key == Key(console::kCtrlX));
    buttons.push_back({std::move(label), KeyNumber(key), !alias});
  }
  return buttons;
}

std::string OfferText(const console::KeyOffer& offer) {
  using Kind = console::KeyOffer::Kind;
  std::string text = offer.kind == Kind::kAnyKey ? "any"
                     : offer.kind == Kind::kKeys ? "keys"
                                                 : "line";
  // Tab and newline can separate fields because KeyLabel spells out characters below 0x20.
  for (const KeyButton& b : KeyButtons(offer))
    text += "\n" + b.label + "\t" + std::to_string(b.number) + "\t" + (b.shown ? "1" : "0");
  return text;
}

}  // namespace web
