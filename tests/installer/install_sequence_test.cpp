/*
 * Runs the installer's form against a fake system and checks the outcome from the recorded calls,
 * the log file and the unpacked files. FakeApplication::CreateForm calls FormCreate, which goes
 * through the whole sequence before it returns, so a test prepares the kit and the fake's answers
 * first and inspects the results afterwards. Launches, copies, sleeps and service calls go to
 * FakeInstallSystem, whose calls list also receives the application's Terminate. The engine's file
 * work passes through PlatformWrapper classes to real files below a temporary folder. The suites
 * with parameters reuse the same fixture and vary the Windows version, the error raised, the
 * prompt's answers or the service's behaviour.
 */
#include "installer/FUInstalaFB.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <new>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "fake_install_system.h"
#include "morvane/za_const.h"
#include "test_data.h"
#include "test_files.h"
#include "unique_temp_folder.h"

namespace morvane::installer {
namespace {

namespace fs = std::filesystem;

// The folder constants end in a backslash. The tests append "bin\\" directly, and the entries of
// the fake's folder set must be spelled the same way as the paths in the DirectoryExists calls.
const std::u16string kX86ProgramFiles = u"C:\\Program Files (x86)\\";
const std::u16string kX86Folder = u"C:\\Program Files (x86)\\Firebird\\Firebird_1_5\\";
const std::u16string kFolder = u"C:\\Program Files\\Firebird\\Firebird_1_5\\";
const std::u16string kXPFolder = u"C:\\Archivos de programa\\Firebird\\Firebird_1_5\\";
const std::u16string kSystem32 = u"C:\\Windows\\System32\\";
const std::u16string kSysWOW64 = u"C:\\Windows\\SysWOW64\\";
// A recognizable window handle: it comes back as the 77 in the recorded ShellExecuteW calls, which
// shows that the form passes its own window on.
const auto kWindow = reinterpret_cast<TWindowHandle>(uintptr_t{77});
// "2011-09-20 14:30:00.000  " before the text of each line of the log.
constexpr size_t kTimestampWidth = 25;

// Lets the engine write the program folder ("C:\...") below the test's own
// folder: every path on drive C: is moved to <root>\C\.
class RebasedPlatform : public PlatformWrapper {
 public:
  // The root must come without a closing backslash, because Map appends "\\C" to it.
  RebasedPlatform(Platform& target, std::u16string root)
      : PlatformWrapper(target), root_(std::move(root)) {}

  // The kit and the log lie below the root, so Map leaves their paths alone; what the engine
  // addresses in the program folder is moved.
  std::unique_ptr<PlatformFile> OpenFile(const std::u16string& path, uint16_t mode) override {
    return target().OpenFile(Map(path), mode);
  }
  bool FileExists(const std::u16string& path) override { return target().FileExists(Map(path)); }
  bool DirectoryExists(const std::u16string& path) override {
    return target().DirectoryExists(Map(path));
  }
  bool CreateDir(const std::u16string& path) override { return target().CreateDir(Map(path)); }
  bool DeleteFile(const std::u16string& path) override { return target().DeleteFile(Map(path)); }
  int64_t GetFileAttr(const std::u16string& path) override {
    return target().GetFileAttr(Map(path));
  }
  bool SetFileAttr(const std::u16string& path, uint32_t attr) override {
    return target().SetFileAttr(Map(path), attr);
  }
  bool GetLastWriteTime(const std::u16string& path, int64_t& unixTimeUtc) override {
    return target().GetLastWriteTime(Map(path), unixTimeUtc);
  }
  int64_t DiskFree(const std::u16string& path) override { return target().DiskFree(Map(path)); }
  // Only the base is mapped here and in the other confined calls. The name is relative to that
  // base and goes through untouched, so the check judges the same name that the engine passed.
  bool CheckConfinedName(const std::u16string& base, const std::u16string& name,
                         TConfinedError& error) override {
    return target().CheckConfinedName(Map(base), name, error);
  }
  std::unique_ptr<PlatformFile> OpenConfinedFolder(ConfinedFolders* folders,
                                                   const std::u16string& base,
                                                   const std::u16string& name, bool create,
                                                   TConfinedError& error) override {
    return target().OpenConfinedFolder(folders, Map(base), name, create, error);
  }
  std::unique_ptr<PlatformFile> CreateConfinedFile(ConfinedFolders* folders,
                                                   const std::u16string& base,
                                                   const std::u16string& name, bool replace,
                                                   TConfinedError& error) override {
    return target().CreateConfinedFile(folders, Map(base), name, replace, error);
  }
  bool DeleteConfinedFile(ConfinedFolders* folders, const std::u16string& base,
                          const std::u16string& name) override {
    return target().DeleteConfinedFile(folders, Map(base), name);
  }
  std::unique_ptr<PlatformFile> CreateConfinedTemporary(ConfinedFolders* folders,
                                                        const std::u16string& base,
                                                        TConfinedError& error) override {
    return target().CreateConfinedTemporary(folders, Map(base), error);
  }

 private:
  // The test's own folder stays where it is (on Windows it lies on C: too).
  std::u16string Map(const std::u16string& path) const {
    // With root R, "C:\\Program Files\\x" becomes R\C\Program Files\x. A path that already starts
    // with the root is returned as it is, so mapping a result a second time changes nothing. The
    // root is compared as plain text, case included.
    if (path.size() < 2 || (path[0] != u'C' && path[0] != u'c') || path[1] != u':' ||
        path.starts_with(root_)) {
      return path;
    }
    std::u16string rest = path.substr(2);
    if (rest.empty() || rest[0] != u'\\') rest.insert(rest.begin(), u'\\');
    return root_ + u"\\C" + rest;
  }

