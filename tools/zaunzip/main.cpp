// zaunzip: lists, tests and extracts ZIP archives with the Morvane engine.
#include <cstdio>
#include <exception>
#include <string>

#include "command_line.h"
#include "display.h"
#include "run_command.h"
#include "terminal.h"

int main(int argc, char** argv) {
  using namespace morvane::zaunzip;
  using morvane::TerminalText;
  CommandLine commandLine;
  std::string error;
  // A command line that does not parse exits as unusable, before any archive is touched.
  if (!ParseCommandLine(StartConsole(argc, argv), commandLine, error)) {
    std::fprintf(stderr, "zaunzip: %s\nTry 'zaunzip --help'.\n", error.c_str());
    return kExitUnusable;
  }
  // Help and version must return before RunCommand, which opens the archive first and would run
  // either one as a test in its default branch.
  if (commandLine.command == Command::kHelp) {
    std::fputs(HelpText(), stdout);
    return kExitDone;
  }
  if (commandLine.command == Command::kVersion) {
    std::puts("zaunzip " MORVANE_VERSION);
    return kExitDone;
  }
  try {
    return RunCommand(commandLine);
  } catch (const std::exception& failure) {
    // Reached by failures that RunCommand does not catch itself, such as one thrown while listing.
    std::fprintf(stderr, "zaunzip: %s\n", TerminalText(failure.what()).c_str());
    return kExitIncomplete;
  }
}
