#include "installer/FUInstalaFB.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "fake_install_system.h"
#include "test_data.h"
#include "unique_temp_folder.h"

namespace morvane::installer {
namespace {

namespace fs = std::filesystem;

const std::u16string kX86ProgramFiles = u"C:\\Program Files (x86)\\";
const std::u16string kX86Folder = u"C:\\Program Files (x86)\\Firebird\\Firebird_1_5\\";
const std::u16string kFolder = u"C:\\Program Files\\Firebird\\Firebird_1_5\\";
const std::u16string kXPFolder = u"C:\\Archivos de programa\\Firebird\\Firebird_1_5\\";
const std::u16string kSystem32 = u"C:\\Windows\\System32\\";
const std::u16string kSysWOW64 = u"C:\\Windows\\SysWOW64\\";
const auto kWindow = reinterpret_cast<TWindowHandle>(uintptr_t{77});

std::u16string Backslashed(const fs::path& path) {
  std::u16string text = path.u16string();
  std::replace(text.begin(), text.end(), u'/', u'\\');
  return text;
}

// Lets the engine write the program folder ("C:\...") below the test's own
// folder: every path on drive C: is moved to <root>\C\.
class RebasedPlatform : public PlatformWrapper {
 public:
  RebasedPlatform(Platform& target, std::u16string root)
      : PlatformWrapper(target), root_(std::move(root)) {}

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
  bool CheckConfinedName(const std::u16string& base, const std::u16string& name,
                         TConfinedError& error) override {
    return target().CheckConfinedName(Map(base), name, error);
  }
  std::unique_ptr<PlatformFile> OpenConfinedFolder(const std::u16string& base,
                                                   const std::u16string& name, bool create,
                                                   TConfinedError& error) override {
    return target().OpenConfinedFolder(Map(base), name, create, error);
  }
  std::unique_ptr<PlatformFile> CreateConfinedFile(const std::u16string& base,
                                                   const std::u16string& name, bool replace,
                                                   TConfinedError& error) override {
    return target().CreateConfinedFile(Map(base), name, replace, error);
  }
  bool DeleteConfinedFile(const std::u16string& base, const std::u16string& name) override {
    return target().DeleteConfinedFile(Map(base), name);
  }

 private:
  // The test's own folder stays where it is (on Windows it lies on C: too).
  std::u16string Map(const std::u16string& path) const {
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
  void CreateForm(TFInstalaFB& Form, TFInstalaFB*& Reference) override {
    Form.SetHandle(kWindow);
    Reference = &Form;
    Form.FormCreate(Form);
  }
  void Run() override {}
  void Terminate() override { system->calls.push_back("Terminate"); }

  FakeInstallSystem* system = nullptr;
};

class InstallSequenceTest : public testing::Test {
 protected:
  void SetUp() override {
    root_ = test::CreateUniqueTempFolder("morvane_installer_");
    fs::create_directories(root_ / "setup");
    platform_ = std::make_unique<RebasedPlatform>(Platform::Default(), Backslashed(root_));
    application_.system = &system_;
    system_.moduleFileName = Backslashed(root_ / "setup" / "Morvane.exe");
    system_.folders = {kX86ProgramFiles, kSystem32, kSysWOW64};
    system_.status = Statuses({State(kServiceRunning)});
  }

  void TearDown() override {
    FInstalaFB = nullptr;
    fs::remove_all(root_);
  }

  void PutKit(const std::string& content) {
    std::ofstream(root_ / "setup" / "Firebird-1.5.6.5026-0_win32.zip", std::ios::binary) << content;
  }

  static std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  static std::string MiniKit() {
    return ReadFile(test::TestData() / "installer" / "fixtures" / "mini_kit.zip");
  }

  // The program folder on drive C: as the engine reaches it here.
  fs::path Installed(const std::string& relative) const {
    return root_ / "C" / "Program Files (x86)" / "Firebird" / "Firebird_1_5" / relative;
  }

  void Install() {
    TFInstalaFB form(application_, system_, *platform_);
    application_.CreateForm(form, FInstalaFB);
  }

  std::vector<std::string> CallsStartingWith(const std::string& prefix) const {
    std::vector<std::string> found;
    std::copy_if(system_.calls.begin(), system_.calls.end(), std::back_inserter(found),
                 [&](const std::string& call) { return call.rfind(prefix, 0) == 0; });
    return found;
  }

