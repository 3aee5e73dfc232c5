#include "morvane/prompts.h"

namespace morvane {

Prompts::~Prompts() = default;

}  // namespace morvane
