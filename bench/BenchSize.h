#pragma once

// The size a bench runs at. The test run starts every bench once with ORVANTA_BENCH_TINY=1 (the
// ctest entries "bench.<program>"), so that a bench that no longer runs is seen at once; its figures
// then mean nothing. Unset, empty or "0": the bench's own sizes.

#include <atomic>
#include <cstdio>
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

// Figures that missed what they want in this run: counted in a full-size run only.
inline std::atomic<int>& missedFigures() {
    static std::atomic<int> missed{0};
    return missed;
}

// For a figure's line that states what it wants: " MISSED" when it misses, counted, else "".
inline const char* verdict(bool met) {
    if (met || tiny())
        return "";
    ++missedFigures();
    return " MISSED";
}

// The bench's exit status: 1 once a figure missed what it wants (which it says), else `status`.
inline int endStatus(int status) {
    if (const int missed = missedFigures(); missed > 0) {
        std::printf("%d figure(s) missed what they want\n", missed);
        return 1;
    }
    return status;
}

} // namespace benchsize
