// Runs a test once per SIMD target that the library holds and this machine supports, so that the
// path an older processor takes is tested here too.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "hwy/targets.h"

namespace symeig::testing {

#if defined(HWY_COMPILE_ONLY_STATIC)
// Statically dispatched (no libhwy): the library holds one target, the one its flags chose.
class PerTarget : public ::testing::TestWithParam<int64_t> {};

inline std::vector<int64_t> tested_targets() { return {HWY_STATIC_TARGET}; }

inline void forget_target_choice() {}
#else
class PerTarget : public ::testing::TestWithParam<int64_t> {
  protected:
    void SetUp() override { hwy::SetSupportedTargetsForTest(GetParam()); }
    void TearDown() override { hwy::SetSupportedTargetsForTest(0); }
};

// The targets the library was compiled for (this file is compiled with the same Highway flags)
// that this machine runs.
inline std::vector<int64_t> tested_targets() { return hwy::SupportedAndGeneratedTargets(); }

// Makes the next dispatch choose its target as a fresh process would. Highway 1.0.3's
// SupportedTargets, called before the first dispatch (as listing the targets above does), leaves the
// choice short of the vector-length targets SVE2_128 and SVE_256; a reset lets the dispatch redo it.
inline void forget_target_choice() { hwy::SetSupportedTargetsForTest(0); }
#endif

inline auto every_target() { return ::testing::ValuesIn(tested_targets()); }

inline std::string target_test_name(const ::testing::TestParamInfo<int64_t>& info) {
    return hwy::TargetName(info.param);
}

}  // namespace symeig::testing
