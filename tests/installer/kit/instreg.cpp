// Stand-in registration tool: only records that it ran.
#include "kit_marker.h"

int main() {
  KitWriteMarker(L"instreg.ran");
  return 0;
}
