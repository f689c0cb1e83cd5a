#pragma once

#include "platform/system/Export.h"
#include "utilities/IClock.h"

#include <chrono>
#include <cstdint>
#include <mutex>

namespace LX_41 {

// The bath of a simulated instrument, in 1/104000 degree: every 125 ms it moves toward its set point
// by 1 degree while more than 0.5 degree away, else by 0.001 degree, held between 20 and 160
// degrees. At the set point it rests (it would only alternate between S and S - 0.001, which reads
// the same in hundredths), so a settled bath costs no wake-ups. Any thread; guarded by its own lock.
class ORVANTA_EXPORT SimulatedBath {
public:
    using TimePoint = HVXCMN::IClock::TimePoint;
    static constexpr std::chrono::milliseconds kStepPeriod{125};
    static constexpr std::uint32_t kMinimum = 2'080'000;  // 20 degrees, also the start
    static constexpr std::uint32_t kMaximum = 16'640'000; // 160 degrees

    // Readings in hundredths of a degree: (raw / 104 + 5) / 10 and set point / 1040.
    std::uint16_t Reading() const;
    std::uint16_t SetPointReading() const;
    // target in hundredths; the bath starts moving from now.
    void SetSetPoint(std::uint16_t target, TimePoint now);
    // Takes the steps due by now; returns when the next one is due (IClock::kNever while resting).
    TimePoint Step(TimePoint now);

private:
    void Move();

    mutable std::mutex m_mutex;
    std::uint32_t m_temperature = kMinimum;
    std::uint32_t m_setPoint = kMinimum;
    bool m_resting = true;
    TimePoint m_lastMove{};
};

} // namespace LX_41
