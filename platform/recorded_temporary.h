// Keeps a temporary file in the process's record while it lives, so that a
// process about to end on a signal or a console interrupt removes it
// (RemoveConfinedTemporaries).
#pragma once

namespace morvane {

// What the record keeps of a temporary, per platform (posix_temporaries.h,
// win32_temporaries.h).
struct TemporaryEntry;

class RecordedTemporary {
 public:
  // REQUIRES: what entry names stays open while it is recorded.
  explicit RecordedTemporary(const TemporaryEntry& entry);
  ~RecordedTemporary() { Forget(); }
  RecordedTemporary(const RecordedTemporary&) = delete;
  RecordedTemporary& operator=(const RecordedTemporary&) = delete;

  // Takes the temporary out of the record: it was renamed or removed.
  void Forget();

 private:
  int slot_;
};

}  // namespace morvane
