// Numbered volumes: kit.zip.001, kit.zip.002, ... as 7-Zip and the split
// tool write them, plain byte slices of one archive. They are read as the
// one archive they were cut from, through a stream that joins them; the
// volume logic of split and spanned archives plays no part.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace morvane {

class Platform;
class TStream;

// The names of the set that FileName belongs to, in order, when FileName
// ends in a point and at least three digits and the set's first volume
// (number 1, written as wide as FileName's number) exists; else empty. The
// set runs up to the first number without a file. A gap, a number without
// a file before FileName's own number or right before another volume,
// raises native 12 naming the missing volume.
std::vector<std::u16string> NumberedVolumeNames(Platform& APlatform,
                                                const std::u16string& FileName);

// The set's volumes joined into one read-only stream, or null when FileName
// is not a numbered volume (as above).
std::unique_ptr<TStream> OpenNumberedVolumes(Platform& APlatform, const std::u16string& FileName,
                                             uint16_t Mode);

}  // namespace morvane