  fs::path root_;
  std::unique_ptr<RebasedPlatform> platform_;
  FakeInstallSystem system_;
  FakeApplication application_;
};

TEST_F(InstallSequenceTest, MissingKitStillRunsEveryLaterStepInOrder) {
  system_.status = Statuses({State(kServiceStartPending, 1, 2500), State(kServiceRunning)});
  Install();

  const std::string dir = "C:\\Program Files (x86)\\Firebird\\Firebird_1_5\\";
  const std::string bin = dir + "bin\\";
  const std::vector<std::string> expected = {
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
  EXPECT_EQ(system_.calls, expected);
  EXPECT_FALSE(fs::exists(Installed("bin")));
}

struct FolderCase {
  const char* name;
  TOsVersion version;
  uint16_t architecture;
  bool x86ProgramFilesExists;
  std::u16string folder;
};

void PrintTo(const FolderCase& c, std::ostream* os) { *os << c.name; }

class ProgramFolderTest : public InstallSequenceTest,
                          public testing::WithParamInterface<FolderCase> {};

TEST_P(ProgramFolderTest, FollowsTheWindowsXPRuleAndTheX86Folder) {
  const FolderCase& c = GetParam();
  system_.version = c.version;
  system_.nativeArchitecture = c.architecture;
  if (!c.x86ProgramFilesExists) system_.folders.erase(kX86ProgramFiles);
  Install();

  EXPECT_EQ(CallsStartingWith("ForceDirectories"),
            std::vector<std::string>{"ForceDirectories " + ToUtf8(c.folder)});
  EXPECT_EQ(CallsStartingWith("ShellExecuteW").front(), "ShellExecuteW 77 " + ToUtf8(c.folder) +
                                                            "bin\\instreg.exe install " +
                                                            ToUtf8(c.folder) + "bin\\ 5");
}

constexpr uint16_t kAmd64 = kProcessorArchitectureAmd64;
constexpr uint16_t kIntel = 0;
constexpr uint8_t kServer = 3;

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
      return std::string(caseInfo.param.name);
    });

TEST_F(InstallSequenceTest, ExistingProgramFolderIsNotCreatedAgain) {
  system_.folders.insert(kX86Folder);
  Install();

  EXPECT_TRUE(CallsStartingWith("ForceDirectories").empty());
}

TEST_F(InstallSequenceTest, Without64BitSystemFolderCopiesOnlyIntoSystem32) {
  system_.folders.erase(kSysWOW64);
  Install();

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

TEST_F(InstallSequenceTest, SecondRunReplacesInstalledFiles) {
  PutKit(MiniKit());
  Install();
  std::ofstream(Installed("bin/fbclient.dll"), std::ios::trunc) << "changed";
  system_.calls.clear();
  Install();

  EXPECT_EQ(ReadFile(Installed("bin/fbclient.dll")), "client library\n");
  EXPECT_EQ(system_.calls.back(), "Terminate");
}

TEST_F(InstallSequenceTest, KitThatIsNoArchiveIsSkippedQuietly) {
  PutKit(std::string(300, 'x'));
  Install();

  EXPECT_EQ(CallsStartingWith("ShellExecuteW").size(), 2u);
  EXPECT_EQ(CallsStartingWith("CopyFileW").size(), 4u);
  EXPECT_EQ(system_.calls.back(), "Terminate");
}

// Fails the engine's file layer with an error that is no engine exception:
// on the kit itself, or on the first file the engine creates.
struct ForeignErrorCase {
  const char* name;
  bool onCreate;
  void (*raise)();
};

void PrintTo(const ForeignErrorCase& c, std::ostream* os) { *os << c.name; }

class ForeignErrorPlatform : public PlatformWrapper {
 public:
  ForeignErrorPlatform(Platform& target, const ForeignErrorCase& errorCase)
      : PlatformWrapper(target), errorCase_(errorCase) {}

  std::unique_ptr<PlatformFile> OpenFile(const std::u16string& path, uint16_t mode) override {
    if ((mode == fmCreate) == errorCase_.onCreate) errorCase_.raise();
    return target().OpenFile(path, mode);
  }

 private:
  const ForeignErrorCase& errorCase_;
};

class ForeignErrorTest : public InstallSequenceTest,
                         public testing::WithParamInterface<ForeignErrorCase> {};

TEST_P(ForeignErrorTest, IsDiscardedAndEveryLaterStepStillRuns) {
  PutKit(MiniKit());
  ForeignErrorPlatform failing(*platform_, GetParam());
  TFInstalaFB form(application_, system_, failing);
  application_.CreateForm(form, FInstalaFB);

  EXPECT_EQ(CallsStartingWith("ShellExecuteW").size(), 2u);
  EXPECT_EQ(CallsStartingWith("CopyFileW").size(), 4u);
  EXPECT_EQ(system_.calls.back(), "Terminate");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ForeignErrorTest,
    testing::Values(
        ForeignErrorCase{"OutOfMemoryOpeningKit", false, [] { throw std::bad_alloc(); }},
        ForeignErrorCase{"OutOfMemoryCreatingOutput", true, [] { throw std::bad_alloc(); }},
        ForeignErrorCase{"StandardErrorCreatingOutput", true,
                         [] { throw std::runtime_error("disk gone"); }},
        ForeignErrorCase{"UnknownErrorOpeningKit", false, [] { throw 42; }}),
    [](const testing::TestParamInfo<ForeignErrorCase>& caseInfo) {
      return std::string(caseInfo.param.name);
    });

TEST_F(InstallSequenceTest, CloseClearsTheWindowAndFreesIt) {
  TFInstalaFB form(application_, system_, *platform_);
  FInstalaFB = &form;
  TCloseAction action = TCloseAction::caHide;
  form.FormClose(form, action);

  EXPECT_EQ(FInstalaFB, nullptr);
  EXPECT_EQ(action, TCloseAction::caFree);
}

}  // namespace
}  // namespace morvane::installer
