// The small component base the archiver derives from: a persistent object
// that can be assigned from another of its kind, and a named component with
// a tag and an owner.
#pragma once

#include "morvane/export.h"

#include <cstdint>
#include <string>

namespace morvane {

class MORVANE_API TPersistent {
 public:
  virtual ~TPersistent();
  // Copies the state of Source; the base refuses with an Exception
  // ("Cannot assign ...") because it knows no state to copy.
  virtual void Assign(const TPersistent& Source);
};

class MORVANE_API TComponent : public TPersistent {
 public:
  // AOwner is recorded only; ownership of the component stays with whoever
  // created it.
  explicit TComponent(TComponent* AOwner);

  TComponent* Owner() const { return FOwner; }
  const std::u16string& Name() const { return FName; }
  void SetName(const std::u16string& Value) { FName = Value; }
  intptr_t Tag() const { return FTag; }
  void SetTag(intptr_t Value) { FTag = Value; }

 private:
  TComponent* FOwner;
  std::u16string FName;
  intptr_t FTag = 0;
};

}  // namespace morvane
