#pragma once

// The error export's configuration sheet ("ASCII Ports Output Configuration") on the module's live
// settings record: the date filter page and the port output page of the framework, with the error
// filter page between them and the error field buttons on the port output page. Each page finds
// its template in the resource module it was made under. GUI thread.

#include "plugins/export/errexport/CErrexportConfig.h"
#include "plugins/export/errexport/CErrorsFilterPage.h"
#include "plugins/framework/ConfigurationSheet.h"

#include "platform/ui/CPropertySheet.h"

#include <memory>

// The field buttons of the error export's port output page, in their order.
std::vector<TokenPage> ErrorTokenButtons();

class CErrorPortsConfigSheet : public platform::ui::CPropertySheet {
public:
    CErrorPortsConfigSheet(CErrexportConfig& settings, HVXCMN::IPortManager& ports, platform::ui::CWnd* parent = nullptr,
                           ErrorListSource source = {});
    std::intptr_t DoModal() override;

    CSampleTimeFilterPage& datePage() { return *m_date; }
    CErrorsFilterPage& errorPage() { return *m_errors; }
    CASCIIOutputPage& outputPage() { return *m_output; }

private:
    std::unique_ptr<CSampleTimeFilterPage> m_date;
    std::unique_ptr<CErrorsFilterPage> m_errors;
    std::unique_ptr<CASCIIOutputPage> m_output;
};
