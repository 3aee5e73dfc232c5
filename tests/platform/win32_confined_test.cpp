// Confined creation on Windows: names Windows would read as something else
// (a device, an alternate stream, a name whose trailing dots it drops) are
// refused before anything is made, long paths work, and a reparse point on
// the way is never gone through.
#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/win32/windows_api.h"
#include "platform/temp_folder.h"
#include "platform/win32/win32_platform.h"

namespace morvane {
namespace {

namespace fs = std::filesystem;

class Win32ConfinedTest : public testing::Test {
 protected:
  void SetUp() override { fs::create_directory(Dest()); }
  fs::path Dest() const { return fs::path(folder_.Engine("dest")); }
  std::u16string Base() const { return folder_.Engine("dest") + u"\\"; }
  // Makes name with content and commits it.
  bool Make(const std::u16string& name, const std::string& content, bool replace) {
    auto file = platform_.CreateConfinedFile(folders_.get(), Base(), name, replace, error_);
    if (!file) return false;
    file->Write(content.data(), static_cast<int64_t>(content.size()));
    return file->Commit(error_);
  }
  std::vector<std::string> Entries(const fs::path& folder) const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
      names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  Win32Platform platform_;
  test::TempFolder folder_;
  TConfinedError error_;
  // The folders kept open: none unless a test keeps some.
  std::unique_ptr<ConfinedFolders> folders_;
};

struct BadName {
  const char* testName;
  std::u16string name;
};

class Win32ConfinedNameTest : public Win32ConfinedTest,
                              public testing::WithParamInterface<BadName> {};

TEST_P(Win32ConfinedNameTest, IsRefusedBeforeAnythingIsMade) {
  EXPECT_FALSE(platform_.CheckConfinedName(Base(), GetParam().name, error_));
  EXPECT_EQ(error_.Failure, TConfinedFailure::cfBadName);
  EXPECT_EQ(platform_.OpenConfinedFolder(folders_.get(), Base(), GetParam().name, true, error_),
            nullptr);
  EXPECT_EQ(platform_.CreateConfinedFile(folders_.get(), Base(), GetParam().name, true, error_),
            nullptr);
  // Nor does a temporary made before its name was known take the name.
  auto staged = platform_.CreateConfinedTemporary(folders_.get(), Base(), error_);
  ASSERT_NE(staged, nullptr);
  error_ = {};
  EXPECT_FALSE(staged->Place(folders_.get(), GetParam().name, true, error_));
  EXPECT_EQ(error_.Failure, TConfinedFailure::cfBadName);
  staged.reset();
  EXPECT_TRUE(fs::is_empty(Dest()));
}

INSTANTIATE_TEST_SUITE_P(
    Names, Win32ConfinedNameTest,
    testing::Values(BadName{"Stream", u"a\\name:stream"}, BadName{"StreamInAFolder", u"a:b\\f.txt"},
                    BadName{"Con", u"a\\CON"}, BadName{"NulWithExtension", u"a\\nul.txt"},
                    BadName{"Com1AnyCase", u"a\\cOm1.tar.gz"}, BadName{"Lpt9", u"LPT9\\f.txt"},
                    BadName{"AuxBeforeBlank", u"a\\AUX .txt"}, BadName{"TrailingDot", u"a\\f."},
                    BadName{"TrailingBlank", u"a \\f"}, BadName{"Wildcard", u"a\\f?.txt"},
                    BadName{"ComponentOf256", u"a\\" + std::u16string(256, u'n')},
                    BadName{"Climbing", u"a\\..\\..\\f"},
                    BadName{"TemporaryForm", u"a\\.~zA0123456789aB.Tmp"}),
    [](const auto& caseInfo) { return std::string(caseInfo.param.testName); });

TEST_F(Win32ConfinedTest, LookalikesOfDeviceNamesAreFiles) {
  for (const std::u16string name : {u"CONSOLE.txt", u"com10", u"lpt", u"nul_"}) {
    EXPECT_TRUE(platform_.CheckConfinedName(Base(), name, error_)) << ToUtf8(name);
  }
}

// Far beyond MAX_PATH: the long-path form makes it.
TEST_F(Win32ConfinedTest, PathsBeyond260CharactersAreMade) {
  std::u16string folder;
  for (int i = 0; i < 30; ++i) folder += u"folder" + std::u16string(4, u'0' + i % 10) + u"\\";
  folder.pop_back();
  ASSERT_GT(Base().size() + folder.size(), 300u);
  auto open = platform_.OpenConfinedFolder(folders_.get(), Base(), folder, true, error_);
  ASSERT_NE(open, nullptr) << ToUtf8(error_.Reason);
  EXPECT_TRUE(open->SetLastWriteTime(1000000000));
  open.reset();
  auto file =
      platform_.CreateConfinedFile(folders_.get(), Base(), folder + u"\\f.txt", false, error_);
  ASSERT_NE(file, nullptr) << ToUtf8(error_.Reason);
  EXPECT_EQ(file->Write("deep", 4), 4);
  EXPECT_TRUE(file->SetAttributes(faReadOnly));
  EXPECT_TRUE(file->Commit(error_)) << ToUtf8(error_.Reason);
  file.reset();
  // A read-only file is replaced all the same, and then removed.
  EXPECT_TRUE(Make(folder + u"\\f.txt", "again", true)) << ToUtf8(error_.Reason);
  EXPECT_TRUE(platform_.DeleteConfinedFile(folders_.get(), Base(), folder + u"\\f.txt"));
}

// The new file lives under a temporary name until its Commit; the old one
// stays whole until then, and for good when the new one is given up.
TEST_F(Win32ConfinedTest, ExistingFileGivesWayOnlyToACommittedOne) {
  folder_.Write("dest/f", "old");
  fs::permissions(Dest() / "f", fs::perms::owner_write, fs::perm_options::remove);
  for (const bool commit : {false, true}) {
    auto file = platform_.CreateConfinedFile(folders_.get(), Base(), u"f", true, error_);
    ASSERT_NE(file, nullptr) << ToUtf8(error_.Reason);
    EXPECT_EQ(file->Write("new", 3), 3);
    const std::vector<std::string> during = Entries(Dest());
    ASSERT_EQ(during.size(), 2u);
    EXPECT_EQ(during[0].rfind(".~za", 0), 0u) << during[0];
    EXPECT_EQ(folder_.Read("dest/f"), "old");
    if (commit) {
      EXPECT_TRUE(file->Commit(error_)) << ToUtf8(error_.Reason);
    }
    file.reset();
    EXPECT_EQ(Entries(Dest()), std::vector<std::string>{"f"});
    EXPECT_EQ(folder_.Read("dest/f"), commit ? "new" : "old");
  }
}

TEST_F(Win32ConfinedTest, WithoutReplaceTheCommitFailsOnAnyEntry) {
  folder_.Write("dest/f", "old");
  fs::create_directory(Dest() / "d");
  for (const std::u16string name : {u"f", u"d"}) {
    EXPECT_FALSE(Make(name, "new", false)) << ToUtf8(name);
    EXPECT_EQ(error_.Failure, TConfinedFailure::cfTaken);
  }
  EXPECT_FALSE(Make(u"d", "new", true));
  EXPECT_EQ(folder_.Read("dest/f"), "old");
  EXPECT_EQ(Entries(Dest()), (std::vector<std::string>{"d", "f"}));
}

// A temporary made in the base before its name is known is placed at the
// name decided later, folders and all; given up, even read-only, it leaves
// nothing.
TEST_F(Win32ConfinedTest, ATemporaryInTheBaseTakesTheNameGivenLater) {
  auto file = platform_.CreateConfinedTemporary(folders_.get(), Base(), error_);
  ASSERT_NE(file, nullptr) << ToUtf8(error_.Reason);
  EXPECT_EQ(file->Write("ahead", 5), 5);
  EXPECT_TRUE(file->FinishWriting(error_));
  ASSERT_TRUE(file->Place(folders_.get(), u"a\\b\\f", false, error_)) << ToUtf8(error_.Reason);
  EXPECT_TRUE(fs::is_empty(Dest() / "a" / "b"));
  EXPECT_TRUE(file->Commit(error_)) << ToUtf8(error_.Reason);
  file.reset();
  EXPECT_EQ(Entries(Dest()), std::vector<std::string>{"a"});
  EXPECT_EQ(folder_.Read("dest/a/b/f"), "ahead");

  file = platform_.CreateConfinedTemporary(folders_.get(), Base(), error_);
  ASSERT_NE(file, nullptr);
  EXPECT_TRUE(file->SetAttributes(faReadOnly));
  file.reset();
  EXPECT_EQ(Entries(Dest()), std::vector<std::string>{"a"});
}

// An interrupt marks the open temporaries for deletion; they go with their
// last handle.
TEST_F(Win32ConfinedTest, InterruptCleanUpRemovesOpenTemporaries) {
  auto file = platform_.CreateConfinedFile(folders_.get(), Base(), u"a\\f", false, error_);
  ASSERT_NE(file, nullptr) << ToUtf8(error_.Reason);
  RemoveConfinedTemporaries();
  file.reset();
  EXPECT_TRUE(fs::is_empty(Dest() / "a"));
}

// Held folders cannot be renamed or removed, so nothing can stand in for
// them between two files; the last release lets them go.
TEST_F(Win32ConfinedTest, HeldFoldersStayInPlaceUntilTheRelease) {
  folders_ = platform_.KeepConfinedFolders();
  ASSERT_TRUE(Make(u"a\\b\\first", "1", false)) << ToUtf8(error_.Reason);
  const std::wstring from = ToWide(folder_.Engine("dest\\a"));
  const std::wstring to = ToWide(folder_.Engine("moved"));
  EXPECT_FALSE(::MoveFileW(from.c_str(), to.c_str()));
  ASSERT_TRUE(Make(u"a\\b\\second", "2", false)) << ToUtf8(error_.Reason);
  folders_.reset();
  EXPECT_TRUE(::MoveFileW(from.c_str(), to.c_str())) << ::GetLastError();
  EXPECT_EQ(Entries(fs::path(folder_.Engine("moved\\b"))),
            (std::vector<std::string>{"first", "second"}));
}

// Symbolic links came with Vista: the call is looked up, so that the tests
// start where it is missing.
bool MakeFolderLink(const std::wstring& link, const std::wstring& target) {
  using CreateLink = BOOLEAN(WINAPI*)(LPCWSTR, LPCWSTR, DWORD);
  constexpr DWORD kFolderLink = 0x1;  // SYMBOLIC_LINK_FLAG_DIRECTORY
  const FARPROC found =
      ::GetProcAddress(::GetModuleHandleW(L"kernel32.dll"), "CreateSymbolicLinkW");
  // Through the one function type that converts to any other unwarned.
  const auto createLink = reinterpret_cast<CreateLink>(reinterpret_cast<void (*)()>(found));
  return createLink && createLink(link.c_str(), target.c_str(), kFolderLink);
}

TEST_F(Win32ConfinedTest, FolderLinkOnTheWayIsNotGoneThrough) {
  fs::create_directory(fs::path(folder_.Engine("outside")));
  if (!MakeFolderLink(ToWide(folder_.Engine("dest\\evil")), ToWide(folder_.Engine("outside"))) ||
      !fs::is_directory(Dest() / "evil"))
    GTEST_SKIP() << "this system makes no folder links that work";
  EXPECT_EQ(platform_.CreateConfinedFile(folders_.get(), Base(), u"evil\\pwned.txt", true, error_),
            nullptr);
  EXPECT_EQ(error_.Failure, TConfinedFailure::cfLink) << ToUtf8(error_.Reason);
  EXPECT_TRUE(fs::is_empty(fs::path(folder_.Engine("outside"))));
}

}  // namespace
}  // namespace morvane
