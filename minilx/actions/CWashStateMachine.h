#pragma once

// The tube wash: optionally the cup released first (CRC) and replaced by an empty one, then CSW, the
// cup raised, the instrument followed into the wash and out of it within a time-out from the wash
// settings. The status shows the wash phase with the rinse number.
//
// One CSW is the whole wash: a wash stopped once the instrument had begun it can only be started again
// from its beginning. The action that starts it again says so (ShowUntilBegun) and learns when the
// instrument has begun a wash (OnBegun).

#include "minilx/actions/CStateMachine.h"

#include <functional>
#include <string>

namespace MINI_LX {

class ViscometerSettings;

class ORVANTA_EXPORT CWashStateMachine : public CStandardStateMachine {
public:
    // Solvent flag bytes: 0 A, 1 B, 2 C, 3 the fourth wash flag (0: the wash steps the sample counter).
    static constexpr std::uint32_t kSolventA = 0x1, kSolventB = 0x100, kSolventC = 0x10000, kNoCount = 0x1000000;
    // Wash options: low byte prompt for the cup; high byte release the cup first (no tray option only).
    static constexpr std::uint16_t kPrompt = 0x1, kReleaseCup = 0x100;

    static std::unique_ptr<CWashStateMachine> Create(ActionRun& run, std::uint32_t solvents, std::uint16_t options);
    CWashStateMachine(ActionRun& run, std::uint32_t solvents, std::uint16_t options);

    static long long WashTimeout(const ViscometerSettings& tube, std::uint32_t solvents);
    void reportStatus(ActionRun& run) override;

    // Before the first step. The status shown instead of the tube's state until the instrument has
    // begun the wash.
    void ShowUntilBegun(std::wstring text) { m_untilBegun = std::move(text); }
    // Called on the worker once the instrument has begun the wash.
    void OnBegun(std::function<void()> begun) { m_onBegun = std::move(begun); }

private:
    CState* SendWash();
    CState* AfterAcknowledgement();
    CState* WaitForStart();

    const std::uint32_t m_solvents;
    const std::uint16_t m_options;
    long long m_timeout = 0;
    std::uint8_t m_lastState = 0, m_lastMeasure = 11;
    int m_rinse = 1;
    bool m_begun = false;
    std::wstring m_untilBegun;
    std::function<void()> m_onBegun;
};

} // namespace MINI_LX
