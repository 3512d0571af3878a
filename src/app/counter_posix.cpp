// The counter on a system with a monotonic clock: std::chrono::steady_clock.
#include <chrono>

#include "counter.hpp"

namespace symeig {

using Clock = std::chrono::steady_clock;

std::int64_t read_counter() {
    return static_cast<std::int64_t>(Clock::now().time_since_epoch().count());
}

std::int64_t counter_rate() {
    return static_cast<std::int64_t>(Clock::period::den / Clock::period::num);
}

}  // namespace symeig
