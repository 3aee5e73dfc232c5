// The compression methods the engine knows, one row each: its number, its
// name, the decompressor that decodes it, and how its data must end. The
// decoder, the public za_methods.h and zaunzip all read this one table; a
// new method is a decompressor and its row.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

#include "archive/decode/decompress_stage.h"
#include "archive/decode/decompressor.h"

namespace morvane {

struct TZAMethodRow {
  uint16_t Number;
  std::string_view Name;
  // This build decodes the method: stored data by copying it, the others
  // through their decompressor.
  bool Decoded;
  // Makes the method's decompressor; null for stored data and for the
  // methods that are not decoded.
  std::unique_ptr<TDecompressor> (*Make)();
  TStreamEnd End;
};

// The row of Method, or null for a number the engine does not know.
const TZAMethodRow* ZAMethodRow(uint16_t Method);
// The row's place in the table, from 0, for whoever keeps one thing per
// method. REQUIRES: Row is one of the table's.
std::size_t ZAMethodRowIndex(const TZAMethodRow& Row);
// The number of rows.
std::size_t ZAMethodRowCount();

}  // namespace morvane
