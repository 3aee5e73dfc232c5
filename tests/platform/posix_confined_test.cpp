#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "platform/posix/posix_platform.h"
#include "platform/temp_folder.h"

namespace morvane {
namespace {

namespace fs = std::filesystem;

// A destination "dest" and, beside it, an "outside" folder that holds a
// read-only "victim" file: what a link planted in the destination aims at.
class PosixConfinedTest : public testing::Test {
 protected:
  void SetUp() override {
    fs::create_directory(folder_.System("dest"));
    fs::create_directory(folder_.System("outside"));
    folder_.Write("outside/victim", "victim");
    fs::permissions(folder_.System("outside/victim"),
                    fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  }
  void PlantLink(const std::string& name, const std::string& target) {
    fs::create_symlink(target, folder_.System("dest/" + name));
  }
  std::u16string Base() const { return folder_.Engine("dest") + u"\\"; }
  mode_t ModeOf(const std::string& name) const {
    struct stat info;
    EXPECT_EQ(::lstat(folder_.System(name).c_str(), &info), 0);
    return info.st_mode;
  }

  PosixPlatform platform_;
  test::TempFolder folder_;
  TConfinedError error_;
};

TEST_F(PosixConfinedTest, MakesFoldersAndAFileBelowTheBase) {
  auto folder = platform_.OpenConfinedFolder(Base(), u"a\\.\\b\\\\c", true, error_);
  ASSERT_NE(folder, nullptr) << ToUtf8(error_.Reason);
  EXPECT_TRUE(folder->SetLastWriteTime(1000000000));
  folder.reset();
  struct stat info;
  ASSERT_EQ(::stat(folder_.System("dest/a/b/c").c_str(), &info), 0);
  EXPECT_EQ(info.st_mtime, 1000000000);
  auto file = platform_.CreateConfinedFile(Base(), u"a\\b\\c\\f.txt", false, error_);
  ASSERT_NE(file, nullptr) << ToUtf8(error_.Reason);
  EXPECT_EQ(file->Write("data", 4), 4);
  EXPECT_TRUE(file->SetPermissions(04751));  // setuid never passes
  file.reset();
  EXPECT_EQ(folder_.Read("dest/a/b/c/f.txt"), "data");
  EXPECT_EQ(ModeOf("dest/a/b/c/f.txt") & 07777, 0751u);
  EXPECT_TRUE(platform_.DeleteConfinedFile(Base(), u"a\\b\\c\\f.txt"));
  EXPECT_FALSE(fs::exists(folder_.System("dest/a/b/c/f.txt")));
}

TEST_F(PosixConfinedTest, ExistingFileIsKeptUnlessReplaced) {
  folder_.Write("dest/f", "old");
  EXPECT_EQ(platform_.CreateConfinedFile(Base(), u"f", false, error_), nullptr);
  EXPECT_EQ(error_.Failure, TConfinedFailure::cfFile);
  EXPECT_EQ(folder_.Read("dest/f"), "old");
  auto file = platform_.CreateConfinedFile(Base(), u"f", true, error_);
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(file->Size(), 0);
}

TEST_F(PosixConfinedTest, FolderLinkOnTheWayFailsAndNothingIsMade) {
  PlantLink("evil", folder_.System("outside"));
  EXPECT_EQ(platform_.CreateConfinedFile(Base(), u"evil\\pwned.txt", true, error_), nullptr);
  EXPECT_EQ(error_.Failure, TConfinedFailure::cfLink);
  EXPECT_NE(error_.Reason.find(u"\"evil\""), std::u16string::npos);
  EXPECT_EQ(platform_.OpenConfinedFolder(Base(), u"evil\\sub", true, error_), nullptr);
  EXPECT_EQ(error_.Failure, TConfinedFailure::cfLink);
  EXPECT_FALSE(fs::exists(folder_.System("outside/pwned.txt")));
  EXPECT_FALSE(fs::exists(folder_.System("outside/sub")));
  EXPECT_FALSE(platform_.DeleteConfinedFile(Base(), u"evil\\victim"));
  EXPECT_TRUE(fs::exists(folder_.System("outside/victim")));
}

TEST_F(PosixConfinedTest, DanglingLinkIsNeverCreatedThrough) {
  PlantLink("x", folder_.System("outside/created.txt"));
  EXPECT_EQ(platform_.CreateConfinedFile(Base(), u"x", false, error_), nullptr);
  EXPECT_FALSE(fs::exists(folder_.System("outside/created.txt")));
  auto file = platform_.CreateConfinedFile(Base(), u"x", true, error_);
  ASSERT_NE(file, nullptr);
  file.reset();
  EXPECT_TRUE(S_ISREG(ModeOf("dest/x")));
  EXPECT_FALSE(fs::exists(folder_.System("outside/created.txt")));
}

TEST_F(PosixConfinedTest, ReplacingALinkLeavesItsTargetAlone) {
  PlantLink("y", "../outside/victim");
  auto file = platform_.CreateConfinedFile(Base(), u"y", true, error_);
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(file->Write("new", 3), 3);
  EXPECT_TRUE(file->SetAttributes(0));
  EXPECT_TRUE(file->SetPermissions(0666));
  file.reset();
  EXPECT_EQ(folder_.Read("dest/y"), "new");
  EXPECT_EQ(folder_.Read("outside/victim"), "victim");
  EXPECT_EQ(ModeOf("outside/victim") & 0777, 0444u);
}

struct BadName {
  const char* testName;
  std::u16string name;
};

class PosixConfinedNameTest : public PosixConfinedTest,
                              public testing::WithParamInterface<BadName> {};

TEST_P(PosixConfinedNameTest, IsRefusedBeforeAnythingIsMade) {
  EXPECT_FALSE(platform_.CheckConfinedName(Base(), GetParam().name, error_));
  EXPECT_EQ(error_.Failure, TConfinedFailure::cfBadName);
  EXPECT_EQ(platform_.OpenConfinedFolder(Base(), GetParam().name, true, error_), nullptr);
  EXPECT_EQ(platform_.CreateConfinedFile(Base(), GetParam().name, true, error_), nullptr);
  EXPECT_TRUE(fs::is_empty(folder_.System("dest")));
}

std::u16string Repeated(std::u16string_view part, size_t times) {
  std::u16string result;
  for (size_t i = 0; i < times; ++i) result += part;
  return result;
}

INSTANTIATE_TEST_SUITE_P(
    Names, PosixConfinedNameTest,
    testing::Values(BadName{"ComponentOf256Bytes", u"a\\" + std::u16string(256, u'n')},
                    // 128 two-byte characters: 256 bytes in UTF-8.
                    BadName{"ComponentOf256Utf8Bytes", u"a\\" + std::u16string(128, u'\u00E9')},
                    BadName{"PathBeyondTheLimit", Repeated(u"a\\", 2100) + u"f"},
                    BadName{"Climbing", u"a\\..\\..\\f"}),
    [](const auto& caseInfo) { return std::string(caseInfo.param.testName); });

TEST_F(PosixConfinedTest, ComponentOf255BytesIsAccepted) {
  EXPECT_TRUE(platform_.CheckConfinedName(Base(), u"a\\" + std::u16string(255, u'n'), error_));
}

}  // namespace
}  // namespace morvane
