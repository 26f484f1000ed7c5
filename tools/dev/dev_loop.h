// The live rebuild of "wadpack dev": builds the archive, plays it with the
// real wadshell as a child on this terminal, and on every save of the
// manifest or one of its sources builds it again and starts a new run where
// the last one was.
//
// The child is "wadshell --dev STATE", in a scratch folder of its own (so
// the files the archive extracts and its temporary files stay out of the
// sources), removed at the end. wadpack never touches the terminal while a
// run has it: between runs it reads the state file the run left (the
// sound-card answer and the place, model/run_state.h), writes it back with
// the notice of a failed build, and starts the next run. A failed build keeps
// the last good archive, which the next run plays with the build's messages
// over it; the next good build clears them. A good build that changes nothing
// while no notice is shown leaves the run alone.
//
// Only the files the last build read (or looked for) count as sources, so an
// editor's backup and swap files start no build. A run that ends by itself
// (Ctrl-C, the archive's Esc) ends the loop; so do SIGINT, SIGTERM, SIGHUP and SIGQUIT.
#pragma once

#include <filesystem>
#include <ostream>

namespace tools {

// Runs the loop on the manifest with the wadshell at `wadshell`, reporting on
// `err` what the terminal should tell between runs. Returns the exit status.
int RunDevLoop(const std::filesystem::path& manifest, const std::filesystem::path& wadshell,
               std::ostream& err);

// The wadshell beside this program (a build folder, an installed bin/), else
// the bare name for a search of PATH.
std::filesystem::path WadshellBesideUs();

}  // namespace tools
