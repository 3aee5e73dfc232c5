// Runs the built zaunzip on archives made in the test with Python's zipfile
// and the zip tool, and checks its output, the files it writes and its exit
// status. The child runs without a controlling terminal (setsid), so that a
// question can never wait for a person; the overwrite question runs on a
// pseudo-terminal that the test answers, and the password prompt in a tmux
// session whose screen the test reads.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "platform/temp_folder.h"
#include "test_data.h"

namespace morvane {
namespace {

namespace fs = std::filesystem;

struct RunResult {
  int status = -1;
  std::string out;
  std::string err;
};

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream content;
  content << in.rdbuf();
  return content.str();
}

void WriteFile(const std::string& path, const std::string& content) {
  std::ofstream(path, std::ios::binary) << content;
}

std::string Quote(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) {
    if (c == '\'')
      quoted += "'\\''";
    else
      quoted += c;
  }
  return quoted + "'";
}

// The names in folder, hidden ones too, sorted.
std::vector<std::string> NamesIn(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// Whether this process may open a pseudo-terminal at all (containers may
// have none).
bool PseudoTerminalAvailable() {
  const int master = posix_openpt(O_RDWR | O_NOCTTY);
  if (master < 0) return false;
  const bool usable = grantpt(master) == 0 && unlockpt(master) == 0;
  close(master);
  return usable;
}

class ZaunzipTest : public ::testing::Test {
 protected:
  // Runs a shell command in the temporary folder; returns its exit status.
  int Shell(const std::string& command) {
    std::string line = "cd " + Quote(dir_.System()) + " && " + command;
    int status = std::system(line.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  // Runs Python code in the temporary folder; fails the test if it fails.
  void Python(const std::string& code) {
    WriteFile(dir_.System("make.py"), code);
    ASSERT_EQ(Shell("python3 make.py"), 0) << code;
  }

  RunResult Run(const std::vector<std::string>& arguments) {
    return RunProgram(ZAUNZIP_PATH, arguments);
  }

  // Runs zaunzip as Run does, with file piped into its standard input.
  RunResult RunOnPipe(const std::string& file, const std::vector<std::string>& arguments) {
    return RunProgram(ZAUNZIP_PATH, arguments, "cat " + Quote(file) + " | ");
  }

  // Runs program in the temporary folder without a terminal, as Run does;
  // Feed, when given, is a command that pipes into it ("cat a.zip | ").
  RunResult RunProgram(const std::string& program, const std::vector<std::string>& arguments,
                       const std::string& feed = "") {
    std::string command = feed + "setsid -w " + Quote(program);
    for (const std::string& argument : arguments) {
      command.append(" ").append(Quote(argument));
    }
    command.append(feed.empty() ? " >out.txt 2>err.txt </dev/null" : " >out.txt 2>err.txt");
    RunResult result;
    result.status = Shell(command);
    result.out = ReadFile(dir_.System("out.txt"));
    result.err = ReadFile(dir_.System("err.txt"));
    return result;
  }

  // Runs program (zaunzip) with a pseudo-terminal as its controlling
  // terminal and standard streams, typing input; returns everything the
  // terminal showed.
  RunResult RunOnTerminal(const std::vector<std::string>& arguments, const std::string& input,
                          const std::string& program = ZAUNZIP_PATH) {
    std::vector<std::string> argv = {program};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    std::vector<char*> pointers;
    for (std::string& argument : argv) pointers.push_back(argument.data());
    pointers.push_back(nullptr);
    int master = -1;
    const pid_t child = forkpty(&master, nullptr, nullptr, nullptr);
    if (child == 0) {
      if (chdir(dir_.System().c_str()) == 0) execv(program.c_str(), pointers.data());
      _exit(127);
    }
    RunResult result;
    if (child < 0) return result;
    // No echo of what is typed: it would land among the program's prompts
    // wherever the scheduler puts it.
    termios modes{};
    if (tcgetattr(master, &modes) == 0) {
      modes.c_lflag &= ~static_cast<tcflag_t>(ECHO);
      tcsetattr(master, TCSANOW, &modes);
    }
    EXPECT_EQ(write(master, input.data(), input.size()), static_cast<ssize_t>(input.size()));
    char buffer[4096];
    for (ssize_t n; (n = read(master, buffer, sizeof buffer)) > 0;) result.out.append(buffer, n);
    close(master);
    int status = 0;
    waitpid(child, &status, 0);
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
  }

  std::string Path(const std::string& name) const { return dir_.System(name); }

  // a.txt and docs/readme.txt deflated, docs/b.log and empty/ stored.
  void MakeSample() {
    Python(R"(
import zipfile
with zipfile.ZipFile('sample.zip', 'w') as z:
    i = zipfile.ZipInfo('a.txt', (2021, 3, 4, 5, 6, 8))
    z.writestr(i, 'alpha ' * 100, zipfile.ZIP_DEFLATED)
    z.writestr('docs/readme.txt', 'read me\n', zipfile.ZIP_DEFLATED)
    z.writestr('docs/b.log', 'log line\n', zipfile.ZIP_STORED)
    z.writestr('empty/', '')
)");
  }

  test::TempFolder dir_;
};

TEST_F(ZaunzipTest, WrongArgumentsExitWithTwo) {
  const std::vector<std::vector<std::string>> cases = {
      {},
      {"unpack", "a.zip"},
      {"list"},
      {"extract", "a.zip", "-d"},
      {"extract", "a.zip", "-n", "-o"},
      {"list", "a.zip", "-p", "secret"},
      {"test", "a.zip", "--json"},
      {"test", "a.zip", "-d", "out"},
      {"extract", "a.zip", "--bogus"},
      {"test", "a.zip", "--threads", "two"},
      {"test", "a.zip", "--threads", "99999"},
      {"list", "a.zip", "--threads", "2"},
      {"test", "a.zip", "-j"},
      {"list", "a.zip", "-u"},
      {"extract", "a.zip", "-u", "-f"},
      {"list", "a.zip", "--json", "--names"},
      {"cat", "a.zip", "--names"},
  };
  for (const auto& arguments : cases) {
    RunResult result = Run(arguments);
    EXPECT_EQ(result.status, 2) << ::testing::PrintToString(arguments);
    EXPECT_NE(result.err.find("Try 'zaunzip --help'"), std::string::npos) << result.err;
  }
}

TEST_F(ZaunzipTest, HelpExplainsEveryCommandAndExitStatus) {
  RunResult result = Run({"extract", "a.zip", "--help"});
  EXPECT_EQ(result.status, 0);
  for (const char* text :
       {"zaunzip list", "zaunzip test", "zaunzip extract", "zaunzip cat", "-x EXCLUDE", "--json",
        "-q", "--version", "[y]es, [n]o, [A]ll, [N]one, [r]ename", "Exit status",
        "11 a mask matched no item"}) {
    EXPECT_NE(result.out.find(text), std::string::npos) << text;
  }
  RunResult version = Run({"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out.rfind("zaunzip ", 0), 0u) << version.out;
}

// --- The help, the manual page and the completion: the same options ---------

using OptionSets = std::map<std::string, std::set<std::string>>;

const std::string kToolFolder = std::string(MORVANE_TEST_DATA) + "/../tools/zaunzip/";

// The options ("-x", "--json") that text names.
std::set<std::string> OptionsIn(const std::string& text) {
  static const std::regex option(R"((?:^|[^A-Za-z0-9-])(--?[A-Za-z][A-Za-z-]*))");
  std::set<std::string> found;
  for (auto it = std::sregex_iterator(text.begin(), text.end(), option);
       it != std::sregex_iterator(); ++it)
    found.insert((*it)[1]);
  return found;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The usage's options by command ("" for "zaunzip --help | --version"),
// and under "options" those the Options section describes.
OptionSets HelpOptions(const std::string& help) {
  OptionSets sets;
  std::string section, command;
  for (const std::string& line : Lines(help)) {
    if (line.empty() || line[0] != ' ') {
      section = line;
      continue;
    }
    if (section == "Usage:") {
      std::istringstream words(line);
      std::string first, second;
      words >> first >> second;
      if (first == "zaunzip") command = second[0] == '-' ? "" : second;
      const std::set<std::string> options = OptionsIn(line);
      sets[command].insert(options.begin(), options.end());
    } else if (section == "Options:" && line.rfind("  -", 0) == 0) {
      // The entry's name: up to the gap before its text.
      const std::set<std::string> options = OptionsIn(line.substr(0, line.find("  ", 2)));
      sets["options"].insert(options.begin(), options.end());
    }
  }
  return sets;
}

// The same of the manual page: its synopsis by command, and the tags of
// its OPTIONS section.
OptionSets ManualPageOptions(const std::string& page) {
  OptionSets sets;
  std::string section, command;
  bool tag = false;
  for (std::string line : Lines(page)) {
    for (size_t at = line.find("\\-"); at != std::string::npos; at = line.find("\\-", at))
      line.erase(at, 1);
    if (line.rfind(".SH ", 0) == 0) {
      section = line.substr(4);
      command.clear();
      continue;
    }
    if (section == "SYNOPSIS") {
      if (line.rfind(".B zaunzip", 0) == 0) command = line.size() > 11 ? line.substr(11) : "";
      if (line != ".br") {
        const std::set<std::string> options = OptionsIn(line);
        sets[command].insert(options.begin(), options.end());
      }
    } else if (section == "OPTIONS") {
      if (tag) {
        const std::set<std::string> options = OptionsIn(line);
        sets["options"].insert(options.begin(), options.end());
      }
      tag = line == ".TP";
    }
  }
  return sets;
}

// What the completion offers after "zaunzip COMMAND -", and as the command.
OptionSets CompletionOptions(const std::string& folder) {
  OptionSets sets;
  for (const std::string command : {"list", "test", "extract", "cat", ""}) {
    const std::string words = command.empty() ? "zaunzip ''" : "zaunzip " + command + " -";
    const std::string script = "source " + Quote(kToolFolder + "zaunzip.bash") + "; COMP_WORDS=(" +
                               words +
                               "); COMP_CWORD=$((${#COMP_WORDS[@]} - 1)); _zaunzip; "
                               "printf '%s\\n' \"${COMPREPLY[@]}\"";
    WriteFile(folder + "/complete.sh", script);
    EXPECT_EQ(std::system(("bash " + Quote(folder + "/complete.sh") + " > " +
                           Quote(folder + "/offered.txt"))
                              .c_str()),
              0);
    for (const std::string& offered : Lines(ReadFile(folder + "/offered.txt")))
      if (offered[0] == '-') sets[command].insert(offered);
  }
  return sets;
}

TEST_F(ZaunzipTest, HelpManualPageAndCompletionNameTheSameOptions) {
  const RunResult help = Run({"--help"});
  ASSERT_EQ(help.status, 0);
  const OptionSets fromHelp = HelpOptions(help.out);
  const OptionSets fromPage = ManualPageOptions(ReadFile(kToolFolder + "zaunzip.1"));
  ASSERT_EQ(fromHelp.size(), 6u) << ::testing::PrintToString(fromHelp);
  EXPECT_EQ(fromPage, fromHelp);
  // Every option a command takes is described; the aliases and the help
  // are beside them.
  std::set<std::string> used;
  for (const auto& [command, options] : fromHelp)
    if (command != "options") used.insert(options.begin(), options.end());
  used.insert({"-p", "-h"});
  EXPECT_EQ(fromHelp.at("options"), used);

  OptionSets offered = CompletionOptions(dir_.System());
  OptionSets usage = fromHelp;
  usage.erase("options");
  EXPECT_EQ(offered, usage);
}

TEST_F(ZaunzipTest, ArchiveThatCannotBeOpenedGivesTheSystemsReason) {
  fs::create_directory(Path("folder.zip"));
  const struct {
    std::string archive;
    std::string reason;
  } cases[] = {{Path("nothing.zip"), "No such file or directory"},
               {Path("folder.zip"), "Is a directory"}};
  for (const auto& c : cases) {
    RunResult result = Run({"list", c.archive});
    EXPECT_EQ(result.status, 2);
    EXPECT_NE(result.err.find("cannot open " + c.archive + ": "), std::string::npos) << result.err;
    EXPECT_NE(result.err.find(c.reason), std::string::npos) << result.err;
    EXPECT_EQ(result.err.find("not found"), std::string::npos) << result.err;
    EXPECT_EQ(result.err.find('\\'), std::string::npos) << result.err;
  }
  EXPECT_FALSE(fs::exists(Path("nothing.zip")));
}

// Checked before any item: one error, exit 2, and nothing written.
TEST_F(ZaunzipTest, DestinationThatCannotBeMadeIsOneFatalError) {
  MakeSample();
  WriteFile(Path("file"), "x");
  for (const std::string& destination : {Path("file"), Path("file/below")}) {
    RunResult result = Run({"extract", Path("sample.zip"), "-d", destination});
    EXPECT_EQ(result.status, 2) << destination;
    EXPECT_EQ(result.err, "zaunzip: cannot extract to " + destination + ": Not a directory\n");
    EXPECT_TRUE(result.out.empty()) << result.out;
  }
}

TEST_F(ZaunzipTest, ListShowsEachItemWithItsDetails) {
  MakeSample();
  ASSERT_EQ(Shell("printf 'top secret' > s.txt && zip -q -P pw enc.zip s.txt"), 0);
  RunResult result = Run({"list", Path("sample.zip")});
  ASSERT_EQ(result.status, 0) << result.err;
  const std::string& out = result.out;
  EXPECT_NE(out.find("600"), std::string::npos);  // a.txt's length
  EXPECT_NE(out.find("Deflate"), std::string::npos);
  EXPECT_NE(out.find("Stored"), std::string::npos);
  EXPECT_NE(out.find("2021-03-04 05:06:08"), std::string::npos);
  for (const char* name : {"a.txt", "docs/readme.txt", "docs/b.log", "empty/"}) {
    EXPECT_NE(out.find(name), std::string::npos) << name;
  }
  EXPECT_NE(out.find("4 items"), std::string::npos);

  RunResult encrypted = Run({"list", Path("enc.zip")});
  EXPECT_EQ(encrypted.status, 0);
  EXPECT_NE(encrypted.out.find("Classic  s.txt"), std::string::npos) << encrypted.out;
}

TEST_F(ZaunzipTest, ListJsonIsValidWithOneObjectPerItem) {
  Python(R"(
import zipfile
with zipfile.ZipFile('odd.zip', 'w') as z:
    z.comment = b'the archive'
    i = zipfile.ZipInfo('say "hi"\\caf\u00e9.txt')
    i.external_attr = 0o100751 << 16
    i.comment = 'caf\u00e9 note'.encode()
    z.writestr(i, 'x' * 10, zipfile.ZIP_DEFLATED)
    d = zipfile.ZipInfo('dir/')
    d.create_system = 0
    d.external_attr = 0x10
    z.writestr(d, '')
)");
  ASSERT_EQ(Shell("setsid -w " + Quote(ZAUNZIP_PATH) + " list --json odd.zip > list.json"), 0);
  Python(R"(
import json, zlib
d = json.load(open('list.json', encoding='utf-8'))
assert d['archive'] == 'odd.zip' and d['directoryRebuilt'] is False, d
first, second = d['items']
assert first['name'] == 'say "hi"\\caf\u00e9.txt', first['name']
assert first['size'] == 10 and first['method'] == 'Deflate', first
assert first['crc'] == '%08x' % zlib.crc32(b'x' * 10), first
assert first['encrypted'] is False and first['directory'] is False, first
assert isinstance(first['ratio'], float) and len(first['modified']) == 19
assert first['comment'] == 'caf\u00e9 note' and first['unixMode'] == '100751', first
assert second['name'] == 'dir/' and second['directory'] is True, second
assert second['comment'] == '' and second['unixMode'] is None, second
assert d['comment'] == 'the archive', d
)");
}

TEST_F(ZaunzipTest, ExtractWritesSelectedItemsBelowTheDestination) {
  MakeSample();
  RunResult result = Run({"extract", Path("sample.zip"), "-d", Path("out")});
  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(ReadFile(Path("out/a.txt")).size(), 600u);
  EXPECT_EQ(ReadFile(Path("out/docs/readme.txt")), "read me\n");
  EXPECT_EQ(ReadFile(Path("out/docs/b.log")), "log line\n");
  EXPECT_TRUE(fs::is_directory(Path("out/empty")));
}

TEST_F(ZaunzipTest, ExtractHonoursMasksAndRepeatedExclusions) {
  MakeSample();
  RunResult result = Run({"extract", Path("sample.zip"), "-d", Path("out"), "-x", "*.log", "-x",
                          "empty/*", "docs/*", "a.*"});
  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_TRUE(fs::exists(Path("out/a.txt")));
  EXPECT_TRUE(fs::exists(Path("out/docs/readme.txt")));
  EXPECT_FALSE(fs::exists(Path("out/docs/b.log")));
  EXPECT_FALSE(fs::exists(Path("out/empty")));
}

// As unzip: each mask that matches nothing is named, the other masks'
// items are done, and the exit status is 11, unless an item failed.
TEST_F(ZaunzipTest, MaskThatMatchesNothingIsNamedAndExitsWithEleven) {
  MakeSample();
  ASSERT_EQ(Shell("printf 'secret text' > s.txt && zip -q -P pw enc.zip s.txt"), 0);
  const struct {
    std::vector<std::string> arguments;
    int status;
  } cases[] = {
      {{"test", Path("sample.zip"), "a.txt", "*.pdf"}, 11},
      {{"list", Path("sample.zip"), "*.pdf"}, 11},
      {{"cat", Path("sample.zip"), "*.pdf", "docs/readme.txt"}, 11},
      {{"extract", Path("sample.zip"), "-d", Path("out"), "*.pdf", "docs/*"}, 11},
      {{"test", Path("enc.zip"), "s.txt", "*.pdf"}, 1},
  };
  for (const auto& c : cases) {
    RunResult result = Run(c.arguments);
    EXPECT_EQ(result.status, c.status) << c.arguments[0] << ": " << result.err;
    EXPECT_NE(result.err.find("*.pdf: no item matches"), std::string::npos) << result.err;
  }
  EXPECT_EQ(ReadFile(Path("out/docs/readme.txt")), "read me\n");
}

// Without -n or -o and without a terminal to ask, the file is kept and the
// run is incomplete; with -n keeping it is what was asked for.
TEST_F(ZaunzipTest, OverwriteFlagsDecideAboutExistingFiles) {
  MakeSample();
  struct Case {
    std::vector<std::string> flags;
    bool replaced;
    int status;
    const char* note;  // on stderr about the kept file; "" for none
  };
  for (const Case& c :
       {Case{{"-n"}, false, 0, "docs/readme.txt: skipped, the file exists\n"},
        Case{{"-n", "-q"}, false, 0, ""}, Case{{"-o"}, true, 0, ""},
        Case{{}, false, 1, "docs/readme.txt: skipped, the file exists and there is no terminal"}}) {
    SCOPED_TRACE(::testing::PrintToString(c.flags));
    fs::create_directories(Path("out/docs"));
    WriteFile(Path("out/docs/readme.txt"), "mine");
    std::vector<std::string> arguments = {"extract", Path("sample.zip"), "-d", Path("out")};
    arguments.insert(arguments.end(), c.flags.begin(), c.flags.end());
    RunResult result = Run(arguments);
    EXPECT_EQ(result.status, c.status) << result.err;
    EXPECT_EQ(ReadFile(Path("out/docs/readme.txt")), c.replaced ? "read me\n" : "mine");
    EXPECT_EQ(ReadFile(Path("out/docs/b.log")), "log line\n");
    if (*c.note == '\0') {
      EXPECT_TRUE(result.err.empty()) << result.err;
    } else {
      EXPECT_NE(result.err.find(c.note), std::string::npos) << result.err;
      EXPECT_NE(result.out.find("1 skipped"), std::string::npos) << result.out;
    }
    fs::remove_all(Path("out"));
  }
}

// A file where the archive wants a folder, and a folder where it wants a
// file: the engine's error gets the reason, with "/" paths.
TEST_F(ZaunzipTest, ItemsThatCannotBeMadeSayWhy) {
  MakeSample();
  fs::create_directories(Path("out/a.txt"));
  WriteFile(Path("out/docs"), "in the way");
  RunResult result = Run({"extract", Path("sample.zip"), "-d", Path("out"), "-o"});
  EXPECT_EQ(result.status, 1);
  // The engine's message, then the reason at the end of the line.
  const std::string lines[] = {
      "a.txt: error 19: Cannot create file \"" + Path("out/a.txt") + "\"",
      ": a folder of that name is in the way\n",
      "docs/readme.txt: error 20: Cannot create directory \"" + Path("out/docs/") + "\"",
      ": Not a directory\n"};
  size_t from = 0;
  for (const std::string& piece : lines) {
    from = result.err.find(piece, from);
    ASSERT_NE(from, std::string::npos) << piece << "\n" << result.err;
  }
  EXPECT_EQ(result.err.find('\\'), std::string::npos) << result.err;
}

// A name refused as unsafe is shown as the archive stores it, with the
// rule it breaks; nothing is made for it, and the other items are.
TEST_F(ZaunzipTest, UnsafeNamesAreShownAsStoredWithTheirReason) {
  Python(R"(
import zipfile
with zipfile.ZipFile('unsafe.zip', 'w') as z:
    for name in ['/abs/x.txt', '../up.txt', 'a/../../b.txt', 'ln/f.txt', 'n' * 300, 'ok.txt']:
        z.writestr(name, 'x')
)");
  fs::create_directories(Path("out"));
  fs::create_directories(Path("elsewhere"));
  fs::create_directory_symlink(Path("elsewhere"), Path("out/ln"));
  RunResult result = Run({"extract", Path("unsafe.zip"), "-d", Path("out")});
  EXPECT_EQ(result.status, 1);
  const std::string lines[] = {
      "/abs/x.txt: error 19: Cannot create file \"/abs/x.txt\". The name is absolute",
      "../up.txt: error 19: Cannot create file \"../up.txt\". \"..\" would leave the folder",
      "a/../../b.txt: error 19: Cannot create file \"a/../../b.txt\". \"..\" would leave",
      "ln/f.txt: error 20: Cannot create directory \"ln/f.txt\". \"ln\" is a symbolic link, "
      "which is not followed",
      std::string(300, 'n') + ": error 19: Cannot create file \"" + std::string(300, 'n') +
          "\". File name too long"};
  for (const std::string& line : lines) {
    EXPECT_NE(result.err.find(line), std::string::npos) << line << "\n" << result.err;
  }
  EXPECT_NE(result.out.find("6 items: 1 extracted, 0 skipped, 5 failed"), std::string::npos)
      << result.out;
  EXPECT_EQ(ReadFile(Path("out/ok.txt")), "x");
  EXPECT_FALSE(fs::exists(Path("b.txt")));
  EXPECT_FALSE(fs::exists(Path("up.txt")));
  EXPECT_TRUE(fs::is_empty(Path("elsewhere")));
}

TEST_F(ZaunzipTest, NameOf64KilobytesFailsOnOneShortLine) {
  Python(R"(
import zipfile
with zipfile.ZipFile('deep.zip', 'w') as z:
    z.writestr('a/' * 32700 + 'f', 'deep')
)");
  RunResult result = Run({"extract", Path("deep.zip"), "-d", Path("out")});
  EXPECT_EQ(result.status, 1);
  EXPECT_NE(result.err.find("error 19: Cannot create file"), std::string::npos) << result.err;
  EXPECT_NE(result.err.find("File name too long"), std::string::npos) << result.err;
  EXPECT_LT(result.err.size(), 1200u) << result.err;
  EXPECT_TRUE(fs::is_empty(Path("out")));
}

TEST_F(ZaunzipTest, UnixArchiveKeepsModesAndLinksThatStayInside) {
  const std::string fixture = std::string(MORVANE_TEST_DATA) + "/fixtures/unix/infozip.zip";
  RunResult result = Run({"extract", fixture, "-d", Path("out")});
  EXPECT_EQ(result.status, 1);
  EXPECT_NE(result.err.find("outside.lnk: error 19: "), std::string::npos) << result.err;
  EXPECT_NE(result.err.find("is not inside the destination"), std::string::npos) << result.err;
  EXPECT_FALSE(fs::exists(fs::symlink_status(Path("out/outside.lnk"))));
  EXPECT_TRUE(fs::is_symlink(Path("out/inside.lnk")));
  EXPECT_EQ(ReadFile(Path("out/inside.lnk")), "caf\xC3\xA9\n");
  EXPECT_NE(fs::status(Path("out/run.sh")).permissions() & fs::perms::owner_exec, fs::perms::none);
}

TEST_F(ZaunzipTest, OnATerminalAsksBeforeReplacingAFile) {
  if (!PseudoTerminalAvailable()) GTEST_SKIP() << "no pseudo-terminal here";
  MakeSample();
  struct Case {
    std::string typed;
    bool readmeReplaced;
    bool logReplaced;
  };
  // Text that answers nothing is asked again; "all" and "none" hold for
  // the files after.
  for (const Case& c : {Case{"maybe\ny\nn\n", true, false}, Case{"n\ny\n", false, true},
                        Case{"A\n", true, true}, Case{"N\n", false, false}}) {
    SCOPED_TRACE(c.typed);
    fs::create_directories(Path("out/docs"));
    WriteFile(Path("out/docs/readme.txt"), "mine");
    WriteFile(Path("out/docs/b.log"), "mine");
    RunResult result = RunOnTerminal({"extract", "sample.zip", "-d", "out"}, c.typed);
    EXPECT_EQ(result.status, 0) << result.out;
    EXPECT_NE(
        result.out.find("replace out/docs/readme.txt? [y]es, [n]o, [A]ll, [N]one, [r]ename: "),
        std::string::npos)
        << result.out;
    EXPECT_EQ(ReadFile(Path("out/docs/readme.txt")), c.readmeReplaced ? "read me\n" : "mine");
    EXPECT_EQ(ReadFile(Path("out/docs/b.log")), c.logReplaced ? "log line\n" : "mine");
    fs::remove_all(Path("out"));
  }
}

TEST_F(ZaunzipTest, CatWritesTheSelectedItemsToStandardOutputByteForByte) {
  Python(R"(
import zipfile
with zipfile.ZipFile('bin.zip', 'w') as z:
    z.writestr('dir/', '')
    z.writestr('dir/all.bin', bytes(range(256)) * 3, zipfile.ZIP_DEFLATED)
    z.writestr('crlf.txt', b'a\r\nb\n\x00\x1a', zipfile.ZIP_STORED)
    z.writestr('other.txt', b'not selected')
)");
  RunResult result = Run({"cat", Path("bin.zip"), "dir/*", "crlf.txt"});
  EXPECT_EQ(result.status, 0) << result.err;
  std::string expected;
  for (int i = 0; i < 3 * 256; ++i) expected.push_back(static_cast<char>(i % 256));
  expected += std::string("a\r\nb\n\0\x1a", 7);
  EXPECT_EQ(result.out, expected);
  EXPECT_TRUE(result.err.empty()) << result.err;
}

// A PPMd item: the engine's error number stays, the method is named.
TEST_F(ZaunzipTest, UnsupportedMethodIsNamed) {
  Python(R"(
import struct, zipfile
with zipfile.ZipFile('methods.zip', 'w') as z:
    z.writestr('p.txt', 'ppmd data')
    z.writestr('d.txt', 'deflate data', zipfile.ZIP_DEFLATED)
data = bytearray(open('methods.zip', 'rb').read())
# Method 98 in the first item's local and central headers.
data[8:10] = struct.pack('<H', 98)
central = data.index(b'PK\x01\x02')
data[central + 10:central + 12] = struct.pack('<H', 98)
open('methods.zip', 'wb').write(data)
)");
  for (const std::string command : {"test", "cat"}) {
    RunResult result = Run({command, Path("methods.zip")});
    EXPECT_EQ(result.status, 1) << command;
    EXPECT_NE(result.err.find("p.txt: error 8: compression method PPMd (98) is not supported"),
              std::string::npos)
        << result.err;
    EXPECT_EQ(result.err.find("d.txt"), std::string::npos) << result.err;
  }
}

TEST_F(ZaunzipTest, QuietPrintsOnlyErrors) {
  MakeSample();
  RunResult clean = Run({"extract", Path("sample.zip"), "-d", Path("out"), "-q"});
  EXPECT_EQ(clean.status, 0);
  EXPECT_TRUE(clean.out.empty()) << clean.out;
  EXPECT_TRUE(clean.err.empty()) << clean.err;
  Python(R"(
data = bytearray(open('sample.zip', 'rb').read())
data[data.index(b'log line')] ^= 0x20
open('bad.zip', 'wb').write(bytes(data))
)");
  RunResult failing = Run({"test", Path("bad.zip"), "-q"});
  EXPECT_EQ(failing.status, 1);
  EXPECT_TRUE(failing.out.empty()) << failing.out;
  EXPECT_NE(failing.err.find("docs/b.log: error 8: "), std::string::npos) << failing.err;
}

// Names come from the archive: escape sequences in them must reach the
// terminal as text.
TEST_F(ZaunzipTest, ControlCharactersInNamesAndCommentsAreEscaped) {
  Python(R"(
import zipfile
with zipfile.ZipFile('esc.zip', 'w') as z:
    z.comment = b'first line\nred \x1b[31m'
    z.writestr('\x1b[2Jwipe\x7f.txt', 'x')
)");
  RunResult listed = Run({"list", Path("esc.zip")});
  EXPECT_EQ(listed.status, 0);
  EXPECT_NE(listed.out.find("\\x1B[2Jwipe\\x7F.txt"), std::string::npos) << listed.out;
  EXPECT_NE(listed.out.find("Comment:\nfirst line\nred \\x1B[31m\n"), std::string::npos)
      << listed.out;
  RunResult unmatched = Run({"test", Path("esc.zip"), "\x1b]0;title\x07"});
  EXPECT_NE(unmatched.err.find("\\x1B]0;title\\x07: no item matches"), std::string::npos)
      << unmatched.err;
  for (const RunResult* result : {&listed, &unmatched}) {
    EXPECT_EQ(result->out.find('\x1b'), std::string::npos);
    EXPECT_EQ(result->err.find('\x1b'), std::string::npos);
  }
}

// --- Archives that could be read more than one way
// (tests/fixtures/make_ambiguous_fixtures.py) --------------------------------

std::string AmbiguousFixture(const std::string& name) {
  return std::string(MORVANE_TEST_DATA) + "/fixtures/ambiguous/" + name;
}

// Names from Unix in KOI8-R and CP866, upper and lower case: without a
// character set they reach the file system as the bytes stored, two files,
// and show escaped; UTF-8 without its flag is read as UTF-8.
TEST_F(ZaunzipTest, NamesThatAreNotUtf8KeepTheirBytes) {
  const std::vector<std::tuple<std::string, std::string, std::string>> cases = {
      {"names_koi8r.zip", "\xF0\xF2\xE9\xF7\xE5\xF4", "\xD0\xD2\xC9\xD7\xC5\xD4"},
      {"names_cp866.zip", "\x8F\x90\x88\x82\x85\x92", "\xAF\xE0\xA8\xA2\xA5\xE2"},
      {"names_utf8_ru2.zip", "\xD0\x9F\xD0\xA0\xD0\x98\xD0\x92\xD0\x95\xD0\xA2",
       "\xD0\xBF\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82"},
  };
  for (const auto& [archive, upper, lower] : cases) {
    RunResult result = Run({"extract", AmbiguousFixture(archive), "-d", Path("out")});
    EXPECT_EQ(result.status, 0) << archive << ": " << result.err;
    EXPECT_EQ(ReadFile(Path("out/" + upper + ".txt")), "upper\n") << archive;
    EXPECT_EQ(ReadFile(Path("out/" + lower + ".txt")), "lower\n") << archive;
    fs::remove_all(Path("out"));
  }
  RunResult listed = Run({"list", AmbiguousFixture("names_koi8r.zip")});
  EXPECT_NE(listed.out.find("\\xF0\\xF2\\xE9\\xF7\\xE5\\xF4.txt"), std::string::npos) << listed.out;
  // JSON names a kept byte as the lone surrogate that file-name functions
  // turn back into it.
  RunResult json = Run({"list", "--json", AmbiguousFixture("names_koi8r.zip")});
  EXPECT_NE(json.out.find("\"\\udcf0\\udcf2\\udce9\\udcf7\\udce5\\udcf4.txt\""), std::string::npos)
      << json.out;
}

// -O names the set of the names without the UTF-8 flag, on any host.
TEST_F(ZaunzipTest, CharsetOptionDecodesTheNames) {
  const std::vector<std::tuple<std::string, std::string, std::string>> cases = {
      {"names_koi8r.zip", "KOI8-R", "\xD0\xBF\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82.txt"},
      {"names_cp866.zip", "CP866", "\xD0\xBF\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82.txt"},
      // Shift-JIS: the 0x5C in the middle of the first character is no
      // folder separator.
      {"names_cp932.zip", "CP932", "\xE8\xA1\xA8\xE7\xA4\xBA.txt"},
      {"names_gbk.zip", "GBK", "\xE4\xB8\xAD\xE6\x96\x87.txt"},
  };
  for (const auto& [archive, charset, name] : cases) {
    RunResult result =
        Run({"extract", AmbiguousFixture(archive), "-O", charset, "-d", Path("out")});
    EXPECT_EQ(result.status, 0) << archive << ": " << result.err;
    EXPECT_TRUE(fs::is_regular_file(Path("out/" + name))) << archive;
    RunResult listed = Run({"list", "-O", charset, AmbiguousFixture(archive)});
    EXPECT_NE(listed.out.find(name), std::string::npos) << listed.out;
    fs::remove_all(Path("out"));
  }
  RunResult unknown = Run({"list", "-O", "NO-SUCH-SET", AmbiguousFixture("names_gbk.zip")});
  EXPECT_EQ(unknown.status, 2);
  EXPECT_NE(unknown.err.find("Unknown character set for names: \"NO-SUCH-SET\""), std::string::npos)
      << unknown.err;
}

// An archive's own path need not be UTF-8 either.
TEST_F(ZaunzipTest, ArchivePathThatIsNotUtf8Opens) {
  const std::string path = Path("kit-\xE9\xFF.zip");
  fs::copy_file(AmbiguousFixture("names_gbk.zip"), path);
  RunResult result = Run({"test", path});
  EXPECT_EQ(result.status, 0) << result.err;
  RunResult missing = Run({"test", Path("gone-\xE9.zip")});
  EXPECT_NE(missing.err.find("gone-\\xE9.zip"), std::string::npos) << missing.err;
}

TEST_F(ZaunzipTest, OverlappingItemsFailAndWriteNothing) {
  for (const std::string archive : {"overlap_quoted.zip", "overlap_shared_header.zip"}) {
    RunResult tested = Run({"test", AmbiguousFixture(archive)});
    EXPECT_EQ(tested.status, 1) << archive;
    EXPECT_NE(tested.err.find(": error 68: "), std::string::npos) << tested.err;
    EXPECT_NE(tested.err.find("overlap those of the item"), std::string::npos) << tested.err;
    EXPECT_EQ(tested.out.find(" 0 failed"), std::string::npos) << tested.out;
    RunResult extracted = Run({"extract", AmbiguousFixture(archive), "-d", Path("out")});
    EXPECT_EQ(extracted.status, 1) << archive;
    EXPECT_TRUE(fs::is_empty(Path("out"))) << archive;
  }
}

// The directory says "safe.txt", the local header "../evil.txt"; another
// item's local header says deflated where its entry says stored.
TEST_F(ZaunzipTest, ItemsWhoseLocalHeaderDiffersFailNamingBoth) {
  const std::string archive = AmbiguousFixture("local_header_differs.zip");
  for (const std::vector<std::string>& arguments :
       {std::vector<std::string>{"test", archive}, {"extract", archive, "-d", Path("out")}}) {
    RunResult result = Run(arguments);
    EXPECT_EQ(result.status, 1) << arguments[0];
    EXPECT_NE(result.err.find("safe.txt: error 70: "), std::string::npos) << result.err;
    EXPECT_NE(result.err.find("names \"../evil.txt\" (method 0), its directory entry "
                              "\"safe.txt\" (method 0)"),
              std::string::npos)
        << result.err;
    EXPECT_NE(result.err.find("method.txt: error 70: "), std::string::npos) << result.err;
  }
  EXPECT_EQ(ReadFile(Path("out/good.txt")), "good.txt\n");
  EXPECT_FALSE(fs::exists(Path("out/safe.txt")));
  EXPECT_FALSE(fs::exists(Path("evil.txt")));
}

// One name stored twice: the second item would replace the first, or be
// kept out as if the file had been there; it fails as a collision.
TEST_F(ZaunzipTest, TwoItemsOnOneFileAreACollision) {
  Python(R"(
import warnings, zipfile
warnings.simplefilter('ignore')
with zipfile.ZipFile('twice.zip', 'w') as z:
    z.writestr('dir/a.txt', 'first\n')
    z.writestr('dir/a.txt', 'second\n')
    z.writestr('dir/A.txt', 'upper\n')
)");
  for (const std::vector<std::string>& flags : {std::vector<std::string>{}, {"-o"}, {"-n"}}) {
    std::vector<std::string> arguments = {"extract", Path("twice.zip"), "-d", Path("out")};
    arguments.insert(arguments.end(), flags.begin(), flags.end());
    RunResult result = Run(arguments);
    EXPECT_EQ(result.status, 1) << result.err;
    EXPECT_NE(result.err.find("dir/a.txt: error 69: "), std::string::npos) << result.err;
    EXPECT_NE(result.err.find("The item \"dir/a.txt\" was extracted to it already"),
              std::string::npos)
        << result.err;
    EXPECT_EQ(ReadFile(Path("out/dir/a.txt")), "first\n");
    // Another case is another file here.
    EXPECT_EQ(ReadFile(Path("out/dir/A.txt")), "upper\n");
    fs::remove_all(Path("out"));
  }
}

// Cuts the archive just before its central directory: the end record is
// gone, so the directory must be rebuilt from the local headers.
TEST_F(ZaunzipTest, DamagedArchiveWarnsAndExitsWithOneEvenWhenAllExtracted) {
  MakeSample();
  Python(R"(
data = open('sample.zip', 'rb').read()
end = data.index(b'PK\x01\x02')
open('cut.zip', 'wb').write(data[:end])
)");
  RunResult result = Run({"extract", Path("cut.zip"), "-d", Path("out")});
  EXPECT_EQ(result.status, 1);
  EXPECT_NE(result.err.find("items may be missing"), std::string::npos) << result.err;
  EXPECT_EQ(ReadFile(Path("out/docs/readme.txt")), "read me\n");

  RunResult listed = Run({"list", "--json", Path("cut.zip")});
  EXPECT_EQ(listed.status, 1);
  EXPECT_NE(listed.out.find("\"directoryRebuilt\": true"), std::string::npos);
}

// An end record that counts one item over a directory of four: all four
// are listed and extracted, and zaunzip says the count was overruled.
TEST_F(ZaunzipTest, CountThatDisagreesWithTheDirectoryWarnsAndExitsWithOne) {
  MakeSample();
  Python(R"(
import struct
data = bytearray(open('sample.zip', 'rb').read())
end = data.rindex(b'PK\x05\x06')
struct.pack_into('<HH', data, end + 8, 1, 1)
open('count.zip', 'wb').write(bytes(data))
)");
  RunResult result = Run({"extract", Path("count.zip"), "-d", Path("out")});
  EXPECT_EQ(result.status, 1);
  EXPECT_NE(result.err.find("count.zip: its end record counts another number of items"),
            std::string::npos)
      << result.err;
  EXPECT_EQ(ReadFile(Path("out/docs/b.log")), "log line\n");
  RunResult listed = Run({"list", Path("count.zip")});
  EXPECT_EQ(listed.status, 1);
  EXPECT_NE(listed.out.find("4 items"), std::string::npos) << listed.out;
  RunResult json = Run({"list", "--json", Path("count.zip")});
  EXPECT_NE(json.out.find("\"directoryCountMismatch\": true"), std::string::npos) << json.out;
}

// Flips a byte of the stored item docs/b.log: its CRC-32 no longer fits.
TEST_F(ZaunzipTest, FailingItemIsReportedAndTheRestIsDone) {
  MakeSample();
  Python(R"(
import zipfile
data = bytearray(open('sample.zip', 'rb').read())
pos = data.index(b'log line')
data[pos] ^= 0x20
open('bad.zip', 'wb').write(bytes(data))
)");
  const std::vector<std::vector<std::string>> commands = {
      {"test", Path("bad.zip")},
      {"extract", Path("bad.zip"), "-d", Path("out")},
  };
  for (const auto& arguments : commands) {
    RunResult result = Run(arguments);
    EXPECT_EQ(result.status, 1) << arguments[0];
    EXPECT_NE(result.err.find("docs/b.log: error 8: "), std::string::npos) << result.err;
    EXPECT_NE(result.out.find("1 failed"), std::string::npos) << result.out;
  }
  EXPECT_EQ(ReadFile(Path("out/docs/readme.txt")), "read me\n");
  EXPECT_FALSE(fs::exists(Path("out/docs/b.log")));
}

std::string EncryptionFixture(const std::string& name) {
  return std::string(MORVANE_TEST_DATA) + "/fixtures/encryption/" + name;
}

TEST_F(ZaunzipTest, ListNamesEachItemsEncryptionScheme) {
  for (const auto& [archive, scheme] :
       {std::pair{"classic_7z.zip", "Classic"}, std::pair{"aes128_7z.zip", "AES-128"},
        std::pair{"aes192_7z.zip", "AES-192"}, std::pair{"aes256_bsdtar.zip", "AES-256"}}) {
    RunResult table = Run({"list", EncryptionFixture(archive)});
    EXPECT_NE(table.out.find(std::string(scheme) + "  text.txt"), std::string::npos) << table.out;
    RunResult json = Run({"list", "--json", EncryptionFixture(archive)});
    EXPECT_NE(json.out.find("\"encryption\": \"" + std::string(scheme) + "\""), std::string::npos)
        << json.out;
  }
}

TEST_F(ZaunzipTest, PasswordOptionDecryptsBothSchemes) {
  for (const char* archive : {"classic_zip.zip", "aes256_7z.zip"}) {
    RunResult result =
        Run({"extract", EncryptionFixture(archive), "-d", Path("out"), "-p", "secret"});
    EXPECT_EQ(result.status, 0) << archive << result.err;
    EXPECT_EQ(ReadFile(Path("out/text.txt")), ReadFile(EncryptionFixture("text.txt")));
    fs::remove_all(Path("out"));
  }
}

// A wrong password given, or none and no terminal to ask on: each item is
// refused as such, nothing is left behind and the plain item still comes
// out whole.
TEST_F(ZaunzipTest, EncryptedItemsWithoutTheirPasswordAreSkipped) {
  ASSERT_EQ(Shell("printf 'top secret' > s.txt && printf 'plain' > p.txt && "
                  "zip -q -P pw enc.zip s.txt && zip -q enc.zip p.txt"),
            0);
  for (const auto& [password, reason] :
       {std::pair{std::vector<std::string>{}, "no password"},
        std::pair{std::vector<std::string>{"-p", "wrong"}, "wrong password"}}) {
    std::vector<std::string> arguments = {"extract", Path("enc.zip"), "-d", Path("out")};
    arguments.insert(arguments.end(), password.begin(), password.end());
    RunResult result = Run(arguments);
    EXPECT_EQ(result.status, 1) << result.err;
    // The classic check byte lets one wrong password in 256 through; the
    // item then fails on its checksum, still named as a wrong password.
    const bool skipped =
        result.err.find(std::string("s.txt: skipped, ") + reason) != std::string::npos;
    const bool failed =
        password.empty() ? false
                         : result.err.find("s.txt: error 8: wrong password") != std::string::npos;
    EXPECT_TRUE(skipped || failed) << result.err;
    EXPECT_EQ(ReadFile(Path("out/p.txt")), "plain");
    EXPECT_FALSE(fs::exists(Path("out/s.txt")));
    fs::remove_all(Path("out"));
  }
}

// One flipped bit in an AES item's authentication code: reported as a
// failed authentication, not as a checksum.
TEST_F(ZaunzipTest, FailedAuthenticationIsReportedAsSuch) {
  Python(
      "import shutil, struct, zipfile\n"
      "shutil.copy('" +
      EncryptionFixture("aes256_7z.zip") + "', 'bad.zip')\n" + R"(
info = zipfile.ZipFile('bad.zip').getinfo('text.txt')
data = bytearray(open('bad.zip', 'rb').read())
name, extra = struct.unpack_from('<HH', data, info.header_offset + 26)
end = info.header_offset + 30 + name + extra + info.compress_size
data[end - 3] ^= 0x10
open('bad.zip', 'wb').write(data)
)");
  RunResult result = Run({"test", Path("bad.zip"), "-p", "secret"});
  EXPECT_EQ(result.status, 1);
  EXPECT_NE(result.err.find("text.txt: error 8: authentication failed"), std::string::npos)
      << result.err;
  EXPECT_EQ(result.err.find("check sum"), std::string::npos) << result.err;
}

// A tmux server of the test's own, on a pseudo-terminal: it runs one
// command in a detached session whose screen the test reads and into which
// it types. The screen stays readable after the command ends. Every wait
// is bounded, so a prompt that never comes fails the test instead of
// hanging it.
class TmuxTerminal {
 public:
  explicit TmuxTerminal(std::string folder) : folder_(std::move(folder)) {
    WriteFile(folder_ + "/tmux.conf", "set -g remain-on-exit on\nset -g history-limit 5000\n");
  }
  ~TmuxTerminal() { Tmux("kill-server"); }
  TmuxTerminal(const TmuxTerminal&) = delete;
  TmuxTerminal& operator=(const TmuxTerminal&) = delete;

  // Runs command in the folder; its exit status lands in status.txt there.
  bool Start(const std::string& command) {
    return Tmux("new-session -d -x 160 -y 50 -c " + Quote(folder_) + " " +
                Quote(command + "; echo $? > status.txt")) == 0;
  }
  // Everything shown so far, scrolled-off lines included.
  std::string Screen() {
    Tmux("capture-pane -p -J -S - > " + Quote(folder_ + "/screen.txt"));
    return ReadFile(folder_ + "/screen.txt");
  }
  // Types text, then Enter.
  void Type(const std::string& text) {
    Tmux("send-keys -l " + Quote(text));
    Tmux("send-keys Enter");
  }
  // Whether ready() held within the time allowed.
  bool WaitFor(const std::function<bool()>& ready) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!ready()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return true;
  }
  // The command's exit status once it has ended, -1 when it has not in time.
  int ExitStatus() {
    const std::string status = folder_ + "/status.txt";
    if (!WaitFor([&] { return !ReadFile(status).empty(); })) return -1;
    return std::stoi(ReadFile(status));
  }

 private:
  int Tmux(const std::string& arguments) {
    const std::string line = "env -u TMUX timeout 10 tmux -S " + Quote(folder_ + "/tmux.sock") +
                             " -f " + Quote(folder_ + "/tmux.conf") + " " + arguments +
                             " 2>/dev/null";
    const int status = std::system(line.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  std::string folder_;
};

size_t Occurrences(const std::string& text, const std::string& part) {
  size_t count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

// No -p on a terminal: the password is asked without echo, a wrong answer
// is asked again, and the right one serves both items of the archive.
TEST_F(ZaunzipTest, PasswordIsAskedOnTheTerminalOncePerArchive) {
  if (!PseudoTerminalAvailable()) GTEST_SKIP() << "no pseudo-terminal here";
  const std::string prompt = "Enter password: ";
  for (const char* archive : {"classic_zip.zip", "aes256_7z.zip"}) {
    SCOPED_TRACE(archive);
    fs::copy_file(EncryptionFixture(archive), Path("enc.zip"));
    {
      TmuxTerminal terminal(dir_.System());
      ASSERT_TRUE(terminal.Start(Quote(ZAUNZIP_PATH) + " extract enc.zip -d out"))
          << "tmux cannot start a session (scripts/setup.sh installs tmux)";
      const auto prompts = [&](size_t count) {
        return terminal.WaitFor([&] { return Occurrences(terminal.Screen(), prompt) >= count; });
      };
      ASSERT_TRUE(prompts(1)) << terminal.Screen();
      terminal.Type("guess1");
      ASSERT_TRUE(prompts(2)) << terminal.Screen();
      terminal.Type("secret");
      EXPECT_EQ(terminal.ExitStatus(), 0) << terminal.Screen();
      const std::string screen = terminal.Screen();
      EXPECT_EQ(Occurrences(screen, prompt), 2u) << screen;
      EXPECT_NE(screen.find(": wrong password"), std::string::npos) << screen;
      EXPECT_EQ(screen.find("guess1"), std::string::npos) << screen;
      EXPECT_EQ(screen.find("secret"), std::string::npos) << screen;
    }
    for (const char* item : {"text.txt", "random.bin"})
      EXPECT_EQ(ReadFile(Path("out/") + item), ReadFile(EncryptionFixture(item))) << item;
    fs::remove_all(Path("out"));
    fs::remove(Path("enc.zip"));
    fs::remove(Path("status.txt"));
  }
}

// With -o, an item that is skipped or fails leaves the file it would
// replace as it was, and nothing beside it.
TEST_F(ZaunzipTest, OverwriteReplacesOnlyWithAnIntactItem) {
  fs::copy_file(EncryptionFixture("classic_zip.zip"), Path("enc.zip"));
  Python(R"(
import zipfile
with zipfile.ZipFile('bad.zip', 'w') as z:
    z.writestr('random.bin', 'new' * 1000, zipfile.ZIP_DEFLATED)
data = bytearray(open('bad.zip', 'rb').read())
data[data.rfind(b'PK\x01\x02') + 16] ^= 0xFF  # the directory's CRC-32
open('bad.zip', 'wb').write(data)
)");
  for (const std::vector<std::string>& how :
       {std::vector<std::string>{"enc.zip"}, std::vector<std::string>{"enc.zip", "-p", "wrong"},
        std::vector<std::string>{"bad.zip"}}) {
    SCOPED_TRACE(how.back());
    fs::create_directories(Path("out"));
    WriteFile(Path("out/random.bin"), "mine");
    std::vector<std::string> arguments = {"extract", Path(how[0]), "-d", Path("out"), "-o"};
    arguments.insert(arguments.end(), how.begin() + 1, how.end());
    arguments.push_back("random.bin");
    EXPECT_EQ(Run(arguments).status, 1);
    EXPECT_EQ(NamesIn(Path("out")), std::vector<std::string>{"random.bin"});
    EXPECT_EQ(ReadFile(Path("out/random.bin")), "mine");
    fs::remove_all(Path("out"));
  }
}

// SIGINT (Ctrl-C) or SIGTERM at the password prompt, while the item's
// temporary is open: zaunzip ends on the signal, the file it would replace
// stays as it was, and no temporary is left.
TEST_F(ZaunzipTest, SignalAtThePasswordPromptKeepsTheFileAndLeavesNoTemporary) {
  if (!PseudoTerminalAvailable()) GTEST_SKIP() << "no pseudo-terminal here";
  fs::copy_file(EncryptionFixture("classic_zip.zip"), Path("enc.zip"));
  for (const int signalNumber : {SIGINT, SIGTERM}) {
    SCOPED_TRACE(signalNumber);
    fs::remove_all(Path("out"));
    fs::create_directories(Path("out"));
    WriteFile(Path("out/random.bin"), "mine");
    char program[] = ZAUNZIP_PATH;
    char* argv[] = {program,
                    const_cast<char*>("extract"),
                    const_cast<char*>("enc.zip"),
                    const_cast<char*>("-d"),
                    const_cast<char*>("out"),
                    const_cast<char*>("-o"),
                    const_cast<char*>("random.bin"),
                    nullptr};
    int master = -1;
    const pid_t child = forkpty(&master, nullptr, nullptr, nullptr);
    if (child == 0) {
      if (chdir(dir_.System().c_str()) == 0) execv(program, argv);
      _exit(127);
    }
    ASSERT_GT(child, 0);
    std::string shown;
    char buffer[512];
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (shown.find("Enter password: ") == std::string::npos &&
           std::chrono::steady_clock::now() < deadline) {
      pollfd ready{master, POLLIN, 0};
      if (poll(&ready, 1, 100) <= 0) continue;
      const ssize_t n = read(master, buffer, sizeof buffer);
      if (n <= 0) break;
      shown.append(buffer, static_cast<size_t>(n));
    }
    EXPECT_NE(shown.find("Enter password: "), std::string::npos) << shown;
    kill(child, signalNumber);
    int status = 0;
    waitpid(child, &status, 0);
    close(master);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signalNumber) << status;
    EXPECT_EQ(NamesIn(Path("out")), std::vector<std::string>{"random.bin"});
    EXPECT_EQ(ReadFile(Path("out/random.bin")), "mine");
  }
}

// --- Volume sets (tests/fixtures/make_volume_fixtures.sh) ----------------------

const std::string kVolumes = MORVANE_VOLUME_FIXTURES;

TEST_F(ZaunzipTest, VolumeSetsExtractByteForByte) {
  const std::string tree = Quote(kVolumes + "/tree");
  // The self-extractor packs only docs/ and big.bin of the tree.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"split/kit.zip", "diff -r out " + tree},
      {"advanced/kit.zip", "diff -r out " + tree},
      {"numbered/kit.zip.001", "diff -r out " + tree},
      {"sfx/kit.exe", "diff -r out/docs " + tree + "/docs && cmp out/big.bin " + tree + "/big.bin"},
  };
  for (const auto& [archive, compare] : cases) {
    RunResult result = Run({"extract", kVolumes + "/" + archive, "-d", Path("out")});
    EXPECT_EQ(result.status, 0) << archive << ": " << result.err;
    EXPECT_EQ(Shell(compare + " >/dev/null"), 0) << archive;
    fs::remove_all(Path("out"));
  }
}

TEST_F(ZaunzipTest, MissingMiddleVolumeFailsOnlyTheItemsOnIt) {
  ASSERT_EQ(Shell("cp " + Quote(kVolumes) + "/split/kit.* . && rm kit.z02"), 0);
  RunResult result = Run({"extract", Path("kit.zip"), "-d", Path("out")});
  EXPECT_EQ(result.status, 1);
  EXPECT_NE(result.err.find("big.bin: error 45: "), std::string::npos) << result.err;
  EXPECT_NE(result.out.find(", 1 failed"), std::string::npos) << result.out;
  EXPECT_EQ(ReadFile(Path("out/docs/readme.txt")), ReadFile(kVolumes + "/tree/docs/readme.txt"));
  EXPECT_FALSE(fs::exists(Path("out/big.bin")));
}

// The last volume of a split set alone is a spanned set's last disk; its
// directory starts on the fourth disk, which nobody can insert.
TEST_F(ZaunzipTest, DiskRequestWithoutATerminalIsCancelledAtOnce) {
  ASSERT_EQ(Shell("cp " + Quote(kVolumes) + "/split/kit.zip ."), 0);
  RunResult result = Run({"test", Path("kit.zip")});
  EXPECT_EQ(result.status, 2);
  EXPECT_NE(result.err.find("Opening aborted"), std::string::npos) << result.err;
}

// zaunzip runs on a pseudo-terminal of its own. At each question the
// driver swaps the disk, replacing kit.zip by the volume asked for, and
// presses Enter; the first disk it names by its path instead.
TEST_F(ZaunzipTest, DiskRequestsOnATerminalAreAnsweredInTurn) {
  if (!PseudoTerminalAvailable()) GTEST_SKIP() << "no pseudo-terminal here";
  Python(R"(
import fcntl, os, pty, re, select, shutil, subprocess, termios, time
zaunzip, volumes = ')" +
         std::string(ZAUNZIP_PATH) + "', '" + kVolumes + R"(/split'
disks = ['%s/kit.z0%d' % (volumes, n) for n in range(1, 6)] + [volumes + '/kit.zip']
shutil.copy(disks[-1], 'kit.zip')
master, slave = pty.openpty()
child = subprocess.Popen(
    [zaunzip, 'extract', 'kit.zip', '-d', 'out'], stdin=subprocess.DEVNULL,
    stdout=open('out.txt', 'w'), stderr=open('err.txt', 'w'), start_new_session=True,
    preexec_fn=lambda: fcntl.ioctl(slave, termios.TIOCSCTTY, 0))
questions, screen, deadline = [], b'', time.time() + 60
while child.poll() is None and time.time() < deadline:
    if not select.select([master], [], [], 0.2)[0]:
        continue
    screen += os.read(master, 4096)
    if not screen.endswith(b'instead of kit.zip: '):
        continue
    question = re.findall(rb'Please insert [^\r\n]*', screen)[-1].decode()
    questions.append(question)
    screen = b''
    if question == 'Please insert the first disk':
        os.write(master, disks[0].encode() + b'\n')
        continue
    number = re.search(r'#(\d+)', question)
    disk = disks[int(number.group(1)) - 1] if number else disks[-1]
    shutil.copy(disk, 'swap.tmp')
    os.replace('swap.tmp', 'kit.zip')
    os.write(master, b'\n')
if child.poll() is None:
    child.kill()
open('questions.txt', 'w').write('\n'.join(questions) + '\n')
open('status.txt', 'w').write(str(child.wait()))
)");
  EXPECT_EQ(ReadFile(Path("status.txt")), "0") << ReadFile(Path("err.txt"));
  const std::string firstQuestions =
      "Please insert disk #4\nPlease insert disk #5\nPlease insert the last disk\n"
      "Please insert the first disk\nPlease insert disk #2\n";
  EXPECT_EQ(ReadFile(Path("questions.txt")).substr(0, firstQuestions.size()), firstQuestions);
  EXPECT_EQ(Shell("diff -r out " + Quote(kVolumes + "/tree") + " >/dev/null"), 0);
}

// --- The compression methods beyond deflate ---------------------------------------

const std::string kMethods = MORVANE_METHOD_FIXTURES;

// Each method once, encrypted with either scheme, and a split set; every
// file written equals the packed file of its name.
TEST_F(ZaunzipTest, MethodArchivesTestAndExtractByteForByte) {
  const std::string sameAsPacked = "for f in $(find out -type f); do cmp -s \"$f\" " +
                                   Quote(kMethods + "/tree") + "/\"${f##*/}\" || exit 1; done";
  for (const auto& [archive, files] :
       {std::pair{"sevenzip_bzip2_aes.zip", "3"}, std::pair{"sevenzip_lzma_zipcrypto.zip", "3"},
        std::pair{"sevenzip_xz.zip", "3"}, std::pair{"python_lzma.zip", "3"},
        std::pair{"crafted.zip", "6"}, std::pair{"split/kit.zip", "3"}}) {
    const std::string path = kMethods + "/" + archive;
    RunResult tested = Run({"test", path, "-p", "secret"});
    EXPECT_EQ(tested.status, 0) << archive << ": " << tested.err;
    RunResult extracted = Run({"extract", path, "-d", Path("out"), "-p", "secret"});
    EXPECT_EQ(extracted.status, 0) << archive << ": " << extracted.err;
    EXPECT_EQ(
        Shell("test $(find out -type f | wc -l) = " + std::string(files) + " && " + sameAsPacked),
        0)
        << archive;
    fs::remove_all(Path("out"));
  }
}

// Testing or extracting with --threads 2 or 8 prints what --threads 1
// prints, in the same order, writes the same files and ends the same way,
// over the fixture corpus (damaged, refused, encrypted and overlapping items
// among them): also when extracting again over the files, which without a
// terminal are kept, and with -o replaced.
TEST_F(ZaunzipTest, EveryThreadCountSaysAndWritesWhatOneThreadDoes) {
  std::vector<std::string> archives;
  for (const std::filesystem::path& archive : test::RealToolsArchives())
    archives.push_back(archive.string());
  for (const auto& entry : std::filesystem::directory_iterator(
           std::filesystem::path(MORVANE_TEST_DATA) / "fixtures" / "ambiguous"))
    archives.push_back(entry.path().string());
  // The larger archives of the other methods, of which some encrypted.
  for (const char* name : {"crafted.zip", "sevenzip_bzip2_aes.zip", "sevenzip_lzma_zipcrypto.zip",
                           "sevenzip_xz.zip", "split/kit.zip"})
    archives.push_back(kMethods + "/" + name);
  for (const std::string& archive : archives) {
    std::vector<RunResult> one;
    for (const std::string threads : {"1", "2", "8"}) {
      const std::vector<std::vector<std::string>> runs = {
          {"test", archive, "-p", "secret", "--threads", threads},
          {"test", archive, "--threads", threads},
          {"extract", archive, "-p", "secret", "--threads", threads, "-d", Path("out")},
          {"extract", archive, "-p", "secret", "--threads", threads, "-d", Path("out")},
          {"extract", archive, "-p", "secret", "-o", "--threads", threads, "-d", Path("out")},
      };
      std::vector<RunResult> told;
      for (const std::vector<std::string>& run : runs) told.push_back(Run(run));
      ASSERT_EQ(Shell("mv out out-" + threads + " 2>/dev/null || mkdir out-" + threads), 0);
      if (threads == std::string("1")) {
        one = told;
        continue;
      }
      for (size_t i = 0; i < runs.size(); ++i) {
        EXPECT_EQ(told[i].status, one[i].status) << archive << " " << threads << " " << i;
        EXPECT_EQ(told[i].out, one[i].out) << archive << " " << threads << " " << i;
        EXPECT_EQ(told[i].err, one[i].err) << archive << " " << threads << " " << i;
      }
      EXPECT_EQ(Shell("diff -r out-1 out-" + threads + " >/dev/null"), 0)
          << archive << " " << threads;
    }
    std::filesystem::remove_all(Path("out-1"));
    std::filesystem::remove_all(Path("out-2"));
    std::filesystem::remove_all(Path("out-8"));
  }
}

TEST_F(ZaunzipTest, ListNamesEachMethod) {
  for (const auto& [archive, method] :
       {std::pair{"sevenzip_bzip2.zip", "BZip2"}, std::pair{"python_lzma.zip", "LZMA"},
        std::pair{"sevenzip_xz_aes.zip", "XZ"}, std::pair{"crafted.zip", "Zstd"}}) {
    RunResult table = Run({"list", kMethods + "/" + archive});
    EXPECT_NE(table.out.find(std::string("%  ") + method + " "), std::string::npos) << table.out;
    RunResult json = Run({"list", "--json", kMethods + "/" + archive});
    EXPECT_NE(json.out.find("\"method\": \"" + std::string(method) + "\""), std::string::npos)
        << json.out;
  }
}

// big.bin's xz stream cut short inside the item: the item fails with the
// engine's number, nothing of it stays, the items after it come out.
TEST_F(ZaunzipTest, CutStreamFailsTheItemAndLeavesNothing) {
  Python("src = '" + kMethods + "/sevenzip_xz.zip'\n" + R"(
import struct, zipfile
info = zipfile.ZipFile(src).getinfo('big.bin')
data = bytearray(open(src, 'rb').read())
central = data.index(b'PK\x01\x02')
data[central + 20:central + 24] = struct.pack('<I', info.compress_size // 2)
open('cut.zip', 'wb').write(data)
)");
  const std::vector<std::vector<std::string>> commands = {
      {"test", Path("cut.zip")},
      {"extract", Path("cut.zip"), "-d", Path("out")},
  };
  for (const auto& arguments : commands) {
    RunResult result = Run(arguments);
    EXPECT_EQ(result.status, 1) << arguments[0];
    EXPECT_NE(result.err.find("big.bin: error 8: "), std::string::npos) << result.err;
  }
  EXPECT_FALSE(fs::exists(Path("out/big.bin")));
  EXPECT_EQ(ReadFile(Path("out/text.txt")), ReadFile(kMethods + "/tree/text.txt"));
}

// --- Beside unzip: the same archive, the same files, the same outcome ----------

bool UnzipInstalled() { return std::system("command -v unzip >/dev/null 2>&1") == 0; }

// unzip's exit status in zaunzip's terms: 0 done, 11 a mask matched
// nothing (the same), 9 and 10 (no archive, wrong arguments) unusable,
// anything else (warnings, a wrong password) incomplete.
int AsZaunzipStatus(int unzipStatus) {
  if (unzipStatus == 0 || unzipStatus == 11) return unzipStatus;
  return unzipStatus == 9 || unzipStatus == 10 ? 2 : 1;
}

// What a folder holds: each file's path with its content, each folder's
// with a "/" and no content; nothing for a folder that is not there.
std::map<std::string, std::string> TreeOf(const std::string& folder) {
  std::map<std::string, std::string> tree;
  if (!fs::exists(folder)) return tree;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    const std::string name = fs::relative(entry.path(), folder).string();
    if (entry.is_directory())
      tree[name + "/"] = "";
    else
      tree[name] = ReadFile(entry.path().string());
  }
  return tree;
}

std::vector<std::string> NamesOf(const std::map<std::string, std::string>& tree) {
  std::vector<std::string> names;
  for (const auto& [name, content] : tree) names.push_back(name);
  return names;
}

// A run of each tool on one archive into a destination of its own.
// "@A" stands for the archive and "@D" for the destination in both
// argument lists; prepare, when set, puts files in the destination first.
struct PeerCase {
  const char* testName;
  const char* archive;
  std::vector<std::string> ours;
  std::vector<std::string> theirs;
  std::vector<std::string> written;  // what zaunzip's destination holds after
  const char* prepare = "";          // shell commands run in the destination
};

// One tree packed twice with the zip tool: exact.zip with the files' exact
// times, dos.zip with their MS-DOS times only; enc.zip holds a part of it
// encrypted. Every file was last written at an odd second. zip draws the
// classic cipher's header at random, so "wrong" passes its one-byte check
// in one archive of 256, and unzip then writes what it decoded: enc.zip is
// made again (a few times at most) until unzip refuses "wrong" (82).
constexpr const char* kPeerArchives =
    "mkdir -p tree/docs tree/src tree/empty tree/dup && cd tree && echo readme > docs/readme.txt "
    "&& echo log > docs/B.log && echo a > src/a.c && echo b > src/b.c && echo c > src/c.h && "
    "echo top > top.txt && echo dup > dup/top.txt && echo x > '[x].txt' && "
    "find . -exec touch -d '2021-03-04 05:06:07' {} + && zip -qr ../exact.zip . && "
    "zip -qrX ../dos.zip . && for attempt in 1 2 3 4 5 6; do rm -f ../enc.zip && "
    "zip -qr -P secret ../enc.zip top.txt src && { command -v unzip >/dev/null || break; } && "
    "{ unzip -qqt -P wrong ../enc.zip top.txt >/dev/null 2>&1; test $? -eq 82; } && break; done";

// Files beside which -u and -f decide: docs/readme.txt older than its
// item, src/a.c newer, top.txt of the item's own time.
constexpr const char* kOlderNewerAndSame =
    "mkdir -p docs src && echo mine > docs/readme.txt && touch -d 2000-01-01 docs/readme.txt && "
    "echo mine > src/a.c && touch -d 2100-01-01 src/a.c && echo mine > top.txt && "
    "touch -d '2021-03-04 05:06:07' top.txt";

const std::vector<std::string> kWholeTree = {
    "[x].txt", "docs/", "docs/B.log", "docs/readme.txt", "dup/",    "dup/top.txt",
    "empty/",  "src/",  "src/a.c",    "src/b.c",         "src/c.h", "top.txt"};

class ZaunzipBesideUnzipTest : public ZaunzipTest, public testing::WithParamInterface<PeerCase> {
 protected:
  static std::vector<std::string> Filled(std::vector<std::string> arguments,
                                         const std::string& archive, const std::string& dest) {
    for (std::string& argument : arguments) {
      if (argument == "@A") argument = archive;
      if (argument == "@D") argument = dest;
    }
    return arguments;
  }
};

TEST_P(ZaunzipBesideUnzipTest, WritesWhatUnzipWritesAndEndsAlike) {
  const PeerCase& c = GetParam();
  ASSERT_EQ(Shell(kPeerArchives), 0);
  for (const char* dest : {"ours", "theirs"}) {
    fs::create_directories(Path(dest));
    if (*c.prepare != '\0') {
      ASSERT_EQ(Shell("cd " + std::string(dest) + " && " + c.prepare), 0);
    }
  }
  const RunResult ours = Run(Filled(c.ours, c.archive, "ours"));
  EXPECT_EQ(NamesOf(TreeOf(Path("ours"))), c.written) << ours.err;
  if (!UnzipInstalled()) return;
  const RunResult theirs = RunProgram("unzip", Filled(c.theirs, c.archive, "theirs"));
  EXPECT_EQ(TreeOf(Path("ours")), TreeOf(Path("theirs"))) << ours.err << theirs.out << theirs.err;
  EXPECT_EQ(ours.status, AsZaunzipStatus(theirs.status)) << ours.err << theirs.out << theirs.err;
  if (std::find(c.ours.begin(), c.ours.end(), "-q") != c.ours.end()) {
    EXPECT_EQ(ours.out, "");
    EXPECT_EQ(theirs.out, "");
  }
}

const PeerCase kPeerCases[] = {
    {"Everything", "exact.zip", {"extract", "@A", "-d", "@D"}, {"@A", "-d", "@D"}, kWholeTree},
    {"Quiet",
     "exact.zip",
     {"extract", "-q", "@A", "-d", "@D"},
     {"-q", "@A", "-d", "@D"},
     kWholeTree},
    {"MasksKeepTheCase",
     "exact.zip",
     {"extract", "@A", "-d", "@D", "TOP.TXT", "docs/b.log"},
     {"@A", "TOP.TXT", "docs/b.log", "-d", "@D"},
     {}},
    {"IgnoreCase",
     "exact.zip",
     {"extract", "-C", "@A", "-d", "@D", "TOP.TXT", "docs/b.log"},
     {"-C", "@A", "TOP.TXT", "docs/b.log", "-d", "@D"},
     {"docs/", "docs/B.log", "top.txt"}},
    {"Classes",
     "exact.zip",
     {"extract", "@A", "-d", "@D", "src/[ab].?", "[[]x].txt"},
     {"@A", "src/[ab].?", "[[]x].txt", "-d", "@D"},
     {"[x].txt", "src/", "src/a.c", "src/b.c"}},
    {"NegatedClasses",
     "exact.zip",
     {"extract", "@A", "-d", "@D", "[!ds]*", "src/[^a]*"},
     {"@A", "[!ds]*", "src/[^a]*", "-d", "@D"},
     {"[x].txt", "empty/", "src/", "src/b.c", "src/c.h", "top.txt"}},
    {"Exclusions",
     "exact.zip",
     {"extract", "@A", "-d", "@D", "-x", "src/*", "-x", "*.log"},
     {"@A", "-x", "src/*", "*.log", "-d", "@D"},
     {"[x].txt", "docs/", "docs/readme.txt", "dup/", "dup/top.txt", "empty/", "top.txt"}},
    {"JunkPaths",
     "exact.zip",
     {"extract", "-j", "@A", "-d", "@D", "src/*", "docs/*"},
     {"-j", "@A", "src/*", "docs/*", "-d", "@D"},
     {"B.log", "a.c", "b.c", "c.h", "readme.txt"}},
    {"NeverOverwrite",
     "exact.zip",
     {"extract", "-n", "@A", "-d", "@D", "top.txt", "src/a.c"},
     {"-n", "@A", "top.txt", "src/a.c", "-d", "@D"},
     {"docs/", "docs/readme.txt", "src/", "src/a.c", "top.txt"},
     "mkdir docs && echo mine > docs/readme.txt && echo mine > top.txt"},
    {"AlwaysOverwrite",
     "exact.zip",
     {"extract", "-o", "@A", "-d", "@D", "top.txt", "src/a.c"},
     {"-o", "@A", "top.txt", "src/a.c", "-d", "@D"},
     {"src/", "src/a.c", "top.txt"},
     "echo mine > top.txt"},
    {"Update",
     "exact.zip",
     {"extract", "-u", "-o", "@A", "-d", "@D"},
     {"-u", "-o", "@A", "-d", "@D"},
     kWholeTree,
     kOlderNewerAndSame},
    {"UpdateByMsDosTimes",
     "dos.zip",
     {"extract", "-u", "-o", "@A", "-d", "@D"},
     {"-u", "-o", "@A", "-d", "@D"},
     kWholeTree,
     kOlderNewerAndSame},
    {"Freshen",
     "exact.zip",
     {"extract", "-f", "-o", "@A", "-d", "@D"},
     {"-f", "-o", "@A", "-d", "@D"},
     {"docs/", "docs/readme.txt", "src/", "src/a.c", "top.txt"},
     kOlderNewerAndSame},
    {"FreshenByMsDosTimes",
     "dos.zip",
     {"extract", "-f", "-o", "@A", "-d", "@D"},
     {"-f", "-o", "@A", "-d", "@D"},
     {"docs/", "docs/readme.txt", "src/", "src/a.c", "top.txt"},
     kOlderNewerAndSame},
    {"Password",
     "enc.zip",
     {"extract", "-P", "secret", "@A", "-d", "@D"},
     {"-P", "secret", "@A", "-d", "@D"},
     {"src/", "src/a.c", "src/b.c", "src/c.h", "top.txt"}},
    {"PasswordAsLowerP",
     "enc.zip",
     {"extract", "-p", "secret", "@A", "-d", "@D", "top.txt"},
     {"-P", "secret", "@A", "top.txt", "-d", "@D"},
     {"top.txt"}},
    {"WrongPassword",
     "enc.zip",
     {"extract", "-P", "wrong", "@A", "-d", "@D", "top.txt"},
     {"-P", "wrong", "@A", "top.txt", "-d", "@D"},
     {}},
};

INSTANTIATE_TEST_SUITE_P(Options, ZaunzipBesideUnzipTest, testing::ValuesIn(kPeerCases),
                         [](const auto& caseInfo) { return std::string(caseInfo.param.testName); });

// A flat destination takes one file of a name: unzip replaces the first
// item's file with the second's, zaunzip keeps the first and fails the
// second as a collision, as it does for any two items on one file.
TEST_F(ZaunzipTest, JunkedPathsThatMeetAreACollision) {
  ASSERT_EQ(Shell(kPeerArchives), 0);
  const RunResult result =
      Run({"extract", "-j", "-o", "exact.zip", "-d", "out", "top.txt", "dup/top.txt"});
  EXPECT_EQ(result.status, 1);
  EXPECT_NE(result.err.find("error 69: "), std::string::npos) << result.err;
  EXPECT_EQ(NamesIn(Path("out")), std::vector<std::string>{"top.txt"});
  const std::string first = ReadFile(Path("out/top.txt"));
  EXPECT_TRUE(first == "top\n" || first == "dup\n") << first;
}

// list --names prints what unzip -Z1 prints; the entry comments come under
// their item as in unzip -l.
TEST_F(ZaunzipTest, NamesAndCommentsAreListedAsUnzipListsThem) {
  ASSERT_EQ(Shell(kPeerArchives), 0);
  Python(R"(
import zipfile
with zipfile.ZipFile('noted.zip', 'w') as z:
    i = zipfile.ZipInfo('noted.txt')
    i.comment = b'line one\r\nline \x1b[31mtwo'
    z.writestr(i, 'x')
    z.writestr('plain.txt', 'y')
)");
  for (const std::vector<std::string>& masks :
       {std::vector<std::string>{}, {"src/*"}, {"[!ds]*"}, {"-C", "TOP.TXT"}}) {
    SCOPED_TRACE(::testing::PrintToString(masks));
    std::vector<std::string> ours = {"list", "--names", "exact.zip"};
    ours.insert(ours.end(), masks.begin(), masks.end());
    const RunResult listed = Run(ours);
    EXPECT_EQ(listed.status, 0) << listed.err;
    if (masks.empty()) {
      EXPECT_EQ(Lines(listed.out).size(), kWholeTree.size());
    }
    if (!UnzipInstalled()) continue;
    std::vector<std::string> theirs = {"-Z1"};
    if (!masks.empty() && masks[0] == "-C") theirs.push_back("-C");
    theirs.push_back("exact.zip");
    for (const std::string& mask : masks)
      if (mask != "-C") theirs.push_back(mask);
    EXPECT_EQ(listed.out, RunProgram("unzip", theirs).out);
  }
  const std::vector<std::string> table = Lines(Run({"list", "noted.zip"}).out);
  const auto item = std::find_if(table.begin(), table.end(), [](const std::string& line) {
    return line.size() > 9 && line.compare(line.size() - 9, 9, "noted.txt") == 0;
  });
  ASSERT_TRUE(item + 2 < table.end());
  EXPECT_EQ(item[1], std::string(85, ' ') + "line one");
  EXPECT_EQ(item[2], std::string(85, ' ') + "line \\x1B[31mtwo");
  EXPECT_NE(item[3].find("plain.txt"), std::string::npos);
  if (!UnzipInstalled()) return;
  const std::string theirs = RunProgram("unzip", {"-l", "noted.zip"}).out;
  // unzip shows the escape character as "^[".
  EXPECT_NE(theirs.find("noted.txt\nline one\nline ^[[31mtwo\n"), std::string::npos) << theirs;
}

// [r]ename at the overwrite question: the new name is asked on the
// terminal and placed below the destination, as unzip places it; one that
// would leave the destination fails the item there (unzip drops the "..").
TEST_F(ZaunzipTest, RenameAtTheOverwriteQuestionAsUnzipDoes) {
  if (!PseudoTerminalAvailable()) GTEST_SKIP() << "no pseudo-terminal here";
  ASSERT_EQ(Shell(kPeerArchives), 0);
  struct Case {
    std::string typed;
    std::vector<std::string> written;
    int status;
  };
  for (const Case& c :
       {Case{"r\nsub/renamed.txt\n", {"sub/", "sub/renamed.txt", "top.txt"}, 0},
        Case{"r\n\nrenamed.txt\n", {"renamed.txt", "top.txt"}, 0},
        Case{"r\n../evil.txt\n", {"top.txt"}, 1}, Case{"rename\n\x04", {"top.txt"}, 1}}) {
    SCOPED_TRACE(c.typed);
    for (const char* dest : {"ours", "theirs"}) {
      fs::remove_all(Path(dest));
      fs::create_directories(Path(dest));
      WriteFile(Path(dest) + "/top.txt", "mine");
    }
    const RunResult ours =
        RunOnTerminal({"extract", "exact.zip", "top.txt", "-d", "ours"}, c.typed);
    EXPECT_EQ(ours.status, c.status) << ours.out;
    EXPECT_NE(
        ours.out.find("replace ours/top.txt? [y]es, [n]o, [A]ll, [N]one, [r]ename: new name: "),
        std::string::npos)
        << ours.out;
    EXPECT_EQ(NamesOf(TreeOf(Path("ours"))), c.written);
    EXPECT_EQ(ReadFile(Path("ours/top.txt")), "mine");
    EXPECT_FALSE(fs::exists(Path("evil.txt")));
    if (!UnzipInstalled() || c.status != 0) continue;
    const RunResult theirs =
        RunOnTerminal({"exact.zip", "top.txt", "-d", "theirs"}, c.typed, "/usr/bin/unzip");
    EXPECT_EQ(TreeOf(Path("ours")), TreeOf(Path("theirs"))) << theirs.out;
    EXPECT_EQ(theirs.status, 0) << theirs.out;
  }
}

// --- Standard input ------------------------------------------------------------------

std::string StreamFixture(const std::string& name) {
  return std::string(MORVANE_TEST_DATA) + "/fixtures/stream/" + name;
}

// An archive that zip, Python, 7-Zip or bsdtar wrote to a pipe, piped into
// zaunzip as "-", is listed, tested, extracted and printed as the file is.
TEST_F(ZaunzipTest, StandardInputIsReadAsTheFileIs) {
  for (const char* archive : {"infozip_pipe.zip", "python_unseekable.zip", "sevenzip_aes.zip",
                              "bsdtar_pipe.zip", "infozip_classic.zip"}) {
    SCOPED_TRACE(archive);
    const std::string file = StreamFixture(archive);
    for (const std::vector<std::string>& command :
         {std::vector<std::string>{"list"}, {"list", "--names"}, {"test", "-P", "secret"}}) {
      std::vector<std::string> atWill = command;
      atWill.push_back(file);
      std::vector<std::string> forward = command;
      forward.push_back("-");
      const RunResult expected = Run(atWill);
      const RunResult streamed = RunOnPipe(file, forward);
      EXPECT_EQ(streamed.status, 0) << streamed.err;
      EXPECT_EQ(streamed.out, expected.out) << command[0];
      EXPECT_EQ(streamed.err, expected.err) << command[0];
    }
    fs::remove_all(Path("at_will"));
    fs::remove_all(Path("forward"));
    EXPECT_EQ(Run({"extract", file, "-P", "secret", "-d", Path("at_will")}).status, 0);
    const RunResult extracted =
        RunOnPipe(file, {"extract", "-", "-P", "secret", "-d", Path("forward")});
    EXPECT_EQ(extracted.status, 0) << extracted.err;
    EXPECT_EQ(TreeOf(Path("forward")), TreeOf(Path("at_will")));
    const RunResult printed = RunOnPipe(file, {"cat", "-", "-P", "secret"});
    EXPECT_EQ(printed.out, Run({"cat", file, "-P", "secret"}).out);
  }
}

// A path that can only be read forward is refused with the advice to use
// "-"; a stream that the central directory does not confirm, and a mask
// that matched nothing, are warned of at the end, with exit status 1.
TEST_F(ZaunzipTest, StandardInputWarnsOfWhatItCouldNotConfirm) {
  const std::string file = StreamFixture("infozip_pipe.zip");
  const RunResult path = RunOnPipe(file, {"list", "/dev/stdin"});
  EXPECT_EQ(path.status, 2);
  EXPECT_NE(path.err.find("cannot open /dev/stdin: it can only be read forward, as a pipe is; "
                          "give '-' to read an archive from standard input"),
            std::string::npos)
      << path.err;

  const std::string whole = ReadFile(file);
  WriteFile(Path("cut.zip"), whole.substr(0, whole.find("PK\x01\x02")));
  const RunResult cut = RunOnPipe(Path("cut.zip"), {"test", "-", "*.txt", "nothing*"});
  EXPECT_EQ(cut.status, 1);
  EXPECT_NE(cut.out.find("3 items: 3 intact, 0 skipped, 0 failed"), std::string::npos) << cut.out;
  EXPECT_NE(cut.err.find("zaunzip: nothing*: no item matches"), std::string::npos) << cut.err;
  EXPECT_NE(cut.err.find("zaunzip: warning: standard input: The stream ended without a central "
                         "directory"),
            std::string::npos)
      << cut.err;

  WriteFile(Path("text.txt"), "not an archive");
  const RunResult text = RunOnPipe(Path("text.txt"), {"list", "-"});
  EXPECT_EQ(text.status, 2);
  EXPECT_NE(text.err.find("cannot read an archive from standard input"), std::string::npos)
      << text.err;
}

}  // namespace
}  // namespace morvane
