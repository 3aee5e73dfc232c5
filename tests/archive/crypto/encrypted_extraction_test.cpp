// Encrypted items through the component: extraction and test with the right
// password, the password negotiation's rounds with a handler and with the
// built-in prompt, and the failures of a wrong password or altered data.
#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "archive/encrypted_fixture.h"
#include "archive/zip_builder.h"
#include "morvane/platform.h"
#include "morvane/za_except.h"
#include "morvane/zip_archiver.h"
#include "platform/temp_folder.h"

namespace morvane {
namespace {

namespace fs = std::filesystem;
using test::EncryptionFixture;
using test::kFixturePassword;
using test::ReadFixtureFile;

const char* const kArchives[] = {
    "classic_zip.zip", "classic_7z.zip", "classic_bsdtar.zip", "aes128_7z.zip",
    "aes192_7z.zip",   "aes256_7z.zip",  "aes256_bsdtar.zip",
};
const char* const kItems[] = {"random.bin", "text.txt"};

// The built-in prompt's dialog answered from a script: each answer is the
// typed text, or nothing for Cancel. Without answers left it cancels.
class ScriptedPrompter : public PromptsWrapper {
 public:
  ScriptedPrompter() : PromptsWrapper(Prompts::Default()) {}
  bool AskPassword(const std::u16string& caption, const std::u16string& prompt,
                   std::u16string& value) override {
    captions.push_back(caption);
    prompts.push_back(prompt);
    initialValues.push_back(value);
    if (answers.empty() || !answers.front()) {
      if (!answers.empty()) answers.pop_front();
      return false;
    }
    value = *answers.front();
    answers.pop_front();
    return true;
  }

