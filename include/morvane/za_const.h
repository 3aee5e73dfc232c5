// The engine's error codes, their fixed messages and the map from each raise
// site's native number to its code. Raise sites pass only a native number
// and arguments; everything else follows from these two tables.
#pragma once

#include "morvane/export.h"

#include <array>
#include <cstdint>
#include <string_view>

namespace morvane {

constexpr int32_t ZAMaxError = 40;
constexpr int32_t ZAMaxNativeError = 71;

enum : int32_t {
  ErUnknownError = 0,
  ErIndexOutOfBounds = 1,
  ErInvalidCompressionMode = 2,
  ErUnexpectedNil = 3,
  ErInvalidCheckSum = 4,
  ErBlankFileName = 5,
  ErFileNotFound = 6,
  ErArchiveIsNotOpen = 7,
  ErStubNotSpecified = 8,
  ErCannotCreateFile = 9,
  ErCannotCreateDir = 10,
  ErNotInUpdate = 11,
  ErCannotOpenFile = 12,
  ErInUpdate = 13,
  ErCannotDeleteFile = 14,
  ErInMemoryArchiveCanBeCreatedOnly = 15,
  ErFileIsInReadonlyMode = 16,
  ErInvalidCompressedSize = 17,
  ErInvalidFormat = 18,
  ErCannotCreateOutputFile = 19,
  ErArchiveIsOpen = 20,
  ErUnableToCreateDirectory = 21,
  ErUnableToFindZip64DirEnd = 22,
  ErHugeFileModeIsNotEnabled = 23,
  ErCannotOpenArchiveFile = 24,
  ErCannotWriteToStream = 25,
  ErCannotFitSFXStubOnVolume = 26,
  ErDamagedArchive = 27,
  ErMakeSFXIsNotAllowed = 28,
  ErArchiveAlreadyHasSFXStub = 29,
  ErMultiVolumeArchiveIsNotAllowed = 30,
  ErSpanningModificationIsNotAllowed = 31,
  ErDeflate64NotSupported = 32,
  ErMakeSFXError = 33,
  ErInvalidHashedNamesList = 34,
  ErCannotDeleteFolder = 35,
  ErFileNameTooLong = 36,
  ErMultipleTransactionsNotAllowedForMutlivolumeArchives = 37,
  ErInvalidIVIndex = 38,
  ErDiskFull = 39,
  ErInvalidPassword = 40,
};

// The native error numbers the engine raises, each named after the place
// that raises it (the table below gives its error code). Every raise site
// passes one of these names; handlers may test either these or the error
// codes.
enum TZANativeError : int32_t {
  neDirArrayGetItem = 2,           // an item number outside the list
  neDirArrayGetItemPtr = 3,        // the same, for the item in place
  neInvalidCompressionMode = 5,    // CompressionMode above 9
  neInvalidCheckSum = 8,           // an item failed to decode intact
  neBlankFileName = 9,             // OpenArchive(): no file-name part
  neBlankFileNameForMode = 10,     // OpenArchive(Mode): no file-name part
  neArchiveNotFound = 12,          // the archive file (or a slice) is missing
  neArchiveNotOpen = 13,           // an operation needs an open archive
  neItemNotFound = 15,             // the extractions into memory: no such item
  neItemIndexOutOfBounds = 16,     // an item number outside the directory
  neCannotCreateFile = 19,         // an output file cannot be created
  neCannotCreateDir = 20,          // an output folder cannot be created
  neInUpdate = 26,                 // a batch between BeginUpdate and EndUpdate
  neInMemoryOpenNotCreate = 28,    // an in-memory archive can only be created
  neInMemoryWithoutFileName = 29,  // an in-memory archive leaves memory unnamed
  neReadOnlyArchive = 32,          // BeginUpdate on an archive opened to read
  neNoLocalHeader = 35,            // the rebuild finds no local header
  neNoZip64DirEnd = 40,            // a Zip64 locator without its end record
  nePasswordItemNotFound = 42,     // IsFilePasswordValid: no such item
  neMultiVolumeRebuild = 44,       // a rebuild is needed across volumes
  neVolumeRequestCancelled = 45,   // a volume request was cancelled
  neArchiveDamaged = 48,           // no end record and no rebuild allowed
  neCustomStreamSpanning = 51,     // a caller's stream with spanning on
  neDeflate64 = 55,                // an item compressed with Deflate64
  neSizesExceedArchive = 57,       // items claim more data than the archive has
  neNameIndexMismatch = 59,        // the name index disagrees with the list
  neFileNameTooLong = 61,          // (writing side) a name too long to store
  neSecondMultiVolumeUpdate = 62,  // a second update of a multi-volume archive
  neDiskFull = 65,                 // a destination took fewer bytes than written
  neInvalidPassword = 67,          // morvane::zip: no password given opens an item
  neOverlappingItem = 68,          // an item's header and data overlap another item's
  neOutputCollision = 69,          // an item's output is a file another item wrote
  neLocalHeaderMismatch = 70,      // an item's local header names another name or method
  neUnknownCharset = 71,           // names are to be decoded from a set the platform lacks
};

// The engine's failures that are no EZAException but plain errors of the
// system's common type (Exception), each with its fixed text.
enum TZAPlainError : int32_t {
  peSpanningModeWhileOpen = 0,  // SpanningMode written while an archive is open
  peArchiveBusy = 1,            // a handler re-enters the component during a batch
  peCannotAssign = 2,           // TPersistent::Assign from a source it cannot copy
};
constexpr int32_t ZAMaxPlainError = 2;

// Message texts indexed by error code; "%s" and "%d" are format placeholders.
extern MORVANE_API const std::array<std::u16string_view, ZAMaxError + 1> ZAErrorMessages;

// The texts of the plain errors, indexed by TZAPlainError.
extern MORVANE_API const std::array<std::u16string_view, ZAMaxPlainError + 1> ZAPlainErrorMessages;

struct TZANativeToErrorCode {
  int32_t NativeError;
  int32_t ErrorCode;
};

// One pair per native number, in ascending order: pair k holds native k.
extern MORVANE_API const std::array<TZANativeToErrorCode, ZAMaxNativeError + 1> ZANativeToErrorCode;

}  // namespace morvane
