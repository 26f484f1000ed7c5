#include "console/screen.h"

#include <gtest/gtest.h>

#include "console/runtime_error.h"

namespace console {
namespace {

TEST(ScreenPrint, NumberHasSignPlaceAndTrailingBlank) {
  Screen s;
  s.PrintNumber(53);
  s.PrintNumber(0);
  s.PrintNumber(-1);
  EXPECT_EQ(s.RowText(1).substr(0, 11), " 53  0 -1  ");
}

}  // namespace
}  // namespace console
