// Runs the built zaunzip on archives made in the test with Python's zipfile
// and the zip tool, and checks its output, the files it writes and its exit
// status. The child runs without a controlling terminal (setsid), so that a
// password question can never wait for a person.
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "platform/temp_folder.h"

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
    if (c == '\'') quoted += "'\\''";
    else quoted += c;
  }
  return quoted + "'";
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
    std::string command = "setsid -w " + Quote(ZAUNZIP_PATH);
    for (const std::string& argument : arguments) {
      command.append(" ").append(Quote(argument));
    }
    command.append(" >out.txt 2>err.txt </dev/null");
    RunResult result;
    result.status = Shell(command);
    result.out = ReadFile(dir_.System("out.txt"));
    result.err = ReadFile(dir_.System("err.txt"));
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
  };
  for (const auto& arguments : cases) {
    RunResult result = Run(arguments);
    EXPECT_EQ(result.status, 2) << ::testing::PrintToString(arguments);
    EXPECT_NE(result.err.find("Try 'zaunzip --help'"), std::string::npos)
        << result.err;
  }
}

TEST_F(ZaunzipTest, HelpExplainsEveryCommandAndExitStatus) {
  RunResult result = Run({"extract", "a.zip", "--help"});
  EXPECT_EQ(result.status, 0);
  for (const char* text : {"zaunzip list", "zaunzip test", "zaunzip extract",
                           "-x EXCLUDE", "--json", "Exit status"}) {
    EXPECT_NE(result.out.find(text), std::string::npos) << text;
  }
}

TEST_F(ZaunzipTest, MissingArchiveExitsWithTwoAndCreatesNothing) {
  RunResult result = Run({"list", Path("nothing.zip")});
  EXPECT_EQ(result.status, 2);
  EXPECT_NE(result.err.find("cannot open"), std::string::npos) << result.err;
  EXPECT_FALSE(fs::exists(Path("nothing.zip")));
}

TEST_F(ZaunzipTest, ListShowsEachItemWithItsDetails) {
  MakeSample();
  ASSERT_EQ(Shell("printf 'top secret' > s.txt && zip -q -P pw enc.zip s.txt"),
            0);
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
  EXPECT_NE(encrypted.out.find("Classic  s.txt"), std::string::npos)
      << encrypted.out;
}

TEST_F(ZaunzipTest, ListJsonIsValidWithOneObjectPerItem) {
  Python(R"(
import zipfile
with zipfile.ZipFile('odd.zip', 'w') as z:
    z.writestr('say "hi"\\caf\u00e9.txt', 'x' * 10, zipfile.ZIP_DEFLATED)
    z.writestr('dir/', '')
)");
  ASSERT_EQ(Shell("setsid -w " + Quote(ZAUNZIP_PATH) +
                  " list --json odd.zip > list.json"),
            0);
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
assert second['name'] == 'dir/' and second['directory'] is True, second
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
  RunResult result = Run({"extract", Path("sample.zip"), "-d", Path("out"),
                          "-x", "*.log", "-x", "empty/*", "docs/*", "a.*"});
  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_TRUE(fs::exists(Path("out/a.txt")));
  EXPECT_TRUE(fs::exists(Path("out/docs/readme.txt")));
  EXPECT_FALSE(fs::exists(Path("out/docs/b.log")));
  EXPECT_FALSE(fs::exists(Path("out/empty")));
}

TEST_F(ZaunzipTest, MaskThatMatchesNothingIsReportedWithOne) {
  MakeSample();
  RunResult result = Run({"test", Path("sample.zip"), "a.txt", "*.pdf"});
  EXPECT_EQ(result.status, 1);
  EXPECT_NE(result.err.find("*.pdf: no item matches"), std::string::npos)
      << result.err;
}

TEST_F(ZaunzipTest, OverwriteFlagsDecideAboutExistingFiles) {
  MakeSample();
  struct Case {
    std::vector<std::string> flags;
    bool replaced;
  };
  for (const Case& c : {Case{{"-n"}, false}, Case{{"-o"}, true},
                        Case{{}, true}}) {
    fs::create_directories(Path("out/docs"));
    WriteFile(Path("out/docs/readme.txt"), "mine");
    std::vector<std::string> arguments = {"extract", Path("sample.zip"), "-d",
                                          Path("out")};
    arguments.insert(arguments.end(), c.flags.begin(), c.flags.end());
    RunResult result = Run(arguments);
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(ReadFile(Path("out/docs/readme.txt")),
              c.replaced ? "read me\n" : "mine")
        << ::testing::PrintToString(c.flags);
    EXPECT_EQ(ReadFile(Path("out/docs/b.log")), "log line\n");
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
  EXPECT_NE(result.err.find("items may be missing"), std::string::npos)
      << result.err;
  EXPECT_EQ(ReadFile(Path("out/docs/readme.txt")), "read me\n");

  RunResult listed = Run({"list", "--json", Path("cut.zip")});
  EXPECT_EQ(listed.status, 1);
  EXPECT_NE(listed.out.find("\"directoryRebuilt\": true"), std::string::npos);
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
    EXPECT_NE(result.err.find("docs/b.log: error 8: "), std::string::npos)
        << result.err;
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
    EXPECT_NE(table.out.find(std::string(scheme) + "  text.txt"), std::string::npos)
        << table.out;
    RunResult json = Run({"list", "--json", EncryptionFixture(archive)});
    EXPECT_NE(json.out.find("\"encryption\": \"" + std::string(scheme) + "\""),
              std::string::npos)
        << json.out;
  }
}

TEST_F(ZaunzipTest, PasswordOptionDecryptsBothSchemes) {
  for (const char* archive : {"classic_zip.zip", "aes256_7z.zip"}) {
    RunResult result = Run({"extract", EncryptionFixture(archive), "-d", Path("out"),
                            "-p", "secret"});
    EXPECT_EQ(result.status, 0) << archive << result.err;
    EXPECT_EQ(ReadFile(Path("out/text.txt")),
              ReadFile(EncryptionFixture("text.txt")));
    fs::remove_all(Path("out"));
  }
}

// A wrong password given, or none and no terminal to ask on: each item is
// skipped as such, nothing is left behind and the plain item still comes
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
    EXPECT_NE(result.err.find(std::string("s.txt: skipped, ") + reason), std::string::npos)
        << result.err;
    EXPECT_EQ(ReadFile(Path("out/p.txt")), "plain");
    EXPECT_FALSE(fs::exists(Path("out/s.txt")));
    fs::remove_all(Path("out"));
  }
}

// One flipped bit in an AES item's authentication code: reported as a
// failed authentication, not as a checksum.
TEST_F(ZaunzipTest, FailedAuthenticationIsReportedAsSuch) {
  Python("import shutil, struct, zipfile\n"
         "shutil.copy('" + EncryptionFixture("aes256_7z.zip") + "', 'bad.zip')\n" + R"(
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
  EXPECT_NE(result.out.find(": 1 failed"), std::string::npos) << result.out;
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
  Python(R"(
import fcntl, os, pty, re, select, shutil, subprocess, termios, time
zaunzip, volumes = ')" + std::string(ZAUNZIP_PATH) + "', '" + kVolumes + R"(/split'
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

}  // namespace
}  // namespace morvane