  std::u16string root_;
};

class FakeApplication : public TApplication {
 public:
  void Initialize() override {}
  void SetMainFormOnTaskBar(bool) override {}
  // The handle and the reference have to be set before FormCreate, since that call runs the
  // installation at once and launches tools with the handle. When this method returns, the
  // sequence is over and system->calls is complete.
  void CreateForm(TFInstalaFB& Form, TFInstalaFB*& Reference) override {
    Form.SetHandle(kWindow);
    Reference = &Form;
    Form.FormCreate(Form);
  }
  void Run() override {}
  // Recorded in the same list as the system calls, so that a test can check that termination comes
  // last. Nothing is ended here; the caller simply carries on.
  void Terminate() override { system->calls.push_back("Terminate"); }

  // Must point to the fixture's fake before a form is created, because Terminate uses it without a
  // check. SetUp does this.
  FakeInstallSystem* system = nullptr;
};

class InstallSequenceTest : public testing::Test {
 protected:
  // Prepares the plain case: 64-bit Windows folders exist, the Firebird folder does not, and the
  // service reports that it runs at the first query. There is no kit yet, so a test that wants the
  // unpacking to succeed calls PutKit.
  void SetUp() override {
    root_ = test::CreateUniqueTempFolder("morvane_installer_");
    fs::create_directories(root_ / "setup");
    platform_ = std::make_unique<RebasedPlatform>(Platform::Default(), Backslashed(root_));
    application_.system = &system_;
    // The form derives the places of the kit and the log from this path, which is why both end up
    // in the setup folder of the test.
    system_.moduleFileName = Backslashed(root_ / "setup" / "Morvane.exe");
    system_.folders = {kX86ProgramFiles, kSystem32, kSysWOW64};
    // With the service running at the first reading there is nothing to wait for, and the service
    // step succeeds unless a test scripts other readings.
    system_.status = Statuses({State(kServiceRunning)});
  }

  void TearDown() override {
    // CreateForm stored the address of a form that was local to Install or to the test body, so
    // the global must not keep it for the next test.
    FInstalaFB = nullptr;
    fs::remove_all(root_);
  }

  // The file name has to equal the one in Kit(), the path the form opens. The stream is a
  // temporary and closes at the end of the statement, so the kit is complete on disk before the
  // form reads it; binary mode keeps its bytes unchanged.
  void PutKit(const std::string& content) {
    std::ofstream(root_ / "setup" / "Firebird-1.5.6.5026-0_win32.zip", std::ios::binary) << content;
  }

  static std::string Fixture(const char* name) {
    return ReadFile(test::TestData() / "installer" / "fixtures" / name);
  }
  static std::string MiniKit() { return Fixture("mini_kit.zip"); }

  // The installer's folder as the log names it, with its backslash.
  std::string Setup() const { return ToUtf8(Backslashed(root_ / "setup")) + "\\"; }
  std::string Kit() const { return Setup() + "Firebird-1.5.6.5026-0_win32.zip"; }
  fs::path LogFile() const { return root_ / "setup" / "Morvane.log"; }

  // Whether the log holds Expected in this order, each a whole line after
  // its timestamp, with any other lines between them.
  testing::AssertionResult LogHas(const std::vector<std::string>& Expected) const {
    // Next moves on only when a line matches, so expecting {A, B} succeeds on A, X, B and fails on
    // B, A with B reported as missing. The same text expected twice needs two lines. The first
    // line of the log cannot be matched, because its byte order mark shifts the text three bytes
    // past the timestamp width.
    std::istringstream log(ReadFile(LogFile()));
    auto next = Expected.begin();
    // The end of the list is tested first, so that next is never dereferenced there. An empty list
    // therefore succeeds whatever the log holds.
    for (std::string line; next != Expected.end() && std::getline(log, line, '\n');) {
      // The lines end in CR LF and getline removes only the LF, hence the "\r" in the comparison.
      // The length check keeps substr from throwing on a line shorter than a timestamp.
      if (line.size() > kTimestampWidth && line.substr(kTimestampWidth) == *next + "\r") ++next;
    }
    if (next == Expected.end()) return testing::AssertionSuccess();
    return testing::AssertionFailure() << "no line \"" << *next << "\" in its place in\n"
                                       << ReadFile(LogFile());
  }

  // The program folder on drive C: as the engine reaches it here.
  fs::path Installed(const std::string& relative) const {
    // Mirrors what Map makes of kX86Folder, so it fits only runs that choose this folder. A case
    // that installs elsewhere cannot look up its files with it.
    return root_ / "C" / "Program Files (x86)" / "Firebird" / "Firebird_1_5" / relative;
  }

  // The form lives only for this call. Tests that need another platform or their own prompts build
  // the form themselves and pass it to CreateForm in the same way.
  void Install() {
    TFInstalaFB form(application_, system_, *platform_);
    application_.CreateForm(form, FInstalaFB);
  }

  std::vector<std::string> CallsStartingWith(const std::string& prefix) const {
    std::vector<std::string> found;
    // Searching backwards from position 0 can match only at the start of the call, so a prefix
    // that occurs later in the text does not count. The order of the calls is kept.
    std::copy_if(system_.calls.begin(), system_.calls.end(), std::back_inserter(found),
                 [&](const std::string& call) { return call.rfind(prefix, 0) == 0; });
    return found;
  }

