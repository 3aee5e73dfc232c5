// The engine's built-in prompts as windows on a screen. Each prompt is
// brought up through the component with no handler assigned, read back
// control by control, photographed, answered as a person would answer it,
// and the answer's effect on the engine is checked. Every prompt's layout
// is also written to layout.txt beside the screenshots.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "archive/zip_builder.h"
#include "folder_contents.h"
#include "morvane/za_const.h"
#include "morvane/za_except.h"
#include "morvane/zip_archiver.h"
#include "prompt_driver.h"
#include "test_data.h"

namespace morvane {
namespace {

using test::Click;
using test::CloseBox;
using test::FilesBelow;
using test::Press;
using test::PromptDriver;
using test::ReadFile;
using test::ScratchFolder;
using test::TDialogUnits;
using test::TPromptControl;
using test::TPromptStep;
using test::TPromptView;
using test::TSeenPrompt;
using test::ZipBuilder;
using test::ZipEntry;

const std::wstring kConfirm = L"Confirm";

// Copies code unit by code unit. wchar_t holds 16 bits on Windows, so surrogate pairs come through
// unchanged.
std::wstring Wide(const std::u16string& text) { return {text.begin(), text.end()}; }

std::vector<std::wstring> Captions(const TPromptView& view) {
  std::vector<std::wstring> captions;
  for (const TPromptControl& button : view.buttons) captions.push_back(button.text);
  return captions;
}

// Gathers everything that takes up space in the prompt, so that the overlap check and the layout
// report see the same list. The icon is kept apart in the view and has no text of its own, so it
// gets an entry with id 0 and the text "icon".
std::vector<TPromptControl> AllControls(const TPromptView& view) {
  std::vector<TPromptControl> all = view.texts;
  all.insert(all.end(), view.buttons.begin(), view.buttons.end());
  for (const auto& edit : view.edits) all.push_back(edit.control);
  if (view.icon != nullptr) all.push_back({0, L"icon", view.iconRect});
  return all;
}

// Shared edges count as inside: right and bottom lie one past the last pixel, so a control may end
// exactly at the client's edge.
bool Inside(const RECT& inner, const RECT& outer) {
  return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right &&
         inner.bottom <= outer.bottom;
}

// IntersectRect gives zero for an empty intersection, so controls that merely touch, such as 0 to
// 50 beside 50 to 90, do not overlap.
bool Overlap(const RECT& a, const RECT& b) {
  RECT common;
  return ::IntersectRect(&common, &a, &b) != 0;
}

// What a person needs to read a prompt and press its buttons: every control
// within the client area, none covering another, every text with room for
// all of its lines.
void ExpectReadable(const TSeenPrompt& seen) {
  SCOPED_TRACE(seen.name);
  // Control rectangles are relative to the prompt's client area, so the area they must fit starts
  // at 0,0.
  const RECT client{0, 0, seen.view.client.cx, seen.view.client.cy};
  const std::vector<TPromptControl> all = AllControls(seen.view);
  for (size_t i = 0; i < all.size(); ++i) {
    EXPECT_TRUE(Inside(all[i].rect, client)) << "outside the prompt: " << all[i].text.size();
    for (size_t j = i + 1; j < all.size(); ++j) EXPECT_FALSE(Overlap(all[i].rect, all[j].rect));
  }
  // textSize is what the text needs when wrapped at the control's present width. A control lower
  // than that would hide its last lines even though it lies inside the prompt.
  for (const TPromptControl& text : seen.view.texts) {
    EXPECT_GE(text.rect.bottom - text.rect.top, text.textSize.cy) << "lines cut off";
  }
}

// A question with a text above a row of buttons.
void ExpectMessagePrompt(const TSeenPrompt& seen, const std::u16string& text,
                         const std::vector<std::wstring>& buttons) {
  SCOPED_TRACE(seen.name);
  EXPECT_EQ(seen.view.title, kConfirm);
  // Guards the index below. A fatal assertion leaves only this helper, so the calling test goes on
  // with its own checks.
  ASSERT_EQ(seen.view.texts.size(), 1u);
  EXPECT_EQ(seen.view.texts[0].text, Wide(text));
  EXPECT_EQ(Captions(seen.view), buttons);
  EXPECT_TRUE(seen.view.edits.empty());
  // Windows shares its stock icons and returns the same handle for each load, so comparing handles
  // identifies the picture.
  EXPECT_EQ(seen.view.icon, ::LoadIconW(nullptr, IDI_QUESTION)) << "no question mark";
  EXPECT_TRUE(seen.closed) << "the answer did not close it";
  ExpectReadable(seen);
}

// Positions are given in dialog units and converted with the prompt's own measured font, so the
// expected pixels follow the font instead of being fixed.
void ExpectAt(const RECT& rect, const TDialogUnits& units, int left, int top) {
  EXPECT_EQ(rect.left, units.Horizontal(left));
  EXPECT_EQ(rect.top, units.Vertical(top));
}

void ExpectPlaced(const RECT& rect, const TDialogUnits& units, int left, int top, int width,
                  int height) {
  ExpectAt(rect, units, left, top);
  EXPECT_EQ(rect.right - rect.left, units.Horizontal(width));
  EXPECT_EQ(rect.bottom - rect.top, units.Vertical(height));
}

// The password prompt's fixed layout, in the dialog units of its own font.
void ExpectPasswordPrompt(const TSeenPrompt& seen, const std::u16string& caption) {
  SCOPED_TRACE(seen.name);
  const TPromptView& view = seen.view;
  const TDialogUnits& units = seen.units;
  EXPECT_EQ(view.title, Wide(caption));
  EXPECT_EQ(view.client.cx, units.Horizontal(180));
  EXPECT_EQ(view.client.cy, units.Vertical(63));
  const RECT& screen = view.screen;
  // The sum of two edges is twice the centre, which avoids halving. The tolerance covers an odd
  // pixel: a 301 pixel wide window on a 1024 pixel screen may sit at 361 to 662, a sum of 1023
  // against 1024.
  EXPECT_NEAR(view.window.left + view.window.right, screen.left + screen.right, 1) << "off centre";
  EXPECT_NEAR(view.window.top + view.window.bottom, screen.top + screen.bottom, 1) << "off centre";

  ASSERT_EQ(view.texts.size(), 1u);
  const TPromptControl& label = view.texts[0];
  EXPECT_EQ(label.text, L"Enter password: ");
  ExpectAt(label.rect, units, 8, 8);
  // The label has no fixed size in dialog units; it must match the measured text exactly, where
  // ExpectReadable would accept a larger one.
  EXPECT_EQ(label.rect.right - label.rect.left, label.textSize.cx) << "not sized to its text";
  EXPECT_EQ(label.rect.bottom - label.rect.top, label.textSize.cy) << "not sized to its text";

  ASSERT_EQ(view.edits.size(), 1u);
  const test::TPromptEdit& edit = view.edits[0];
  // The box is aligned with the label itself, so both must have landed on the same pixel column.
  EXPECT_EQ(edit.control.rect.left, label.rect.left);
  EXPECT_EQ(edit.control.rect.top, units.Vertical(19));
  EXPECT_EQ(edit.control.rect.right - edit.control.rect.left, units.Horizontal(164));
  EXPECT_TRUE(edit.control.style & ES_PASSWORD);
  EXPECT_EQ(edit.passwordChar, L'*');
  EXPECT_EQ(edit.limit, 255);
  EXPECT_EQ(edit.control.text, L"");

  // Fatal, because the checks below index both buttons.
  ASSERT_EQ(Captions(view), (std::vector<std::wstring>{L"OK", L"Cancel"}));
  // The two buttons are centred as a pair: 38 units of margin, 50 of button, a gap of 4 and 50 of
  // button end at 142, which leaves 38 of the 180 units.
  ExpectPlaced(view.buttons[0].rect, units, 38, 41, 50, 14);
  ExpectPlaced(view.buttons[1].rect, units, 92, 41, 50, 14);
  EXPECT_EQ(view.buttons[0].id, IDOK);
  EXPECT_EQ(view.buttons[1].id, IDCANCEL);  // Escape presses it
  EXPECT_EQ(view.defaultId, IDOK);          // Enter presses it
  EXPECT_TRUE(seen.closed) << "the answer did not close it";
  ExpectReadable(seen);
}

// One line per control: its text, its place in pixels and in the prompt's
// dialog units.
std::string DescribeLayout(const TSeenPrompt& seen) {
  const TDialogUnits& u = seen.units;
  // Converts pixels back to dialog units: a horizontal unit is a quarter of u.x and a vertical one
  // an eighth of u.y. With u.x at 6, a left edge of 57 pixels becomes 57 * 4 / 6 = 38. The
  // floating-point factors keep fractions, so a control off the unit grid shows up in the report.
  const auto dlu = [&](const RECT& r) {
    std::ostringstream out;
    // Three significant digits, not three decimals: 12.345 is written as 12.3. The pixel values
    // are integers and are not affected.
    out.precision(3);
    out << "px " << r.left << "," << r.top << " " << r.right - r.left << "x" << r.bottom - r.top
        << " = dlu " << r.left * 4.0 / u.x << "," << r.top * 8.0 / u.y << " "
        << (r.right - r.left) * 4.0 / u.x << "x" << (r.bottom - r.top) * 8.0 / u.y;
    return out.str();
  };
  // Keeps each control on one line of the report: a carriage return becomes a space and a line
  // feed a bar. Other characters are cut to their low byte, which keeps ASCII text intact.
  const auto narrow = [](const std::wstring& text) {
    std::string out;
    for (const wchar_t c : text) out += c == L'\r' ? ' ' : c == L'\n' ? '|' : static_cast<char>(c);
    return out;
  };
  std::ostringstream out;
  out << "[" << seen.name << "] \"" << narrow(seen.view.title) << "\" units " << u.x << "x" << u.y
      << " (system " << seen.systemUnits.cx << "x" << seen.systemUnits.cy << ")\n"
      << "  client " << dlu({0, 0, seen.view.client.cx, seen.view.client.cy}) << "\n";
  for (const TPromptControl& control : AllControls(seen.view)) {
    out << "  \"" << narrow(control.text) << "\" " << dlu(control.rect) << "\n";
  }
  return out.str();
}

// Each test hands its blocking engine call to Answering and then checks two things: what the
// prompts showed and what the answers did to the engine or the files.
class PromptScreensTest : public ::testing::Test {
 protected:
  // Runs operation while the driver answers the steps' prompts; gives the
  // prompts seen.
  template <typename Operation>
  std::vector<TSeenPrompt> Answering(std::vector<TPromptStep> steps, Operation operation) {
    // The driver has to be running before the operation starts, because the operation blocks in
    // the prompt's modal loop until the driver's thread answers. If the operation throws, the
    // driver's destructor still stops and joins the thread.
    PromptDriver driver(std::move(steps));
    operation();
    // A copy, since Finish returns a reference into the driver, which is gone when this method
    // returns.
    std::vector<TSeenPrompt> seen = driver.Finish();
    // Appending lets every call in the run add its prompts to the same file. Text from an earlier
    // run in that folder stays in front of it.
    std::ofstream layout(test::ScreenshotFolder() / "layout.txt", std::ios::app);
    for (const TSeenPrompt& prompt : seen) layout << DescribeLayout(prompt);
    return seen;
  }
};

// --- Processing failure -------------------------------------------------------

const std::u16string kChecksumFailure = EZAException(neInvalidCheckSum, nullptr).Message() +
                                        u". File processing error, possibly disk is full";

// One extraction: the answers in the order the prompts appear, and the files that must be in the
// output folder afterwards.
struct FailureCase {
  std::vector<TPromptStep> steps;
  std::vector<std::string> filesAfter;
};

// bad.txt fails its check, good.txt after it is intact: Retry asks again,
// Ignore goes on with good.txt, Abort ends the batch before it.
TEST_F(PromptScreensTest, FailurePromptRetriesIgnoresOrAborts) {
  const std::vector<FailureCase> cases = {
      {{{"failure-abort-retry-ignore", Click(L"Retry")}, {"failure-retried", Click(L"Ignore")}},
       {"good.txt"}},
      {{{"failure-abort", Click(L"Abort")}}, {}},
  };
  for (const FailureCase& c : cases) {
    ScratchFolder folder("prompt-failure");
    ZipEntry bad{"bad.txt", "content that fails its check"};
    // ZIP keeps an entry's CRC-32 at offset 16 of the central header and at offset 14 of the local
    // one. Both get the same wrong value, so the headers agree with each other and the mismatch
    // shows only against the extracted data.
    bad.patchCentral = [](std::string& h) { test::Poke(h, 16, test::Le32(0x12345678)); };
    bad.patchLocal = [](std::string& h) { test::Poke(h, 14, test::Le32(0x12345678)); };
    const std::string archive =
        ZipBuilder().Add(bad).Add({"good.txt", "intact content"}).Build().bytes;
    TZipArchiver arc(nullptr);
    arc.SetFileName(folder.Write("kit.zip", archive));
    arc.SetBaseDir(folder.Path("out"));
    arc.OpenArchive(fmOpenRead);
    const auto seen = Answering(c.steps, [&] { arc.ExtractFiles(u"*.*", DefaultSearchAttr, u""); });
    // Unexpected prompts are recorded as well, so this fails for a prompt too many as well as for
    // one too few.
    ASSERT_EQ(seen.size(), c.steps.size());
    for (const TSeenPrompt& prompt : seen) {
      ExpectMessagePrompt(prompt, kChecksumFailure, {L"Abort", L"Retry", L"Ignore"});
    }
    // This also proves that the rejected bad.txt leaves no file behind, whichever answer ended its
    // prompt.
    EXPECT_EQ(FilesBelow(folder.Path("out")), c.filesAfter);
  }
}

// A name too long to store offers no retry.
TEST_F(PromptScreensTest, FailurePromptWithoutRetry) {
  struct Case {
    TPromptStep step;
    TZAAction action;
  };
  // The close box must give the same result as Abort; a prompt closed without a choice does not
  // count as Ignore.
  const std::vector<Case> cases = {
      {{"failure-abort-ignore", Click(L"Ignore")}, fxaIgnore},
      {{"failure-abort-ignore-abort", Click(L"Abort")}, fxaAbort},
      {{"failure-abort-ignore-closed", CloseBox()}, fxaAbort},
  };
  const std::u16string name = u"docs\\a name that the archive cannot hold.txt";
  // The exception is built but not thrown. It supplies the codes and the message that the failure
  // handler is called with, and the prompt must show that message unchanged.
  const EZAException error(neFileNameTooLong, {name}, nullptr);
  for (const Case& c : cases) {
    TZipArchiver arc(nullptr);
    // fxaRetry is not the expected result of any case, so a handler that leaves action alone
    // cannot pass.
    TZAAction action = fxaRetry;
    const auto seen = Answering({c.step}, [&] {
      arc.DoOnProcessFileFailure(name, poAdd, error.NativeError, error.ErrorCode, error.Message(),
                                 action);
    });
    ASSERT_EQ(seen.size(), 1u);
    ExpectMessagePrompt(seen[0], error.Message(), {L"Abort", L"Ignore"});
    EXPECT_EQ(action, c.action) << c.step.name;
  }
}

// --- Overwrite ----------------------------------------------------------------

struct OverwriteCase {
  std::vector<TPromptStep> steps;
  std::string aAfter;
  std::string bAfter;
  // The "to All" answers are remembered by changing the archiver's own option; answers for a
  // single file must leave it at omPrompt.
  TZAOverwriteMode modeAfter;
};

// a.txt and b.txt exist: each answer decides for one file or for the rest.
TEST_F(PromptScreensTest, OverwriteQuestionDecidesWhatIsReplaced) {
  // The number of steps is part of the expectation. A "to All" answer settles b.txt as well, so
  // those cases have one prompt, while Yes and No are asked per file. Escape and the close box
  // count as No for one file: two prompts appear and both files stay old.
  const std::vector<OverwriteCase> cases = {
      {{{"overwrite", Click(L"Yes")}, {"overwrite-second", Click(L"No")}},
       "new a",
       "old",
       omPrompt},
      {{{"overwrite-no-to-all", Click(L"No to All")}}, "old", "old", omNever},
      {{{"overwrite-yes-to-all", Click(L"Yes to All")}}, "new a", "new b", omAlways},
      {{{"overwrite-escape", Press(VK_ESCAPE)}, {"overwrite-closed", CloseBox()}},
       "old",
       "old",
       omPrompt},
  };
  for (const OverwriteCase& c : cases) {
    ScratchFolder folder("prompt-overwrite");
    // The old files must be in place before extraction, since a conflict with them is what raises
    // the question.
    std::filesystem::create_directory(folder.Path("out"));
    folder.Write("out/a.txt", "old");
    folder.Write("out/b.txt", "old");
    const std::string archive =
        ZipBuilder().Add({"a.txt", "new a"}).Add({"b.txt", "new b"}).Build().bytes;
    TZipArchiver arc(nullptr);
    arc.SetFileName(folder.Write("kit.zip", archive));
    arc.SetBaseDir(folder.Path("out"));
    arc.Options().OverwriteMode = omPrompt;
    arc.OpenArchive(fmOpenRead);
    const auto seen = Answering(c.steps, [&] { arc.ExtractFiles(u"*.*", DefaultSearchAttr, u""); });
    ASSERT_EQ(seen.size(), c.steps.size());
    const std::vector<std::wstring> buttons = {L"Yes", L"No", L"No to All", L"Yes to All"};
    // The question names the full path of the file on disk first and the archive's entry second.
    ExpectMessagePrompt(
        seen[0], u"Overwrite file \"" + folder.Path("out\\a.txt") + u"\" with \"a.txt\"", buttons);
    // Only the cases that answer for a single file get as far as asking about b.txt.
    if (seen.size() > 1) {
      ExpectMessagePrompt(seen[1],
                          u"Overwrite file \"" + folder.Path("out\\b.txt") + u"\" with \"b.txt\"",
                          buttons);
    }
    // ReadPrompt sorts the buttons from left to right and the captions were checked above, so
    // buttons[0] is Yes. The ids are compared because the default button is reported by id.
    EXPECT_EQ(seen[0].view.defaultId, seen[0].view.buttons[0].id) << "Yes is not the default";
    EXPECT_EQ(ReadFile(folder.Path("out/a.txt")), c.aAfter);
    EXPECT_EQ(ReadFile(folder.Path("out/b.txt")), c.bAfter);
    EXPECT_EQ(arc.Options().OverwriteMode, c.modeAfter);
  }
}

// --- Password -----------------------------------------------------------------

const std::filesystem::path kEncryptedFixtures = test::TestData() / "fixtures" / "encryption";
// Both password tests start with this item, so their first prompts carry the same caption. A wrong
// password must bring it back for the same item.
const std::u16string kFirstCaption = u"Password for \"random.bin\"";

// Types text into the password box, photographs it as screenshot.bmp and
// records what the box then holds.
std::function<void(HWND)> TypeThen(const std::wstring& text, const std::string& screenshot,
                                   test::TPromptEdit& typed, std::function<void(HWND)> then) {
  // The step runs later on the driver's thread, so text, screenshot and then are captured by copy.
  // typed refers to the caller's variable, which must outlive the driver.
  return [=, &typed](HWND prompt) {
    test::TypeText(prompt, text);
    // The box has to be read and photographed before then runs, because then closes the prompt.
    // at(0) throws if the prompt has no edit box.
    typed = test::ReadPrompt(prompt).edits.at(0);
    test::SaveScreenshot(prompt, test::ScreenshotFolder() / (screenshot + ".bmp"));
    then(prompt);
  };
}

// No password set: a wrong one brings the prompt back, the right one opens
// every item that shares it without asking again.
TEST_F(PromptScreensTest, PasswordPromptAsksUntilThePasswordIsRight) {
  ScratchFolder folder("prompt-password");
  TZipArchiver arc(nullptr);
  arc.SetFileName((kEncryptedFixtures / "classic_7z.zip").u16string());
  arc.SetBaseDir(folder.Path("out"));
  arc.OpenArchive(fmOpenRead);
  // Written on the driver's thread and read below only after Answering has returned, when that
  // thread has been joined.
  test::TPromptEdit typed;
  const auto seen = Answering(
      {{"password", TypeThen(L"wrong", "password-typed", typed, Press(VK_RETURN))},
       {"password-again", TypeThen(L"secret", "password-again-typed", typed, Click(L"OK"))}},
      [&] { arc.ExtractFiles(u"*.*", DefaultSearchAttr, u""); });
  ASSERT_EQ(seen.size(), 2u);
  ExpectPasswordPrompt(seen[0], kFirstCaption);
  ExpectPasswordPrompt(seen[1], kFirstCaption);
  // Each step overwrites typed, so this is the second prompt's box. The password character hides
  // the text on screen only; reading the control gives the real characters.
  EXPECT_EQ(typed.control.text, L"secret");
  EXPECT_EQ(typed.passwordChar, L'*');
  // The accepted password stays with the archiver, which is how text.txt is extracted without a
  // third prompt.
  EXPECT_EQ(arc.Password(), "secret");
  EXPECT_EQ(FilesBelow(folder.Path("out")), (std::vector<std::string>{"random.bin", "text.txt"}));
  EXPECT_EQ(ReadFile(folder.Path("out/text.txt")), ReadFile(kEncryptedFixtures / "text.txt"));
  EXPECT_EQ(ReadFile(folder.Path("out/random.bin")), ReadFile(kEncryptedFixtures / "random.bin"));
}

// Cancel, or Escape, skips the item; the next item asks for itself.
TEST_F(PromptScreensTest, PasswordPromptCancelSkipsTheItem) {
  ScratchFolder folder("prompt-password-cancel");
  TZipArchiver arc(nullptr);
  arc.SetFileName((kEncryptedFixtures / "classic_7z.zip").u16string());
  arc.SetBaseDir(folder.Path("out"));
  arc.OpenArchive(fmOpenRead);
  const auto seen =
      Answering({{"password-cancel", Click(L"Cancel")}, {"password-escape", Press(VK_ESCAPE)}},
                [&] { arc.ExtractFiles(u"*.*", DefaultSearchAttr, u""); });
  ASSERT_EQ(seen.size(), 2u);
  ExpectPasswordPrompt(seen[0], kFirstCaption);
  // The caption has moved on to the second item: cancelling skipped random.bin without ending the
  // batch, and no password was carried over.
  ExpectPasswordPrompt(seen[1], u"Password for \"text.txt\"");
  EXPECT_EQ(arc.Password(), "");
  // Whether the output folder is created when every item is skipped is left open; if it exists, it
  // must be empty. The existence test comes first so that a missing folder is never listed.
  EXPECT_TRUE(!std::filesystem::exists(folder.Path("out")) ||
              FilesBelow(folder.Path("out")).empty());
}

// --- Disk full and volumes ----------------------------------------------------

// The drive of the test's folders holds removable media with little room.
class RemovablePlatform : public PlatformWrapper {
 public:
  // Far below the 1457664 bytes that the disk-full prompt asks for, and quoted in that prompt as
  // the space available.
  static constexpr int64_t kFreeBytes = 1024;

