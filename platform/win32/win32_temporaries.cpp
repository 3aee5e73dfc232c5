#include "platform/win32/win32_temporaries.h"

#include "platform/win32/windows_api.h"
#include "morvane/platform.h"
#include "platform/temporary_record.h"
#include "platform/win32/win32_file_information.h"

namespace morvane {

namespace {

TemporaryRecord<TemporaryEntry, kRecordedTemporaries> gTemporaries;

}  // namespace

RecordedTemporary::RecordedTemporary(const TemporaryEntry& entry)
    : slot_(gTemporaries.Add(entry)) {}

void RecordedTemporary::Forget() {
  gTemporaries.Forget(slot_);
  slot_ = -1;
}

// The handles stay open: the interrupted thread may still use them, and the
// files go when the process ends.
void RemoveConfinedTemporaries() noexcept {
  gTemporaries.RemoveAll([](const TemporaryEntry& entry) { MarkForDeletion(entry.file); });
}

}  // namespace morvane
