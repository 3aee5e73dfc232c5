// EntryStream::Impl: one entry read as a stream. It reads the archive
// through a source of its own (another handle, or volumes of its own), so
// that the reader's other calls may come between its reads, and pulls the
// entry's decoding chain from the top as the caller reads. It answers the
// decoder's questions as the reader's calls do: the reader's password in
// force first, then the call's callback or the reader's.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <system_error>

#include "archive/decode/decoder_events.h"
#include "archive/decode/item_pull.h"
#include "archive/decode/method_decompressors.h"
#include "archive/reader/archive_handle.h"
#include "morvane/zip.h"

namespace morvane {
class TZAArchiveReader;
}  // namespace morvane

namespace morvane::zip {

class TReaderPasswords;

struct EntryStream::Impl final : private TZADecoderEvents {
  // Opens AEntry, item ItemNo of Archive, for Options' password callback;
  // Archive and Passwords must outlive the stream. Raises the engine's
  // errors: those of the item's local header, its overlap and its method
  // (Deflate64), and of opening another handle.
  Impl(TZAArchiveReader& Archive, int32_t ItemNo, const Entry& AEntry, const Options& AOptions,
       TReaderPasswords& Passwords);
  ~Impl();

  std::size_t Read(std::span<std::byte> Buffer);

  Entry entry;

 private:
  // Raises the failure of the ended decoding, and keeps it for every later
  // read.
  [[noreturn]] void Fail(Error Failure);

  // --- TZADecoderEvents ---
  void ItemProgress(const TDirItem&, int64_t, int64_t, bool& Cancel) override { Cancel = false; }
  TZADiskFullAnswer DiskFull() override;
  std::string& Password() override { return password_; }
  bool PasswordEventSuppressed() const override { return false; }
  bool AskPassword(const TDirItem& Item) override;
  TAesKeyCache& AesKeyCache() override;

  TZAArchiveReader& archive_;
  TReaderPasswords& passwords_;
  Options call_;
  std::string password_;
  bool passwordGiven_ = false;
  std::unique_ptr<TZAArchiveHandle> source_;
  TMethodDecompressors decompressors_;
  std::optional<TItemPull> pull_;
  // What the last piece still holds for the next read.
  std::span<const unsigned char> rest_;
  std::optional<Error> failure_;
};

}  // namespace morvane::zip
