// CRC-32 of the ZIP format (reflected polynomial 0xEDB88320). The functions
// work on the raw register: the caller presets it to 0xFFFFFFFF and
// complements the final value.
#pragma once

#include <cstdint>

namespace morvane {

constexpr uint32_t kCrc32Preset = 0xFFFFFFFF;

// The register after DataSize bytes of Data; no preset, no final complement.
uint32_t CRC32(uint32_t CRC, const void* Data, int64_t DataSize);
// CRC := CRC32(CRC, Data, Count).
void UpdateCRC32(const void* Data, int64_t Count, uint32_t& CRC);
// The one-byte step, for the classic cipher's key schedule.
uint32_t UpdCRC(uint8_t Octet, uint32_t CRC);

}  // namespace morvane