  std::deque<std::optional<std::u16string>> answers;
  std::vector<std::u16string> captions;
  std::vector<std::u16string> prompts;
  std::vector<std::u16string> initialValues;
};

struct Failure {
  std::u16string fileName;
  int32_t nativeError;
};

// One fixture archive, copied into a fresh folder (so that a test may alter
// it) beside the destination folder "dest".
class EncryptedExtractionTest : public ::testing::Test {
 protected:
  void Open(const std::string& archive, std::string bytes = {}) {
    if (bytes.empty()) bytes = ReadFixtureFile(archive);
    fs::create_directory(folder_.System("dest"));
    std::ofstream(folder_.System("a.zip"), std::ios::binary) << bytes;
    arc_.SetFileName(folder_.Engine("a.zip"));
    arc_.OpenArchive(0);
    arc_.SetBaseDir(folder_.Engine("dest"));
    arc_.SetOnProcessFileFailure([this](TZABaseArchiver&, const std::u16string& name,
                                        TZAProcessOperation, int32_t native, int32_t,
                                        const std::u16string&, TZAAction& action) {
      failures_.push_back({name, native});
      action = fxaIgnore;
    });
  }
  // Answers the password event from a list; an empty answer skips.
  void AnswerPasswords(std::vector<std::string> answers) {
    answers_ = std::move(answers);
    arc_.SetOnPassword(
        [this](TZABaseArchiver&, const std::u16string& name, std::string& password, bool& skip) {
          asked_.push_back(name);
          if (asked_.size() > answers_.size() || answers_[asked_.size() - 1].empty()) {
            skip = true;
          } else {
            password = answers_[asked_.size() - 1];
          }
        });
  }
  std::vector<std::string> Extracted() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder_.System("dest")))
      names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
  std::string ExtractedFile(const std::string& name) const {
    std::ifstream in(fs::path(folder_.System("dest")) / name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }

  test::TempFolder folder_;
  ScriptedPrompter prompter_;
  TZipArchiver arc_{nullptr, Platform::Default(), prompter_};
  std::vector<Failure> failures_;
  std::vector<std::string> answers_;
  std::vector<std::u16string> asked_;
};

class EncryptedArchiveTest : public EncryptedExtractionTest,
                             public ::testing::WithParamInterface<const char*> {};

std::string ArchiveCaseName(const ::testing::TestParamInfo<const char*>& archive) {
  std::string name = archive.param;
  for (char& c : name) {
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  }
  return name;
}

TEST_P(EncryptedArchiveTest, ExtractsByteExactWithTheRightPassword) {
  Open(GetParam());
  arc_.SetPassword(kFixturePassword);
  AnswerPasswords({});
  arc_.ExtractFiles(u"*.*", DefaultSearchAttr, u"");
  EXPECT_TRUE(failures_.empty());
  EXPECT_TRUE(asked_.empty());
  ASSERT_EQ(Extracted(), (std::vector<std::string>{"random.bin", "text.txt"}));
  for (const char* item : kItems) EXPECT_EQ(ExtractedFile(item), ReadFixtureFile(item)) << item;
}

TEST_P(EncryptedArchiveTest, TestsAndExtractsToMemory) {
  Open(GetParam());
  arc_.SetPassword(kFixturePassword);
  arc_.TestFiles(u"*.*", DefaultSearchAttr, u"");
  EXPECT_TRUE(failures_.empty());
  TStringStream text;
  arc_.ExtractToStream(u"text.txt", text);
  EXPECT_EQ(text.DataString(), ReadFixtureFile("text.txt"));
}

// The handler is asked once; its right answer serves the other item too.
TEST_P(EncryptedArchiveTest, AsksOnceThenReusesTheAnswer) {
  Open(GetParam());
  AnswerPasswords({"wrong", kFixturePassword});
  arc_.ExtractFiles(u"*.*", DefaultSearchAttr, u"");
  EXPECT_TRUE(failures_.empty());
  EXPECT_EQ(asked_.size(), 2u);
  EXPECT_EQ(arc_.Password(), kFixturePassword);
  EXPECT_EQ(Extracted().size(), 2u);
}

// Nobody is asked during the test, a decode that fails counts against the
// password even while corrupted items are extracted, and the password in
// force stays.
TEST_P(EncryptedArchiveTest, IsFilePasswordValidJudgesByDecoding) {
  Open(GetParam());
  arc_.SetPassword("before");
  AnswerPasswords({});
  for (const char* item : kItems) {
    const std::u16string name(item, item + std::char_traits<char>::length(item));
    EXPECT_TRUE(arc_.IsFilePasswordValid(name, kFixturePassword)) << item;
    EXPECT_FALSE(arc_.IsFilePasswordValid(name, "wrong")) << item;
    EXPECT_FALSE(arc_.IsFilePasswordValid(name, "")) << item;
  }
  arc_.SetExtractCorruptedFiles(true);
  EXPECT_FALSE(arc_.IsFilePasswordValid(u"text.txt", "wrong"));
  EXPECT_TRUE(asked_.empty());
  EXPECT_EQ(arc_.Password(), "before");
}

INSTANTIATE_TEST_SUITE_P(Fixtures, EncryptedArchiveTest, ::testing::ValuesIn(kArchives),
                         ArchiveCaseName);

TEST_F(EncryptedExtractionTest, SkipByTheHandlerRaisesNothingAndLeavesNothing) {
  Open("aes256_7z.zip");
  AnswerPasswords({""});
  arc_.ExtractFiles(u"*.*", DefaultSearchAttr, u"");
  EXPECT_TRUE(failures_.empty());
  EXPECT_TRUE(Extracted().empty());
  // Skipping the first item skips only it: the second is asked for again.
  EXPECT_EQ(asked_.size(), 2u);
}

// A handler that hands back the password that just failed would be asked
// forever; it counts as a skip.
TEST_F(EncryptedExtractionTest, HandlerRepeatingTheFailedPasswordSkips) {
  Open("classic_zip.zip");
  arc_.SetPassword("wrong");
  arc_.SetOnPassword([this](TZABaseArchiver&, const std::u16string& name, std::string&, bool&) {
    asked_.push_back(name);
  });
  arc_.ExtractFiles(u"*.*", DefaultSearchAttr, u"");
  EXPECT_EQ(asked_.size(), 2u);
  EXPECT_TRUE(failures_.empty());
  EXPECT_TRUE(Extracted().empty());
}

// No handler: the built-in prompt asks until a right password is typed
// (an empty one and a retyped wrong one are asked again), and that answer
// serves the next item.
TEST_F(EncryptedExtractionTest, BuiltInPromptKeepsAskingAPerson) {
  Open("classic_7z.zip");
  prompter_.answers = {u"", u"wrong", u"wrong", u"secret"};
  arc_.ExtractFiles(u"*.*", DefaultSearchAttr, u"");
  EXPECT_TRUE(failures_.empty());
  EXPECT_EQ(Extracted().size(), 2u);
  ASSERT_EQ(prompter_.captions.size(), 4u);
  EXPECT_EQ(prompter_.captions[0], u"Password for \"random.bin\"");
  EXPECT_EQ(prompter_.prompts[0], u"Enter password: ");
  EXPECT_EQ(prompter_.initialValues[0], u"");
}

TEST_F(EncryptedExtractionTest, BuiltInPromptCancelSkipsTheItem) {
  Open("aes128_7z.zip");
  prompter_.answers = {std::nullopt, u"secret"};
  arc_.ExtractFiles(u"*.*", DefaultSearchAttr, u"");
  EXPECT_TRUE(failures_.empty());
  EXPECT_EQ(Extracted(), (std::vector<std::string>{"text.txt"}));
}

// An encrypted item too short for its encryption header is asked about
// like any other: the handler's skip skips it; a password given cannot
// decrypt it, and it fails as corrupted.
TEST_F(EncryptedExtractionTest, TooShortForItsHeaderIsAskedAboutFirst) {
  test::ZipEntry entry{.name = "short.txt", .content = "short", .flags = 1};
  const std::string bytes = test::ZipBuilder().Add(entry).Build().bytes;
  for (const std::string answer : {"", "any"}) {
    Open("", bytes);
    AnswerPasswords({answer});
    arc_.ExtractFiles(u"*.*", DefaultSearchAttr, u"");
    EXPECT_EQ(asked_.size(), 1u);
    const std::vector<int32_t> expected = answer.empty() ? std::vector<int32_t>{} : std::vector{8};
    std::vector<int32_t> natives;
    for (const Failure& failure : failures_) natives.push_back(failure.nativeError);
    EXPECT_EQ(natives, expected);
    EXPECT_TRUE(Extracted().empty());
    arc_.CloseArchive();
    asked_.clear();
    failures_.clear();
  }
}

// Offsets into an item's stored bytes, from its first data byte: one inside
// the encrypted data, and (negative) from the end, inside an AES item's
// authentication code.
struct Tampering {
  const char* name;
  const char* archive;
  int64_t offset;
};

class TamperedArchiveTest : public EncryptedExtractionTest,
                            public ::testing::WithParamInterface<Tampering> {};

TEST_P(TamperedArchiveTest, FailsAsCorruptedAndLeavesNothing) {
  const Tampering& t = GetParam();
  test::EncryptedFixture fixture(t.archive);
  const TDirItem& item = fixture.Item("text.txt");
  const int64_t start = fixture.AtData(item).Position();
  const int64_t at = start + (t.offset >= 0 ? t.offset : item.CompressedSize() + t.offset);
  std::string bytes = ReadFixtureFile(t.archive);
  bytes[static_cast<size_t>(at)] ^= 0x10;
  Open(t.archive, bytes);
  arc_.SetPassword(kFixturePassword);
  arc_.ExtractFiles(u"text.txt", DefaultSearchAttr, u"");
  ASSERT_EQ(failures_.size(), 1u);
  EXPECT_EQ(failures_[0].nativeError, 8);
  EXPECT_TRUE(Extracted().empty());
  EXPECT_FALSE(arc_.IsFilePasswordValid(u"text.txt", kFixturePassword));
}

INSTANTIATE_TEST_SUITE_P(
    Fixtures, TamperedArchiveTest,
    ::testing::Values(Tampering{"ClassicData", "classic_zip.zip", 40},
                      Tampering{"Aes128Data", "aes128_7z.zip", 40},
                      Tampering{"Aes256Data", "aes256_bsdtar.zip", 40},
                      Tampering{"Aes256AuthenticationCode", "aes256_7z.zip", -3},
                      Tampering{"Aes192AuthenticationCode", "aes192_7z.zip", -10}),
    [](const ::testing::TestParamInfo<Tampering>& tampering) {
      return std::string(tampering.param.name);
    });

TEST_F(EncryptedExtractionTest, IsFilePasswordValidErrors) {
  try {
    arc_.IsFilePasswordValid(u"text.txt", "secret");
    FAIL();
  } catch (const EZAException& e) {
    EXPECT_EQ(e.NativeError, 13);
  }
  Open("aes256_7z.zip");
  try {
    arc_.IsFilePasswordValid(u"missing.txt", "secret");
    FAIL();
  } catch (const EZAException& e) {
    EXPECT_EQ(e.NativeError, 42);
  }
}

}  // namespace
}  // namespace morvane
