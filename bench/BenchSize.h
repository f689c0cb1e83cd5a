#pragma once

// The size a bench runs at. The test run starts every bench once with ORVANTA_BENCH_TINY=1 (the
// ctest entries "bench.<program>"), so that a bench that no longer runs is seen at once; its figures
// then mean nothing. Unset, empty or "0": the bench's own sizes.

#include <cstdlib>

namespace benchsize {

inline bool tiny() {
    const char* value = std::getenv("ORVANTA_BENCH_TINY");
    return value && *value && !(value[0] == '0' && value[1] == '\0');
}

// The full size, or the tiny one in a tiny run.
template <class T> T pick(T full, T small) {
    return tiny() ? small : full;
}

} // namespace benchsize