  fs::path root_;
  // Held by pointer because the wrapper needs the root folder, which is known only once SetUp has
  // created it.
  std::unique_ptr<RebasedPlatform> platform_;
  FakeInstallSystem system_;
  FakeApplication application_;
};

// No PutKit here, so the unpacking fails while the later steps go on. The first service reading is
// pending with a wait hint of 2500 ms, which is where the "Sleep 2500" in the list comes from; the
// status queries themselves leave no entry.
TEST_F(InstallSequenceTest, MissingKitStillRunsEveryLaterStepInOrder) {
  system_.status = Statuses({State(kServiceStartPending, 1, 2500), State(kServiceRunning)});
  Install();

  const std::string dir = "C:\\Program Files (x86)\\Firebird\\Firebird_1_5\\";
  const std::string bin = dir + "bin\\";
  const std::vector<std::string> expected = {
      "GetModuleFileNameW",  // where the log goes
      "GetVersionExW",
      "GetNativeSystemInfo",
      "DirectoryExists C:\\Program Files (x86)\\",
      "DirectoryExists " + dir,
      "ForceDirectories " + dir,
      "GetModuleFileNameW",
      "ShellExecuteW 77 " + bin + "instreg.exe install " + bin + " 5",
      "Sleep 1000",
      "ShellExecuteW 77 " + bin + "instsvc.exe install " + bin + " 5",
      "Sleep 1000",
      "DirectoryExists C:\\Windows\\System32\\",
      "CopyFileW " + bin + "fbclient.dll C:\\Windows\\System32\\fbclient.dll 0",
      "CopyFileW " + bin + "fbclient.dll C:\\Windows\\System32\\gds32.dll 0",
      "DirectoryExists C:\\Windows\\SysWOW64\\",
      "CopyFileW " + bin + "fbclient.dll C:\\Windows\\SysWOW64\\fbclient.dll 0",
      "CopyFileW " + bin + "fbclient.dll C:\\Windows\\SysWOW64\\gds32.dll 0",
      "OpenSCManagerW \\\\127.0.0.1 ServicesActive 1",
      "OpenServiceW 1 FirebirdServerDefaultInstance 20",
      "StartServiceW 2",
      "Sleep 2500",
      "CloseServiceHandle 2",
      "CloseServiceHandle 1",
      "Terminate",
  };
  // The whole list is compared, so an added, dropped or reordered system call fails the test. Note
  // the pause of 1000 ms after each launch, and the service handle 2 being closed before the
  // manager handle 1.
  EXPECT_EQ(system_.calls, expected);
  // ForceDirectories went to the fake, which leaves no folder at this place, and without a kit the
  // engine unpacked nothing there.
  EXPECT_FALSE(fs::exists(Installed("bin")));
  EXPECT_TRUE(LogHas({
      "Kit: opening " + Kit(),
      "Kit: not unpacked: File \"" + Kit() + "\" not found - Native error: 00012",
      "Registration tool: launched " + bin + "instreg.exe install",
      "Finished: failed steps: Kit",
  }));
}

TEST_F(InstallSequenceTest, LogTellsEachStepOfASuccessfulRun) {
  PutKit(MiniKit());
  system_.status = Statuses({State(kServiceStartPending, 1, 2500), State(kServiceRunning)});
  Install();

  // The log's times follow the sleeps of the sequence: two pauses of 1000 ms after the launches
  // lead from 14:30:00 to 14:30:02, and the wait hint of 2500 ms then leads to 14:30:04.500.
  const std::string dir = ToUtf8(kX86Folder);
  const std::string bin = dir + "bin\\";
  const std::string at0 = "2011-09-20 14:30:00.000  ";
  const std::string at1 = "2011-09-20 14:30:01.000  ";
  const std::string at2 = "2011-09-20 14:30:02.000  ";
  const std::string at4 = "2011-09-20 14:30:04.500  ";
  // Compares the file byte for byte, including the UTF-8 byte order mark at its start and CR LF
  // after each line. A change to the wording of a message on the successful path has to be made
  // here as well.
  EXPECT_EQ(ReadFile(LogFile()),
            "\xEF\xBB\xBF" + at0 + "Morvane: started " + Setup() + "Morvane.exe, logging to " +
                Setup() + "Morvane.log\r\n" +                                             //
                at0 + "Windows: 6.1.7601, workstation, AMD64\r\n" +                       //
                at0 + "Program folder: " + dir + " (Windows 6.1)\r\n" +                   //
                at0 + "Program folder: created\r\n" +                                     //
                at0 + "Kit: opening " + Kit() + "\r\n" +                                  //
                at0 + "Kit: unpacked into " + dir + "\r\n" +                              //
                at0 + "Registration tool: launched " + bin + "instreg.exe install\r\n" +  //
                at1 + "Service tool: launched " + bin + "instsvc.exe install\r\n" +       //
                at2 + "Client library: copied to C:\\Windows\\System32\\fbclient.dll\r\n" + at2 +
                "Client library: copied to C:\\Windows\\System32\\gds32.dll\r\n" + at2 +
                "Client library: copied to C:\\Windows\\SysWOW64\\fbclient.dll\r\n" + at2 +
                "Client library: copied to C:\\Windows\\SysWOW64\\gds32.dll\r\n" + at2 +
                "Service: starting FirebirdServerDefaultInstance on \\\\127.0.0.1\r\n" + at2 +
                "Service: START_PENDING, checkpoint 1, wait hint 2500 ms\r\n" + at4 +
                "Service: RUNNING, checkpoint 0, wait hint 0 ms\r\n" +  //
                at4 + "Service: running after 2500 ms\r\n" +            //
                at4 + "Finished: every step succeeded\r\n");
}

// The kit is missing too, so four steps fail in one run and are listed in the order in which they
// ran. The client library is named once although two copies failed and one folder was absent. The
// service step is left at its default and succeeds.
TEST_F(InstallSequenceTest, LogNamesFailedLaunchesAndCopiesWithTheSystemError) {
  system_.launches = false;
  system_.copies = false;
  system_.lastError = 2;
  // An absent folder gives one line saying so, in place of the two copy attempts and their error.
  system_.folders.erase(kSysWOW64);
  Install();

  const std::string bin = ToUtf8(kX86Folder) + "bin\\";
  EXPECT_TRUE(LogHas({
      "Registration tool: cannot launch " + bin + "instreg.exe install, error 2 (text of error 2)",
      "Service tool: cannot launch " + bin + "instsvc.exe install, error 2 (text of error 2)",
      "Client library: cannot copy to C:\\Windows\\System32\\fbclient.dll, error 2 (text of "
      "error 2)",
      "Client library: cannot copy to C:\\Windows\\System32\\gds32.dll, error 2 (text of error 2)",
      "Client library: C:\\Windows\\SysWOW64\\ does not exist, nothing copied there",
      "Finished: failed steps: Kit, Registration tool, Service tool, Client library",
  }));
}

// Fails every attempt to write the log, beside the installer or elsewhere.
class NoLogPlatform : public PlatformWrapper {
 public:
  using PlatformWrapper::PlatformWrapper;
  std::unique_ptr<PlatformFile> OpenFile(const std::u16string& path, uint16_t mode) override {
    // Matches the end of the path, so a log in another folder is refused as well, while the kit
    // still opens. The exception is the engine's own kind for a file that cannot be created.
    if (path.ends_with(u"\\Morvane.log")) throw EFCreateError(path, u"Access denied");
    return target().OpenFile(path, mode);
  }
};

// Runs the installation twice, first with a log and then without, and expects identical system
// calls. The log must therefore never influence the sequence.
TEST_F(InstallSequenceTest, RunsTheSameSequenceWhenNoFolderTakesTheLog) {
  PutKit(MiniKit());
  const std::set<std::u16string> folders = system_.folders;
  Install();
  const std::vector<std::string> withLog = system_.calls;
  // Removed before the second run; otherwise the later check that no log exists would find the one
  // from the first run.
  fs::remove(LogFile());
  // Folders, calls and the query counter go back to their starting values, so that the second run
  // meets the same system. If the Firebird folder remained in the set, for example, the second run
  // would make no ForceDirectories call and the lists would differ.
  system_.folders = folders;
  system_.calls.clear();
  system_.queries = 0;
  // Wraps the rebased platform, not the default one, so the unpacked files still land below the
  // test's own folder.
  NoLogPlatform noLog(*platform_);
  TFInstalaFB form(application_, system_, noLog);
  application_.CreateForm(form, FInstalaFB);

  EXPECT_EQ(system_.calls, withLog);
  EXPECT_FALSE(fs::exists(LogFile()));
  EXPECT_EQ(ReadFile(Installed("bin/fbclient.dll")), "client library\n");
}

// One Windows and the program folder expected for it. The name also becomes part of the test's
// name.
struct FolderCase {
  const char* name;
  TOsVersion version;
  uint16_t architecture;
  bool x86ProgramFilesExists;
  std::u16string folder;
};

// GoogleTest finds this overload through the namespace of its argument and prints the case's name
// in place of the raw bytes of the struct. The other PrintTo functions serve the same end.
void PrintTo(const FolderCase& c, std::ostream* os) { *os << c.name; }

class ProgramFolderTest : public InstallSequenceTest,
                          public testing::WithParamInterface<FolderCase> {};

// Version 5.1 takes the XP folder, and so does 5.2 when it is a workstation on AMD64. For the rest
// the existence of the x86 folder decides, and without it the plain Program Files folder is used.
TEST_P(ProgramFolderTest, FollowsTheWindowsXPRuleAndTheX86Folder) {
  const FolderCase& c = GetParam();
  system_.version = c.version;
  system_.nativeArchitecture = c.architecture;
  // The folder set stands for the disk: with this entry gone the form's DirectoryExists query
  // answers false.
  if (!c.x86ProgramFilesExists) system_.folders.erase(kX86ProgramFiles);
  Install();

  // Exactly one folder is created, and the launch below must use the same one, so the choice is
  // made consistently for both steps.
  EXPECT_EQ(CallsStartingWith("ForceDirectories"),
            std::vector<std::string>{"ForceDirectories " + ToUtf8(c.folder)});
  EXPECT_EQ(CallsStartingWith("ShellExecuteW").front(), "ShellExecuteW 77 " + ToUtf8(c.folder) +
                                                            "bin\\instreg.exe install " +
                                                            ToUtf8(c.folder) + "bin\\ 5");
}

constexpr uint16_t kAmd64 = kProcessorArchitectureAmd64;
// The value that the log names x86, as the cases of WindowsLineTest show.
constexpr uint16_t kIntel = 0;
constexpr uint8_t kServer = 3;

// XPEvenWithX86Folder proves that the version is judged before the folder is looked for. XPx64 and
// Server2003x64 differ only in the product type and get different folders; XPx64 and
// Workstation52On32Bit show the effect of the architecture and the x86 folder.
INSTANTIATE_TEST_SUITE_P(
    Cases, ProgramFolderTest,
    testing::Values(
        FolderCase{"XP", {5, 1, kVerNtWorkstation}, kIntel, false, kXPFolder},
        FolderCase{"XPEvenWithX86Folder", {5, 1, kVerNtWorkstation}, kAmd64, true, kXPFolder},
        FolderCase{"XPx64", {5, 2, kVerNtWorkstation}, kAmd64, true, kXPFolder},
        FolderCase{"Server2003x64", {5, 2, kServer}, kAmd64, true, kX86Folder},
        FolderCase{"Server2003x86", {5, 2, kServer}, kIntel, false, kFolder},
        FolderCase{"Workstation52On32Bit", {5, 2, kVerNtWorkstation}, kIntel, false, kFolder},
        FolderCase{"Windows2000", {5, 0, kVerNtWorkstation}, kIntel, false, kFolder},
        FolderCase{"Windows7x64", {6, 1, kVerNtWorkstation}, kAmd64, true, kX86Folder},
        FolderCase{"Windows7x86", {6, 1, kVerNtWorkstation}, kIntel, false, kFolder}),
    [](const testing::TestParamInfo<FolderCase>& caseInfo) {
      // GoogleTest accepts only letters, digits and underscores in such a name and requires it to
      // be unique within the suite, so a new case has to be named accordingly.
      return std::string(caseInfo.param.name);
    });

struct WindowsLineCase {
  const char* name;
  TOsVersion version;
  uint16_t architecture;
  // False stands for a system without GetNativeSystemInfo. The line then gives the architecture as
  // the program itself sees it and says so.
  bool nativeKnown;
  std::string line;
};

void PrintTo(const WindowsLineCase& c, std::ostream* os) { *os << c.name; }

class WindowsLineTest : public InstallSequenceTest,
                        public testing::WithParamInterface<WindowsLineCase> {};

// The line after the first names the Windows seen, as the folder rule reads it.
TEST_P(WindowsLineTest, SecondLineOfTheLogNamesTheWindowsSeen) {
  const WindowsLineCase& c = GetParam();
  system_.version = c.version;
  system_.nativeArchitecture = c.architecture;
  system_.nativeKnown = c.nativeKnown;
  Install();

  std::istringstream log(ReadFile(LogFile()));
  std::string line;
  // The first line, which tells where the log goes, is read and dropped. The second has no byte
  // order mark, so its text starts exactly at the timestamp width; if the log were too short,
  // substr would throw and the test would fail.
  std::getline(log, line);
  std::getline(log, line);
  EXPECT_EQ(line.substr(kTimestampWidth), c.line + "\r");
}

// The last case uses a product type and an architecture without a name in the log, and expects the
// bare numbers 7 and 99 in their place.
INSTANTIATE_TEST_SUITE_P(
    Cases, WindowsLineTest,
    testing::Values(
        WindowsLineCase{"XPx64",
                        {5, 2, kVerNtWorkstation, 3790},
                        kAmd64,
                        true,
                        "Windows: 5.2.3790, workstation, AMD64"},
        WindowsLineCase{"Server2003DomainController",
                        {5, 2, 2, 3790},
                        kIntel,
                        true,
                        "Windows: 5.2.3790, domain controller, x86"},
        WindowsLineCase{"Windows2000",
                        {5, 0, kVerNtWorkstation, 2195},
                        kIntel,
                        false,
                        "Windows: 5.0.2195, workstation, x86 (as this program sees it: the system "
                        "has no GetNativeSystemInfo)"},
        WindowsLineCase{"Unknown",
                        {10, 0, 7, 26100},
                        99,
                        true,
                        "Windows: 10.0.26100, product type 7, processor architecture 99"}),
    [](const testing::TestParamInfo<WindowsLineCase>& caseInfo) {
      return std::string(caseInfo.param.name);
    });

// An unread version stays 0.0, which does not fit the XP rule. With the x86 folder removed as
// well, the choice falls to the plain Program Files folder.
TEST_F(InstallSequenceTest, VersionThatCannotBeReadIsAFailedStepAndTheSequenceGoesOn) {
  system_.versionKnown = false;
  system_.lastError = 5;
  system_.folders.erase(kX86ProgramFiles);
  Install();

  EXPECT_EQ(CallsStartingWith("ForceDirectories"),
            std::vector<std::string>{"ForceDirectories " + ToUtf8(kFolder)});
  EXPECT_TRUE(LogHas({"Windows: the version cannot be read, error 5 (text of error 5)",
                      "Program folder: " + ToUtf8(kFolder) + " (Windows 0.0)"}));
  EXPECT_TRUE(LogHas({"Finished: failed steps: Windows, Kit"}));
}

TEST_F(InstallSequenceTest, ExistingProgramFolderIsNotCreatedAgain) {
  // The set holds the full path with its closing backslash, the form in which the installer asks
  // for it.
  system_.folders.insert(kX86Folder);
  Install();

  EXPECT_TRUE(CallsStartingWith("ForceDirectories").empty());
}

TEST_F(InstallSequenceTest, Without64BitSystemFolderCopiesOnlyIntoSystem32) {
  system_.folders.erase(kSysWOW64);
  Install();

  // The closing space separates source and target in the recorded call.
  const std::string source = ToUtf8(kX86Folder) + "bin\\fbclient.dll ";
  const std::vector<std::string> expected = {
      "CopyFileW " + source + "C:\\Windows\\System32\\fbclient.dll 0",
      "CopyFileW " + source + "C:\\Windows\\System32\\gds32.dll 0",
  };
  EXPECT_EQ(CallsStartingWith("CopyFileW"), expected);
}

TEST_F(InstallSequenceTest, UnpacksTheKitBelowTheProgramFolder) {
  PutKit(MiniKit());
  Install();

  EXPECT_EQ(ReadFile(Installed("bin/fbclient.dll")), "client library\n");
  EXPECT_EQ(ReadFile(Installed("bin/instreg.exe")), "registration tool\n");
  EXPECT_EQ(ReadFile(Installed("doc/readme.txt")), "stand-in kit\n");
  EXPECT_EQ(system_.calls.back(), "Terminate");
}

// The file is altered between the runs, so finding the kit's content again proves that the second
// run wrote it anew.
TEST_F(InstallSequenceTest, SecondRunReplacesInstalledFiles) {
  PutKit(MiniKit());
  Install();
  std::ofstream(Installed("bin/fbclient.dll"), std::ios::trunc) << "changed";
  // Without clearing, the Terminate of the first run would satisfy the last check even if the
  // second run had recorded nothing.
  system_.calls.clear();
  Install();

  EXPECT_EQ(ReadFile(Installed("bin/fbclient.dll")), "client library\n");
  EXPECT_EQ(system_.calls.back(), "Terminate");
}

// The file exists but holds 300 times the letter x, so it opens and then fails as an archive. The
// two launches and the four copies, two names in each of two system folders, still take place.
TEST_F(InstallSequenceTest, KitThatIsNoArchiveIsSkippedQuietly) {
  PutKit(std::string(300, 'x'));
  Install();

  EXPECT_EQ(CallsStartingWith("ShellExecuteW").size(), 2u);
  EXPECT_EQ(CallsStartingWith("CopyFileW").size(), 4u);
  EXPECT_EQ(system_.calls.back(), "Terminate");
}

// Fails the engine's file layer with an error that is no engine exception:
// on the kit itself, or on the first file the engine creates. The log
// shows what ended the unpacking.
struct ForeignErrorCase {
  const char* name;
  // Chooses where the error strikes: false for opening the kit, true for creating the first
  // unpacked file, when the archive has already been opened.
  bool onCreate;
  // A plain function pointer, so the lambdas of the cases cannot capture anything.
  void (*raise)();
  const char* logged;
};

void PrintTo(const ForeignErrorCase& c, std::ostream* os) { *os << c.name; }

class ForeignErrorPlatform : public PlatformWrapper {
 public:
  ForeignErrorPlatform(Platform& target, const ForeignErrorCase& errorCase)
      : PlatformWrapper(target), errorCase_(errorCase) {}

