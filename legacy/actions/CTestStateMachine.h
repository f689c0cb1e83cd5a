#pragma once

// The host side of one determination: CST to the tube, then the tube state followed through idle,
// bulb selection and timing; the bath temperature sampled while the drop is timed; the efflux time
// taken when the tube is idle again. The measurement worker calls Step every 500 ms: true while the
// determination runs, false once complete; ActionException when it failed (time-outs, a refused
// command, an instrument error, a manual abort at the instrument or, at once, a lost link). One
// machine serves every determination of a measurement.

#include "legacy/actions/CTubeStateMachine.h"

#include <cstdint>

namespace LX_41 {

class ViscometerSettings;

class ORVANTA_EXPORT CTestStateMachine : public CTubeStateMachine {
public:
    static constexpr unsigned kStrInstrumentAbort = 683, kStrInstrumentError = 684, kStrResponseTimeout = 685,
                              kStrTestTimeout = 686, kStrTubeInUse = 687, kStrBadResponse = 688,
                              kStrManualAbort = 689;
    static constexpr std::uint8_t kTubeDropStarted = 10, kTubeBulb1 = 3, kTubeBulb3 = 5;

    explicit CTestStateMachine(ActionRunRecord& record);

    bool Step();
    // CAB for the tube; back to the start without an error.
    void Abort();
    // The last efflux time (seconds) once a determination is complete, else 0.
    double EffluxTime();
    // The mean bath temperature while the last drop was timed; 0 without a reading.
    double AverageTemperature();
    // The test time-out (ms) of the tube's settings: 1.25 x the longest determination they allow.
    static unsigned TestTimeout(const ViscometerSettings& tube);

    bool firstRun = false, wetRun = false; // sent with the next CST

    bool onInstrumentError(std::uint8_t code) override;

private:
    enum State { start, sent, accepted, busy, timing, done, aborting, failed };

    void ReportTubeState(std::uint8_t state);
    void Fail(unsigned textId, State next); // under m_lock
    void Sample(const InstrumentStatus& status); // under m_lock

    int m_determinations = 0;
    unsigned m_testTimeout = 0;
    double m_efflux = 0;
    bool m_sampling = false;
    double m_firstTemperature = 0, m_temperatureSum = 0;
    unsigned m_samples = 0;
    std::uint16_t m_lastCounter = 0;
    HVXCMN::IClock::TimePoint m_lastSample{};
};

} // namespace LX_41
