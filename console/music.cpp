/*
 * Builds the command line for the music player and, where the shell plays music itself, reads such
 * a line back and acts on it. PlayInPlayersPlace has ReadPlayerLine pick out the tune or a stop,
 * loads the file through the console's file table and passes the bytes to the host's player;
 * problems with the tune go to Unplayable rather than being raised here.
 */
#include "console/music.h"

#include <vector>

#include "console/console.h"
#include "console/files.h"
#include "model/file_name_rules.h"

namespace console {

namespace {

// Runs of blanks and tabs yield no empty words, so ReadPlayerLine can look at word[0] without a
// length check.
std::vector<std::string> Words(std::string_view line) {
  std::vector<std::string> words;
  std::string word;
  for (char c : line) {
    if (c == ' ' || c == '\t') {
      if (!word.empty()) words.push_back(word);
      word.clear();
    } else {
      word += c;
    }
  }
  if (!word.empty()) words.push_back(word);
  return words;
}

}  // namespace

std::string MusicCommandLine(char irq, std::string_view next_to_last, std::string_view last) {
  std::string line = std::string(kPlayerProgram) + " /C2 /P220 /D1 /I";
  line += irq;
  line += ' ';
  line += next_to_last;
  line += ' ';
  line += last;
  return line;
}

PlayerLine ReadPlayerLine(std::string_view line) {
  PlayerLine read;
  std::vector<std::string> words = Words(line);
  // The first word is the player's own name.
  for (std::size_t i = 1; i < words.size(); ++i) {
    const std::string& word = words[i];
    if (word[0] == '/') {
      if (word.size() == 2 && (word[1] == 'S' || word[1] == 's')) read.stop = true;
      continue;
    }
    // Later words overwrite earlier ones: "KTX /C2 /P220 /D1 /I5 80 SONG" leaves "SONG", not "80".
    read.tune = word;
  }
  if (read.tune.empty()) read.stop = true;
  return read;
}

void PlayInPlayersPlace(Console& con, std::string_view line) {
  Music* music = con.host().music;
  if (!music) return;
  PlayerLine read = ReadPlayerLine(line);
  if (read.stop) {
    music->Stop();
    return;
  }
  // A name the shell refuses is one no player could open: said after the run,
  // as any tune that cannot be played.
  if (!SplitFileName(read.tune)) {
    music->Unplayable("music: \"" + read.tune + "\" is no file name");
    return;
  }
  FileTable& files = con.files();
  const int number = files.NextFreeFileNumber();
  if (!files.OpenExisting(read.tune, number)) {
    music->Unplayable("music: " + read.tune + " is not in the folder");
    return;
  }
  const std::int64_t length = files.FileLength(number);
  std::string tune;
  // The length is checked before reading, so an oversized file is never loaded; it is refused only
  // after CloseFile, so that the file number is released on that path too.
  if (length > 0 && length <= kMaxTuneBytes) tune = files.ReadAt(number, 1, length);
  files.CloseFile(number);
  if (length > kMaxTuneBytes) {
    music->Unplayable("music: " + read.tune + " is too large to be a tune");
    return;
  }
  music->Play(read.tune, tune);
}

}  // namespace console
