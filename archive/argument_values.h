// How the shell reads an argument's value as a number, and the field text a
// start-up event gets. The shell's event commands and wadpack's checks both
// read arguments through these, so a value the checks accept is one the
// shell accepts.
//
// NumericValue reads like the PC's VAL: blanks skipped wherever they stand, a
// sign, digits, a decimal point and an exponent (E or D), or &H and &O forms;
// a text without a number is 0. Whole numbers round halves to even, and a
// value beyond the size becomes the most negative number of that size.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace archive {

// The text a start-up event gets for a field: its blanks trimmed at both ends,
// except that a length byte of 32 (a blank) is kept, so the count survives.
std::string StartupArgumentText(std::string_view field);

// The number at the start of a text, blanks skipped wherever they stand; 0 if none.
double NumericValue(std::string_view text);
// Whether the text holds a number at all (a digit where NumericValue reads one).
bool HoldsNumber(std::string_view text);

// Nearest whole number, halves to even; out of range gives the most negative value.
std::int16_t ToInt16(double value);
std::int32_t ToInt32(double value);

}  // namespace archive
