// The counter on Windows: QueryPerformanceCounter and its fixed QueryPerformanceFrequency.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include "counter.hpp"

namespace symeig {

std::int64_t read_counter() {
    LARGE_INTEGER ticks;
    QueryPerformanceCounter(&ticks);
    return static_cast<std::int64_t>(ticks.QuadPart);
}

std::int64_t counter_rate() {
    LARGE_INTEGER rate;
    QueryPerformanceFrequency(&rate);
    return static_cast<std::int64_t>(rate.QuadPart);
}

}  // namespace symeig
