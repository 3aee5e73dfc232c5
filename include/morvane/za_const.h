// The engine's error codes, their fixed messages and the map from each raise
// site's native number to its code. Raise sites pass only a native number
// and arguments; everything else follows from these two tables.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace morvane {

constexpr int32_t ZAMaxError = 40;
constexpr int32_t ZAMaxNativeError = 67;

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

// Message texts indexed by error code; "%s" and "%d" are format placeholders.
extern const std::array<std::u16string_view, ZAMaxError + 1> ZAErrorMessages;

struct TZANativeToErrorCode {
  int32_t NativeError;
  int32_t ErrorCode;
};

// One pair per native number, in ascending order: pair k holds native k.
extern const std::array<TZANativeToErrorCode, ZAMaxNativeError + 1> ZANativeToErrorCode;

}  // namespace morvane
