/*
 * Feeds a TemperatureAverager scripted instrument statuses and checks the mean it reports. A test
 * loads steps into an InstrumentStub; each currentStatus() call takes one step off the front and
 * turns it into a readable status, an unreadable one or none. Where the averager runs its own
 * thread, the test waits until a request finds the script empty, then calls stop() and only then
 * compares the mean. The last test swaps in an instrument that notices the end of the thread
 * reading from it, to show that destroying the averager joins that thread.
 */
#include "kincore/TemperatureAverager.h"

#include "kincore/IKinematicInstrument.h"
#include "kincore/IKinematicInstrumentStatus.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

using namespace KV_COMMON;

// A status that reports one bath temperature, or fails to (a status record that cannot be read).
class StatusStub : public IKinematicInstrumentStatus {
public:
    explicit StatusStub(std::optional<double> temperature) : m_temperature(temperature) {}

    // Serves only bath 1, the value of kBath, so an averager that asks for another bath gets an
    // exception and not a plausible number.
    double currentTemperature(std::uint8_t bath) const override {
        if (bath != 1)
            throw std::logic_error("wrong bath");
        if (!m_temperature)
            throw std::runtime_error("status unreadable");
        return *m_temperature;
    }
    HVXCMN::HVXExceptionLevel errorLevel() const override { return HVXCMN::HVXLevel0; }
    bool instrumentIsBusy() const override { return false; }
    std::wstring instrumentStatus() const override { return {}; }
    std::uint16_t instrumentStatusCode() const override { return 0; }
    // Returns a reference, so it needs a member to refer to; a local or temporary string would be
    // gone when the caller reads it.
    const std::wstring& lastCommandRcvd() const override { return m_empty; }
    std::wstring lastError() const override { return {}; }
    std::uint16_t lastErrorCode() const override { return 0; }
    KVTestResult lastTestResult(std::uint8_t) const override { return {}; }
    KVSensorStatus sensorCoveredStatus(std::uint8_t) const override { return {}; }
    double targetTemperature(std::uint8_t) const override { return 0.0; }
    bool temperatureIsCalibrated(std::uint8_t) const override { return true; }
    bool trayIsBusy(std::uint8_t) const override { return false; }
    bool trayPositionInitialized(std::uint8_t) const override { return true; }
    bool traySampleIsLoaded(std::uint8_t) const override { return false; }
    std::uint8_t traySamplePosition(std::uint8_t) const override { return 0; }
    std::wstring trayStatus(std::uint8_t) const override { return {}; }
    std::uint16_t trayStatusCode(std::uint8_t) const override { return 0; }
    std::uint16_t trayStatusOpCount(std::uint8_t) const override { return 0xFFFF; }
    std::uint32_t trayStatusOpTimeCount(std::uint8_t) const override { return 0xFFFFFFFF; }
    std::shared_ptr<ITubeSensorStatus> tubeSensorStatus(std::uint8_t, std::uint8_t) const override {
        return {};
    }
    KVSensorStatus sensorLearnedStatus(std::uint8_t) const override { return {}; }
    KVSensorStatus sensorOpenedStatus(std::uint8_t) const override { return {}; }
    KVSensorStatus sensorShortedStatus(std::uint8_t) const override { return {}; }

private:
    // Empty means that reading the temperature throws, which differs from the instrument having no
    // status object at all.
    std::optional<double> m_temperature;
    std::wstring m_empty;
};

// One step of the instrument's scripted statuses.
struct Step {
    // Failure yields a status whose temperature read throws, NoStatus yields a null pointer: two
    // separate ways for a reading to be missing, and the averager has to get past both.
    enum Kind { Reading, Failure, NoStatus } kind;
    double temperature = 0.0;
};
Step reading(double t) {
    return {Step::Reading, t};
}
// The temperature keeps its default of 0.0 here and is not read, because currentStatus() looks at
// it for Reading steps only.
const Step kFailure{Step::Failure};
const Step kNoStatus{Step::NoStatus};

// An instrument whose successive statuses follow a script; after the script it has no status.
class InstrumentStub : public IKinematicInstrument {
public:
    // Replaces whatever is left of an earlier script. The count must go back to zero under the
    // same lock: the previous script has usually left it above zero, and waitForScriptEnd() would
    // then return before the new steps were fetched.
    void script(const std::vector<Step>& steps) {
        std::lock_guard lock(m_mutex);
        m_steps.assign(steps.begin(), steps.end());
        m_requestsPastEnd = 0;
    }

