// wadpack play: an archive played by a key tape, without a terminal.
#include <filesystem>
#include <iostream>
#include <memory>

#include "tools/make/archive_reader.h"
#include "tools/atomic_output.h"
#include "tools/media/cast.h"
#include "tools/commands.h"
#include "tools/media/gif.h"
#include "tools/make/names.h"
#include "tools/media/play.h"
#include "tools/media/tape.h"

namespace tools {

const CommandHelp kPlayHelp = {
    .about =
        "Plays the archive as wadshell would, with the keys of TAPE instead of a\n"
        "keyboard, on a clock of its own: a wait or a Pause takes no time. TAPE has\n"
        "one step a line: a key (5, V, Enter, Esc, PgDn, Down, Ctrl-Q, Alt-X, F1...),\n"
        "\"type TEXT\" (each character a key), \"wait 500ms\" or \"wait 2s\"; lines\n"
        "beginning with # are comments. The run ends when the archive ends it or the\n"
        "tape runs out. Programs the archive runs are not run; files it extracts are\n"
        "not kept.\n",
    .closing =
        "The exit status is 1 when the run reported an Errorlevel, so a tape can test\n"
        "an archive.\n",
};

int RunPlay(const CommandLine& line) {
  // The run plays in a folder of its own: names are taken from here.
  auto output = [&](const char* option) {
    std::optional<std::string> name = line.Value(option);
    return name ? std::filesystem::absolute(*name) : std::filesystem::path();
  };
  const std::filesystem::path screens = output("--screens"), cast = output("--cast"),
                              gif = output("--gif");
  const std::string& archive_file = line.argument(0);
  const std::string& tape_file = line.argument(1);
  std::string archive = ReadWholeFile(archive_file);
  ReadArchive(archive, archive_file);  // refuses what the shell could not load either
  std::vector<TapeStep> steps = ParseTape(ReadWholeFile(tape_file), tape_file);
  std::vector<PlayObserver*> observers;
  std::unique_ptr<ScreenFiles> screen_files;
  if (!screens.empty()) {
    screen_files = std::make_unique<ScreenFiles>(screens);
    observers.push_back(screen_files.get());
  }
  std::unique_ptr<CastRecorder> cast_recorder;
  if (!cast.empty()) {
    cast_recorder = std::make_unique<CastRecorder>();
    observers.push_back(cast_recorder.get());
  }
  // Only a GIF needs the glyphs, so only then is the picture plugin loaded.
  std::unique_ptr<GlyphBitmaps> glyphs;
  std::unique_ptr<GifRecorder> gif_recorder;
  if (!gif.empty()) {
    glyphs = std::make_unique<GlyphBitmaps>(LoadGlyphs(gif));
    gif_recorder = std::make_unique<GifRecorder>(*glyphs);
    observers.push_back(gif_recorder.get());
  }
  PlayOutcome outcome = PlayTape(archive, steps, observers);
  if (cast_recorder) WriteFileAtomically(cast, cast_recorder->bytes());
  if (gif_recorder) WriteFileAtomically(gif, gif_recorder->bytes());
  if (outcome.unread_line != 0)
    std::cerr << Located(tape_file, outcome.unread_line, "warning: the run ended before this key")
              << "\n";
  if (outcome.error_number != 0) {
    std::cerr << Located(tape_file, 0,
                         "the run reported Errorlevel " + std::to_string(outcome.error_number))
              << "\n";
    return 1;
  }
  return 0;
}

}  // namespace tools
