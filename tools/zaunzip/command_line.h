// What the user asked zaunzip to do, parsed from its arguments.
#pragma once

#include <string>
#include <vector>

namespace morvane::zaunzip {

// The process's exit status.
enum ExitStatus {
  kExitDone = 0,        // everything requested was done
  kExitIncomplete = 1,  // items failed or were skipped, or may be missing
  kExitUnusable = 2,    // wrong arguments, or the archive did not open
  kExitNoMatch = 11,    // a mask matched no item; the rest was done, as unzip
};

enum class Command { kHelp, kVersion, kList, kTest, kExtract, kCat };

// What extract does with a file that exists already.
enum class OverwritePolicy {
  kAsk,      // ask on the terminal; without one keep it and count it as failed
  kKeep,     // -n
  kReplace,  // -o
};

// Which items extract takes, beside the masks.
enum class UpdateRule {
  kAll,       // every selected item
  kNewer,     // -u: items newer than their file, or without one
  kExisting,  // -f: items newer than their file, and only those with one
};

struct CommandLine {
  Command command = Command::kHelp;
  std::u16string archive;
  // Extraction folder; empty means the current folder.
  std::u16string destination;
  bool hasPassword = false;
  std::u16string password;
  // Items to include, as the user typed them; none selects every item.
  std::vector<std::u16string> masks;
  std::vector<std::u16string> exclusions;
  OverwritePolicy overwritePolicy = OverwritePolicy::kAsk;
  UpdateRule updateRule = UpdateRule::kAll;
  // -j: each item goes into the destination by the last part of its name.
  bool junkPaths = false;
  // -C: masks ignore the case of letters (as they always do on Windows).
  bool ignoreCase = false;
  bool json = false;
  // --names: list only the names, one a line.
  bool namesOnly = false;
  // -q: no progress bar, no summary, no notes on kept files; errors stay.
  bool quiet = false;
  // -O: the character set of the names without the UTF-8 flag; empty: the
  // engine's code-page rules.
  std::u16string nameCharset;
  // --threads: threads to decode on; 0: one per processor it may use.
  unsigned threads = 0;
};

// Fills commandLine from the arguments after the program name. Returns false
// with a one-line reason in error when the arguments are wrong.
bool ParseCommandLine(const std::vector<std::u16string>& arguments, CommandLine& commandLine,
                      std::string& error);

// The text of --help.
const char* HelpText();

}  // namespace morvane::zaunzip
