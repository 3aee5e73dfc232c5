/*
 * Copies the fields a local header shares with a central directory record, and separately tells
 * folders from files by size, flag and name.
 */
#include "archive/directory/local_header_item.h"

#include "morvane/platform.h"

namespace morvane {

namespace {

bool EndsWithSeparator(const TItemName& name) {
  return !name.empty() && (name.back() == u'/' || name.back() == u'\\');
}

}  // namespace

TZAZipCentralDir CentralDirFromLocalHeader(const TZAZipFileHeader& Header, int64_t Offset) {
  TZAZipCentralDir cd;
  cd.signature = Header.signature;
  // MadeByHost reads the high byte: a needed version of 20 gives host 0, so IsUnixHost is false.
  cd.versionMadeBy = Header.extractVersion;
  cd.extractVersion = Header.extractVersion;
  cd.genPurposeFlag = Header.genPurposeFlag;
  cd.compMethod = Header.compMethod;
  cd.lastModTime = Header.lastModTime;
  cd.lastModDate = Header.lastModDate;
  cd.crc32 = Header.crc32;
  cd.compSize = Header.compSize;
  cd.unCompSize = Header.unCompSize;
  cd.nameLength = Header.nameLength;
  cd.extraLength = Header.extraLength;
  cd.relOffsetLH = static_cast<uint32_t>(Offset);
  return cd;
}

uint32_t LocalHeaderAttributes(const TZAZipFileHeader& Header, const TItemName& Name) {
  // With a data descriptor, a zero size here may only mean "not yet known", so "docs/" with that
  // flag stays a file.
  const bool folder = Header.unCompSize == 0 &&
                      (Header.genPurposeFlag & kFlagDataDescriptor) == 0 && EndsWithSeparator(Name);
  return folder ? faDirectory : faArchive;
}

}  // namespace morvane
