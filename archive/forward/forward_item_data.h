// TForwardItemData: the bottom stage of the item decoder for an item of an
// archive read forward: its stored data as it passes in the stream, then
// the data descriptor after it, when its local header announced one.
//
// Where the data ends:
//   - its local header gives its size (no data descriptor): that size;
//   - a stored item with a data descriptor: the descriptor that fits the
//     bytes before it (TDescriptorSearch);
//   - any other method with a data descriptor: the end of the method's
//     stream, with the descriptor right behind it (or, past an AES item,
//     behind its authentication code).
// Once the data and its descriptor are read through, the item holds the
// descriptor's CRC-32 and sizes, by which the stages above judge it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "archive/decode/item_data.h"
#include "archive/directory/zip_records.h"
#include "archive/forward/descriptor_search.h"
#include "archive/forward/forward_stream.h"

namespace morvane {

class TForwardSource;
class TZADirArray;
struct TDirItem;

// Bytes of an item's data that decode to nothing: its encryption header, or
// the AES blocks.
int64_t EncryptionOverhead(const TDirItem& Item);
// The part of them that follows the encrypted data (AES's code).
int64_t EncryptionTail(const TDirItem& Item);
// Whether the item's local header left its sizes to a data descriptor.
bool HasDataDescriptor(const TDirItem& Item);
// Where Item's data ends, by its local header and method.
TDataEnd DataEndOf(const TDirItem& Item);

// Sets the CRC-32 and sizes of item ItemNo of List: sizes of 4 GiB or more
// as a Zip64 field, made anew, of its extra-field area, where the item's
// 64-bit values are read from.
void SetItemSizes(TZADirArray& List, int32_t ItemNo, uint32_t Crc32, int64_t Compressed,
                  int64_t Uncompressed);

class TForwardItemData final : public TItemData {
 public:
  // Source stands at the data of item ItemNo of List, whose local header
  // is LocalHeader (with a Zip64 field when Zip64); the item gets the
  // descriptor's values. List must outlive the stage.
  TForwardItemData(TForwardSource& Source, TZADirArray& List, int32_t ItemNo,
                   const TZAZipFileHeader& LocalHeader, bool Zip64);

  int64_t Remaining() const override;
  int64_t Read(unsigned char* Buffer, int64_t Count) override;
  TDataEnd End() const override { return end_; }
  void GiveBack(int64_t Count) override;
  const TZAZipFileHeader& LocalHeader() const override { return localHeader_; }
  TStream& Volume() override { return stream_; }
  void TookFromVolume(int64_t) override {}

  // The data, and the descriptor after it, were read through.
  bool Ended() const { return phase_ == TPhase::kEnded; }
  // Why the data's end was not found, when that failed the item.
  const std::u16string& Failure() const { return failure_; }

 private:
  enum class TPhase {
    kData,
    kTail,  // the bytes between the data and the descriptor (AES's code)
    kEnded,
    kLost,  // the end was not found
  };

  int64_t ReadData(unsigned char* buffer, int64_t count);
  int64_t ReadTail(unsigned char* buffer, int64_t count);
  // The data is over: the tail follows, or the descriptor.
  void DataEnded();
  // Reads the descriptor at the position (with a known size, none).
  void ReadDescriptor();
  int64_t Lost(std::u16string Why);

  TForwardSource& source_;
  TForwardStream stream_;
  TZADirArray& list_;
  const int32_t itemNo_;
  const TZAZipFileHeader localHeader_;
  const bool zip64_;
  const TDataEnd end_;
  const int64_t dataStart_;
  const int64_t tail_;
  // The end of the data with a known size.
  const int64_t dataEnd_;
  std::optional<TDescriptorSearch> search_;
  TPhase phase_ = TPhase::kData;
  int64_t tailLeft_ = 0;
  std::u16string failure_;
};

}  // namespace morvane
