#pragma once

// The tube procedures of sensor training and of rinsing with sample: learn the sensor voltages
// (CTS), adjust the trip points (CAT), drain the tube by hand command (CMD) and pull oil into it
// (CMP, after an optional optical trip point CIT). The learn and adjust machines end with QLS, whose
// answer the driver keeps.

#include "minilx/actions/CStateMachine.h"

namespace MINI_LX {

class ORVANTA_EXPORT CLearnSensorStateMachine : public CStandardStateMachine {
public:
    static constexpr long long kEndLimit = 7200000; // ms
    static std::unique_ptr<CLearnSensorStateMachine> Create(ActionRun& run);
    explicit CLearnSensorStateMachine(ActionRun& run);
};

class ORVANTA_EXPORT CAdjustTripPointsStateMachine : public CStandardStateMachine {
public:
    static constexpr long long kEndLimit = 300000; // ms
    static std::unique_ptr<CAdjustTripPointsStateMachine> Create(ActionRun& run);
    explicit CAdjustTripPointsStateMachine(ActionRun& run);
};

class ORVANTA_EXPORT CManualDrainOilStateMachine : public CStandardStateMachine {
public:
    static constexpr unsigned kStrDrainTube = 314;
    static std::unique_ptr<CManualDrainOilStateMachine> Create(ActionRun& run);
    explicit CManualDrainOilStateMachine(ActionRun& run);
};

class ORVANTA_EXPORT CManualPullOilStateMachine : public CStandardStateMachine {
public:
    static constexpr long long kEndLimit = 300000; // ms
    static constexpr int kTextPrompt = 5;
    static std::unique_ptr<CManualPullOilStateMachine> Create(ActionRun& run, double level, int prompt, int pullCode,
                                                              int spare);
    CManualPullOilStateMachine(ActionRun& run, double level, int prompt, int pullCode, int spare);

    bool Prompting() const { return m_prompt; }

protected:
    CManualPullOilStateMachine(ActionRun& run, std::initializer_list<unsigned> texts, double level, bool prompt,
                               int pullCode, int spare);

private:
    CState* SendPull();
    const double m_level;
    const bool m_prompt;
    const int m_pullCode, m_spare;
};

// The pull of sensor training: no prompt window; its status asks for the oil instead.
class ORVANTA_EXPORT CTrainingPullOilStateMachine : public CManualPullOilStateMachine {
public:
    static std::unique_ptr<CTrainingPullOilStateMachine> Create(ActionRun& run, double level, int pullCode);
    CTrainingPullOilStateMachine(ActionRun& run, double level, int pullCode);
};

} // namespace MINI_LX