  std::unique_ptr<PlatformFile> OpenFile(const std::u16string& path, uint16_t mode) override {
    // The log is let through, because the test reads the reason for the failure from it.
    if (!errorCase_.onCreate && !path.ends_with(u"\\Morvane.log")) errorCase_.raise();
    return target().OpenFile(path, mode);
  }
  std::unique_ptr<PlatformFile> CreateConfinedFile(ConfinedFolders* folders,
                                                   const std::u16string& base,
                                                   const std::u16string& name, bool replace,
                                                   TConfinedError& error) override {
    // Raised before the call is passed on, so the file is not created at all.
    if (errorCase_.onCreate) errorCase_.raise();
    return target().CreateConfinedFile(folders, base, name, replace, error);
  }

 private:
  // Refers to the test's parameter, which outlives the platform; a temporary case passed to the
  // constructor would leave it dangling.
  const ForeignErrorCase& errorCase_;
};

class ForeignErrorTest : public InstallSequenceTest,
                         public testing::WithParamInterface<ForeignErrorCase> {};

// The kit is a good one, so the raised error is the only reason for the unpacking to fail. None of
// the errors may leave FormCreate, or the launches and copies counted below would be missing.
TEST_P(ForeignErrorTest, IsDiscardedAndEveryLaterStepStillRuns) {
  PutKit(MiniKit());
  ForeignErrorPlatform failing(*platform_, GetParam());
  TFInstalaFB form(application_, system_, failing);
  application_.CreateForm(form, FInstalaFB);

  EXPECT_EQ(CallsStartingWith("ShellExecuteW").size(), 2u);
  EXPECT_EQ(CallsStartingWith("CopyFileW").size(), 4u);
  EXPECT_EQ(system_.calls.back(), "Terminate");
  EXPECT_TRUE(
      LogHas({std::string("Kit: not unpacked: ") + GetParam().logged,
              "Registration tool: launched " + ToUtf8(kX86Folder) + "bin\\instreg.exe install"}));
}

// Errors derived from std::exception appear in the log with their own text. The thrown integer has
// none and is logged as "unknown error".
INSTANTIATE_TEST_SUITE_P(
    Cases, ForeignErrorTest,
    testing::Values(ForeignErrorCase{"OutOfMemoryOpeningKit", false, [] { throw std::bad_alloc(); },
                                     "std::bad_alloc"},
                    ForeignErrorCase{"OutOfMemoryCreatingOutput", true,
                                     [] { throw std::bad_alloc(); }, "std::bad_alloc"},
                    ForeignErrorCase{"StandardErrorCreatingOutput", true,
                                     [] { throw std::runtime_error("disk gone"); }, "disk gone"},
                    ForeignErrorCase{"UnknownErrorOpeningKit", false, [] { throw 42; },
                                     "unknown error"}),
    [](const testing::TestParamInfo<ForeignErrorCase>& caseInfo) {
      return std::string(caseInfo.param.name);
    });

// A kit whose item bin\broken.dll fails its CRC check, before the item
// doc\readme.txt. No handler is assigned, so the engine's own prompt
// decides; the prompt answers from a script here.
struct CorruptItemCase {
  const char* name;
  // One answer for each prompt that is expected, in order. The test also checks that there were no
  // more and no fewer prompts.
  std::vector<TModalResult> answers;
  std::vector<std::string> answerLines;  // after the failure line
  std::string summary;                   // after the directory, if any
  bool laterItemExtracted;
};

void PrintTo(const CorruptItemCase& c, std::ostream* os) { *os << c.name; }

class ScriptedFailurePrompts : public PromptsWrapper {
 public:
  ScriptedFailurePrompts(std::vector<TModalResult> answers, fs::path log)
      : PromptsWrapper(Prompts::Default()), answers_(std::move(answers)), log_(std::move(log)) {}

