#pragma once

#include "kincoregui/config/CConfigView.h"
#include "kincoregui/maintenance/BaseMaintenanceAction.h"
#include "platform/ui/CPropertyPage.h"
#include "platform/ui/CTreeCtrl.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace KV_COMMON {
class IKinematicInstrument;
}

namespace KV_COMMONGUI {

// The boards of one bath as a tree: a branch per board (type) with its revision, firmware version
// and serial number, read once when the page's window is made.
class ORVANTA_EXPORT CMicroBoardInfoPage : public platform::ui::CPropertyPage {
public:
    static constexpr unsigned kTemplateId = 102;
    static constexpr int kTreeId = 6003;

    CMicroBoardInfoPage(KV_COMMON::IKinematicInstrument& instrument, std::uint8_t bathIndex);
    bool OnInitDialog() override;

private:
    KV_COMMON::IKinematicInstrument* m_instrument;
    std::uint8_t m_bathIndex;
};

// The "Microcontroller Board Information" window: a tab per bath, only the Done button.
class ORVANTA_EXPORT CMicroBoardInfoView : public CConfigView {
public:
    explicit CMicroBoardInfoView(IInterimViscometerInstrument& instrument);
    bool create(platform::ui::CWnd* parent);
    const std::vector<std::wstring>& tabTitles() const { return m_tabTitles; }
    const std::vector<std::shared_ptr<CMicroBoardInfoPage>>& boardPages() const { return m_boardPages; }

private:
    std::vector<std::shared_ptr<CMicroBoardInfoPage>> m_boardPages;
    std::vector<std::wstring> m_tabTitles;
};

// The "Micro Boards Info" maintenance action.
class ORVANTA_EXPORT MicroBoardsInfoAction : public BaseMaintenanceAction {
public:
    explicit MicroBoardsInfoAction(IInterimViscometerInstrument& instrument);
    ~MicroBoardsInfoAction() override { abort(); }
    std::wstring getDescription() override;
    std::wstring getName() override { return L"Micro Boards Info"; }

protected:
    platform::ui::CView* CreateView(CChildFrame* frame) override;
};

} // namespace KV_COMMONGUI
