#pragma once

// "Select Methods To Print": every test method of every tube, listed method by method, each once
// per tube ("Base Oils (Tray 1)", "Base Oils (Tray 2)", ...); several may be chosen.

#include "kincoregui/print/InstrumentSettingsPrintout.h"
#include "platform/system/Export.h"
#include "platform/ui/CDialog.h"

#include <functional>
#include <vector>

namespace KV_COMMON {
class IKinematicInstrument;
class ITestActionFactory;
} // namespace KV_COMMON

namespace KV_COMMONGUI {

class ORVANTA_EXPORT SelectMethodsToPrintDlg : public platform::ui::CDialog {
public:
    static constexpr unsigned kTemplateId = 6001;

    // The methods of one tube in rank order.
    using MethodLister = std::function<std::vector<ORVANTA_CMN::ActionDescription>(std::uint8_t tube)>;

    // The tube's methods as the factory registers them, without the null method.
    SelectMethodsToPrintDlg(const KV_COMMON::ITestActionFactory& factory, std::vector<MethodToPrint>& chosen,
                            const KV_COMMON::IKinematicInstrument& driver, std::uint8_t tubeCount);
    SelectMethodsToPrintDlg(MethodLister lister, std::vector<MethodToPrint>& chosen, std::uint8_t tubeCount);

    // Inside this library's resources.
    std::intptr_t DoModal() override;
    bool OnInitDialog() override;
    void OnOK() override;

private:
    MethodLister m_lister;
    std::vector<MethodToPrint>& m_chosen;
    std::uint8_t m_tubeCount;
    // What each row of the list stands for. Tubes may offer different numbers of methods.
    std::vector<MethodToPrint> m_rows;
};

} // namespace KV_COMMONGUI
