/*
 * Adapts a platform file to a forward input, turning a negative result into EReadError so that 0
 * is left to mean the end.
 */
#include "archive/forward/forward_input.h"

#include <utility>

#include "morvane/exception.h"
#include "morvane/platform.h"

namespace morvane {

TPlatformFileInput::TPlatformFileInput(std::unique_ptr<PlatformFile> File)
    : file_(std::move(File)) {}

TPlatformFileInput::~TPlatformFileInput() = default;

int64_t TPlatformFileInput::Read(unsigned char* Buffer, int64_t Count) {
  const int64_t got = file_->Read(Buffer, Count);
  if (got < 0) throw EReadError();
  return got;
}

}  // namespace morvane
