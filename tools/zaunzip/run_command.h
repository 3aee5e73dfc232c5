// Carries out a parsed command on its archive and decides the exit status.
#pragma once

#include "command_line.h"

namespace morvane::zaunzip {

// REQUIRES: commandLine.command is not Command::kHelp.
ExitStatus RunCommand(const CommandLine& commandLine);

}  // namespace morvane::zaunzip
