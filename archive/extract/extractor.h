// TZAExtractor: the policy of extraction and test. A batch walks its items
// in directory order, asks whether to process each, decides where and
// whether each one's output is written (its name below the base folder,
// the rules that keep it there, the overwrite rules), has it decoded into
// an output of a sink (output_sink.h), reports progress and hands every
// item failure to the events, whose answer retries, skips or ends the
// batch. It also decodes a single item into a sink and tests a password on
// an item.
//
// Every decision, event and answer is made on the thread that runs the
// batch, in the items' order. Not thread-safe: one extractor per thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "archive/decode/decoder_events.h"
#include "archive/decode/method_decompressors.h"
#include "archive/extract/batch_events.h"
#include "archive/extract/decode_ahead.h"
#include "archive/extract/indexed_decode.h"
#include "archive/extract/item_source.h"
#include "archive/extract/output_place.h"

namespace morvane {

class Platform;
class TStream;
class TZAArchiveReader;
class TZABatch;
class TZAFileSystemSink;
class TZAOutputSink;
struct TDecodeOutcome;
struct TDirItem;
struct TZADirectory;
struct TZAExtractSettings;

// How a batch ended.
struct TZABatchOutcome {
  bool Cancelled = false;  // a progress event cancelled
  bool Aborted = false;    // the failure event answered abort
  // The items that ended, by result (TZAItemResult).
  int32_t Done = 0;
  int32_t Skipped = 0;  // passed over, or skipped for want of a password
  int32_t Failed = 0;
};

class TZAExtractor final : private TZADecoderEvents {
 public:
  // Everything given must outlive the extractor; Settings are read as they
  // stand when needed.
  TZAExtractor(Platform& APlatform, TZAArchiveReader& Reader, TZABatchEvents& Events,
               const TZAExtractSettings& Settings);
  // The items of another source (an archive read forward): no password
  // test (IsPasswordValid), no decoding ahead.
  TZAExtractor(Platform& APlatform, TZAItemSource& Items, TZABatchEvents& Events,
               const TZAExtractSettings& Settings);
  ~TZAExtractor();
  TZAExtractor(const TZAExtractor&) = delete;
  TZAExtractor& operator=(const TZAExtractor&) = delete;

  // --- Operations; REQUIRES: the reader has an archive open ---
  // Runs the batch's operation (poExtract or poTest) on each of its items,
  // or, with Feed, on each item the feed gives. Threads other than 1 decode
  // the items worth it ahead of the batch on that many worker threads (0:
  // one per processor the process may use), which write an extraction's
  // outputs where the batch decides at each item's turn; only an archive
  // read at will, without a feed, is decoded ahead.
  TZABatchOutcome Run(TZABatch& Batch, unsigned Threads = 1, TZAItemFeed* Feed = nullptr);
  // Decodes item ItemNo into an output of Sink, with the batch's password
  // and cancel: the whole item (Count 0) or Count bytes from StartPosition
  // on, the output then as the range window leaves it. Errors raise (native
  // 8 for an item that does not decode intact). Returns irDone,
  // irPasswordSkipped or irCancelled.
  TZAItemResult Decode(TZABatch& Batch, int32_t ItemNo, TZAOutputSink& Sink, int32_t Count,
                       int64_t StartPosition);
  // Whether Password opens item ItemNo and the item then decodes intact,
  // asking nobody. REQUIRES: the extractor reads through a TZAArchiveReader.
  bool IsPasswordValid(int32_t ItemNo, const std::string& Password);

 private:
  const TZADirectory& Dir() const;

  // The item loop (extractor.cpp).
  TZAItemResult ProcessItem(int32_t ItemNo, TZAAction& Action);
  TZAItemResult AttemptItem(int32_t ItemNo);
  void TestTaggedFile(int32_t ItemNo);
  void ExtractItem(int32_t ItemNo, TStream& Dest, int32_t Count, int64_t StartPosition);
  // Decodes item ItemNo whole into Dest; a large item on a batch that may
  // use threads is written by a thread beside its decoding.
  void ExtractWhole(int32_t ItemNo, TStream& Dest);
  // The batch's items that workers may decode ahead: those with data to
  // decode (not a link that becomes a link).
  std::vector<int32_t> ItemsWorthDecodingAhead(const TZABatch& Batch) const;
  // What a worker decoded of item ItemNo, heard as the batch would decode
  // it; false when the batch must decode the item itself.
  bool HearClaimed(int32_t ItemNo, TZADecodeAhead::TClaim& Claim);
  // What an item's decode tells the batch; raises native 8 for an item
  // that did not decode intact.
  void TakeOutcome(const TDecodeOutcome& Outcome);

  // Where an extracted item goes (output_policy.cpp). False when the
  // overwrite rules left an existing file alone.
  bool ExtractTaggedFile(int32_t ItemNo, const std::u16string& Path);
  bool MayReplace(int32_t ItemNo, const std::u16string& OutputName, std::u16string& DestFileName);
  // Commits the output a worker made of item ItemNo at Place before any
  // question about an existing file, where that changes nothing seen.
  bool CommittedAtOnce(int32_t ItemNo, TZADecodeAhead::TClaim& Claim, const TOutputPlace& Place,
                       uint32_t Attributes);
  // The place of Name below Path: Stored names it as the archive (or the
  // user, for a file the archive's item would replace) gave it, and it
  // must then stay below Path; empty: the caller's name, placed as given.
  TOutputPlace PlaceBelow(const std::u16string& Path, const std::u16string& Name,
                          const std::u16string& Stored) const;

  // The password test (password_test.cpp).
  bool PasswordPassesCheck(int32_t ItemNo, const std::string& Password);
  bool PasswordDecodesItem(int32_t ItemNo, const std::string& Password);

  // --- TZADecoderEvents ---
  void ItemProgress(const TDirItem& Item, int64_t Done, int64_t Total, bool& Cancel) override;
  TZADiskFullAnswer DiskFull() override;
  std::string& Password() override;
  bool PasswordEventSuppressed() const override;
  bool AskPassword(const TDirItem& Item) override;
  TAesKeyCache& AesKeyCache() override;

  Platform& platform_;
  // The archive's reader, when the items are an archive read at will.
  TZAArchiveReader* const reader_;
  std::optional<TZAIndexedItems> indexed_;
  TZAItemSource& items_;
  TZABatchEvents& events_;
  const TZAExtractSettings& settings_;
  // The current folder, taken once, when the first output needs it (or a
  // batch that decodes ahead starts).
  std::u16string currentDir_;
  // One decompressor per method for every item decoded: creating one per
  // item costs more than decoding a small item.
  TMethodDecompressors decompressors_;

  // The work in progress: its batch, the workers decoding ahead of it, the
  // sink an extraction writes to, the item being decoded, and whether the
  // user skipped that item's password.
  TZABatch* batch_ = nullptr;
  TZADecodeAhead* ahead_ = nullptr;
  TZAFileSystemSink* files_ = nullptr;
  // The batch may use threads: large outputs are written beside decoding.
  bool writeBeside_ = false;
  int32_t item_ = 0;
  bool skipped_ = false;
  // The last failure the batch reported of the item in progress.
  std::optional<TZAFailure> failure_;
};

}  // namespace morvane
