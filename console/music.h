// The player's command line, read by the shell's own player where no player
// program is installed. The line is the one the shell would run:
// "KTX /C2 /P220 /D1 /I<irq> <next-to-last> <last>". Its words that begin
// with a slash are options: /C, /P, /D and /I are kept for the player
// programs of old and otherwise ignored, /S stops the tune. Of the other
// words the last names the tune, a module file in the current folder, found
// whatever the case of its name; a line with no such word stops the tune too.
#pragma once

#include <string>
#include <string_view>

namespace console {

class Console;

// The player program PlayMusic runs where one is installed.
inline constexpr const char* kPlayerProgram = "KTX";

// The line PlayMusic hands to the player: its fixed options, the sound card's
// interrupt, then the next-to-last and the last parameter, each after a blank.
std::string MusicCommandLine(char irq, std::string_view next_to_last, std::string_view last);

struct PlayerLine {
  bool stop = false;  // /S, or no tune named
  std::string tune;   // the file to play, as the line names it
};

PlayerLine ReadPlayerLine(std::string_view line);

// The largest module the player reads: more than any tracker module holds.
inline constexpr long kMaxTuneBytes = 64L * 1024 * 1024;

// Hands the tune the line names to the host's player (or stops it). A tune
// that cannot be found or read is no failure of the run: the host says so
// after the run.
void PlayInPlayersPlace(Console& con, std::string_view line);

}  // namespace console
