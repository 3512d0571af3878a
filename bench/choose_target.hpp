// Restricts Highway's run-time dispatch to one SIMD target, named as hwy::TargetName names it
// (e.g. "AVX2"), so that a tool can measure a target other than the best of this machine.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "hwy/targets.h"

namespace symeig::bench {

// Returns false, after listing the targets there are on stderr, when `name` is not compiled in or
// not supported by this machine.
inline bool choose_target(const std::string& name, const char* program) {
    for (int64_t t : hwy::SupportedAndGeneratedTargets()) {
        if (name == hwy::TargetName(t)) {
            hwy::SetSupportedTargetsForTest(t);
            return true;
        }
    }
    std::fprintf(stderr, "%s: target %s is not built or not supported here; these are:", program, name.c_str());
    for (int64_t t : hwy::SupportedAndGeneratedTargets()) std::fprintf(stderr, " %s", hwy::TargetName(t));
    std::fprintf(stderr, "\n");
    return false;
}

}  // namespace symeig::bench
