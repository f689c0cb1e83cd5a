#pragma once

// "Sample Configuration": the parameters of the test planned on one tray position, a page per
// configuration classification of its action (the library's parameter pages, which keep and save
// their own edits). Known values of a check standard are edited on the test-temperature page; a
// simulated instrument adds the simulated test times last. Closing with unsaved edits asks first.
// DoModal answers 1 when a parameter of the action changed. GUI thread.

#include "kincoregui/config/ParameterConfigPage.h"

#include "platform/system/Export.h"
#include "platform/ui/CPropertySheet.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace ORVANTA_CMN {
class IAction;
}
namespace KV_COMMON {
class IKinematicInstrument;
}

namespace KV_COMMONGUI {

class ORVANTA_EXPORT SampleConfigDlg : public platform::ui::CPropertySheet {
public:
    SampleConfigDlg(KV_COMMON::IKinematicInstrument& instrument, std::uint8_t tray, platform::ui::CWnd* parent,
                    std::shared_ptr<ORVANTA_CMN::IAction> action);
    ~SampleConfigDlg() override;

    std::intptr_t DoModal() override;
    const std::vector<std::wstring>& tabTexts() const { return m_tabs; }

    // Whether every used test temperature of a check standard has a known value that is not 0.
    static bool knownValuesDefined(ORVANTA_CMN::IAction& action);

protected:
    void OnInitDialog() override;
    void OnCancel() override;
    // The pages update their command states while the dialog runs.
    bool ContinueModal() override;

private:
    void addPage(std::shared_ptr<ParameterConfigPage> page, const std::wstring& classification);
    std::wstring snapshot() const;

    // Before the pages, which read the actions until their saves have ended, so they go after them.
    ActionList m_actions;
    std::vector<std::wstring> m_tabs;
    std::vector<std::shared_ptr<ParameterConfigPage>> m_pages;
    std::uint8_t m_tray;
};

} // namespace KV_COMMONGUI
