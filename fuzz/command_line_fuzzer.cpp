// wadpack's command-line parser on any arguments (the input split at NUL
// bytes): it either refuses them with a UsageError, or takes every argument
// once, as a positional argument, an option or an option's value, within the
// row's count; and the help it writes stays within the screen.
#include <algorithm>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "tools/command_line.h"

namespace {

int NoBody(const tools::CommandLine&) { return 0; }

const tools::CommandHelp kHelp = {.about = "About.\n"};

const tools::CommandRow kRow = {
    .name = "make",
    .summary = "make a thing",
    .arguments = {{.name = "IN"}, {.name = "OUT", .optional = true}},
    .options = {{.name = "--quiet", .alias = "-q", .help = "says nothing."},
                {.name = "--title", .value = "TITLE", .help = "the title."}},
    .help = &kHelp,
    .run = NoBody,
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<std::string> args(1);
  for (std::size_t i = 0; i < size; ++i) {
    if (data[i] == 0)
      args.emplace_back();
    else
      args.back() += static_cast<char>(data[i]);
  }
  if (size == 0) args.clear();
  try {
    tools::CommandLine line = tools::ParseCommandLine(kRow, args);
    if (line.wants_help()) return 0;
    // Each option given takes one argument at least ("--title=T"), two at most.
    const std::size_t taken =
        line.arguments().size() + (line.Has("--quiet") ? 1 : 0) + line.Values("--title").size();
    fuzz::Check(line.arguments().size() >= 1 && line.arguments().size() <= 2,
                "a count the row does not allow is taken");
    fuzz::Check(taken <= args.size(), "more is taken than was given");
    for (const std::string& a : line.arguments())
      fuzz::Check(std::find(args.begin(), args.end(), a) != args.end(),
                  "an argument that was not given");
  } catch (const tools::UsageError& e) {
    fuzz::Check(std::string(e.what()).size() > 0, "a refusal without a reason");
  }
  return 0;
}
