#include "kincore/TemperatureAverager.h"

#include "kincore/IKinematicInstrument.h"
#include "kincore/IKinematicInstrumentStatus.h"
#include "kincore/KincoreStrings.h"
#include "utilities/HVXException.h"

#include <chrono>
#include <system_error>

namespace KV_COMMON {

namespace {
constexpr unsigned kThreadFailedMessageId = 100;
constexpr const char* kStartContext =
    "KV_COMMON::TemperatureAverager::start() : unable to start temperature averaging thread";
constexpr const char* kThreadErrorKind = "thread_resource_error";
} // namespace

TemperatureAverager::TemperatureAverager(const IKinematicInstrument& instrument, std::uint8_t bath)
    : m_instrument(instrument), m_bath(bath) {}

TemperatureAverager::~TemperatureAverager() {
    stop();
}

void TemperatureAverager::start(std::int64_t intervalMs) {
    std::unique_lock lock(m_lock);
    if (m_running)
        return;
    // Marked running here, not by the new thread, so that a second start cannot make a second thread.
    m_running = true;
    m_stopRequested = false;
    m_interval = intervalMs < 0 ? 0 : intervalMs;
    lock.unlock();

    // A thread that ended on its own has still to be joined before its handle is reused.
    if (m_thread.joinable())
        m_thread.join();
    try {
        m_thread = std::thread(&TemperatureAverager::AveragingThread, this);
    } catch (const std::system_error& e) {
        {
            std::lock_guard guard(m_lock);
            m_running = false;
        }
        BOOST_THROW_EXCEPTION(
            HVXCMN::HVXResourceException(FormatLogExceptionMsg(e, kStartContext, kThreadErrorKind))
            << HVXCMN::tagExceptionLevel(HVXCMN::HVXLevel0)
            << HVXCMN::tagUserMessage(LoadKincoreString(kThreadFailedMessageId))
            << HVXCMN::tagNestedException(boost::current_exception()));
    }
}

void TemperatureAverager::stop() {
    if (!m_thread.joinable())
        return;
    {
        std::lock_guard lock(m_lock);
        m_stopRequested = true;
    }
    m_wake.notify_all();
    m_thread.join();
}

void TemperatureAverager::reset() {
    std::lock_guard lock(m_lock);
    double temperature = 0.0;
    bool read = false;
    try {
        read = ReadTemperature(temperature);
    } catch (...) {
        // As a failed reading of the thread: the test action's thread must not end on it, and the new
        // mean starts without a temperature rather than from the previous sample's.
        read = false;
    }
    m_average = read ? temperature : 0.0;
    m_count = 0;
}

double TemperatureAverager::averageTemperature() const {
    std::lock_guard lock(m_lock);
    return m_average;
}

void TemperatureAverager::AveragingThread(TemperatureAverager* averager) {
    std::unique_lock lock(averager->m_lock);
    while (!averager->m_stopRequested) {
        lock.unlock();
        averager->CalculateAvgTemp();
        lock.lock();
        averager->m_wake.wait_for(lock, std::chrono::milliseconds(averager->m_interval),
                                  [averager] { return averager->m_stopRequested; });
    }
    averager->m_running = false;
}

void TemperatureAverager::CalculateAvgTemp() {
    double temperature = 0.0;
    try {
        if (!ReadTemperature(temperature))
            return;
    } catch (...) {
        // A status that cannot be read now (a communication fault) costs one reading, not the
        // mean, and must not end the thread.
        return;
    }

    // Folded in and stored under one lock so that a reset cannot fall between the count, the sums
    // and the stored mean. Deviations from the first reading keep the sum small.
    std::lock_guard lock(m_lock);
    const std::uint32_t n = ++m_count;
    if (n == 1) {
        m_firstReading = temperature;
        m_deviationSum = 0.0;
    } else {
        m_deviationSum += m_firstReading - temperature;
    }
    m_average = m_firstReading - m_deviationSum / double(n);
}

bool TemperatureAverager::ReadTemperature(double& temperature) const {
    const std::shared_ptr<const IKinematicInstrumentStatus> status = m_instrument.currentStatus();
    if (!status)
        return false;
    temperature = status->currentTemperature(m_bath);
    return true;
}

std::string TemperatureAverager::FormatLogExceptionMsg(const std::exception& e, const std::string& context,
                                                       const std::string& kind) {
    return context + " due to " + kind + " '" + e.what() + "'.\n";
}

} // namespace KV_COMMON
