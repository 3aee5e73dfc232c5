// A handler that re-enters the archiver during a batch (closes it, opens
// another archive, renames it, moves it into memory) is refused with a clear
// error, and the batch finishes with the archive it started on.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "archive/zip_builder.h"
#include "morvane/exception.h"
#include "morvane/streams.h"
#include "morvane/zip_archiver.h"
#include "platform/temp_folder.h"

namespace morvane {
namespace {

// Large enough for several progress events while it decodes.
const std::string kFirst(300000, 'a');
// Differs from kFirst in content and length, so an item written with the other one's data fails
// the comparisons.
const std::string kSecond = "second item";

// One call that a handler makes on its sender while a batch runs. The name becomes the first half
// of a generated test name, so it has to be unique and made of letters, digits or underscores.
struct ReentryCase {
  std::string name;
  std::function<void(TZABaseArchiver&)> reenter;
  std::u16string refused;  // the operation the message names
};

// One outer batch for the handler to interrupt; its name becomes the second half of the generated
// test name.
struct BatchCase {
  std::string name;
  // Runs the batch; returns what it decoded of the first item ("" when
  // the batch writes files).
  std::function<std::string(TZABaseArchiver&)> run;
};

// One open archive of two items, and a destination folder beside it.
class ReentryFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    test::ZipBuilder builder;
    builder.Add({.name = "first.txt", .content = kFirst, .method = 8});
    builder.Add({.name = "second.txt", .content = kSecond});
    // The stream is a temporary that is destroyed at the end of this statement, so the file is
    // flushed and closed before OpenArchive reads it.
    std::ofstream(folder_.System("a.zip"), std::ios::binary) << builder.Build().bytes;
    std::filesystem::create_directory(folder_.System("dest"));
    arc_.SetFileName(folder_.Engine("a.zip"));
    arc_.OpenArchive(0);
    arc_.SetBaseDir(folder_.Engine("dest"));
  }

  // Declared before arc_ and therefore destroyed after it: the archiver, which may still have
  // a.zip open, goes first.
  test::TempFolder folder_;
  TZipArchiver arc_{nullptr};
};

class ReentryTest : public ReentryFixture,
                    public ::testing::WithParamInterface<std::tuple<ReentryCase, BatchCase>> {};

TEST_P(ReentryTest, HandlerIsRefusedAndTheBatchGoesOn) {
  const auto& [reentry, batch] = GetParam();
  std::vector<std::u16string> refusals;
  // The exception is caught inside the handler, so a refusal never travels up into the running
  // batch. Only refused calls leave a trace in the list.
  const auto tryReentry = [&](TZABaseArchiver& sender) {
    try {
      reentry.reenter(sender);
    } catch (const Exception& e) {
      refusals.push_back(e.Message());
    }
  };
  arc_.SetOnFileProgress([&](TZABaseArchiver& sender, const std::u16string&, double,
                             TZAProcessOperation, TZAProgressPhase phase, bool&) {
    if (phase == ppProcess) tryReentry(sender);
  });
  // Covers ppStart, a phase that the file progress handler above passes over.
  arc_.SetOnOverallProgress(
      [&](TZABaseArchiver& sender, double, TZAProcessOperation, TZAProgressPhase phase, bool&) {
        if (phase == ppStart) tryReentry(sender);
      });
  std::vector<int32_t> failures;
  // A re-entry that disturbed the decoding would surface here as an item failure, which is why the
  // list has to be empty at the end.
  arc_.SetOnProcessFileFailure([&](TZABaseArchiver&, const std::u16string&, TZAProcessOperation,
                                   int32_t native, int32_t, const std::u16string&,
                                   TZAAction& action) {
    failures.push_back(native);
    action = fxaIgnore;
  });

  const std::string decoded = batch.run(arc_);

  // Without this the loop below would pass with nothing to check, for instance if no progress
  // event had come.
  ASSERT_FALSE(refusals.empty());
  for (const std::u16string& message : refusals) {
    // For the Extract case this gives "Archive is busy: cannot extract from it while an extraction
    // or test is running".
    EXPECT_EQ(message, u"Archive is busy: cannot " + reentry.refused +
                           u" it while an extraction or test is running");
  }
  EXPECT_TRUE(failures.empty());
  // A close that took effect would clear Active, and a rename that took effect would leave
  // other.zip as the file name.
  EXPECT_TRUE(arc_.Active());
  EXPECT_EQ(arc_.FileName(), folder_.Engine("a.zip"));
  if (!decoded.empty()) {
    EXPECT_EQ(decoded, kFirst);
  }
  // Once the batch is over the same calls work again.
  arc_.SetOnFileProgress(nullptr);
  arc_.SetOnOverallProgress(nullptr);
  arc_.CloseArchive();
  EXPECT_FALSE(arc_.Active());
}

// Reads in binary mode so that no line ending is translated. A missing file gives an empty string,
// which differs from both items' contents.
std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The message names the operation and not the method called: SetActive(false) is refused as
// "close", ExtractToString as "extract from".
const ReentryCase kReentries[] = {
    {"Close", [](TZABaseArchiver& a) { a.CloseArchive(); }, u"close"},
    {"Open", [](TZABaseArchiver& a) { a.OpenArchive(); }, u"open"},
    {"OpenWithMode", [](TZABaseArchiver& a) { a.OpenArchive(0); }, u"open"},
    {"OpenStream",
     [](TZABaseArchiver& a) {
       // Lives only for this call, which the refusal leaves by an exception; nothing may go on
       // using the stream afterwards.
       TMemoryStream other;
       a.OpenArchive(&other, true);
     },
     u"open"},
    {"ActiveOff", [](TZABaseArchiver& a) { a.SetActive(false); }, u"close"},
    {"InMemory", [](TZABaseArchiver& a) { a.SetInMemory(true); }, u"move"},
    {"Rename", [](TZABaseArchiver& a) { a.SetFileName(u"other.zip"); }, u"rename"},
    // A batch inside a batch would run on the outer one's items and
    // counters.
    {"Extract", [](TZABaseArchiver& a) { a.ExtractFiles(u"*.*", DefaultSearchAttr, u""); },
     u"extract from"},
    {"Test", [](TZABaseArchiver& a) { a.TestFiles(); }, u"test"},
    {"ExtractToString",
     [](TZABaseArchiver& a) {
       std::u16string text;
       a.ExtractToString(u"second.txt", text);
     },
     u"extract from"},
};

