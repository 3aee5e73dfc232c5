/*
 * Keeps temporary files in one shared record, from which each is forgotten by its slot, so that
 * those left can be unlinked together.
 */
#include "platform/posix/posix_temporaries.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "morvane/platform.h"
#include "platform/temporary_record.h"

namespace morvane {

namespace {

TemporaryRecord<TemporaryEntry, kRecordedTemporaries> gTemporaries;

}  // namespace

TemporaryEntry EntryOf(int folder, const std::string& name) {
  TemporaryEntry entry{folder, {}};
  // Stops short of the last byte, zeroed above, so even a cut name ends in a null.
  std::memcpy(entry.name, name.data(), std::min(name.size(), kTemporaryNameLength));
  return entry;
}

RecordedTemporary::RecordedTemporary(const TemporaryEntry& entry)
    : slot_(gTemporaries.Add(entry)) {}

void RecordedTemporary::Forget() {
  gTemporaries.Forget(slot_);
  slot_ = -1;
}

void RemoveConfinedTemporaries() noexcept {
  // unlinkat may change errno, which code interrupted by a signal could still need.
  const int savedError = errno;
  gTemporaries.RemoveAll(
      [](const TemporaryEntry& entry) { ::unlinkat(entry.folder, entry.name, 0); });
  errno = savedError;
}

}  // namespace morvane