  explicit RemovablePlatform(std::u16string drive)
      : PlatformWrapper(Platform::Default()), drive_(std::move(drive)) {}
  // Compares the whole name without regard to case: "a:" matches "A:", but "A:\" does not. drive_
  // must therefore be the letter and colon alone.
  bool IsRemovableDrive(const std::u16string& drive) override {
    return _wcsicmp(Wide(drive).c_str(), Wide(drive_).c_str()) == 0;
  }
  int64_t DiskFree(const std::u16string&) override { return kFreeBytes; }

 private:
  std::u16string drive_;
};

TEST_F(PromptScreensTest, DiskFullPromptGoesOnOrCancels) {
  struct Case {
    TPromptStep step;
    bool cancel;
  };
  const std::vector<Case> cases = {
      {{"disk-full", Click(L"OK")}, false},
      {{"disk-full-cancel", Click(L"Cancel")}, true},
  };
  for (const Case& c : cases) {
    RemovablePlatform platform(u"A:");
    TZipArchiver arc(nullptr, platform);
    arc.SetSpanningMode(smSpanning);
    arc.SpanningOptions().SetVolumeSize(vs1_44MB);
    // Starts as the opposite of the expected answer, so the test passes only if the handler writes
    // the variable in both cases.
    bool cancel = !c.cancel;
    // The handler is called directly with a path on A:, the drive that this platform reports as
    // removable.
    const auto seen = Answering({c.step}, [&] { arc.DoOnDiskFull(0, u"A:\\kit.zip", cancel); });
    ASSERT_EQ(seen.size(), 1u);
    ExpectMessagePrompt(seen[0],
                        u"Disk is full. Required free space: 1457664 bytes, but available only: "
                        u"1024 bytes. Clean the disk or find another blank disk",
                        {L"OK", L"Cancel"});
    EXPECT_EQ(cancel, c.cancel) << c.step.name;
  }
}

// The archive is missing from a removable drive: the user is asked for the
// last disk until the file is there, or until Cancel.
TEST_F(PromptScreensTest, LastDiskPromptWaitsForTheDisk) {
  ScratchFolder folder("prompt-volume");
  const std::u16string kit = folder.Path("kit.zip");
  const std::string archive = ZipBuilder().Add({"a.txt", "on the last disk"}).Build().bytes;
  // The file is written before the click, because OK makes the engine look for it again at once.
  // This runs on the driver's thread while the test's thread is blocked in OpenArchive, so the two
  // do not use folder at the same moment.
  const auto insertDisk = [&](HWND prompt) {
    folder.Write("kit.zip", archive);
    test::ClickButton(prompt, L"OK");
  };
  // Takes the letter and colon from the scratch folder's path, so the drive the test really runs
  // on is treated as removable.
  RemovablePlatform platform(kit.substr(0, 2));
  TZipArchiver arc(nullptr, platform);
  arc.SetFileName(kit);
  // The first OK comes with no disk inserted, so the engine asks again, this time naming the
  // missing file. The second step supplies it and opening succeeds without a third prompt.
  const auto seen =
      Answering({{"volume-last-disk", Click(L"OK")}, {"volume-file-not-found", insertDisk}},
                [&] { arc.OpenArchive(fmOpenRead); });
  ASSERT_EQ(seen.size(), 2u);
  ExpectMessagePrompt(seen[0], u"Please insert the last disk", {L"OK", L"Cancel"});
  ExpectMessagePrompt(seen[1],
                      u"File '" + kit +
                          u"' not found on inserted disk. Please insert last disk with required "
                          u"file",
                      {L"OK", L"Cancel"});
  EXPECT_TRUE(arc.Active());
  EXPECT_EQ(arc.FileCount(), 1);

  // A fresh archiver with a file that is never written, so that Cancel is the only way out of the
  // request.
  TZipArchiver cancelled(nullptr, platform);
  cancelled.SetFileName(folder.Path("other.zip"));
  int32_t native = 0;
  const auto seenCancelled = Answering({{"volume-last-disk-cancel", Click(L"Cancel")}}, [&] {
    // The exception is caught inside the operation so that Answering can still return the prompts
    // it saw. Without an exception, native stays 0 and the check below fails.
    try {
      cancelled.OpenArchive(fmOpenRead);
    } catch (const EZAException& e) {
      native = e.NativeError;
    }
  });
  ASSERT_EQ(seenCancelled.size(), 1u);
  EXPECT_EQ(native, neVolumeRequestCancelled);
  EXPECT_FALSE(cancelled.Active());
}

// The other disks of a spanned archive, counted from 1 for the user.
TEST_F(PromptScreensTest, DiskPromptsNameTheDisk) {
  struct Case {
    TPromptStep step;
    std::u16string text;
    // Wraps the engine's three request methods in one signature, so that the loop can treat every
    // kind of disk alike.
    std::function<void(TZipArchiver&, std::u16string&, bool&)> request;
    bool cancel;
  };
  const std::vector<Case> cases = {
      {{"volume-first-disk", Click(L"OK")},
       u"Please insert the first disk",
       [](TZipArchiver& arc, std::u16string& name, bool& cancel) {
         arc.DoOnRequestFirstVolume(name, cancel);
       },
       false},
      {{"volume-middle-disk", Click(L"Cancel")},
       u"Please insert disk #2",
       [](TZipArchiver& arc, std::u16string& name, bool& cancel) {
         // Volumes are numbered from 0 in the engine and from 1 in the prompt: volume 1 is asked
         // for as disk #2.
         arc.DoOnRequestMiddleVolume(1, name, cancel);
       },
       true},
      {{"volume-blank-disk", Click(L"OK")},
       u"Please insert a blank disk #3",
       [](TZipArchiver& arc, std::u16string& name, bool& cancel) {
         // By the same rule volume 2 becomes blank disk #3.
         arc.DoOnRequestBlankVolume(2, name, cancel);
       },
       false},
  };
  for (const Case& c : cases) {
    TZipArchiver arc(nullptr);
    // No archive is opened here. The name and the spanning mode are set because the requests are
    // made on an archiver that is working with a spanned archive.
    arc.SetFileName(u"A:\\kit.zip");
    arc.SetSpanningMode(smSpanning);
    std::u16string name = arc.FileName();
    bool cancel = !c.cancel;
    const auto seen = Answering({c.step}, [&] { c.request(arc, name, cancel); });
    ASSERT_EQ(seen.size(), 1u);
    ExpectMessagePrompt(seen[0], c.text, {L"OK", L"Cancel"});
    EXPECT_EQ(cancel, c.cancel) << c.step.name;
  }
}

}  // namespace
}  // namespace morvane
