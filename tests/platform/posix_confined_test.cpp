/*
 * Exercises the confined file calls of PosixPlatform against a real temporary folder, checking
 * both what the calls report and what the disk then holds. Names are given relative to a base,
 * "dest", and the tests plant symbolic links there to see that nothing is made, changed or deleted
 * in "outside" beside it. A file goes through creation, writing and Commit, and one begun without
 * a name also through FinishWriting and Place; dropping the object before Commit must leave no
 * trace. The same calls run with no folder holder and, in the last fixture, with one that keeps
 * folders open between calls.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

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
  // The victim ends up with mode 0444, so a permission change that went through a link would show
  // in its mode as well as in its content.
  void SetUp() override {
    fs::create_directory(folder_.System("dest"));
    fs::create_directory(folder_.System("outside"));
    folder_.Write("outside/victim", "victim");
    fs::permissions(folder_.System("outside/victim"),
                    fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  }
  // The target is stored as given: it need not exist, and a relative one is resolved from "dest",
  // where the link lies.
  void PlantLink(const std::string& name, const std::string& target) {
    fs::create_symlink(target, folder_.System("dest/" + name));
  }
  std::u16string Base() const { return folder_.Engine("dest") + u"\\"; }
  // Uses lstat, so a link is reported as a link and not as its target. The result still holds the
  // file type bits; callers mask them off or test them with S_ISREG.
  mode_t ModeOf(const std::string& name) const {
    struct stat info;
    EXPECT_EQ(::lstat(folder_.System(name).c_str(), &info), 0);
    return info.st_mode;
  }
  // The entries of a folder below the test's folder, sorted.
  std::vector<std::string> Entries(const std::string& name) const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder_.System(name)))
      names.push_back(entry.path().filename().string());
    // The iterator's order is unspecified, so the names are sorted before tests compare whole
    // lists or pick an entry by position.
    std::sort(names.begin(), names.end());
    return names;
  }
  // Makes name with content and commits it.
  bool Make(const std::u16string& name, const std::string& content, bool replace) {
    // False can come from the creation or from the Commit, and error_ then tells why. The file
    // object is gone on return, so a listing made afterwards also shows whether a failed attempt
    // left its temporary behind.
    auto file = platform_.CreateConfinedFile(folders_.get(), Base(), name, replace, error_);
    if (!file) return false;
    file->Write(content.data(), static_cast<int64_t>(content.size()));
    return file->Commit(error_);
  }

  // Members are destroyed in reverse order: the kept folders are released first, while the
  // temporary folder and the platform still exist.
  PosixPlatform platform_;
  test::TempFolder folder_;
  TConfinedError error_;
  // The folders kept open: none unless a test keeps some.
  std::unique_ptr<ConfinedFolders> folders_;
};

TEST_F(PosixConfinedTest, MakesFoldersAndAFileBelowTheBase) {
  // The "." and the empty part between the doubled separators are dropped, so the folder made is
  // dest/a/b/c, as the stat below confirms.
  auto folder = platform_.OpenConfinedFolder(folders_.get(), Base(), u"a\\.\\b\\\\c", true, error_);
  ASSERT_NE(folder, nullptr) << ToUtf8(error_.Reason);
  EXPECT_TRUE(folder->SetLastWriteTime(1000000000));
  folder.reset();
  struct stat info;
  ASSERT_EQ(::stat(folder_.System("dest/a/b/c").c_str(), &info), 0);
  EXPECT_EQ(info.st_mtime, 1000000000);
  auto file =
      platform_.CreateConfinedFile(folders_.get(), Base(), u"a\\b\\c\\f.txt", false, error_);
  ASSERT_NE(file, nullptr) << ToUtf8(error_.Reason);
  EXPECT_EQ(file->Write("data", 4), 4);
  EXPECT_TRUE(file->SetPermissions(04751));  // setuid never passes
  EXPECT_TRUE(file->Commit(error_)) << ToUtf8(error_.Reason);
  file.reset();
  EXPECT_EQ(folder_.Read("dest/a/b/c/f.txt"), "data");
  // The mask 07777 keeps the setuid bit in view: had it passed, the result would be 04751 and not
  // 0751.
  EXPECT_EQ(ModeOf("dest/a/b/c/f.txt") & 07777, 0751u);
  EXPECT_TRUE(platform_.DeleteConfinedFile(folders_.get(), Base(), u"a\\b\\c\\f.txt"));
  EXPECT_FALSE(fs::exists(folder_.System("dest/a/b/c/f.txt")));
}

// The new file lives under a temporary name until its Commit; the old one
// stays whole until then, and for good when the new one is given up.
TEST_F(PosixConfinedTest, ExistingFileGivesWayOnlyToACommittedOne) {
  folder_.Write("dest/f", "old");
  ::chmod(folder_.System("dest/f").c_str(), 0640);
  // The pass without a Commit comes first because it leaves "old" in place, so the second pass
  // starts from the same state.
  for (const bool commit : {false, true}) {
    auto file = platform_.CreateConfinedFile(folders_.get(), Base(), u"f", true, error_);
    ASSERT_NE(file, nullptr) << ToUtf8(error_.Reason);
    EXPECT_EQ(file->Write("new", 3), 3);
    const std::vector<std::string> during = Entries("dest");
    ASSERT_EQ(during.size(), 2u);
    // "." sorts before "f", so the temporary is the first of the two entries.
    EXPECT_EQ(during[0].rfind(".~za", 0), 0u) << during[0];
    // The name of a temporary is itself refused as a confined name, so a caller cannot reach an
    // open temporary by naming it.
    EXPECT_FALSE(platform_.CheckConfinedName(Base(), FromUtf8(during[0]), error_));
    EXPECT_EQ(folder_.Read("dest/f"), "old");
    if (commit) {
      EXPECT_TRUE(file->Commit(error_)) << ToUtf8(error_.Reason);
    }
    file.reset();
    EXPECT_EQ(Entries("dest"), std::vector<std::string>{"f"});
    EXPECT_EQ(folder_.Read("dest/f"), commit ? "new" : "old");
  }
}

TEST_F(PosixConfinedTest, WithoutReplaceTheCommitFailsOnAnyEntry) {
  folder_.Write("dest/f", "old");
  fs::create_directory(folder_.System("dest/d"));
  for (const std::u16string name : {u"f", u"d"}) {
    EXPECT_FALSE(Make(name, "new", false));
    EXPECT_EQ(error_.Failure, TConfinedFailure::cfTaken);
  }
  // Replacing never takes a folder's place.
  EXPECT_FALSE(Make(u"d", "new", true));
  EXPECT_EQ(folder_.Read("dest/f"), "old");
  EXPECT_TRUE(fs::is_directory(folder_.System("dest/d")));
  // The exact list shows that the three failed attempts left no temporary behind.
  EXPECT_EQ(Entries("dest"), (std::vector<std::string>{"d", "f"}));
}

TEST_F(PosixConfinedTest, SignalCleanUpRemovesOpenTemporaries) {
  auto first = platform_.CreateConfinedFile(folders_.get(), Base(), u"a\\f", false, error_);
  auto second = platform_.CreateConfinedFile(folders_.get(), Base(), u"g", false, error_);
  ASSERT_TRUE(first && second);
  // Called directly, with no signal raised, while both file objects are still alive. It removes
  // the temporaries in the base and in the subfolder but leaves the folder "a" that was made on
  // the way.
  RemoveConfinedTemporaries();
  EXPECT_TRUE(fs::is_empty(folder_.System("dest/a")));
  EXPECT_EQ(Entries("dest"), std::vector<std::string>{"a"});
  // The object outlived its temporary, so its Commit has nothing to rename and must report
  // failure.
  EXPECT_FALSE(second->Commit(error_));
}

// A temporary made in the base before its name is known (a worker decoding
// ahead of the batch) is closed once written, placed at the name decided
// later, folders and all, and renamed there; given up, or cleaned up on a
// signal, it leaves nothing.
TEST_F(PosixConfinedTest, ATemporaryInTheBaseTakesTheNameGivenLater) {
  auto file = platform_.CreateConfinedTemporary(folders_.get(), Base(), error_);
  ASSERT_NE(file, nullptr) << ToUtf8(error_.Reason);
  EXPECT_EQ(file->Write("ahead", 5), 5);
  EXPECT_TRUE(file->SetPermissions(0640));
  EXPECT_TRUE(file->FinishWriting(error_)) << ToUtf8(error_.Reason);
  ASSERT_EQ(Entries("dest").size(), 1u);
  ASSERT_TRUE(file->Place(folders_.get(), u"a\\b\\f", false, error_)) << ToUtf8(error_.Reason);
  // Place makes the folders but does not put the file there; a/b stays empty until Commit renames
  // the temporary into it.
  EXPECT_TRUE(fs::is_empty(folder_.System("dest/a/b")));
  EXPECT_TRUE(file->Commit(error_)) << ToUtf8(error_.Reason);
  file.reset();
  EXPECT_EQ(Entries("dest"), std::vector<std::string>{"a"});
  EXPECT_EQ(folder_.Read("dest/a/b/f"), "ahead");
  EXPECT_EQ(ModeOf("dest/a/b/f") & 07777, 0640u);

  file = platform_.CreateConfinedTemporary(folders_.get(), Base(), error_);
  ASSERT_NE(file, nullptr);
  // A name taken leaves it to be placed again.
  ASSERT_TRUE(file->Place(folders_.get(), u"a\\b\\f", false, error_));
  // Place succeeded although a/b/f exists: without replace, the clash shows only at Commit. The
  // object survives that failure and can be placed at "h".
  EXPECT_FALSE(file->Commit(error_));
  EXPECT_EQ(error_.Failure, TConfinedFailure::cfTaken);
  ASSERT_TRUE(file->Place(folders_.get(), u"h", false, error_)) << ToUtf8(error_.Reason);
  EXPECT_TRUE(file->Commit(error_)) << ToUtf8(error_.Reason);
  EXPECT_EQ(Entries("dest"), (std::vector<std::string>{"a", "h"}));
  // Removed so that the loop below can expect "a" alone.
  fs::remove(folder_.System("dest/h"));

  // In the first pass dropping the object removes the temporary. In the second the clean-up has
  // already done so, and dropping the object must cope with that.
  for (const bool signal : {false, true}) {
    file = platform_.CreateConfinedTemporary(folders_.get(), Base(), error_);
    ASSERT_NE(file, nullptr);
    EXPECT_TRUE(file->FinishWriting(error_));
    if (signal) RemoveConfinedTemporaries();
    file.reset();
    EXPECT_EQ(Entries("dest"), std::vector<std::string>{"a"});
  }
}

TEST_F(PosixConfinedTest, ATemporaryIsNeverPlacedThroughALink) {
  PlantLink("evil", folder_.System("outside"));
  auto file = platform_.CreateConfinedTemporary(folders_.get(), Base(), error_);
  ASSERT_NE(file, nullptr);
  EXPECT_FALSE(file->Place(folders_.get(), u"evil\\pwned.txt", true, error_));
  EXPECT_EQ(error_.Failure, TConfinedFailure::cfLink);
  // A failed Place leaves the temporary without a destination, so Commit must fail too, even
  // though the caller went on.
  EXPECT_FALSE(file->Commit(error_));
  file.reset();
  EXPECT_EQ(Entries("dest"), std::vector<std::string>{"evil"});
  EXPECT_EQ(Entries("outside"), std::vector<std::string>{"victim"});
  // Only confined temporaries can be placed.
  auto plain = platform_.OpenFile(folder_.Engine("outside\\victim"), fmOpenRead);
  EXPECT_FALSE(plain->Place(folders_.get(), u"x", true, error_));
  EXPECT_EQ(error_.Failure, TConfinedFailure::cfFile);
}

TEST_F(PosixConfinedTest, FolderLinkOnTheWayFailsAndNothingIsMade) {
  PlantLink("evil", folder_.System("outside"));
  EXPECT_EQ(platform_.CreateConfinedFile(folders_.get(), Base(), u"evil\\pwned.txt", true, error_),
            nullptr);
  EXPECT_EQ(error_.Failure, TConfinedFailure::cfLink);
  EXPECT_NE(error_.Reason.find(u"\"evil\""), std::u16string::npos);
  EXPECT_EQ(platform_.OpenConfinedFolder(folders_.get(), Base(), u"evil\\sub", true, error_),
            nullptr);
  EXPECT_EQ(error_.Failure, TConfinedFailure::cfLink);
  EXPECT_FALSE(fs::exists(folder_.System("outside/pwned.txt")));
  EXPECT_FALSE(fs::exists(folder_.System("outside/sub")));
  // The victim's read-only mode would not save it, since POSIX deletion depends on the folder's
  // permissions; it survives only because the link is not followed.
  EXPECT_FALSE(platform_.DeleteConfinedFile(folders_.get(), Base(), u"evil\\victim"));
  EXPECT_TRUE(fs::exists(folder_.System("outside/victim")));
}

TEST_F(PosixConfinedTest, DanglingLinkIsNeverCreatedThrough) {
  // An ordinary creating open follows a dangling link and makes its target, here
  // outside/created.txt. Without replace the link counts as an entry in the way; with replace the
  // link itself gives way to a regular file.
  PlantLink("x", folder_.System("outside/created.txt"));
  EXPECT_FALSE(Make(u"x", "data", false));
  EXPECT_TRUE(fs::is_symlink(folder_.System("dest/x")));
  EXPECT_FALSE(fs::exists(folder_.System("outside/created.txt")));
  EXPECT_TRUE(Make(u"x", "data", true)) << ToUtf8(error_.Reason);
  EXPECT_TRUE(S_ISREG(ModeOf("dest/x")));
  EXPECT_FALSE(fs::exists(folder_.System("outside/created.txt")));
}

TEST_F(PosixConfinedTest, ReplacingALinkLeavesItsTargetAlone) {
  PlantLink("y", "../outside/victim");
  auto file = platform_.CreateConfinedFile(folders_.get(), Base(), u"y", true, error_);
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(file->Write("new", 3), 3);
  // Attributes and permissions are set before Commit, while "y" is still the link. They must reach
  // the new file only, or the victim's 0444 would change.
  EXPECT_TRUE(file->SetAttributes(0));
  EXPECT_TRUE(file->SetPermissions(0666));
  EXPECT_TRUE(file->Commit(error_)) << ToUtf8(error_.Reason);
  file.reset();
  EXPECT_EQ(folder_.Read("dest/y"), "new");
  EXPECT_EQ(folder_.Read("outside/victim"), "victim");
  EXPECT_EQ(ModeOf("outside/victim") & 0777, 0444u);
}

// testName becomes part of the test's name, where GoogleTest accepts only letters, digits and
// underscores.
struct BadName {
  const char* testName;
  std::u16string name;
};

class PosixConfinedNameTest : public PosixConfinedTest,
                              public testing::WithParamInterface<BadName> {};

TEST_P(PosixConfinedNameTest, IsRefusedBeforeAnythingIsMade) {
  EXPECT_FALSE(platform_.CheckConfinedName(Base(), GetParam().name, error_));
  EXPECT_EQ(error_.Failure, TConfinedFailure::cfBadName);
  EXPECT_EQ(platform_.OpenConfinedFolder(folders_.get(), Base(), GetParam().name, true, error_),
            nullptr);
  EXPECT_EQ(platform_.CreateConfinedFile(folders_.get(), Base(), GetParam().name, true, error_),
            nullptr);
  // Nor does a temporary made before its name was known take the name.
  auto staged = platform_.CreateConfinedTemporary(folders_.get(), Base(), error_);
  ASSERT_NE(staged, nullptr);
  // Cleared so that the cfBadName checked next comes from Place and is not left over from the
  // calls above.
  error_ = {};
  EXPECT_FALSE(staged->Place(folders_.get(), GetParam().name, true, error_));
  EXPECT_EQ(error_.Failure, TConfinedFailure::cfBadName);
  staged.reset();
  // Names such as "a\..\..\f" begin with a valid part; an empty "dest" shows that the whole name
  // was checked before even "a" was made.
  EXPECT_TRUE(fs::is_empty(folder_.System("dest")));
}

// Repeated(u"a\\", 2100) with "f" added gives 2100 * 2 + 1 = 4201 characters, more than Linux's
// path limit of 4096 bytes.
std::u16string Repeated(std::u16string_view part, size_t times) {
  std::u16string result;
  for (size_t i = 0; i < times; ++i) result += part;
  return result;
}

// Each name breaks one rule. The zero-byte case passes its length, 6, because the constructor
// would otherwise stop at the zero and test plain "..". The last two show that the temporary form
// is refused in any part of a name, final or not, and in either case of letters.
INSTANTIATE_TEST_SUITE_P(
    Names, PosixConfinedNameTest,
    testing::Values(BadName{"ComponentOf256Bytes", u"a\\" + std::u16string(256, u'n')},
                    // 128 two-byte characters: 256 bytes in UTF-8.
                    BadName{"ComponentOf256Utf8Bytes", u"a\\" + std::u16string(128, u'\u00E9')},
                    BadName{"PathBeyondTheLimit", Repeated(u"a\\", 2100) + u"f"},
                    BadName{"Climbing", u"a\\..\\..\\f"},
                    // The system's calls would end it at the zero byte: "..".
                    BadName{"ClimbingBeforeAZeroByte", std::u16string(u"..\0x\\f", 6)},
                    BadName{"TemporaryForm", u"a\\.~za0123456789ab.tmp"},
                    BadName{"TemporaryFormInCapitals", u".~ZA0123456789AB.TMP\\f"}),
    [](const auto& caseInfo) { return std::string(caseInfo.param.testName); });

TEST_F(PosixConfinedTest, ComponentOf255BytesIsAccepted) {
  // With the 256-byte cases refused above, this fixes the limit for one part at exactly 255 bytes.
  EXPECT_TRUE(platform_.CheckConfinedName(Base(), u"a\\" + std::u16string(255, u'n'), error_));
}

TEST_F(PosixConfinedTest, NamesNearTheTemporaryFormAreAccepted) {
  // The refused form is ".~za", twelve hexadecimal digits and ".tmp", as a whole part. These miss
  // it in turn by eleven digits, thirteen digits, a "g" among them, a leading "x" and a trailing
  // ".txt".
  for (const std::u16string name :
       {u".~za0123456789a.tmp", u".~za0123456789abc.tmp", u".~za0123456789ag.tmp",
        u"x.~za0123456789ab.tmp", u".~za0123456789ab.tmp.txt"}) {
    EXPECT_TRUE(platform_.CheckConfinedName(Base(), name, error_)) << ToUtf8(name);
  }
}

// --- Folders kept open ---------------------------------------------------------

// The descriptors the process has open.
size_t OpenDescriptors() {
  // The count includes the descriptor the iterator itself opens on /proc/self/fd; as each count
  // has it, comparisons between counts still hold.
  return static_cast<size_t>(std::distance(fs::directory_iterator("/proc/self/fd"), {}));
}

class PosixFolderHoldTest : public PosixConfinedTest {
 protected:
  // With folders_ set, the inherited helpers and calls that pass folders_.get() run with kept
  // folders, where the base fixture passes null.
  void SetUp() override {
    PosixConfinedTest::SetUp();
    folders_ = platform_.KeepConfinedFolders();
  }
};

// A kept folder is the folder itself: moved away and replaced by a link to
// where it went, the name leads outside, and the next file must not follow.
TEST_F(PosixFolderHoldTest, FolderRenamedAwayAndReplacedByALinkIsNotFollowed) {
  // The first file leaves "a" and "b" available to be kept open; without it the rename below would
  // not test a stale kept folder.
  ASSERT_TRUE(Make(u"a\\b\\first", "1", false)) << ToUtf8(error_.Reason);
  fs::rename(folder_.System("dest/a"), folder_.System("outside/a"));
  PlantLink("a", folder_.System("outside/a"));
  EXPECT_FALSE(Make(u"a\\b\\second", "2", false));
  EXPECT_EQ(error_.Failure, TConfinedFailure::cfLink);
  EXPECT_EQ(Entries("outside/a/b"), std::vector<std::string>{"first"});
}

// Moved away and replaced by a folder: the file goes to the new folder.
TEST_F(PosixFolderHoldTest, FolderRenamedAwayAndReplacedTakesTheNextFile) {
  ASSERT_TRUE(Make(u"a\\b\\first", "1", false));
  // Here only the inner folder moves while its parent stays, so a kept "b" must be checked against
  // what its name now leads to.
  fs::rename(folder_.System("dest/a/b"), folder_.System("outside/b"));
  fs::create_directory(folder_.System("dest/a/b"));
  ASSERT_TRUE(Make(u"a\\b\\second", "2", false)) << ToUtf8(error_.Reason);
  EXPECT_EQ(Entries("dest/a/b"), std::vector<std::string>{"second"});
  EXPECT_EQ(Entries("outside/b"), std::vector<std::string>{"first"});
  // Removed and made anew: the same.
  fs::remove_all(folder_.System("dest/a"));
  ASSERT_TRUE(Make(u"a\\b\\third", "3", false)) << ToUtf8(error_.Reason);
  EXPECT_EQ(Entries("dest/a/b"), std::vector<std::string>{"third"});
}

TEST_F(PosixFolderHoldTest, KeepsABoundedNumberOpenAndClosesThemAtTheRelease) {
  // The holder from SetUp is released first, so that the starting count includes none of its
  // descriptors.
  folders_.reset();
  const size_t before = OpenDescriptors();
  folders_ = platform_.KeepConfinedFolders();
  for (int i = 0; i < 100; ++i) {
    std::u16string name = u"d";
    name += FromUtf8(std::to_string(i));
    name += u"\\f";
    ASSERT_TRUE(Make(name, "x", false));
  }
  // A deep name walks the folders below the kept ones one at a time.
  ASSERT_TRUE(Make(Repeated(u"deep\\", 200) + u"f", "x", false)) << ToUtf8(error_.Reason);
  // 100 separate folders and a chain of 200 were used, so staying within 70 more descriptors is
  // possible only if older ones are closed along the way.
  EXPECT_LE(OpenDescriptors(), before + 70);
  folders_.reset();
  EXPECT_EQ(OpenDescriptors(), before);
}

}  // namespace
}  // namespace morvane
