/*
 * Holds the base destructor and a default Initialize that records just the direction.
 */
#include "archive/crypto/crypto_transform.h"

namespace morvane {

TZACryptoTransform::~TZACryptoTransform() = default;

void TZACryptoTransform::Initialize(TCryptoTransformMode Mode, const TDirItem&) {
  FTransformMode = Mode;
}

}  // namespace morvane