  // The text, the retry flag and the current log are stored before answering, so the test can tell
  // what had been written while the engine was still waiting.
  TModalResult AskFailure(const std::u16string& text, bool withRetry) override {
    prompts.push_back(text);
    withRetries.push_back(withRetry);
    logAtPrompt.push_back(ReadFile(log_));
    // When the script has run out the extraction is aborted. With one answer, a second prompt
    // makes the count 2 and gets mrAbort, so an engine that keeps retrying comes to an end and the
    // count check reports it.
    if (prompts.size() > answers_.size()) return TModalResult::mrAbort;
    return answers_[prompts.size() - 1];
  }

  std::vector<std::u16string> prompts;
  std::vector<bool> withRetries;
  std::vector<std::string> logAtPrompt;

 private:
  std::vector<TModalResult> answers_;
  fs::path log_;
};

class CorruptItemTest : public InstallSequenceTest,
                        public testing::WithParamInterface<CorruptItemCase> {};

// Follows one damaged item from the prompt to the summary. In the log, the prompt's message
// appears without its closing hint about the disk, preceded by the item's name and the two error
// numbers.
TEST_P(CorruptItemTest, LogNamesTheItemAndTheEnginesOwnAnswer) {
  const CorruptItemCase& c = GetParam();
  PutKit(Fixture("corrupt_kit.zip"));
  ScriptedFailurePrompts prompting(c.answers, LogFile());
  TFInstalaFB form(application_, system_, *platform_, prompting);
  application_.CreateForm(form, FInstalaFB);

  // The engine's own prompt, once per failure, unchanged by the log.
  const std::u16string suffix = u". File processing error, possibly disk is full";
  // These two must stop the test when they fail, because the code below reads the first prompt and
  // cuts the suffix from its end.
  ASSERT_EQ(prompting.prompts.size(), c.answers.size());
  ASSERT_TRUE(prompting.prompts[0].ends_with(suffix));
  for (size_t i = 0; i < prompting.prompts.size(); ++i) {
    // Each retry reads the same damaged data, so the repeated prompt has to carry the same text.
    EXPECT_EQ(prompting.prompts[i], prompting.prompts[0]);
    EXPECT_TRUE(prompting.withRetries[i]);
  }
  const std::u16string& prompt = prompting.prompts[0];
  // The error code is taken from the engine's own table and not written out, so the expected line
  // follows that table. The message is the prompt less the suffix checked above.
  const std::string failure = "Kit: item \"bin\\broken.dll\" failed, native error 8, error code " +
                              std::to_string(ZANativeToErrorCode[neInvalidCheckSum].ErrorCode) +
                              ": " + ToUtf8(prompt.substr(0, prompt.size() - suffix.size()));
  // The failure is in the log before the prompt waits for its answer.
  EXPECT_NE(prompting.logAtPrompt[0].find(failure + "\r\n"), std::string::npos);

  // Builds the expected order: the failure, the lines for the answers, the summary and the final
  // line. With RetryThenIgnore the second failure may stand between "retried" and "skipped", as
  // LogHas passes over lines that are not expected.
  std::vector<std::string> lines = {failure};
  lines.insert(lines.end(), c.answerLines.begin(), c.answerLines.end());
  lines.push_back("Kit: " + c.summary);
  lines.push_back("Finished: failed steps: Kit");
  EXPECT_TRUE(LogHas(lines));
  EXPECT_EQ(ReadFile(Installed("bin/fbclient.dll")), "client library\n");
  // Whatever the answer, no file remains under the name of the damaged item. The file checked
  // before this stays in place even when the extraction is aborted.
  EXPECT_FALSE(fs::exists(Installed("bin/broken.dll")));
  EXPECT_EQ(fs::exists(Installed("doc/readme.txt")), c.laterItemExtracted);
  EXPECT_EQ(system_.calls.back(), "Terminate");
}

// The summary counts items and not attempts: an item that is retried and then ignored fails twice
// but still gives 1. The definition relies on kX86Folder being initialized earlier in the same
// file.
const std::string kUnpacked = "unpacked into " + ToUtf8(kX86Folder) + ", 1 item(s) failed";
const std::string kBroken = "Kit: item \"bin\\broken.dll\" ";

INSTANTIATE_TEST_SUITE_P(
    Cases, CorruptItemTest,
    testing::Values(CorruptItemCase{"Ignore",
                                    {TModalResult::mrIgnore},
                                    {kBroken + "skipped, extraction goes on"},
                                    kUnpacked,
                                    true},
                    CorruptItemCase{"Abort",
                                    {TModalResult::mrAbort},
                                    {kBroken + "extraction aborted"},
                                    "unpacking aborted, 1 item(s) failed",
                                    false},
                    CorruptItemCase{"RetryThenIgnore",
                                    {TModalResult::mrRetry, TModalResult::mrIgnore},
                                    {kBroken + "retried", kBroken + "skipped, extraction goes on"},
                                    kUnpacked,
                                    true}),
    [](const testing::TestParamInfo<CorruptItemCase>& caseInfo) {
      return std::string(caseInfo.param.name);
    });

// The service's start as the log tells it, from the line that starts it to
// the last line of the run.
struct ServiceLogCase {
  const char* name;
  // Sets up the fake before the run. It may overwrite the status that SetUp chose or make one of
  // the service calls fail.
  void (*script)(FakeInstallSystem&);
  // The last entry has to be the final line of the whole log, as the test compares it with the end
  // of the file.
  std::vector<std::string> lines;
};

void PrintTo(const ServiceLogCase& c, std::ostream* os) { *os << c.name; }

class ServiceLogTest : public InstallSequenceTest,
                       public testing::WithParamInterface<ServiceLogCase> {};

// The kit is in place, so the service is the only step that can appear among the failed ones.
TEST_P(ServiceLogTest, TellsTheStatesTheWaitAndTheOutcome) {
  PutKit(MiniKit());
  GetParam().script(system_);
  Install();

  std::vector<std::string> lines = {
      "Service: starting FirebirdServerDefaultInstance on \\\\127.0.0.1"};
  lines.insert(lines.end(), GetParam().lines.begin(), GetParam().lines.end());
  EXPECT_TRUE(LogHas(lines));
  // LogHas would accept further lines after the last expected one; this check rules them out.
  EXPECT_TRUE(ReadFile(LogFile()).ends_with(lines.back() + "\r\n"));
}

// A stopped service with an exit code, which the log adds to the line for the STOPPED state.
TServiceStatus Stopped(uint32_t ExitCode) {
  TServiceStatus s = State(kServiceStopped);
  s.dwWin32ExitCode = ExitCode;
  return s;
}

constexpr uint32_t kPending = kServiceStartPending;
const char kNotRunning[] = "Finished: failed steps: Service";

INSTANTIATE_TEST_SUITE_P(
    Cases, ServiceLogTest,
    testing::Values(
        ServiceLogCase{"ManagerUnreachable",
                       [](FakeInstallSystem& s) {
                         // A failure before the service has started costs no wait, so this case
                         // and the next two report 0 ms.
                         s.managerOpens = false;
                         s.lastError = 1722;
                       },
                       {"Service: OpenSCManagerW failed, error 1722 (text of error 1722)",
                        "Service: not running after 0 ms", kNotRunning}},
        ServiceLogCase{"NotRegistered",
                       [](FakeInstallSystem& s) {
                         s.serviceOpens = false;
                         s.lastError = 1060;
                       },
                       {"Service: OpenServiceW failed, error 1060 (text of error 1060)",
                        "Service: not running after 0 ms", kNotRunning}},
        ServiceLogCase{"AlreadyRunning",
                       [](FakeInstallSystem& s) {
                         // A refused start counts as a failed step, and the error number is logged
                         // as it comes.
                         s.serviceStarts = false;
                         s.lastError = 1056;
                       },
                       {"Service: StartServiceW failed, error 1056 (text of error 1056)",
                        "Service: not running after 0 ms", kNotRunning}},
        // Of a run of readings in one state the first and the last show.
        ServiceLogCase{"ProgressThenRunning",
                       [](FakeInstallSystem& s) {
                         // Three pending readings with a hint of 100 ms each add up to the 300 ms
                         // in the outcome. The checkpoint rises from one reading to the next, so
                         // the wait goes on until the service runs.
                         s.status = Statuses({State(kPending, 1, 100), State(kPending, 2, 100),
                                              State(kPending, 3, 100), State(kServiceRunning)});
                       },
                       {"Service: START_PENDING, checkpoint 1, wait hint 100 ms",
                        "Service: START_PENDING, checkpoint 3, wait hint 100 ms",
                        "Service: RUNNING, checkpoint 0, wait hint 0 ms",
                        "Service: running after 300 ms", "Finished: every step succeeded"}},
        ServiceLogCase{"HangsInStartPending",
                       [](FakeInstallSystem& s) {
                         // The checkpoint stays at 1. After a single wait of 3000 ms the second
                         // reading shows no progress and the wait is given up, so the total is
                         // 3000 ms and not 6000.
                         s.status = Statuses({State(kPending, 1, 3000), State(kPending, 1, 3000),
                                              State(kPending, 1, 3000)});
                       },
                       {"Service: START_PENDING, checkpoint 1, wait hint 3000 ms",
                        "Service: START_PENDING, checkpoint 1, wait hint 3000 ms",
                        "Service: not running after 3000 ms", kNotRunning}},
        ServiceLogCase{"StopsWhileStarting",
                       [](FakeInstallSystem& s) {
                         // The stop is noticed at the reading after the first wait, hence 500 ms.
                         // It ends the step at once.
                         s.status = Statuses({State(kPending, 1, 500), Stopped(1067)});
                       },
                       {"Service: START_PENDING, checkpoint 1, wait hint 500 ms",
                        "Service: STOPPED, checkpoint 0, wait hint 0 ms, exit code 1067",
                        "Service: not running after 500 ms", kNotRunning}},
        ServiceLogCase{"StatusQueryFails",
                       [](FakeInstallSystem& s) {
                         // Only one reading is scripted, so the query after the 10 ms wait fails
                         // and the log gives lastError as the reason.
                         s.status = Statuses({State(kPending, 1, 10)});
                         s.lastError = 6;
                       },
                       {"Service: START_PENDING, checkpoint 1, wait hint 10 ms",
                        "Service: QueryServiceStatus failed, error 6 (text of error 6)",
                        "Service: not running after 10 ms", kNotRunning}}),
    [](const testing::TestParamInfo<ServiceLogCase>& caseInfo) {
      return std::string(caseInfo.param.name);
    });

TEST_F(InstallSequenceTest, CloseClearsTheWindowAndFreesIt) {
  TFInstalaFB form(application_, system_, *platform_);
  // Set by hand, because CreateForm would run the whole installation first.
  FInstalaFB = &form;
  // Starts with a value other than the expected one, so the check shows that FormClose really
  // changed it.
  TCloseAction action = TCloseAction::caHide;
  form.FormClose(form, action);

  EXPECT_EQ(FInstalaFB, nullptr);
  EXPECT_EQ(action, TCloseAction::caFree);
}

}  // namespace
}  // namespace morvane::installer
