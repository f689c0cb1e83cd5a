#pragma once

// Opens the valves that empty the sample cup and keeps them open until the operator stops the
// action; the instrument is held as a service action meanwhile.

#include "minilx/actions/CMiniLXAction.h"

namespace MINI_LX {

class ORVANTA_EXPORT CEvacuateCupAtn : public CMiniLXAction {
public:
    static constexpr unsigned kStrDescription = 633, kStrEvacuating = 639;
    // Valve bits of CSB: all closed, cup valve, cup valve and drain.
    static constexpr std::uint8_t kValvesClosed = 0x00, kValveCup = 0x80, kValvesEvacuate = 0x81;

    static std::unique_ptr<CEvacuateCupAtn> Create(C_Viscometer& instrument);
    static std::wstring GetActionName(C_Viscometer& instrument);

    explicit CEvacuateCupAtn(C_Viscometer& instrument);
    ~CEvacuateCupAtn() override;

    // Throws ActionException: 303 while running or while the instrument is busy (a tray runs
    // unpaused, a service view or action holds it), 304 when no worker starts.
    void begin(ActionWatcher* watcher, std::wstring context) override;
    std::wstring getName() override { return L"Evacuate Sample Cup Action"; }
    int tube() override { return -1; }

protected:
    void Work(ActionRun& run) override;
    void OnFailure(const ActionException& failure, ActionRun& run) override;
};

} // namespace MINI_LX
