/*
 * Shows the circuit boards of each bath of an instrument on a property sheet of its own. The
 * action makes the view, and the view adds a page per bath. Each page queries the instrument for
 * its boards only when its own dialog is initialised. The instrument is held by pointer and
 * reference throughout, so it must outlive the window.
 */
#include "kincoregui/maintenance/MicroBoardsInfo.h"

#include "appcore/frames/CChildFrame.h"
#include "kincore/IKinematicInstrument.h"
#include "kincoregui/GuiResources.h"
#include "kincoregui/instrument/IInterimViscometerInstrument.h"
#include "platform/system/Format.h"
#include "tlx60/driver/IMicroBoardsInfoProvider.h"

#include <locale>

namespace KV_COMMONGUI {

namespace ui = platform::ui;

CMicroBoardInfoPage::CMicroBoardInfoPage(KV_COMMON::IKinematicInstrument& instrument, std::uint8_t bathIndex)
    : CPropertyPage(kTemplateId), m_instrument(&instrument), m_bathIndex(bathIndex) {}

bool CMicroBoardInfoPage::OnInitDialog() {
    CPropertyPage::OnInitDialog();
    auto* tree = GetDlgItemAs<ui::CTreeCtrl>(kTreeId);
    // An instrument without this interface gets an empty tree, without even the text used for a
    // bath that reports no boards.
    auto* provider = dynamic_cast<ORVANTA_CMN::IMicroBoardsInfoProvider*>(m_instrument);
    if (!tree || !provider)
        return true;
    std::size_t n = 0;
    // The number of boards is not known beforehand: indexes are asked for from 0 until one yields
    // nothing. With two boards the loop stops at n = 2; n = 0 afterwards means the very first
    // request came back empty.
    for (;; ++n) {
        auto board = provider->getMicroBoardInfo(n, m_bathIndex);
        if (!board)
            break;
        ui::HTREEITEM root = tree->InsertItem(L"Board Type : " + board->boardName());
        tree->InsertItem(L"Board Revision : " + board->revision(), root);
        tree->InsertItem(L"Firmware Version : " + board->firmwareVersion(), root);
        tree->InsertItem(L"Serial Number : " + board->options(), root);
        tree->Expand(root, ui::TVE_EXPAND);
    }
    if (n == 0)
        tree->InsertItem(guiString(401));
    return true;
}

CMicroBoardInfoView::CMicroBoardInfoView(IInterimViscometerInstrument& instrument)
    : CConfigView(instrument, guiString(34502), TemplateForLanguage(149, 6004), guiString(35005)) {}

bool CMicroBoardInfoView::create(ui::CWnd* parent) {
    if (!Create(parent))
        return false;
    GuiResourceScope resources;
    KV_COMMON::IKinematicInstrument& kinematic = Instrument().kinematicInstrument();
    for (std::uint8_t bath = 0; bath < kinematic.numBaths(); ++bath) {
        auto page = std::make_shared<CMicroBoardInfoPage>(kinematic, bath);
        const std::wstring title = platform::format::formatW(std::locale(), guiString(34801), int(bath) + 1);
        m_boardPages.push_back(page);
        m_tabTitles.push_back(title);
        AddPage(page);
        // The title goes to the page just added, so this must follow both push_back and AddPage.
        // For bath 1 the list then holds two titles, the index is 1 and the number shown is 2.
        ConfigSheet().SetPageTitle(int(m_tabTitles.size()) - 1, title);
    }
    SetActivePage(0);
    HideCancelBtn();
    HideDefaultsBtn();
    HideHelpBtn();
    HideSecurityBanner();
    return true;
}

MicroBoardsInfoAction::MicroBoardsInfoAction(IInterimViscometerInstrument& instrument)
    : BaseMaintenanceAction(instrument) {}

std::wstring MicroBoardsInfoAction::getDescription() { return guiString(34502); }

ui::CView* MicroBoardsInfoAction::CreateView(CChildFrame* frame) {
    GuiResourceScope resources;
    auto* view = new CMicroBoardInfoView(Instrument());
    // Until create succeeds the view belongs to this function, so a failure deletes it here and
    // reports null to the caller.
    if (!view->create(frame)) {
        delete view;
        return nullptr;
    }
    return view;
}

} // namespace KV_COMMONGUI
