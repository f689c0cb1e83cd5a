#pragma once

// Saving and restoring the MiniLX's settings and tray through the instrument archive's dialogs. Both
// bear one name, so a lookup by name always yields the first the catalogue lists.

#include "minilx/actions/CMiniLXAction.h"

namespace MINI_LX {

class ORVANTA_EXPORT CSaveInstrAction : public CMiniLXAction {
public:
    static constexpr unsigned kStrDescription = 615;
    static std::unique_ptr<CSaveInstrAction> Create(C_Viscometer& instrument);
    static std::wstring GetActionName(C_Viscometer& instrument);

    explicit CSaveInstrAction(C_Viscometer& instrument) : CMiniLXAction(instrument, kStrDescription) {}
    std::wstring getName() override { return L"MiniLX Instrument Settings"; }
    // The archive's save dialog, when the user's level allows the action; true.
    bool edit() override;

protected:
    void Work(ActionRun&) override {}
};

class ORVANTA_EXPORT CLoadInstrAction : public CMiniLXAction {
public:
    static constexpr unsigned kStrDescription = 616;
    static std::unique_ptr<CLoadInstrAction> Create(C_Viscometer& instrument);
    static std::wstring GetActionName(C_Viscometer& instrument);

    explicit CLoadInstrAction(C_Viscometer& instrument) : CMiniLXAction(instrument, kStrDescription) {}
    std::wstring getName() override { return L"MiniLX Instrument Settings"; }
    // The archive's restore dialog, when the user's level allows the action; when more than sample
    // information was restored, sends the restored parameters (CPR, CPT, CPW) and the bath's set
    // point (CTE: 30 degrees on a low-temperature model). True.
    bool edit() override;

protected:
    void Work(ActionRun&) override {}
};

} // namespace MINI_LX
