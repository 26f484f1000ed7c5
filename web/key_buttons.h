// The keys a wait offers as the page shows them: one button per label, in
// the offer's order, and the numbers the page claims from the browser.
//
// Every offered key is claimed, so a browser key (F5, Ctrl-R, Alt-Left)
// that the archive or the current screen uses goes to the player; only the
// buttons drop Ctrl-Q and Ctrl-X when Esc is offered too, as the shell
// takes them all three for the same thing.
#pragma once

#include <string>
#include <vector>

#include "console/host.h"
#include "model/keys.h"

namespace web {

struct KeyButton {
  std::string label;  // UTF-8, e.g. "V", "Esc", "PgDn", "Ctrl-L"
  int number;         // as KeyNumber gives it
  bool shown;         // a button on the page, not only a claimed key
};

// The key's name on a button: its character (letters in capitals), or the
// name printed on the PC's key.
std::string KeyLabel(const console::Key& key);

// The offer's keys, one per label (the first key of a label wins).
std::vector<KeyButton> KeyButtons(const console::KeyOffer& offer);

// The offer as the page reads it: a first line "any", "keys" or "line",
// then a line "label TAB number TAB 0|1" per key.
std::string OfferText(const console::KeyOffer& offer);

}  // namespace web
