/*
 * Turns the arguments into a CommandLine and holds the help text. ParseCommandLine first scans for
 * help and version, then takes the command name, then walks the rest from left to right, sorting
 * options from operands. For each option Accepts decides whether the command allows it, TakesValue
 * whether the next argument belongs to it, and ApplyValue or ApplyFlag stores it. Those two rely
 * on the checks before them, since their last branches take whatever option is left over. The
 * first error ends the parse with its text in error.
 */
#include "command_line.h"

#include "morvane/exception.h"

namespace morvane::zaunzip {
namespace {

// Whole arguments are compared, so "--help" matches and "--helpme" does not.
bool IsHelp(const std::u16string& argument) { return argument == u"--help" || argument == u"-h"; }

// The match is exact, case included, and command is left untouched when it fails. Help and version
// have no command word: "help" is an unknown command, and only the options reach them.
bool ParseCommandName(const std::u16string& name, Command& command) {
  if (name == u"list")
    command = Command::kList;
  else if (name == u"test")
    command = Command::kTest;
  else if (name == u"extract")
    command = Command::kExtract;
  else if (name == u"cat")
    command = Command::kCat;
  else
    return false;
  return true;
}

// Which options each command accepts.
bool Accepts(Command command, const std::u16string& option) {
  // This is also the test for unknown options: one that no line names, such as "-z", falls through
  // to false for every command. A new option must be added here before the parser lets it through.
  if (option == u"-x" || option == u"-O" || option == u"-C") return true;
  if (option == u"--json" || option == u"--names") return command == Command::kList;
  if (option == u"-P" || option == u"-p" || option == u"-q") return command != Command::kList;
  if (option == u"--threads") return command == Command::kTest || command == Command::kExtract;
  // Writing to disk is what these options govern, so extract alone takes them: "-j" gives true for
  // extract and false for test.
  return command == Command::kExtract && (option == u"-d" || option == u"-n" || option == u"-o" ||
                                          option == u"-j" || option == u"-u" || option == u"-f");
}

// Must agree with ApplyValue. An option with a value that is missing here would go to ApplyFlag,
// whose last branch would treat it as "-o", and its value would become an operand.
bool TakesValue(const std::u16string& option) {
  return option == u"-d" || option == u"-P" || option == u"-p" || option == u"-x" ||
         option == u"-O" || option == u"--threads";
}

// A count of threads: digits only, and few enough to mean something.
bool ParseThreads(const std::u16string& value, unsigned& threads) {
  constexpr unsigned kMostThreads = 1024;
  // Four digits give at most 9999, so the sum below cannot overflow. The length counts leading
  // zeros: "0016" is 16, while "00016" is refused.
  if (value.empty() || value.size() > 4) return false;
  unsigned number = 0;
  for (char16_t c : value) {
    if (c < u'0' || c > u'9') return false;
    // "12" goes from 0 to 1, then to 1 * 10 + 2 = 12.
    number = number * 10 + static_cast<unsigned>(c - u'0');
  }
  if (number > kMostThreads) return false;
  // Written only once the value has passed every test, so a refused value leaves the earlier count
  // in place.
  threads = number;
  return true;
}

// Returns false with error set when the value is not one the option takes.
bool ApplyValue(const std::u16string& option, const std::u16string& value, CommandLine& commandLine,
                std::string& error) {
  if (option == u"--threads") {
    // The one value that is checked here; the others are stored as typed.
    if (ParseThreads(value, commandLine.threads)) return true;
    error = "--threads takes a number of threads from 0 (one per processor) to 1024";
    return false;
  }
  if (option == u"-d") {
    // Given twice, the later value replaces the earlier one, as with the password, the charset and
    // the thread count. Only exclusions add up.
    commandLine.destination = value;
  } else if (option == u"-P" || option == u"-p") {
    // ParseCommandLine refuses empty values before they get here, so hasPassword goes with a
    // password of at least one character.
    commandLine.hasPassword = true;
    commandLine.password = value;
  } else if (option == u"-O") {
    commandLine.nameCharset = value;
  } else {
    // What remains is "-x". A new option with a value needs its own branch above, or its value
    // would join the exclusions.
    commandLine.exclusions.push_back(value);
  }
  return true;
}

// Sets flag, which excludes other; false with error set when other is set.
bool SetExclusive(bool& flag, bool other, const char* options, std::string& error) {
  // Only the other flag is tested, so repeating the same one is fine. ApplyFlag passes the pair
  // both ways round, which makes the clash show in either order.
  if (other) {
    error = std::string(options) + " exclude each other";
    return false;
  }
  flag = true;
  return true;
}

// Sets the update rule; false with error set when the other one was given.
bool SetUpdateRule(UpdateRule rule, CommandLine& commandLine, std::string& error) {
  // kAll stands for "no rule given yet". "-u -u" passes because the rule is the same, while "-u
  // -f" finds kNewer in place and fails.
  if (commandLine.updateRule != UpdateRule::kAll && commandLine.updateRule != rule) {
    error = "-u and -f exclude each other";
    return false;
  }
  commandLine.updateRule = rule;
  return true;
}

// Returns false with error set when the flags contradict each other.
bool ApplyFlag(const std::u16string& option, bool& overwriteGiven, CommandLine& commandLine,
               std::string& error) {
  if (option == u"--json")
    return SetExclusive(commandLine.json, commandLine.namesOnly, "--json and --names", error);
  if (option == u"--names")
    return SetExclusive(commandLine.namesOnly, commandLine.json, "--json and --names", error);
  if (option == u"-q" || option == u"-j" || option == u"-C") {
    // The conditional yields the field itself and not a copy, so setting flag changes commandLine.
    bool& flag = option == u"-q"   ? commandLine.quiet
                 : option == u"-j" ? commandLine.junkPaths
                                   : commandLine.ignoreCase;
    flag = true;
    return true;
  }
  if (option == u"-u") return SetUpdateRule(UpdateRule::kNewer, commandLine, error);
  if (option == u"-f") return SetUpdateRule(UpdateRule::kExisting, commandLine, error);
  // Only "-n" and "-o" can get this far, because Accepts and the branches above have dealt with
  // the rest. A new flag without its own branch would silently mean "-o".
  const OverwritePolicy policy =
      option == u"-n" ? OverwritePolicy::kKeep : OverwritePolicy::kReplace;
  // overwriteGiven is needed because the default, kAsk, differs from both policies: comparing
  // policies alone would refuse the very first "-n" or "-o". Repeating the same one is accepted.
  if (overwriteGiven && commandLine.overwritePolicy != policy) {
    error = "-n and -o exclude each other";
    return false;
  }
  overwriteGiven = true;
  commandLine.overwritePolicy = policy;
  return true;
}

}  // namespace

// When this returns false, commandLine may already hold the options that came before the error, so
// its fields are of use only after true.
bool ParseCommandLine(const std::vector<std::u16string>& arguments, CommandLine& commandLine,
                      std::string& error) {
  // Clears what an earlier parse left and sets the command to kHelp, which the early return for
  // help depends on.
  commandLine = CommandLine();
  // Runs before anything is checked, so help is given even beside a wrong command or option. The
  // first of help and version wins. The scan stops at "--", so in "cat a.zip -- --help" the last
  // word is a mask.
  for (const std::u16string& argument : arguments) {
    if (argument == u"--") break;
    if (IsHelp(argument)) return true;
    if (argument == u"--version") {
      commandLine.command = Command::kVersion;
      return true;
    }
  }
  // Must come before arguments[0] is read below.
  if (arguments.empty()) {
    error = "no command given";
    return false;
  }
  // The command has to be the first argument: "-q extract a.zip" fails with "-q" as the unknown
  // command.
  if (!ParseCommandName(arguments[0], commandLine.command)) {
    error = "unknown command '" + ToUtf8(arguments[0]) + "'";
    return false;
  }
  bool optionsEnded = false;
  bool overwriteGiven = false;
  std::vector<std::u16string> operands;
  for (size_t i = 1; i < arguments.size(); ++i) {
    const std::u16string& argument = arguments[i];
    // A lone "-" is shorter than two characters and so counts as an operand, which is how standard
    // input is named as the archive. The length test also keeps argument[0] from being read on an
    // empty argument.
    if (optionsEnded || argument.size() < 2 || argument[0] != u'-') {
      operands.push_back(argument);
    } else if (argument == u"--") {
      // Later arguments are operands even with a leading dash, a second "--" included.
      optionsEnded = true;
    } else if (!Accepts(commandLine.command, argument)) {
      // Options are compared whole, so joined forms such as "-qj", "-dout" or "--threads=4" end
      // here too.
      error = "option '" + ToUtf8(argument) + "' is not valid for '" + ToUtf8(arguments[0]) + "'";
      return false;
    } else if (!TakesValue(argument)) {
      if (!ApplyFlag(argument, overwriteGiven, commandLine, error)) return false;
    } else if (i + 1 == arguments.size() || arguments[i + 1].empty()) {
      // Only a missing or empty value is refused. One that starts with a dash is taken, so "-x
      // -old*" excludes "-old*".
      error = "option '" + ToUtf8(argument) + "' needs a value";
      return false;
    } else if (!ApplyValue(argument, arguments[++i], commandLine, error)) {
      // The call above has moved i onto the value, so the loop does not see it again. In "extract
      // kit.zip -d out *.txt", i is 2 at "-d", becomes 3 for "out", and the loop goes on at 4 with
      // "*.txt".
      return false;
    }
  }
  if (operands.empty()) {
    error = "no archive given";
    return false;
  }
  // Options may stand anywhere after the command, since only the order among operands counts. The
  // example above leaves kit.zip as the archive and "*.txt" as the one mask.
  commandLine.archive = operands[0];
  commandLine.masks.assign(operands.begin() + 1, operands.end());
  return true;
}

// Returns a string literal, which lives as long as the program and must not be freed. The text is
// kept by hand: a change to Accepts, to the defaults in CommandLine or to ExitStatus has to be
// made here as well.
const char* HelpText() {
  // The pieces join into one literal, so each line needs its own "\n", and a backslash meant for
  // the reader is written twice.
  return "Usage:\n"
         "  zaunzip list    ARCHIVE [--json | --names] [-C] [-O CHARSET] [-x EXCLUDE]...\n"
         "                  [MASK...]\n"
         "  zaunzip test    ARCHIVE [-P PASSWORD] [-C] [-O CHARSET] [-x EXCLUDE]... [-q]\n"
         "                  [--threads N] [MASK...]\n"
         "  zaunzip extract ARCHIVE [-d DIR] [-P PASSWORD] [-C] [-O CHARSET]\n"
         "                  [-x EXCLUDE]... [-n | -o] [-u | -f] [-j] [-q] [--threads N]\n"
         "                  [MASK...]\n"
         "  zaunzip cat     ARCHIVE [-P PASSWORD] [-C] [-O CHARSET] [-x EXCLUDE]...\n"
         "                  [MASK...]\n"
         "  zaunzip --help | --version\n"
         "\n"
         "Reads ZIP archives, self-extracting archives, Zip64 and split archives\n"
         "(ARCHIVE is the last volume, e.g. kit.zip beside kit.z01, kit.z02).\n"
         "\n"
         "ARCHIVE - reads the archive from standard input as it comes, from a pipe\n"
         "('curl -s URL | zaunzip extract -'): each item once, in the stream's\n"
         "order, from its local header; the central directory at the end is\n"
         "compared with them, and what it contradicts, or what nothing confirmed,\n"
         "is a warning. Read so, an item has no comment, no Unix permissions and\n"
         "is no link (a link is a file that holds its target); list shows the\n"
         "sizes and CRC-32 that follow each item's data; there is no progress bar.\n"
         "A path that can only be read forward (a pipe, /dev/stdin on a pipe) is\n"
         "refused: give - instead.\n"
         "\n"
         "Commands:\n"
         "  list     show each item: size, packed size, ratio, method, date and\n"
         "           time, CRC-32, whether it is encrypted, and its name, with its\n"
         "           comment below it; then the archive comment\n"
         "  test     decode every selected item and check its CRC-32 or\n"
         "           authentication code; nothing is written\n"
         "  extract  write the selected items below DIR with their folders,\n"
         "           times and attributes\n"
         "  cat      write the data of the selected items, one after the other,\n"
         "           to standard output, byte for byte (folders give nothing)\n"
         "\n"
         "Options:\n"
         "  -d DIR       extract below DIR (default: the current folder); it is\n"
         "               created when missing\n"
         "  -P, -p PASSWORD\n"
         "               password for encrypted items. Without it zaunzip asks on\n"
         "               the terminal; with no terminal the item is skipped\n"
         "  -x EXCLUDE   leave out items matching EXCLUDE; may be repeated\n"
         "  -C           masks ignore the case of letters (on Windows they always do)\n"
         "  -O CHARSET   item names without the UTF-8 flag are in CHARSET, whatever\n"
         "               system made them: CP866, KOI8-R, CP1251, CP932, GBK, ...\n"
         "               (as iconv names them; on Windows also CPnnn for a code\n"
         "               page). Without it: the DOS code page (IBM 437 here, the\n"
         "               system's on Windows) for archives made on DOS and Windows,\n"
         "               else UTF-8 where the name is UTF-8; on POSIX a name that\n"
         "               is not UTF-8 keeps its bytes, shown as \\xNN\n"
         "  -n           never overwrite existing files; each one kept is reported\n"
         "               as skipped (the exit status stays 0)\n"
         "  -o           always overwrite existing files\n"
         "               Without -n or -o zaunzip asks before replacing a file:\n"
         "               [y]es, [n]o, [A]ll, [N]one, [r]ename (a new name below DIR,\n"
         "               taken as an item's name is). With no terminal to ask, the\n"
         "               file is kept, reported as skipped, and the exit status is 1\n"
         "  -u           update: extract only the items that are newer than their\n"
         "               file, or have none yet\n"
         "  -f           freshen: extract only the items that are newer than their\n"
         "               file; items without one are left out. Newer by the item's\n"
         "               exact time where the archive keeps one, else by its MS-DOS\n"
         "               time (even seconds)\n"
         "  -j           junk paths: write each item into DIR by the last part of its\n"
         "               name; no folders are made, and an item that comes to the\n"
         "               file of an earlier one fails\n"
         "  -q           quiet: no progress bar, no summary, no notes on kept\n"
         "               files; errors are still reported on stderr\n"
         "  --threads N  decode on up to N threads (default 0: one per processor\n"
         "               zaunzip may use, 1: no others); the results and messages\n"
         "               are those of one thread, in the items' order. extract\n"
         "               writes each item where it goes from there; a multi-volume\n"
         "               archive, and standard input, are read on one\n"
         "  --json       list as JSON for scripts, with the archive comment and\n"
         "               each item's comment and Unix mode (null when the item\n"
         "               was not made on Unix)\n"
         "  --names      list only the items' names, one a line\n"
         "  --           end of options\n"
         "  -h, --help   show this help\n"
         "  --version    show zaunzip's version\n"
         "\n"
         "Masks are matched against each item's whole path, as unzip matches them:\n"
         "* matches any run of characters (also across folders), ? exactly one,\n"
         "[abc] one of a class, [a-c] one of a range, [!a] or [^a] one not in it\n"
         "([[] is a bracket itself); '/' and '\\' both separate folders. Letters\n"
         "keep their case, but with -C and on Windows. Without a mask every item\n"
         "is selected. Quote masks so that the shell leaves them alone.\n"
         "\n"
         "Item failures are reported on stderr with the item name, the engine's\n"
         "error number and message; the item is skipped and the rest goes on.\n"
         "When the archive's directory is damaged, zaunzip rebuilds it from the\n"
         "items' local headers and warns that items may be missing.\n"
         "A progress bar is shown on stderr when it is a terminal and the work\n"
         "takes a while.\n"
         "\n"
         "Exit status:\n"
         "  0  everything requested was done\n"
         "  1  some items failed or were skipped, or the directory was rebuilt\n"
         "     (items may be missing) or held another number of items than its\n"
         "     end record counts, or (standard input) something the central\n"
         "     directory did not confirm was warned of\n"
         "  2  wrong arguments, the archive could not be opened, or the\n"
         "     destination folder cannot be made or written\n"
         "  11 a mask matched no item (\"MASK: no item matches\"); the items the\n"
         "     other masks matched were all done, as unzip says it\n";
}

}  // namespace morvane::zaunzip