    // Waits until the script has been used up and one status request more has come.
    bool waitForScriptEnd() {
        // The predicate is checked under the lock before sleeping, so a notification sent before
        // this call is not lost. After ten seconds without a request past the end it returns
        // false, which fails the test instead of hanging it.
        std::unique_lock lock(m_mutex);
        return m_scriptDone.wait_for(lock, std::chrono::seconds(10),
                                     [this] { return m_requestsPastEnd > 0; });
    }

    // Runs on the averager's thread after start(), or on the test's own thread when reset() asks
    // for a status.
    std::shared_ptr<const IKinematicInstrumentStatus> currentStatus() const override {
        std::lock_guard lock(m_mutex);
        if (m_steps.empty()) {
            ++m_requestsPastEnd;
            m_scriptDone.notify_all();
            return {};
        }
        m_requestsPastEnd = 0;
        // Copied before the pop, since a reference to the front element would dangle afterwards.
        const Step step = m_steps.front();
        m_steps.pop_front();
        switch (step.kind) {
        case Step::Reading:
            return std::make_shared<StatusStub>(step.temperature);
        case Step::Failure:
            return std::make_shared<StatusStub>(std::nullopt);
        case Step::NoStatus:
            break;
        }
        // A NoStatus step gives the same null pointer as an exhausted script but leaves
        // m_requestsPastEnd alone, so one in the middle of a script does not end the wait early.
        return {};
    }

    // The rest of the instrument is not used by the averager.
    void classifications(std::vector<std::wstring>&) const override {}
    void configParameters(std::vector<ORVANTA_CMN::ItemDescription>&, const std::wstring&,
                          ORVANTA_CMN::UserAccessLevel, std::uint8_t) const override {}
    std::shared_ptr<ORVANTA_CMN::IConfigParameter> getConfigParameter(const std::wstring&,
                                                                      std::uint8_t) const override {
        return {};
    }
    void copyConfigParameters(std::vector<std::shared_ptr<ORVANTA_CMN::IConfigParameter>>&,
                              const std::wstring&, std::uint8_t,
                              ORVANTA_CMN::UserAccessLevel) const override {}
    void abort(std::uint8_t, std::shared_ptr<ORVANTA_CMN::ICommandClient>) override {}
    std::shared_ptr<ORVANTA_CMN::IErrorLogger>
    addErrorClient(std::shared_ptr<ORVANTA_CMN::IInstrumentErrorClient>) override {
        return {};
    }
    void addStatusClient(std::shared_ptr<ORVANTA_CMN::IInstrumentStatusClient>) override {}
    bool busy(std::uint8_t) const override { return false; }
    void cleanUp() override {}
    ORVANTA_CMN::InstrumentSignature instrumentSignature() const override { return m_signature; }
    std::wstring instrumentType() const override { return L"stub"; }
    bool isSimulated() const override { return true; }
    void removeErrorClient(std::shared_ptr<ORVANTA_CMN::IInstrumentErrorClient>) override {}
    void removeStatusClient(std::shared_ptr<ORVANTA_CMN::IInstrumentStatusClient>) override {}
    void sendCommand(std::shared_ptr<ORVANTA_CMN::IInstrumentCommand>) override {}
    void setBusyFlag(bool, std::uint8_t) override {}
    std::int64_t statusQueryInterval() const override { return 500; }
    std::wstring userID() const override { return {}; }
    // There is no description to return a reference to, so a call shows up as an exception.
    const ORVANTA_CMN::ActionDescription& defaultMethod(std::uint8_t) const override {
        throw std::logic_error("not used");
    }
    void dropCriteria(KVDropCriteria&, std::uint8_t) const override {}
    std::shared_ptr<ITestMethod> getTestMethodCopy(const ORVANTA_CMN::ActionDescription&,
                                                   std::uint8_t) const override {
        return {};
    }
    std::uint8_t numBaths() const override { return 2; }
    std::uint8_t numTubeSensors(std::uint8_t) const override { return 3; }
    std::uint8_t numTubesInBath(std::uint8_t) const override { return 1; }
    TubeSensorType sensorType(std::uint8_t) const override { return TubeSensorOptical; }
    bool temperatureCalibrated(std::uint8_t) const override { return true; }
    double temperatureOffset(std::uint8_t) const override { return 0.0; }
    double temperatureTolerance(std::uint8_t) const override { return 0.02; }
    ORVANTA_CMN::TemperatureUnits temperatureUnits(std::uint8_t) const override {
        return ORVANTA_CMN::TemperatureCelsius;
    }
    std::uint8_t traySize(std::uint8_t) const override { return 14; }
    std::wstring tubeID(std::uint8_t) const override { return {}; }

private:
    // Guards the steps and the request count, which the test thread and the averager's thread both
    // touch. The members are mutable because currentStatus() is const in the interface and yet
    // consumes the script.
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_scriptDone;
    mutable std::deque<Step> m_steps;
    mutable unsigned m_requestsPastEnd = 0;
    ORVANTA_CMN::InstrumentSignature m_signature;
};

