/*
 * Keeps one decompressor per method table row, made on first use and set anew for each item, so a
 * later item of the same method takes over the earlier one's object.
 */
#include "archive/decode/method_decompressors.h"

#include <utility>

#include "archive/decode/method_table.h"

namespace morvane {

TMethodDecompressors::TMethodDecompressors(std::unique_ptr<TDecompressor> Inflater)
    : made_(ZAMethodRowCount()) {
  // Filling the slot beforehand keeps For from calling the row's Make.
  if (Inflater) made_[ZAMethodRowIndex(*ZAMethodRow(kMethodDeflated))] = std::move(Inflater);
}

TMethodDecompressors::~TMethodDecompressors() = default;

TDecompressor* TMethodDecompressors::For(const TMethodStream& stream) {
  const TZAMethodRow* row = ZAMethodRow(stream.method);
  if (row == nullptr || row->Make == nullptr) return nullptr;
  std::unique_ptr<TDecompressor>& slot = made_[ZAMethodRowIndex(*row)];
  if (!slot) slot = row->Make();
  slot->SetItem(stream);
  return slot.get();
}

}  // namespace morvane
