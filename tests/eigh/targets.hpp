// Runs a test once per SIMD target that the library holds and this machine supports, so that the
// path an older processor takes is tested here too.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "hwy/targets.h"

namespace symeig::testing {

class PerTarget : public ::testing::TestWithParam<int64_t> {
  protected:
    void SetUp() override { hwy::SetSupportedTargetsForTest(GetParam()); }
    void TearDown() override { hwy::SetSupportedTargetsForTest(0); }
};

// The targets the library was compiled for (this file is compiled with the same Highway flags)
// that this machine runs.
inline auto every_target() { return ::testing::ValuesIn(hwy::SupportedAndGeneratedTargets()); }

inline std::string target_test_name(const ::testing::TestParamInfo<int64_t>& info) {
    return hwy::TargetName(info.param);
}

}  // namespace symeig::testing

