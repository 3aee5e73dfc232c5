#include "morvane/platform.h"

namespace morvane {

PlatformFile::~PlatformFile() = default;
Platform::~Platform() = default;
ConfinedFolders::~ConfinedFolders() = default;

bool PlatformFile::Place(ConfinedFolders*, const std::u16string&, bool, TConfinedError& error) {
  error = {TConfinedFailure::cfFile, u"The file is not a temporary of confined creation"};
  return false;
}

bool PlatformFile::FinishWriting(TConfinedError&) { return true; }

std::unique_ptr<FileView> PlatformFile::View() { return nullptr; }

FileView::~FileView() = default;

}  // namespace morvane
