// Enumerations and constants shared by the whole engine. The ordinal values
// are part of the public interface: handlers and stored settings use them.
#pragma once

#include <cstdint>

namespace morvane {

enum TZAOverwriteMode : uint8_t {
  omPrompt = 0,
  omAlways = 1,
  omNever = 2,
  omIfNewer = 3,
  omIfOlder = 4,
};

enum TZAStorePathMode : uint8_t {
  spNoPath = 0,
  spRelativePath = 1,
  spFullPath = 2,
  spFullPathWithDrive = 3,
};

enum TZAFileShareMode : uint8_t {
  smShareCompat = 0,
  smShareExclusive = 1,
  smShareDenyWrite = 2,
  smShareDenyRead = 3,
  smShareDenyNone = 4,
};

enum TZAProcessOperation : uint8_t {
  poAdd = 0,
  poMove = 1,
  poDelete = 2,
  poUpdate = 3,
  poExtract = 4,
  poTest = 5,
  poRename = 6,
  poChangeAttr = 7,
  poChangeComment = 8,
  poMakeSFX = 9,
  poMerge = 10,
};

enum TZAProgressPhase : uint8_t { ppStart = 0, ppProcess = 1, ppEnd = 2 };

enum TZAAction : uint8_t { fxaRetry = 0, fxaIgnore = 1, fxaAbort = 2 };

enum TZACompressionLevel : uint8_t {
  clNone = 0,
  clFastest = 1,
  clNormal = 2,
  clMax = 3,
};

enum TZACompressionAlgorithm : uint8_t { caZLIB = 0, caBZIP = 1, caPPM = 2 };

enum TZACryptoAlgorithm : uint8_t {
  caPkzipClassic = 0,
  caAES_128 = 1,
  caAES_192 = 2,
  caAES_256 = 3,
};

enum TZip64Mode : uint8_t { zmDisabled = 0, zmAuto = 1, zmAlways = 2 };

enum TZASpanningMode : uint8_t { smNone = 0, smSpanning = 1, smSplitting = 2 };

// The platform share value of each TZAFileShareMode, by ordinal.
constexpr uint16_t ZAShareModeValues[] = {0x00, 0x10, 0x20, 0x30, 0x40};

// Read-only, hidden, system, volume, directory, archive, normal, compressed
// and not-content-indexed: every attribute an item may carry.
constexpr int32_t DefaultSearchAttr = 10431;

}  // namespace morvane
