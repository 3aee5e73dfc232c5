/*
 * Provides seekable byte streams over a platform file, over memory, over a string's bytes and over
 * nothing at all. The file stream keeps two positions: the caller's, which Seek changes without
 * moving the handle, and the handle's, brought level just before the file is read or written.
 * Small reads are served from one buffer that knows the file offset it starts at; writing and
 * resizing drop it, so that it does not stand for replaced bytes. ReadBuffer and WriteBuffer turn
 * short transfers into complete ones or an exception.
 */
#include "morvane/streams.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "morvane/exception.h"

namespace morvane {

namespace {
// Both the size of one buffered fill and the smallest remaining request that bypasses the buffer.
constexpr size_t kReadBufferSize = 64 * 1024;
}  // namespace

TStream::~TStream() = default;

// Measures by seeking to the end and back. A class whose Seek goes through SeekTarget needs its
// own Size, as TFileStream has: SeekTarget asks Size for soEnd, and the two would call each other
// without end.
int64_t TStream::Size() {
  const int64_t pos = Seek(0, TSeekOrigin::soCurrent);
  const int64_t size = Seek(0, TSeekOrigin::soEnd);
  Seek(pos, TSeekOrigin::soBeginning);
  return size;
}

// An empty span means no view is to be had; the position has not moved, so the caller can still
// Read.
std::span<const unsigned char> TStream::View(int64_t) { return {}; }

// Both loop, because a stream may hand out or take fewer bytes per call than
// asked (a pipe-like caller's stream); only no progress at all is a failure.
void TStream::ReadBuffer(void* Buffer, int64_t Count) {
  auto* out = static_cast<unsigned char*>(Buffer);
  while (Count > 0) {
    const int64_t n = Read(out, Count);
    if (n <= 0) throw EReadError();
    out += n;
    Count -= n;
  }
}

void TStream::WriteBuffer(const void* Buffer, int64_t Count) {
  const auto* in = static_cast<const unsigned char*>(Buffer);
  while (Count > 0) {
    const int64_t n = Write(in, Count);
    if (n <= 0) throw EWriteError();
    in += n;
    Count -= n;
  }
}

int64_t TStream::SeekTarget(int64_t Current, int64_t Offset, TSeekOrigin Origin) {
  int64_t target = Offset;
  if (Origin == TSeekOrigin::soCurrent) target = Current + Offset;
  if (Origin == TSeekOrigin::soEnd) target = Size() + Offset;
  // A target before the start becomes 0 (position 10, offset -25), while one past the end is let
  // through.
  return std::max<int64_t>(target, 0);
}

// --- TFileStream ---------------------------------------------------------------

TFileStream::TFileStream(Platform& platform, const std::u16string& FileName, uint16_t Mode)
    : FFileName(FileName), file_(platform.OpenFile(FileName, Mode)) {}

TFileStream::TFileStream(std::unique_ptr<PlatformFile> File, const std::u16string& FileName)
    : FFileName(FileName), file_(std::move(File)) {}

TFileStream::~TFileStream() = default;

void TFileStream::DropReadBuffer() {
  buffer_.clear();
  bufferStart_ = 0;
}

bool TFileStream::MoveHandleToPosition() {
  if (filePos_ == position_) return true;
  // What the file reports is kept even if it is not the wanted position; the mismatch makes the
  // next call seek again.
  filePos_ = file_->Seek(position_, TSeekOrigin::soBeginning);
  return filePos_ == position_;
}

int64_t TFileStream::Read(void* Buffer, int64_t Count) {
  auto* out = static_cast<unsigned char*>(Buffer);
  int64_t done = 0;
  while (done < Count) {
    const int64_t bufferEnd = bufferStart_ + static_cast<int64_t>(buffer_.size());
    // A dropped buffer starts and ends at 0, so no position falls inside it.
    if (position_ >= bufferStart_ && position_ < bufferEnd) {
      const int64_t n = std::min(Count - done, bufferEnd - position_);
      std::memcpy(out + done, buffer_.data() + (position_ - bufferStart_), static_cast<size_t>(n));
      done += n;
      position_ += n;
      continue;
    }
    if (!MoveHandleToPosition()) break;
    const int64_t wanted = Count - done;
    // The remainder decides, not the request: of 70000 bytes with 100 buffered, 100 are copied and
    // the other 69900 read directly.
    if (wanted >= static_cast<int64_t>(kReadBufferSize)) {
      // Large reads bypass the buffer: no copy on the bulk data path.
      const int64_t n = file_->Read(out + done, wanted);
      if (n < 0) throw EReadError();
      if (n == 0) break;
      filePos_ += n;
      done += n;
      position_ += n;
      continue;
    }
    buffer_.resize(kReadBufferSize);
    int64_t n = -1;
    try {
      n = file_->Read(buffer_.data(), kReadBufferSize);
    } catch (...) {
      // A file that raises its own error (a caller's source) must not
      // leave the buffer standing for bytes it never read.
      DropReadBuffer();
      throw;
    }
    if (n <= 0) DropReadBuffer();
    if (n < 0) throw EReadError();
    if (n == 0) break;
    // Cut to what arrived, since the buffer's size marks where its valid bytes end. After a first
    // 100-byte read at 0 from a large file, filePos_ can be 65536 while position_ is 100.
    buffer_.resize(static_cast<size_t>(n));
    bufferStart_ = position_;
    filePos_ = position_ + n;
  }
  return done;
}

int64_t TFileStream::Write(const void* Buffer, int64_t Count) {
  if (Count <= 0) return 0;
  DropReadBuffer();
  // Returning 0 makes WriteBuffer raise EWriteError.
  if (!MoveHandleToPosition()) return 0;
  const int64_t n = std::max<int64_t>(file_->Write(Buffer, Count), 0);
  position_ += n;
  filePos_ = position_;
  return n;
}

int64_t TFileStream::Seek(int64_t Offset, TSeekOrigin Origin) {
  position_ = SeekTarget(position_, Offset, Origin);
  return position_;
}

void TFileStream::SetSize(int64_t NewSize) {
  DropReadBuffer();
  // No position equals -1, so the next read or write has to seek, wherever resizing left the
  // handle.
  filePos_ = -1;
  if (!file_->SetSize(NewSize)) throw EWriteError();
  position_ = std::min(position_, NewSize);
}

int64_t TFileStream::Size() { return file_->Size(); }

std::span<const unsigned char> TFileStream::View(int64_t Count) {
  if (mayView_ && !view_) {
    // Asked for once: a null answer clears mayView_, and later calls do not try again.
    view_ = file_->View();
    mayView_ = view_ != nullptr;
  }
  if (!view_ || Count <= 0 || Count > view_->Size() - position_) return {};
  const std::span<const unsigned char> bytes(view_->Data() + position_, static_cast<size_t>(Count));
  position_ += Count;
  return bytes;
}

// --- TMemoryStream -------------------------------------------------------------

int64_t TMemoryStream::Read(void* Buffer, int64_t Count) {
  const int64_t size = Size();
  if (Count <= 0 || position_ >= size) return 0;
  const int64_t n = std::min(Count, size - position_);
  std::memcpy(Buffer, data_.data() + position_, static_cast<size_t>(n));
  position_ += n;
  return n;
}

int64_t TMemoryStream::Write(const void* Buffer, int64_t Count) {
  if (Count <= 0) return 0;
  // Writing past the end takes the gap into the data: size 10, position 12 and 4 bytes give size
  // 16. Writing inside the data never shortens it.
  const int64_t end = position_ + Count;
  if (end > Size()) data_.resize(static_cast<size_t>(end));
  std::memcpy(data_.data() + position_, Buffer, static_cast<size_t>(Count));
  position_ = end;
  return Count;
}

std::span<const unsigned char> TMemoryStream::View(int64_t Count) {
  if (Count <= 0 || Count > Size() - position_) return {};
  // The span points into data_, so a Write that grows it, SetSize or Clear can leave the span
  // dangling.
  const std::span<const unsigned char> bytes(data_.data() + position_, static_cast<size_t>(Count));
  position_ += Count;
  return bytes;
}

int64_t TMemoryStream::Seek(int64_t Offset, TSeekOrigin Origin) {
  position_ = SeekTarget(position_, Offset, Origin);
  return position_;
}

void TMemoryStream::SetSize(int64_t NewSize) {
  data_.resize(static_cast<size_t>(std::max<int64_t>(NewSize, 0)));
  position_ = std::min(position_, Size());
}

void TMemoryStream::Clear() {
  data_.clear();
  // clear alone would keep the capacity; this asks for the memory to be given back.
  data_.shrink_to_fit();
  position_ = 0;
}

// --- TNullStream ---------------------------------------------------------------

int64_t TNullStream::Read(void*, int64_t Count) { return Count; }
int64_t TNullStream::Write(const void*, int64_t Count) { return Count; }
int64_t TNullStream::Seek(int64_t, TSeekOrigin) { return 0; }
void TNullStream::SetSize(int64_t) {}

// --- TStringStream -------------------------------------------------------------

TStringStream::TStringStream(const std::string& Data) {
  WriteBuffer(Data.data(), static_cast<int64_t>(Data.size()));
  // WriteBuffer left the position at the end, where a Read would return 0.
  SetPosition(0);
}

std::string TStringStream::DataString() const {
  return std::string(reinterpret_cast<const char*>(Memory()), static_cast<size_t>(DataSize()));
}

}  // namespace morvane
