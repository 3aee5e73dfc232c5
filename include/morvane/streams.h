// The stream family the engine reads archives from and writes items to.
#pragma once

#include "morvane/export.h"

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "morvane/platform.h"

namespace morvane {

class MORVANE_API TStream {
 public:
  virtual ~TStream();

  // Reads up to Count bytes; returns how many arrived (0 at the end).
  virtual int64_t Read(void* Buffer, int64_t Count) = 0;
  // Writes up to Count bytes; returns how many were stored.
  virtual int64_t Write(const void* Buffer, int64_t Count) = 0;
  // Returns the new position.
  virtual int64_t Seek(int64_t Offset, TSeekOrigin Origin) = 0;
  virtual void SetSize(int64_t NewSize) = 0;
  virtual int64_t Size();

  int64_t Position() { return Seek(0, TSeekOrigin::soCurrent); }
  void SetPosition(int64_t Pos) { Seek(Pos, TSeekOrigin::soBeginning); }

  // Reads exactly Count bytes or throws EReadError.
  void ReadBuffer(void* Buffer, int64_t Count);
  // The next Count bytes where the stream already holds them in memory, and
  // the position moves past them: a read without a copy. Nothing (and no
  // move) unless it holds them all there; they stay valid until the stream
  // is written or destroyed.
  virtual std::span<const unsigned char> View(int64_t Count);
  // Writes exactly Count bytes or throws EWriteError.
  void WriteBuffer(const void* Buffer, int64_t Count);

 protected:
  // Where a seek by Offset from Origin lands for a stream at Current: never
  // before the start.
  int64_t SeekTarget(int64_t Current, int64_t Offset, TSeekOrigin Origin);
};

// A file opened through the platform with a file-mode word. Reads are
// buffered so that the many small reads of directory parsing cost few
// system calls; writes go straight to the file. Read throws EReadError when
// the file reports an error: a short count means only the end of the file.
class MORVANE_API TFileStream : public TStream {
 public:
  // Throws EFOpenError / EFCreateError when the file cannot be opened.
  TFileStream(Platform& platform, const std::u16string& FileName, uint16_t Mode);
  // Takes over a file the platform has already opened as FileName.
  TFileStream(std::unique_ptr<PlatformFile> File, const std::u16string& FileName);
  ~TFileStream() override;

  int64_t Read(void* Buffer, int64_t Count) override;
  int64_t Write(const void* Buffer, int64_t Count) override;
  int64_t Seek(int64_t Offset, TSeekOrigin Origin) override;
  void SetSize(int64_t NewSize) override;
  int64_t Size() override;
  // From the file mapped, where the platform maps it (PlatformFile::View).
  std::span<const unsigned char> View(int64_t Count) override;

  const std::u16string& FileName() const { return FFileName; }
  PlatformFile& Handle() { return *file_; }

 private:
  void DropReadBuffer();
  bool MoveHandleToPosition();

  std::u16string FFileName;
  std::unique_ptr<PlatformFile> file_;
  // The file mapped, asked for at the first view; false once refused.
  std::unique_ptr<FileView> view_;
  bool mayView_ = true;
  int64_t position_ = 0;  // logical position seen by the caller
  // Read buffer: bytes [bufferStart_, bufferStart_ + buffer_.size()).
  std::vector<unsigned char> buffer_;
  int64_t bufferStart_ = 0;
  int64_t filePos_ = 0;  // where the handle stands; -1 when unknown
};

// A growable stream in memory.
class MORVANE_API TMemoryStream : public TStream {
 public:
  int64_t Read(void* Buffer, int64_t Count) override;
  int64_t Write(const void* Buffer, int64_t Count) override;
  int64_t Seek(int64_t Offset, TSeekOrigin Origin) override;
  void SetSize(int64_t NewSize) override;
  int64_t Size() override { return DataSize(); }
  std::span<const unsigned char> View(int64_t Count) override;

  const unsigned char* Memory() const { return data_.data(); }
  int64_t DataSize() const { return static_cast<int64_t>(data_.size()); }
  void Clear();

 private:
  std::vector<unsigned char> data_;
  int64_t position_ = 0;
};

// Accepts every write and discards it; reads report the requested count
// without touching the buffer; its position is always 0.
class MORVANE_API TNullStream : public TStream {
 public:
  int64_t Read(void* Buffer, int64_t Count) override;
  int64_t Write(const void* Buffer, int64_t Count) override;
  int64_t Seek(int64_t Offset, TSeekOrigin Origin) override;
  void SetSize(int64_t NewSize) override;
};

// A memory stream over a byte string (text in the system code page).
class MORVANE_API TStringStream : public TMemoryStream {
 public:
  TStringStream() = default;
  explicit TStringStream(const std::string& Data);
  std::string DataString() const;
};

}  // namespace morvane
