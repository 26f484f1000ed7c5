// The terminal host's music: the shell's own player, in its own thread.
#include <cstdlib>
#include <cstring>

#include "terminal/terminal_host.h"

namespace terminal {

namespace {

// Whether the run is in a session from another machine, whose user would not
// hear this machine's speakers.
bool OverSsh() {
  return std::getenv("SSH_CONNECTION") || std::getenv("SSH_CLIENT") || std::getenv("SSH_TTY");
}

bool MusicAsked() {
  const char* asked = std::getenv("WADSHELL_MUSIC");
  return asked && std::strcmp(asked, "on") == 0;
}

}  // namespace

void TerminalHost::Play(const std::string& name, const std::string& tune) {
  if (!music_) music_ = std::make_unique<sound::TunePlayer>("wadshell");
  if (OverSsh() && !MusicAsked()) {
    music_->Note("music: " + name +
                 " is not played: the run is over SSH, and the sound would come out of this "
                 "machine (WADSHELL_MUSIC=on plays it here)");
    return;
  }
  music_->Play(name, tune);
}

void TerminalHost::Stop() {
  if (music_) music_->Stop();
}

void TerminalHost::Unplayable(const std::string& why) {
  if (!music_) music_ = std::make_unique<sound::TunePlayer>("wadshell");
  music_->Note(why);
}

std::vector<std::string> TerminalHost::MusicProblems() const {
  return music_ ? music_->Problems() : std::vector<std::string>{};
}

}  // namespace terminal
