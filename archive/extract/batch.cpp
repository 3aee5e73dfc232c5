/*
 * Moves the selection and password into the batch, which then owns them; its counter starts at
 * zero.
 */
#include "archive/extract/batch.h"

#include <utility>

namespace morvane {

TZABatch::TZABatch(TZAProcessOperation Operation, TZASelection Items, std::string Password,
                   bool Probe)
    : operation_(Operation),
      items_(std::move(Items)),
      probe_(Probe),
      password_(std::move(Password)) {}

}  // namespace morvane
