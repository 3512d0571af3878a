// The high-resolution performance counter that times the solver.
#pragma once

#include <cstdint>

namespace symeig {

// A monotonic tick count; only differences of two readings mean anything.
std::int64_t read_counter();

// Ticks per second of read_counter.
std::int64_t counter_rate();

}  // namespace symeig
