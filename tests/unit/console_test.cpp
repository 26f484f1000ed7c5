// The console's rules above the host: here, when work without a wait shows the screen.
#include "console/console.h"

#include <gtest/gtest.h>

#include "model/runtime_error.h"
#include "testhost/memory_host.h"

namespace console {
namespace {

TEST(ConsoleProgress, WorkShowsAChangedScreenWhenNothingWasShownFor50ms) {
  MemoryHost host;
  Console con(host.host());
  // An unchanged screen is never drawn for work, however long it takes.
  host.Advance(1);
  con.Working();
  EXPECT_EQ(host.presents, 0);
  // A change after a second of showing nothing is drawn at once.
  con.screen().Print("a");
  con.Working();
  EXPECT_EQ(host.presents, 1);
  // The next change waits until 50 ms have passed since that frame.
  con.screen().Print("b");
  host.Advance(0.03);
  con.Working();
  EXPECT_EQ(host.presents, 1);
  host.Advance(0.03);
  con.Working();
  EXPECT_EQ(host.presents, 2);
  // A wait shows the screen until it ends: work right after it draws nothing new.
  con.Wait(5);
  EXPECT_EQ(host.presents, 3);
  con.screen().Print("c");
  host.Advance(0.04);
  con.Working();
  EXPECT_EQ(host.presents, 3);
}

TEST(ConsoleProgress, FileWorkCountsAsWork) {
  MemoryHost host;
  Console con(host.host());
  con.screen().Print("loading");
  host.Advance(0.1);
  EXPECT_EQ(con.files().NextFreeFileNumber(), 1);  // no file operation: nothing drawn
  EXPECT_EQ(host.presents, 0);
  EXPECT_THROW(con.files().ReadExisting("NOSUCH.FIL", 10), RuntimeError);
  EXPECT_EQ(host.presents, 1);
}

}  // namespace
}  // namespace console
