/*
 * Decodes one archive entry piece by piece, at the pace of the caller's reads. A read hands out
 * what is left of the last decoded piece and pulls another only once that is used up. When a pull
 * ends the decoding, its outcome is checked before the bytes it brought are handed out. A failure
 * is stored and thrown again by later reads. The public EntryStream calls do nothing but forward
 * to Impl.
 */
#include "archive/zip/entry_stream.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "archive/directory/dir_manager.h"
#include "archive/extract/indexed_decode.h"
#include "archive/reader/archive_reader.h"
#include "archive/zip/reader_passwords.h"
#include "archive/zip/zip_error.h"
#include "morvane/streams.h"
#include "morvane/za_const.h"
#include "morvane/za_except.h"

namespace morvane::zip {

EntryStream::Impl::Impl(TZAArchiveReader& Archive, int32_t ItemNo, const Entry& AEntry,
                        const Options& AOptions, TReaderPasswords& Passwords)
    : entry(AEntry),
      archive_(Archive),
      passwords_(Passwords),
      password_(Passwords.InForce()),
      passwordGiven_(!password_.empty()),
      source_(Archive.OpenAnotherSource()) {
  // Every archive the reader opens gives another source.
  if (!source_) throw EZAException(neArchiveNotOpen, nullptr);
  // Only the password callback is copied; the stream's own Options lets AskPassword call it long
  // after the caller's Options is gone.
  call_.password = AOptions.password;
  const TZADirectory& dir = *Archive.Directory();
  // Built last because it needs the checked source and the item's position. It is also declared
  // after source_ and decompressors_, so it is destroyed before them.
  pull_.emplace(*source_, dir, StandAtItem(*source_, dir, ItemNo), decompressors_,
                static_cast<TZADecoderEvents&>(*this));
}

EntryStream::Impl::~Impl() = default;

std::size_t EntryStream::Impl::Read(std::span<std::byte> Buffer) {
  // This check comes first, so even an empty buffer gets the stored failure.
  if (failure_) throw *failure_;
  if (Buffer.empty()) return 0;
  // At most one piece is pulled per call, so a read may return fewer bytes than the buffer holds.
  if (rest_.empty() && !pull_->Ended()) {
    try {
      rest_ = pull_->Next();
    } catch (...) {
      // RethrowAsError turns whatever was thrown into an Error that names the entry; it is caught
      // again here so that Fail can keep it.
      try {
        RethrowAsError(&entry);
      } catch (const Error& failure) {
        Fail(failure);
      }
    }
    if (pull_->Ended()) {
      // Reached once per stream, since the enclosing test lets no pull happen after the end. A
      // pull that throws leaves through Fail and does not get here.
      passwords_.CallEnded(call_, password_);
      const TDecodeOutcome& outcome = pull_->Outcome();
      if (outcome.Skipped)
        Fail(Error(NativeCode(neInvalidPassword), PasswordSkipText(entry, passwordGiven_)));
      if (!outcome.Intact)
        Fail(Error(NativeCode(neInvalidCheckSum),
                   FailureText(entry, neInvalidCheckSum,
                               ToUtf8(EZAException(neInvalidCheckSum, nullptr).Message()))));
    }
  }
  // Once the data has ended intact nothing is left.
  const std::size_t n = std::min(Buffer.size(), rest_.size());
  // Leaves before memcpy, which must not be given the null pointer an empty span may hold.
  if (n == 0) return 0;
  std::memcpy(Buffer.data(), rest_.data(), n);
  // A piece of 10 bytes read with a buffer of 4 gives 4, 4 and 2; the fourth read goes back to
  // pull_.
  rest_ = rest_.subspan(n);
  return n;
}

void EntryStream::Impl::Fail(Error Failure) {
  failure_ = std::move(Failure);
  // Drops the bytes of a piece whose entry turned out bad, so they are not handed out.
  rest_ = {};
  throw *failure_;
}

// The stream has no destination: the decoder writes nothing, no disk fills.
TZADiskFullAnswer EntryStream::Impl::DiskFull() { return TZADiskFullAnswer::kFail; }

// A program that hands back the password that just failed would be asked
// forever: that answer skips the entry, as an answer of none does.
bool EntryStream::Impl::AskPassword(const TDirItem&) {
  const std::optional<std::string> answer = passwords_.Ask(entry, call_);
  if (!answer || *answer == password_) return false;
  passwordGiven_ = true;
  // Password() returns this very string by reference, so storing the answer here is how the
  // decoder gets it.
  password_ = *answer;
  return true;
}

TAesKeyCache& EntryStream::Impl::AesKeyCache() { return archive_.KeyCache(); }

// --- EntryStream ------------------------------------------------------------------

EntryStream::EntryStream(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
// Only the pointer moves. Impl keeps its address, which matters because pull_ was given a
// reference to it as its events. The stream moved from has no Impl and must not be read.
EntryStream::EntryStream(EntryStream&& other) noexcept = default;
EntryStream& EntryStream::operator=(EntryStream&& other) noexcept = default;
EntryStream::~EntryStream() = default;

const Entry& EntryStream::entry() const noexcept { return impl_->entry; }

std::size_t EntryStream::read(std::span<std::byte> buffer) { return impl_->Read(buffer); }

// A result of 0 alone does not tell the end from a failure: check ec. Only Error becomes a code;
// other exceptions pass through.
std::size_t EntryStream::read(std::span<std::byte> buffer, std::error_code& ec) {
  ec.clear();
  try {
    return impl_->Read(buffer);
  } catch (const Error& failure) {
    ec = failure.code();
  }
  return 0;
}

}  // namespace morvane::zip
