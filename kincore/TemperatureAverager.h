#pragma once

#include "platform/system/Export.h"

#include <condition_variable>
#include <cstdint>
#include <exception>
#include <mutex>
#include <string>
#include <thread>

namespace KV_COMMON {

class IKinematicInstrument;

// Keeps the mean bath temperature of one running sample test: a thread of its own reads the
// current temperature of one bath at a fixed interval and keeps the mean of every reading since
// the last reset. The test action that owns it calls start, stop, reset and averageTemperature from
// its own thread. Readings made while the instrument has no status yet, and readings that fail,
// are skipped. Not copied.
class ORVANTA_EXPORT TemperatureAverager {
public:
    // The instrument is not owned and must outlive the averager.
    TemperatureAverager(const IKinematicInstrument& instrument, std::uint8_t bath);
    TemperatureAverager(const TemperatureAverager&) = delete;
    TemperatureAverager& operator=(const TemperatureAverager&) = delete;
    // Stops the thread first.
    ~TemperatureAverager();

    // Starts the averaging thread with a pause of intervalMs between readings (the first reading is
    // made at once); does nothing while it runs. Throws HVXCMN::HVXResourceException when the thread
    // cannot be created.
    void start(std::int64_t intervalMs);
    // Ends the thread and waits for it; does nothing when it does not run.
    void stop();
    // Starts a new mean: the average becomes the temperature now (0 when the instrument has no
    // status yet or it cannot be read) and the next reading of the thread is the first of the new
    // mean. Never throws what the instrument throws.
    void reset();
    // The last mean; 0 after construction.
    double averageTemperature() const;

private:
    static void AveragingThread(TemperatureAverager* averager);
    // Takes one reading and stores the mean with it folded in; a reading that cannot be made is skipped.
    void CalculateAvgTemp();
    // Throws what the instrument throws; false when it has no status yet.
    bool ReadTemperature(double& temperature) const;
    static std::string FormatLogExceptionMsg(const std::exception& e, const std::string& context,
                                             const std::string& kind);

    std::thread m_thread; // started, stopped and joined by the owner's thread only
    const IKinematicInstrument& m_instrument;
    const std::uint8_t m_bath;
    // Guarded by m_lock: the interval, the sums, the two flags, the average and the count.
    std::int64_t m_interval = 0;
    double m_firstReading = 0.0;
    double m_deviationSum = 0.0;
    mutable std::mutex m_lock;
    // Wakes the thread from its pause when a stop is requested.
    std::condition_variable m_wake;
    bool m_stopRequested = false;
    bool m_running = false;
    double m_average = 0.0;
    std::uint32_t m_count = 0;
};

} // namespace KV_COMMON
