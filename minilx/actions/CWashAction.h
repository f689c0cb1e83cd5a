#pragma once

// Washes the tube once, as a service action or for the wash-tray worker. The context is
// "tray,position,flags": flags bit 0 keeps the cup (no release before the wash), bit 7 leaves the
// instrument's sample counter alone.

#include "minilx/actions/CMiniLXAction.h"

namespace MINI_LX {

class ORVANTA_EXPORT CWashAction : public CMiniLXAction {
public:
    static constexpr unsigned kStrDescription = 609;
    static constexpr int kFlagKeepCup = 0x01, kFlagNoCount = 0x80;
    static constexpr int kStepWash = 1;

    static std::unique_ptr<CWashAction> Create(C_Viscometer& instrument);
    // One wash with solvents A, B and C where the instrument has it; the cup is released first when
    // the tube's pause-before-wash is on, unless keepCup. Worker; throws as RunStateMachine.
    static void RunWash(ActionRun& run, bool keepCup, bool noCount, int stepCode);
    static std::wstring GetActionName(C_Viscometer& instrument);

    explicit CWashAction(C_Viscometer& instrument);
    ~CWashAction() override;

    // Throws ActionException: 305 for a context without three fields or out of the tray's range, 303
    // while running or while the instrument is busy, 304 when no worker starts.
    void begin(ActionWatcher* watcher, std::wstring context) override;
    std::wstring getName() override { return L"Wash Tube Action"; }
    int tube() override { return -1; }

protected:
    void Work(ActionRun& run) override;
    void OnFailure(const ActionException& failure, ActionRun& run) override;

private:
    struct Run;
    bool parseContext(const std::wstring& context);

    int m_trayNumber = 0, m_trayIndex = 0, m_position = 0;
    bool m_keepCup = false, m_noCount = false;
};

} // namespace MINI_LX