constexpr std::uint8_t kBath = 1;
// The pause between readings in milliseconds, kept minimal so that scripts of several steps finish
// quickly.
constexpr std::int64_t kShortInterval = 1;

TEST(TemperatureAveragerTest, StartsAtZeroAndStopsWithoutStart) {
    // The averager refers to the instrument, so the instrument is declared first and destroyed
    // last; a thread still running at the end of a scope then has a live instrument to read. The
    // other tests keep this order too.
    InstrumentStub instrument;
    TemperatureAverager averager(instrument, kBath);
    EXPECT_EQ(averager.averageTemperature(), 0.0);
    averager.stop();
    averager.stop();
    EXPECT_EQ(averager.averageTemperature(), 0.0);
}

TEST(TemperatureAveragerTest, MeanOfTheReadingsSkippingFailedOnes) {
    // The first two cases hold the same readings: 40.00 + 40.02 + 39.98 = 120.00, divided by 3
    // gives 40.00. Counting the four gaps of the second case as readings would give 120 / 7, about
    // 17.14. With no reading at all the mean must stay 0.0 and not become the result of a division
    // by zero.
    const struct {
        const char* name;
        std::vector<Step> steps;
        double mean;
    } cases[] = {
        {"three readings", {reading(40.00), reading(40.02), reading(39.98)}, 40.00},
        {"failures and missing status skipped",
         {kNoStatus, reading(40.00), kFailure, reading(40.02), kNoStatus, kFailure, reading(39.98)},
         40.00},
        {"one reading", {reading(25.5)}, 25.5},
        {"no reading at all", {kFailure, kNoStatus}, 0.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        InstrumentStub instrument;
        instrument.script(c.steps);
        TemperatureAverager averager(instrument, kBath);
        averager.start(kShortInterval);
        ASSERT_TRUE(instrument.waitForScriptEnd());
        averager.stop();
        // Values such as 40.02 have no exact binary form, so the sum may be off in its last
        // digits.
        EXPECT_NEAR(averager.averageTemperature(), c.mean, 1e-12);
    }
}

TEST(TemperatureAveragerTest, ResetStartsANewMean) {
    InstrumentStub instrument;
    TemperatureAverager averager(instrument, kBath);

    instrument.script({reading(50.0)});
    // No thread has been started: reset() itself fetches a status on the calling thread, and the
    // mean is there as soon as it returns.
    averager.reset();
    EXPECT_EQ(averager.averageTemperature(), 50.0);

    // The 50.0 taken by reset() serves only until real readings arrive. The result is (60 + 62) /
    // 2 = 61; counting the 50 as well would give about 57.33.
    instrument.script({reading(60.0), reading(62.0)});
    averager.start(kShortInterval);
    ASSERT_TRUE(instrument.waitForScriptEnd());
    averager.stop();
    EXPECT_DOUBLE_EQ(averager.averageTemperature(), 61.0);

    // Without a status there is no temperature to start from.
    averager.reset();
    EXPECT_EQ(averager.averageTemperature(), 0.0);
}

TEST(TemperatureAveragerTest, ResetOverAnUnreadableStatusStartsFromZero) {
    InstrumentStub instrument;
    TemperatureAverager averager(instrument, kBath);
    // Gives the averager a mean other than zero, so that the 0.0 expected below can only come from
    // the second reset.
    instrument.script({reading(50.0)});
    averager.reset();

    // The test action's thread calls reset: a failing read must not leave it, nor keep the old mean.
    instrument.script({kFailure});
    EXPECT_NO_THROW(averager.reset());
    EXPECT_EQ(averager.averageTemperature(), 0.0);
}

TEST(TemperatureAveragerTest, RestartWithoutResetContinuesTheMean) {
    InstrumentStub instrument;
    TemperatureAverager averager(instrument, kBath);

    instrument.script({reading(40.0), reading(42.0)});
    averager.start(kShortInterval);
    averager.start(kShortInterval); // already running: no second thread
    ASSERT_TRUE(instrument.waitForScriptEnd());
    averager.stop();
    EXPECT_DOUBLE_EQ(averager.averageTemperature(), 41.0);

    // The sum and the count both survive stop() and start(): (40 + 42 + 44) / 3 = 42. A fresh mean
    // would be 44, and averaging the old mean with the new reading would give 42.5.
    instrument.script({reading(44.0)});
    averager.start(kShortInterval);
    ASSERT_TRUE(instrument.waitForScriptEnd());
    averager.stop();
    EXPECT_DOUBLE_EQ(averager.averageTemperature(), 42.0);
}

// Tells when the thread that reads its status has ended: a thread's thread_local objects are destroyed
// before a join of that thread returns. Only one thread may read its status.
class ThreadEndingInstrument : public InstrumentStub {
public:
    std::shared_ptr<const IKinematicInstrumentStatus> currentStatus() const override {
        struct EndSignal {
            const ThreadEndingInstrument* instrument = nullptr;
            // Runs while the reading thread exits and calls into the instrument, which therefore
            // has to outlive that thread.
            ~EndSignal() {
                if (instrument)
                    instrument->Mark(instrument->m_ended);
            }
        };
        thread_local EndSignal signal;
        // True only on a thread's first request. The flag is set before the status is fetched, so
        // waitForReadingThread() may return while that first reading is still under way.
        if (!signal.instrument) {
            signal.instrument = this;
            Mark(m_reading);
        }
        return InstrumentStub::currentStatus();
    }

    bool waitForReadingThread() const {
        std::unique_lock lock(m_signalMutex);
        return m_signalled.wait_for(lock, std::chrono::seconds(10), [this] { return m_reading; });
    }
    // Does not wait, on purpose: once the averager is destroyed the flag must already be set, and
    // a wait would hide a thread that was left to end later.
    bool readingThreadEnded() const {
        std::lock_guard lock(m_signalMutex);
        return m_ended;
    }

private:
    // Sets one of the two flags under the lock and notifies after releasing it, so a woken waiter
    // does not run straight into a held mutex.
    void Mark(bool& flag) const {
        {
            std::lock_guard lock(m_signalMutex);
            flag = true;
        }
        m_signalled.notify_all();
    }

    // Separate from the base class's private mutex. The two are not held together, as Mark() has
    // returned before the base currentStatus() takes its own.
    mutable std::mutex m_signalMutex;
    mutable std::condition_variable m_signalled;
    mutable bool m_reading = false;
    mutable bool m_ended = false;
};

TEST(TemperatureAveragerTest, DestructionStopsARunningThread) {
    ThreadEndingInstrument instrument;
    instrument.script({reading(30.0)});
    // The averager lives inside the task, so its destructor runs on another thread and this one
    // can put a time limit on it. The instrument stays outside and is still there to be asked
    // afterwards.
    auto destruction = std::async(std::launch::async, [&instrument] {
        TemperatureAverager averager(instrument, kBath);
        // A pause between readings that only the stop cuts short.
        averager.start(std::chrono::milliseconds(std::chrono::hours(24)).count());
        // Without this wait the averager could be destroyed before its thread had asked for a
        // status, and the end signal would never have been armed.
        EXPECT_TRUE(instrument.waitForReadingThread());
        // Shows that the thread is still alive here, so its end must come from the destruction.
        EXPECT_FALSE(instrument.readingThreadEnded());
        // Time for the thread to reach its pause; the outcome does not depend on it.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    });
    // The future becomes ready only after the task's locals are destroyed. Sixty seconds is far
    // below the 24-hour pause, so a destructor that sat the pause out would fail here.
    ASSERT_EQ(destruction.wait_for(std::chrono::seconds(60)), std::future_status::ready);
    // Joined, not only told to stop.
    EXPECT_TRUE(instrument.readingThreadEnded());
}

} // namespace
