// TItemData: the bottom stage of the item decoder, which hands out an
// item's stored data as the archive holds it, and gives the decryption stage
// the stream the data is read from. TItemDataReader reads an archive at will
// (across volumes); an archive read forward has its own (archive/forward).
#pragma once

#include <cstdint>

#include "archive/decode/data_source.h"
#include "archive/directory/zip_records.h"

namespace morvane {

class TStream;

class TItemData : public TDataSource {
 public:
  // The item's local header, as read in front of its data.
  virtual const TZAZipFileHeader& LocalHeader() const = 0;
  // For a stage that reads the start of the data straight from the
  // archive (the encryption header, which every password attempt reads
  // again, from where it stood): the stream, at the next byte of data.
  virtual TStream& Volume() = 0;
  // Count bytes of data were read straight from Volume().
  virtual void TookFromVolume(int64_t Count) = 0;
};

}  // namespace morvane
