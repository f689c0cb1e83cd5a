#pragma once

// One determination (CST: the cup raised, the instrument followed into the bulb and through the
// timing, the host's own measurements handed back at the end) and the thermal soak (COS).

#include "minilx/actions/CStateMachine.h"

namespace MINI_LX {

class ViscometerSettings;

// Filled at the end of a successful determination.
struct TestRunResult {
    // ms from the middle sensor first seen clear in tube state 9 to the end of the run; written when
    // the lowest sensor is clear at the end, 0 when the host timing never started.
    std::uint32_t hostTime = 0;
    double effluxTime = 0;      // s, the instrument's
    double meanTemperature = 0; // degrees; 0 without a reading
};

class ORVANTA_EXPORT CTestStateMachine : public CStandardStateMachine {
public:
    static constexpr std::uint8_t kTubeTiming = 9, kTubeBulb1 = 3, kTubeBulb2 = 4;
    enum : int { kTextNotSupported = 3, kTextStartTimeout = 4, kTextTestTimeout = 5, kTextBulbTimeout = 6 };

    // determination: -1 for none (the status text is then trimmed); flags bytes 0 and 1 go with CST.
    static std::unique_ptr<CTestStateMachine> Create(ActionRun& run, int position, int determination, int flags,
                                                     TestRunResult* result);
    CTestStateMachine(ActionRun& run, int position, int determination, int flags, TestRunResult* result);

    // 1.25 x (Maximum Bulb 1 Fill Time + soak + Maximum Bulb Empty Time + half the larger overdraw), ms.
    static long long TestTimeout(const ViscometerSettings& tube, bool lowTemperature);
    long long Timeout() const { return m_timeout; }
    // How long the instrument may stay at its bulb before the soak or the drop, ms: it bounds the
    // pull alone by the Maximum Bulb Empty Time, then over-draws and drains there. 1.25 x (Maximum
    // Bulb Empty Time + the longest over-draw it may make + kSettleSeconds).
    static long long BulbTimeout(const ViscometerSettings& tube);
    long long BulbTimeout() const { return m_bulbTimeout; }
    // The draining and settling after the over-draw, before the tube state moves on (a
    // low-temperature instrument waits 15 s there).
    static constexpr long long kSettleSeconds = 30;
    void reportStatus(ActionRun& run) override;

private:
    CState* AfterAcknowledgement();
    CState* WaitForStart();

    const int m_position, m_determination, m_flags;
    TestRunResult* m_result;
    long long m_timeout = 0, m_bulbTimeout = 0;
    // The timing display of the status report.
    bool m_timingSeen = false, m_timingStarted = false;
    std::uint8_t m_sensors = 0;
    TimePoint m_timingStart{};
};

class ORVANTA_EXPORT CThermalSoakStateMachine : public CStandardStateMachine {
public:
    static std::unique_ptr<CThermalSoakStateMachine> Create(ActionRun& run);
    explicit CThermalSoakStateMachine(ActionRun& run);
};

} // namespace MINI_LX
