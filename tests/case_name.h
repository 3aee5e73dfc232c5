// Names each case of a parameterised test after its record's name field,
// so that CTest and the Windows run list the same stable names.
#pragma once

#include <string>

#include <gtest/gtest.h>

namespace morvane::test {

struct CaseName {
  template <typename Case>
  std::string operator()(const testing::TestParamInfo<Case>& caseInfo) const {
    return caseInfo.param.name;
  }
};

}  // namespace morvane::test
