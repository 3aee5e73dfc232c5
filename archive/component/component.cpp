/*
 * Bodies for the component base classes: the base Assign throws whatever source it gets.
 */
#include "morvane/component.h"

#include "morvane/exception.h"

namespace morvane {

TPersistent::~TPersistent() = default;

void TPersistent::Assign(const TPersistent&) { throw Exception(u"Cannot assign to this object"); }

TComponent::TComponent(TComponent* AOwner) : FOwner(AOwner) {}

}  // namespace morvane
