#include "volume_prompts.h"

#include "display.h"
#include "morvane/exception.h"
#include "morvane/file_helpers.h"
#include "morvane/za_except.h"
#include "terminal.h"

namespace morvane::zaunzip {
namespace {

bool IsCancel(const std::u16string& answer) {
  return answer == u"c" || answer == u"C" || answer == u"cancel" || answer == u"Cancel";
}

}  // namespace

VolumePrompts::VolumePrompts(TZABaseArchiver& archiver) : archiver_(archiver) {
  archiver_.SetOnRequestFirstVolume([this](TZABaseArchiver&, std::u16string& name, bool& cancel) {
    OnRequest(u"Please insert the first disk", false, name, cancel);
  });
  archiver_.SetOnRequestMiddleVolume(
      [this](TZABaseArchiver&, int32_t disk, std::u16string& name, bool& cancel) {
        OnRequest(ZAFormat(u"Please insert disk #%d", {int64_t{disk}}), false, name, cancel);
      });
  archiver_.SetOnRequestLastVolume([this](TZABaseArchiver&, std::u16string& name, bool& cancel) {
    OnRequest(u"Please insert the last disk", true, name, cancel);
  });
}

VolumePrompts::~VolumePrompts() {
  archiver_.SetOnRequestFirstVolume(nullptr);
  archiver_.SetOnRequestMiddleVolume(nullptr);
  archiver_.SetOnRequestLastVolume(nullptr);
}

void VolumePrompts::OnRequest(std::u16string question, bool lastDisk,
                              std::u16string& volumeFileName, bool& cancel) {
  Platform& platform = archiver_.GetPlatform();
  if (archiver_.SpanningMode() != smSpanning) {
    cancel = !platform.FileExists(volumeFileName);
    return;
  }
  for (;;) {
    // On a line of its own: a progress bar may hold the current one.
    const std::u16string prompt = u"\n" + question +
                                  u"\n[Enter] OK, [c] Cancel, or a path instead of " +
                                  FromUtf8(DisplayMessage(volumeFileName)) + u": ";
    std::u16string answer;
    if (!AskOnTerminal(prompt, true, answer) || IsCancel(answer)) {
      cancel = true;
      return;
    }
    if (!answer.empty()) volumeFileName = ZAToBackslashes(answer);
    if (!lastDisk || platform.FileExists(volumeFileName)) return;
    question = ZAFormat(
        u"File '%s' not found on inserted disk. Please insert "
        u"last disk with required file",
        {volumeFileName});
  }
}

}  // namespace morvane::zaunzip
