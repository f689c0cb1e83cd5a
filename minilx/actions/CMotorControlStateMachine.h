#pragma once

// Sends the tray motors home (CHM, a negative target) or to a sample position (CPM), makes sure the
// tray is engaged under the tube, and follows the motors until the instrument is idle again. On an
// instrument without the tray option the machine has nothing to do.

#include "minilx/actions/CStateMachine.h"

namespace MINI_LX {

class ORVANTA_EXPORT CMotorControlStateMachine : public CStandardStateMachine {
public:
    static constexpr std::uint8_t kTubeTranslateMotor = 26, kTubeRotateMotor = 28;
    static constexpr long long kEndLimit = 60000; // ms
    static constexpr unsigned kStrTrayNotEngaged = 689;

    static std::unique_ptr<CMotorControlStateMachine> Create(ActionRun& run, int position, int mode, int prompt);
    CMotorControlStateMachine(ActionRun& run, int position, int mode, int prompt);

private:
    CState* AfterAcknowledgement();
    CState* WaitForMotors();

    const int m_position, m_mode;
    const bool m_prompt;
};

} // namespace MINI_LX
