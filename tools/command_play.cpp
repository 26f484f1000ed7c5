// wadpack play: an archive played by a key tape, without a terminal.
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>

#include "tools/atomic_output.h"
#include "tools/commands.h"
#include "tools/make/archive_reader.h"
#include "tools/make/names.h"
#include "tools/media/cast.h"
#include "tools/media/gif.h"
#include "tools/media/play.h"
#include "tools/media/tape.h"
#include "tools/media/wav.h"

namespace tools {

const CommandHelp kPlayHelp = {
    .about =
        "Plays the archive as wadshell would, with the keys of TAPE instead of a\n"
        "keyboard, on a clock of its own: a wait or a Pause takes no time. TAPE has\n"
        "one step a line: a key (5, V, Enter, Esc, PgDn, Down, Ctrl-Q, Alt-X, F1...),\n"
        "a key and a count (Down 3), \"type TEXT\" (each character a key; type@80ms\n"
        "TEXT types one every 80 ms), \"wait 500ms\", \"set key-delay 100ms\" (each\n"
        "later key that long after the step before it), and what the screen shows:\n"
        "expect \"TEXT\", expect row N \"TEXT\", expect screen FILE.txt|FILE.bin,\n"
        "wait until \"TEXT\" [within 30s]. Lines beginning with # are comments, ## a\n"
        "section. The run ends when the archive ends it or the tape runs out.\n"
        "Programs the archive runs are not run; files it extracts are not kept. A\n"
        "key the run refused, a program it would run and keys left over are warned\n"
        "at their lines.\n",
    .closing =
        "The exit status is 1 when the run reported an Errorlevel or an expectation\n"
        "failed (told as TAPE:LINE: row R, column C: expected \"x\", shown \"y\", then\n"
        "the screen), so a tape can test an archive. A run that waits more than an\n"
        "hour at once without asking for a key (a long Pause) fails likewise. A held\n"
        "screen blinks in a GIF for two minutes at most.\n",
};

// Works in four stages: check the options, read archive and tape, set up one observer for each
// output asked for, then play once and report. One PlayTape call feeds all the observers, so every
// recording shows the same run.
int RunPlay(const CommandLine& line) {
  // The run plays in a folder of its own: names are taken from here.
  auto output = [&](const char* option) {
    std::optional<std::string> name = line.Value(option);
    // An empty path stands for an option not given, and is what the tests below go by.
    return name ? std::filesystem::absolute(*name) : std::filesystem::path();
  };
  const std::filesystem::path screens = output("--screens"), compare = output("--compare"),
                              cast = output("--cast"), gif = output("--gif"), wav = output("--wav");
  // Stays 0 when --baud is not given. The value is checked even without --cast, though only the
  // cast recorder uses it.
  int baud = 0;  // refused, like the style, before anything is played
  if (std::optional<std::string> value = line.Value("--baud")) {
    char* end = nullptr;
    const long n = std::strtol(value->c_str(), &end, 10);
    // The whole text has to be a number: "9600x" stops at the x and is refused. The empty text
    // needs its own test, since strtol reads it as 0 and leaves the end pointer on the terminator,
    // as after a good number.
    if (value->empty() || *end != '\0' || n < CastRecorder::kLowestBaud ||
        n > CastRecorder::kHighestBaud)
      throw UsageError("--baud takes a rate from " + std::to_string(CastRecorder::kLowestBaud) +
                       " to " + std::to_string(CastRecorder::kHighestBaud) + ", not \"" + *value +
                       "\"");
    baud = static_cast<int>(n);
  }
  const PictureStyle style = PictureStyleOf(line);  // refused before anything is played
  const std::string& archive_file = line.argument(0);
  const std::string& tape_file = line.argument(1);
  std::string archive = ReadWholeFile(archive_file);
  // Called only for the exception it may throw; the result is dropped, and PlayTape gets the raw
  // bytes.
  ReadArchive(archive, archive_file);  // refuses what the shell could not load either
  std::vector<TapeStep> steps = ParseTape(ReadWholeFile(tape_file), tape_file);
  LoadGoldens(steps, tape_file);
  std::vector<std::filesystem::path> outputs;
  for (const std::filesystem::path* output : {&cast, &gif})
    if (!output->empty()) outputs.push_back(*output);
  RefuseOutputClash({archive_file, tape_file}, outputs);
  // These pointers own nothing. The unique_ptrs of this function keep the observers alive, so they
  // must not be reset before PlayTape returns.
  std::vector<PlayObserver*> observers;
  std::unique_ptr<ScreenComparison> comparison;
  if (!compare.empty()) {
    comparison = std::make_unique<ScreenComparison>(compare);
    observers.push_back(comparison.get());
  }
  std::unique_ptr<ScreenFiles> screen_files;
  if (!screens.empty()) {
    screen_files = std::make_unique<ScreenFiles>(screens);
    observers.push_back(screen_files.get());
  }
  // The recordings go to their files as the run goes; each appears once the run is over.
  std::unique_ptr<StreamedFile> cast_file, gif_file;
  // Declared after its file so that it is destroyed before it; the GIF and WAV recorders follow
  // the same order with what they are given.
  std::unique_ptr<CastRecorder> cast_recorder;
  if (!cast.empty()) {
    cast_file = std::make_unique<StreamedFile>(cast);
    // Titled as the author asked, else by what was played.
    const std::string title =
        line.Value("--title").value_or(std::filesystem::path(archive_file).filename().string() +
                                       ": " + std::filesystem::path(tape_file).filename().string());
    // --title is read only here, so it has no effect without --cast. By default, playing demo.wad
    // with tapes/tour.tape gives the title "demo.wad: tour.tape".
    cast_recorder = std::make_unique<CastRecorder>(*cast_file, title);
    cast_recorder->set_baud(baud);
    observers.push_back(cast_recorder.get());
  }
  // Only a GIF needs the glyphs, so only then is the picture plugin loaded.
  std::unique_ptr<GlyphBitmaps> glyphs;
  std::unique_ptr<GifRecorder> gif_recorder;
  if (!gif.empty()) {
    glyphs = std::make_unique<GlyphBitmaps>(LoadGlyphs(gif));
    gif_file = std::make_unique<StreamedFile>(gif);
    gif_recorder = std::make_unique<GifRecorder>(*glyphs, *gif_file, style);
    observers.push_back(gif_recorder.get());
  }
  // Only a WAV needs the module decoder, so only then is the sound plugin loaded.
  std::unique_ptr<StreamedFile> wav_file;
  std::unique_ptr<WavRecorder> wav_recorder;
  if (!wav.empty()) {
    wav_file = std::make_unique<StreamedFile>(wav);
    wav_recorder = std::make_unique<WavRecorder>(*wav_file, wav.string());
    observers.push_back(wav_recorder.get());
  }
  // The observers are listed in a fixed order, whatever the order of the options: comparison,
  // screen files, cast, GIF, WAV.
  PlayOutcome outcome = PlayTape(archive, steps, observers);
  if (gif_recorder && gif_recorder->cut_blinks() > 0)
    std::cerr << Located(gif.string(), 0,
                         "note: a screen held longer than two minutes blinks for its first two "
                         "minutes only")
              << "\n";
  // The recordings are committed before the outcome is judged, so a run that fails an expectation
  // still leaves them to look at. An exception from PlayTape passes over the commits.
  if (cast_file) cast_file->Commit();
  if (gif_file) gif_file->Commit();
  if (wav_file) wav_file->Commit();
  // Problems with the sound are told as warnings and do not change the exit status.
  if (wav_recorder)
    for (const std::string& problem : wav_recorder->problems())
      std::cerr << Located(wav.string(), 0, "warning: " + problem) << "\n";
  for (const auto& [line_number, warning] : outcome.warnings)
    std::cerr << Located(tape_file, line_number, "warning: " + warning) << "\n";
  if (outcome.unread_line != 0)
    std::cerr << Located(tape_file, outcome.unread_line,
                         "warning: the run ended before this key" +
                             std::string(outcome.unread_keys > 1
                                             ? " (" + std::to_string(outcome.unread_keys) +
                                                   " keys were not read)"
                                             : ""))
              << "\n";
  // A failed step comes before the Errorlevel: when a run has both, only the step is told, with
  // its line in the tape and the screen as it was then.
  if (outcome.failure) {
    std::cerr << Located(tape_file, outcome.failure->line, outcome.failure->message)
              << "\nThe screen then:\n"
              << outcome.failed_screen;
    return 1;
  }
  // The Errorlevel belongs to the run and not to one step, so it is reported with 0 in place of a
  // tape line. It fails the command even when every expectation held.
  if (outcome.error_number != 0) {
    std::cerr << Located(tape_file, 0,
                         "the run reported Errorlevel " + std::to_string(outcome.error_number))
              << "\n";
    return 1;
  }
  return 0;
}

}  // namespace tools
