#pragma once

// A service user's show of a kinematic run that measures nothing: the demo machine switches the
// valve outputs (CSB) to pull the sample up, hold it for the tube's bulb 2 soak and let it drop for
// the chosen time, which stands as the efflux time, in seconds as a real run's. Around it the run of
// a measure action: determinations until the drop criteria accept, the row (invalid, and reported,
// when the times never agreed or the temperature swung), the wash.
//
// State line, 4 fields: configured, sample identifier, pull time, drop time (whole seconds).

#include "minilx/actions/CViscAction.h"

namespace MINI_LX {

// The outputs that pull, hold and drop; the drop's length is the determination's efflux time.
class ORVANTA_EXPORT CDemoStateMachine : public CStandardStateMachine {
public:
    enum : int { kTextTubeInUse = 3 };
    static constexpr std::uint8_t kPullBits = 0x0F, kHoldBits = 0x05;

    struct Result {
        double effluxTime = 0;      // s
        double meanTemperature = 0; // degrees; 0 without a reading
    };
    CDemoStateMachine(ActionRun& run, int pullSeconds, int dropSeconds, Result* result);

private:
    CState* AfterStart();
    CState* Pull();
    CState* Hold();
    CState* Drop();

    const long long m_pull, m_drop; // ms
    Result* m_result;
    std::uint8_t m_bits = 0;
    double m_first = 0;
    std::uint16_t m_lastReading = 0;
};

class ORVANTA_EXPORT CDemoViscAtn : public CViscAction {
public:
    static constexpr unsigned kStrDescription = 592;
    static constexpr int kDefaultPull = 3, kDefaultDrop = 4; // s

    static std::unique_ptr<CDemoViscAtn> Create(C_Viscometer& instrument);
    explicit CDemoViscAtn(C_Viscometer& instrument);
    ~CDemoViscAtn() override;

    bool configured() override { return true; }
    std::wstring getName() override { return L"Demo Viscosity Action"; }
    std::wstring getState() override;

protected:
    void LoadDefaults() override;
    void StoreDefaults() override;
    void ParseOldState(const std::vector<std::wstring>&) override {}
    void ParseState(const std::vector<std::wstring>& tokens) override;
    void FillRunSettings(RunSettings& settings) override;
    void PrepareTemperature(ActionRun&, const RunSettings&) override {}
    void Work(ActionRun& run) override;

    // Whole seconds, 0 to 200 from the editor.
    ViscActionParam<int> m_pullTime{kDefaultPull}, m_dropTime{kDefaultDrop};

private:
    // The run's times, taken by begin (action lock held).
    std::atomic<int> m_runPull{kDefaultPull}, m_runDrop{kDefaultDrop};
};

} // namespace MINI_LX
