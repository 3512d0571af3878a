// A run that names the SIMD target it means to test, as the emulated and Wine runs of CI do
// (SYMEIG_EIGH_REQUIRE_TARGET=SVE_256, say), fails unless the library dispatches to that target:
// a CPU or emulator without it would otherwise pass by testing only the others.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "symeig/eigh.hpp"
#include "targets.hpp"

namespace symeig::testing {
namespace {

TEST(EighTargets, RequiredTargetIsDispatchedAndTested) {
    const char* want = std::getenv("SYMEIG_EIGH_REQUIRE_TARGET");
    if (want == nullptr) GTEST_SKIP() << "no SYMEIG_EIGH_REQUIRE_TARGET named";
    std::string tested;
    bool listed = false;
    for (int64_t t : tested_targets()) {
        tested += std::string(" ") + hwy::TargetName(t);
        listed = listed || tested.ends_with(std::string(" ") + want);
    }
    forget_target_choice();
    EXPECT_STREQ(eigh_target(), want) << "targets tested:" << tested;
    EXPECT_TRUE(listed) << want << " is not among the targets tested:" << tested;
}

}  // namespace
}  // namespace symeig::testing
