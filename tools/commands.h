// The bodies of wadpack's commands, one file each (tools/command_NAME.cpp),
// and what several of them share. Each file gives its command's body, which
// runs on a command line already checked against the command's row in
// kCommands (tools/main.cpp), and the prose of its "--help"; the row there
// holds the command's arguments and options. A body reports a mistake in a
// file by throwing ToolError, one in the call by throwing UsageError.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "tools/command_line.h"
#include "tools/make/archive_reader.h"
#include "tools/make/check.h"
#include "tools/media/render.h"

namespace tools {

int RunList(const CommandLine& line);
int RunUnpack(const CommandLine& line);
int RunExport(const CommandLine& line);
int RunNew(const CommandLine& line);
int RunBuild(const CommandLine& line);
int RunCheck(const CommandLine& line);
int RunDev(const CommandLine& line);
int RunRender(const CommandLine& line);
int RunWeb(const CommandLine& line);
int RunPlay(const CommandLine& line);

extern const CommandHelp kListHelp;
extern const CommandHelp kUnpackHelp;
extern const CommandHelp kExportHelp;
extern const CommandHelp kNewHelp;
extern const CommandHelp kBuildHelp;
extern const CommandHelp kCheckHelp;
extern const CommandHelp kDevHelp;
extern const CommandHelp kRenderHelp;
extern const CommandHelp kWebHelp;
extern const CommandHelp kPlayHelp;

// "1 entry", "3 entries".
std::string Counted(std::int64_t n, const std::string& one, const std::string& many);
// The size of a file, 0 when it cannot be told.
std::int64_t FileBytes(const std::string& path);
// "N entries, K keys, B bytes" of an archive's bytes.
std::string ArchiveSummary(const std::string& bytes, const std::string& file);
// The checks' options for this process: its PATH.
CheckOptions CheckOptionsHere();
bool EndsWith(const std::string& text, const std::string& tail);
// Refuses, before anything is written, an output that would replace one of
// the command's inputs or another of its outputs (tools/output_checks.h):
// UsageError naming both.
void RefuseOutputClash(const std::vector<std::filesystem::path>& inputs,
                       const std::vector<std::filesystem::path>& outputs);

// How the command's pictures are drawn: its --font, --aspect and --ice, those
// it declares; UsageError for a font or an aspect there is none of.
PictureStyle PictureStyleOf(const CommandLine& line);
// The same for one screen entry: where the command's line leaves the font or
// the aspect open, as the SAUCE record the screen keeps says (9-pixel
// letters, the DOS aspect).
PictureStyle PictureStyleOf(const CommandLine& line, const ArchiveEntry& screen);

}  // namespace tools