// The first two batches run over both items and return an empty string; the last decodes only
// first.txt, the item large enough for several progress events, and returns its text.
const BatchCase kBatches[] = {
    {"ExtractFiles",
     [](TZABaseArchiver& a) {
       a.ExtractFiles(u"*.*", DefaultSearchAttr, u"");
       return std::string();
     }},
    {"TestFiles",
     [](TZABaseArchiver& a) {
       a.TestFiles(u"*.*", DefaultSearchAttr, u"");
       return std::string();
     }},
    {"ExtractToStream",
     [](TZABaseArchiver& a) {
       TStringStream out("");
       a.ExtractToStream(u"first.txt", out);
       return out.DataString();
     }},
};

// Ten re-entries times three batches make thirty tests, with names such as
// CloseDuringExtractFiles.
INSTANTIATE_TEST_SUITE_P(Handlers, ReentryTest,
                         ::testing::Combine(::testing::ValuesIn(kReentries),
                                            ::testing::ValuesIn(kBatches)),
                         [](const auto& caseInfo) {
                           return std::get<0>(caseInfo.param).name + "During" +
                                  std::get<1>(caseInfo.param).name;
                         });

// The outer batch keeps its own items and counters: its overall progress
// only grows, and it counts each of its items once.
TEST_F(ReentryFixture, ABatchStartedByAHandlerLeavesTheOuterBatchAsItWas) {
  std::vector<double> overall;
  int refused = 0;
  // The nested call comes from the confirmation event here, between items, and not from progress
  // in the middle of one.
  arc_.SetOnConfirmProcessFile(
      [&](TZABaseArchiver& sender, const std::u16string&, TZAProcessOperation, bool&) {
        try {
          sender.TestFiles(u"first.txt", DefaultSearchAttr, u"");
        } catch (const Exception&) {
          ++refused;
        }
      });
  arc_.SetOnOverallProgress([&](TZABaseArchiver&, double progress, TZAProcessOperation,
                                TZAProgressPhase, bool&) { overall.push_back(progress); });
  arc_.ExtractFiles(u"*.*", DefaultSearchAttr, u"");
  // Two items with one confirmation each, and the nested test is refused both times.
  EXPECT_EQ(refused, 2);
  // Equal neighbours are allowed, but a counter reset by the nested batch would show as a drop.
  EXPECT_TRUE(std::is_sorted(overall.begin(), overall.end()));
  // back() on an empty vector is undefined, and an empty list would also count as sorted.
  ASSERT_FALSE(overall.empty());
  EXPECT_EQ(overall.back(), 100.0);
  EXPECT_EQ(arc_.LastBatch().Extracted, 2);
  EXPECT_EQ(ReadAll(folder_.System("dest/second.txt")), kSecond);
}

TEST_F(ReentryFixture, ExtractedFilesAreWholeAfterARefusedClose) {
  // There is no filter on the phase, so a close is tried at every file progress event.
  // EXPECT_THROW swallows the exception, and the extraction carries on.
  arc_.SetOnFileProgress([](TZABaseArchiver& sender, const std::u16string&, double,
                            TZAProcessOperation, TZAProgressPhase,
                            bool&) { EXPECT_THROW(sender.CloseArchive(), Exception); });
  arc_.ExtractFiles(u"*.*", DefaultSearchAttr, u"");
  EXPECT_EQ(ReadAll(folder_.System("dest/first.txt")), kFirst);
  EXPECT_EQ(ReadAll(folder_.System("dest/second.txt")), kSecond);
}

TEST_F(ReentryFixture, ValidityCheckOfADamagedArchiveRefusesAClose) {
  test::ZipBuilder builder;
  builder.Add({.name = "a.txt", .content = kFirst, .method = 8});
  const test::BuiltZip zip = builder.Build();
  // No directory: the check rebuilds it and tests the items it finds.
  std::ofstream(folder_.System("damaged.zip"), std::ios::binary)
      << zip.bytes.substr(0, static_cast<size_t>(zip.centralDirOffset));
  // A separate archiver that is never opened by the test; the fixture's arc_ stays on a.zip.
  TZipArchiver checker(nullptr);
  checker.SetFileName(folder_.Engine("damaged.zip"));
  int refused = 0;
  checker.SetOnFileProgress([&](TZABaseArchiver& sender, const std::u16string&, double,
                                TZAProcessOperation, TZAProgressPhase, bool&) {
    try {
      sender.CloseArchive();
    } catch (const Exception&) {
      ++refused;
    }
  });
  EXPECT_TRUE(checker.IsValidArchiveFile());
  // The number of progress events depends on how the decoding is divided up, so only their
  // presence is checked.
  EXPECT_GT(refused, 0);
  // The check starts from a closed archiver and has to leave it closed, although the handler's own
  // closes were refused.
  EXPECT_FALSE(checker.Active());
}

}  // namespace
}  // namespace morvane
