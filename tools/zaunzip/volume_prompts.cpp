#include "volume_prompts.h"

#include <system_error>

#include "display.h"
#include "morvane/utf.h"
#include "terminal.h"

namespace morvane::zaunzip {
namespace {

bool IsCancel(const std::u16string& answer) {
  return answer == u"c" || answer == u"C" || answer == u"cancel" || answer == u"Cancel";
}

std::string Question(const zip::DiskRequest& request) {
  switch (request.which) {
    case zip::DiskRequest::Which::first:
      return "Please insert the first disk";
    case zip::DiskRequest::Which::middle:
      return "Please insert disk #" + std::to_string(request.number);
    case zip::DiskRequest::Which::last:
      break;
  }
  return "Please insert the last disk";
}

bool Exists(const std::filesystem::path& file) {
  std::error_code error;
  return std::filesystem::exists(file, error);
}

}  // namespace

bool AskForDisk(zip::DiskRequest& request) {
  // The last disk holds the directory: it must hold the file before the
  // answer counts.
  const bool lastDisk = request.which == zip::DiskRequest::Which::last;
  std::string question = Question(request);
  for (;;) {
    // On a line of its own: a progress bar may hold the current one.
    const std::string prompt = "\n" + question + "\n[Enter] OK, [c] Cancel, or a path instead of " +
                               DisplayPath(request.file) + ": ";
    std::u16string answer;
    if (!AskOnTerminal(FromUtf8(prompt), true, answer) || IsCancel(answer)) return false;
    if (!answer.empty()) request.file = ToPath(answer);
    if (!lastDisk || Exists(request.file)) return true;
    question = "File '" + DisplayPath(request.file) +
               "' not found on inserted disk. Please insert last disk with required file";
  }
}

}  // namespace morvane::zaunzip
