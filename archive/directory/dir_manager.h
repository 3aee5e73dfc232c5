// TZADirManager: the directory of one open archive. It finds the end of
// central directory record, follows the Zip64 records, reads the central
// directory into its item list CDir, works out a self-extractor stub, and
// rebuilds the list from the local headers when the directory is damaged.
#pragma once

#include <cstdint>
#include <string>

#include "archive/directory/dir_array.h"
#include "archive/directory/zip_records.h"

namespace morvane {

class TStream;
class TZAArchiveSource;
class TZAVolumeNumberInfo;

class TZADirManager {
 public:
  // Stream is not owned; Source gives the settings and, unless
  // IsCustomStream, the other volumes. bCreate: the manager is for a new,
  // empty archive.
  TZADirManager(TStream* Stream, TZAArchiveSource& Source, bool bCreate, bool IsCustomStream);
  ~TZADirManager();
  TZADirManager(const TZADirManager&) = delete;
  TZADirManager& operator=(const TZADirManager&) = delete;

  // Empties CDir and resets CentralDirEnd to an empty end record.
  void InitCentralDirEnd();
  // Searches the end record backwards through the stream's tail; on success
  // fills DirEnd, Position and ArchiveComment.
  bool GetCentralDirEnd(TZAZipCentralDirEnd& DirEnd, int64_t& Position, uint32_t Signature);
  // The search into CentralDirEnd; always true when the archiver opens
  // damaged archives.
  bool HasCentralDirEnd();
  // Fills CDir from the central directory, or by the rebuild.
  void LoadDir();
  void CalculateStubSize(int64_t DirEndPos);
  void ApplyStubOffset();
  // Searches Signature forward from Offset; the stream position is kept.
  bool FindSignature(TStream& Stream, int64_t& Offset, int SignatureLen,
                     const unsigned char* Signature);
  // Switches to a volume through the source (not for a caller's stream).
  void OpenVolume(const TZAVolumeNumberInfo& VolumeNumberInfo);
  bool IsSFXArchive() const;
  bool IsEncrypted() const;
  // Writes the empty directory of a new archive at the stream's end.
  void SaveDir();

  // Rebuild from local headers.
  void TryToBuildCentralDir();
  void BuildCentralDirByLocalHeaders();
  int64_t FindLocalFileHeader(int64_t StartPosition);
  bool FindDataDescriptor(TZAZipDataDescriptor& ZipDataDescriptor, int64_t filePos);

  TStream* FCompressedStream;
  bool FCreate;
  bool FIsCustomStream;
  TZAArchiveSource& FSource;
  TZADirArray CDir;
  std::string ArchiveComment;
  TZAZip64CentralDirEndLocator Zip64CentralDirEndLocator;
  TZAZip64CentralDirEnd Zip64CentralDirEnd;
  TZAZipCentralDirEnd CentralDirEnd;
  int64_t StubSize = 0;
  bool FZip64 = false;
  int64_t CentralDirOffset = 0;
  // Our addition: the list was rebuilt from local headers, so items may be
  // missing.
  bool Rebuilt = false;
  // Our addition: the entries the end records count (the Zip64 count when
  // there is one), and whether that differs from the entries the
  // directory's bytes held, which are the ones read.
  int64_t DeclaredCount = 0;
  bool CountMismatch = false;
};

}  // namespace morvane
