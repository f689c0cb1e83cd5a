#pragma once

// "Print Instrument and Tray Settings" of the Configure menu: no window; its edit asks for a printer
// and prints the instrument's settings report at once. The report is made by the printer that the
// module registers (SetSettingsPrinter); with none registered nothing is printed.

#include "legacy/actions/CBaseAction.h"

#include <functional>
#include <memory>

namespace MINI_LX {

class C_Viscometer;

class ORVANTA_EXPORT CPrintConfigAction : public LX_41::CBaseAction {
public:
    static constexpr unsigned kDescription = 614;
    // Asks for a printer and prints the instrument's report; true when printed. GUI thread.
    using SettingsPrinter = std::function<bool(C_Viscometer&)>;
    static void SetSettingsPrinter(SettingsPrinter printer);

    static std::unique_ptr<CPrintConfigAction> Create(C_Viscometer& instrument);
    static std::wstring GetActionName(C_Viscometer& instrument) { return CPrintConfigAction(instrument).getName(); }

    explicit CPrintConfigAction(C_Viscometer& instrument);
    ~CPrintConfigAction() override { abort(); }
    std::wstring getName() override { return L"MiniLX Print Settings"; }
    std::wstring getDescription() override;
    // The registered printer's answer when the user's level allows the action; false otherwise.
    bool edit() override;

private:
    C_Viscometer& m_viscometer;
};

} // namespace MINI_LX
