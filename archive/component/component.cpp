/*
 * Gives persistent objects a default Assign that throws for any source, and components their
 * stored owner pointer.
 */
#include "morvane/component.h"

#include "morvane/za_except.h"

namespace morvane {

TPersistent::~TPersistent() = default;

void TPersistent::Assign(const TPersistent&) { throw ZAPlainError(peCannotAssign); }

TComponent::TComponent(TComponent* AOwner) : FOwner(AOwner) {}

}  // namespace morvane
