// TJoinedFileStream: several files read as one stream, end to end, without
// copying them: a position maps to one of the files and the read goes
// there. Read-only; writes store nothing.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "morvane/streams.h"

namespace morvane {

class TJoinedFileStream : public TStream {
 public:
  // Opens each of FileNames in turn through the platform with Mode to learn
  // its size; the platform's open error passes through. Only one file is
  // kept open at a time, so a long set costs one handle. A file that
  // shrinks later ends the stream early; one that grows is read up to its
  // size at opening.
  TJoinedFileStream(Platform& APlatform, std::vector<std::u16string> FileNames, uint16_t Mode);
  ~TJoinedFileStream() override;

  int64_t Read(void* Buffer, int64_t Count) override;
  // Stores nothing: the joined files are never written.
  int64_t Write(const void* Buffer, int64_t Count) override;
  int64_t Seek(int64_t Offset, TSeekOrigin Origin) override;
  // Throws EWriteError.
  void SetSize(int64_t NewSize) override;
  int64_t Size() override { return starts_.back(); }

 private:
  // The file that holds Position, opened on demand.
  TFileStream& PartAt(size_t Index);
  size_t PartIndexOf(int64_t Position) const;

  Platform& platform_;
  std::vector<std::u16string> fileNames_;
  uint16_t mode_;
  // starts_[i] is where file i begins; the last entry is the total size.
  std::vector<int64_t> starts_;
  std::unique_ptr<TFileStream> open_;
  size_t openIndex_ = 0;
  int64_t position_ = 0;
};

}  // namespace morvane
