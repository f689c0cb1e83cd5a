#pragma once

// The efflux times of one measurement in seconds, in the order measured.

#include "legacy/record/DropCriteria.h"

#include <array>

namespace LX_41 {

class EffluxTimeList {
public:
    void Clear() { m_count = 0; }
    // False, with nothing changed, when the list is full.
    bool Add(double seconds) {
        if (m_count >= DropCriteria::kMaxDeterminations)
            return false;
        m_times[static_cast<std::size_t>(m_count++)] = seconds;
        return true;
    }
    int Count() const { return m_count; }
    double At(int index) const { return m_times.at(static_cast<std::size_t>(index)); }

private:
    std::array<double, DropCriteria::kMaxDeterminations> m_times{};
    int m_count = 0;
};

} // namespace LX_41
