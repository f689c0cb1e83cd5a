/*
 * Builds a property sheet with parameter pages for one action and judges afterwards whether
 * anything changed. The constructor adds the pages, and addPage() keeps m_tabs and m_pages in step
 * with the sheet's own page order. The pages save their own edits, so DoModal() compares a text
 * snapshot from before with one from after instead of using the sheet's result. Closing runs
 * through OnCancel(), where pages can hold the dialog open.
 */
#include "kincoregui/samples/SampleConfigDlg.h"

#include "kincoregui/samples/TrayUiResources.h"

#include "framework/IAction.h"
#include "framework/IConfigParameter.h"
#include "framework/IConfigurable.h"
#include "framework/IMultiTemperatureInfoProvider.h"
#include "kincore/IKinematicInstrument.h"
#include "kincore/IMultiTempCheckAction.h"
#include "platform/system/UserNumbers.h"
#include "platform/ui/MessageBox.h"

#include <limits>
#include <list>

namespace ui = platform::ui;

namespace KV_COMMONGUI {

namespace {

constexpr unsigned kCloseString = 35004;
constexpr unsigned kUnsavedString = 400;
constexpr unsigned kKnownValuesString = 36004;
constexpr const wchar_t* kSimulatedTimes = L"Simulated Test Times";

std::vector<ORVANTA_CMN::ItemDescription> items(const ORVANTA_CMN::IConfigurable& configurable,
                                                const std::wstring& classification, std::uint8_t tray) {
    std::vector<ORVANTA_CMN::ItemDescription> list;
    configurable.configParameters(list, classification, ORVANTA_CMN::UserAccessLevel3, tray);
    return list;
}

} // namespace

SampleConfigDlg::SampleConfigDlg(KV_COMMON::IKinematicInstrument& instrument, std::uint8_t tray, ui::CWnd* parent,
                                 std::shared_ptr<ORVANTA_CMN::IAction> action)
    : CPropertySheet(trayUiString(21002), parent), m_actions{std::move(action)}, m_tray(tray) {
    auto* configurable = dynamic_cast<ORVANTA_CMN::IConfigurable*>(m_actions.front().get());
    if (!configurable)
        return;
    // The check standard's side comes from the action, the temperature side from the instrument;
    // either may be missing, and its branch below is then skipped.
    auto* check = dynamic_cast<KV_COMMON::IMultiTempCheckAction*>(m_actions.front().get());
    auto* multi = dynamic_cast<ORVANTA_CMN::IMultiTemperatureInfoProvider*>(&instrument);
    std::vector<std::wstring> classifications;
    configurable->classifications(classifications);
    for (const std::wstring& classification : classifications) {
        if (check && classification == check->knownValueClassification())
            continue;
        if (multi && classification == multi->multiTempClassification()) {
            std::list<double> temperatures;
            multi->getAvailableTemperatures(temperatures, tray);
            // The temperature page is added only when the tray has temperatures to offer. The
            // continue applies either way, so this classification does not get a standard page
            // instead.
            if (!temperatures.empty())
                addPage(MultiTempConfigPage::create(m_actions, *multi, tray, false), classification);
            continue;
        }
        addPage(StandardParameterConfigPage::create(m_actions, tray, false, nullptr, classification, L""), classification);
    }
    if (instrument.isSimulated())
        addPage(StandardParameterConfigPage::create(m_actions, tray, false, nullptr, kSimulatedTimes, L""), kSimulatedTimes);
}

SampleConfigDlg::~SampleConfigDlg() {
    // The sheet holds plain pointers to pages that m_pages owns. Members are destroyed before the
    // base class, so the pages must be taken out of the sheet here or it would be left with
    // pointers to destroyed pages.
    while (GetPageCount() > 0)
        RemovePage(GetPageCount() - 1);
}

void SampleConfigDlg::addPage(std::shared_ptr<ParameterConfigPage> page, const std::wstring& classification) {
    if (!page)
        return;
    const auto* configurable = dynamic_cast<ORVANTA_CMN::IConfigurable*>(m_actions.front().get());
    const auto list = items(*configurable, classification, m_tray);
    // The label comes from the first parameter of the classification, and the classification's own
    // text stands in when it has none. The entry is added together with the page, so index i means
    // the same tab in OnInitDialog().
    m_tabs.push_back(list.empty() ? classification : list.front().classificationLabel);
    AddPage(page.get());
    m_pages.push_back(std::move(page));
}

void SampleConfigDlg::OnInitDialog() {
    // OK and Apply have no work here because the pages save for themselves; the Cancel button
    // stays and is labelled as Close.
    if (ui::CWnd* ok = GetDlgItem(ui::IDOK))
        ok->ShowWindow(ui::SW_HIDE);
    if (ui::CWnd* apply = GetDlgItem(ui::ID_APPLY_NOW))
        apply->ShowWindow(ui::SW_HIDE);
    SetDlgItemText(ui::IDCANCEL, trayUiString(kCloseString));
    for (int i = GetPageCount() - 1; i >= 0; --i)
        SetPageTitle(i, m_tabs[static_cast<std::size_t>(i)]);
}

// Joins the parameter values, one per line, for comparison only. A value that was changed and then
// set back therefore counts as unchanged.
std::wstring SampleConfigDlg::snapshot() const {
    std::wstring text;
    const auto* configurable = dynamic_cast<ORVANTA_CMN::IConfigurable*>(m_actions.front().get());
    if (!configurable)
        return text;
    for (const auto& item : items(*configurable, L"", m_tray))
        if (const auto parameter = configurable->getConfigParameter(item.key, m_tray))
            text += parameter->toString(L"") + L'\n';
    return text;
}

std::intptr_t SampleConfigDlg::DoModal() {
    if (m_pages.empty())
        return 0;
    const std::wstring before = snapshot();
    {
        TrayUiScope resources;
        CPropertySheet::DoModal();
    }
    // Compared before selectKnownValue() below, so that whatever this call does to the action is
    // not taken for the user's change.
    const bool changed = snapshot() != before;
    ORVANTA_CMN::IAction& action = *m_actions.front();
    if (auto* check = dynamic_cast<KV_COMMON::IMultiTempCheckAction*>(&action))
        check->selectKnownValue(check->knownValueDesignator() + L" 1");
    // The message only informs; it alters neither the edits nor the returned value.
    if (!knownValuesDefined(action)) {
        TrayUiScope resources;
        ui::AfxMessageBox(trayUiString(kKnownValuesString), ui::MB_OK);
    }
    return changed ? 1 : 0;
}

bool SampleConfigDlg::knownValuesDefined(ORVANTA_CMN::IAction& action) {
    auto* multi = dynamic_cast<ORVANTA_CMN::IMultiTemperatureInfoProvider*>(&action);
    auto* check = dynamic_cast<KV_COMMON::IMultiTempCheckAction*>(&action);
    auto* configurable = dynamic_cast<ORVANTA_CMN::IConfigurable*>(&action);
    if (!multi || !check || !configurable)
        return true;
    const auto known = items(*configurable, check->knownValueClassification(), 0);
    // Temperature keys count from 1 and the list from 0, so temperature h belongs to known[h - 1].
    // The first missing, unreadable or unused temperature ends the check. With 40, 100 and an
    // unused third, known values 12.5 and 0 fail at h = 2, while 12.5 and 3.1 pass at h = 3.
    for (std::size_t h = 1; h <= known.size(); ++h) {
        const auto temperature = configurable->getConfigParameter(multi->multiTempDesignator() + L" " + std::to_wstring(h), 0);
        double value = 0;
        if (!temperature || !platform::numbers::fromUserText(temperature->toString(L""), value) ||
            value == std::numeric_limits<double>::max())
            return true;
        const auto knownValue = configurable->getConfigParameter(known[h - 1].key, 0);
        double kv = 0;
        // Only a value that reads as exactly 0 fails; one that cannot be read is passed over.
        if (knownValue && platform::numbers::fromUserText(knownValue->toString(L""), kv) && kv == 0.0)
            return false;
    }
    return true;
}

bool SampleConfigDlg::ContinueModal() {
    SendMessageToDescendants(ui::WM_IDLEUPDATECMDUI, 1, 0, true);
    return CPropertySheet::ContinueModal();
}

void SampleConfigDlg::OnCancel() {
    bool objection = false;
    for (const auto& page : m_pages) {
        // A page whose window does not exist, or which answers 0 to the close request, has nothing
        // against closing.
        if (!page->IsWindow() || page->SendMessage(ParameterConfigPage::kCloseRequestMessage) == 0)
            continue;
        if (page->isDirty()) {
            ui::MessageBeep(ui::MB_ICONERROR);
            TrayUiScope resources;
            if (ui::AfxMessageBox(trayUiString(kUnsavedString), ui::MB_YESNO | ui::MB_ICONQUESTION) != ui::IDYES)
                return;
            // After a yes the edits are undone and the loop ends, so the pages after this one are
            // not asked.
            page->UndoAllItems(false);
            objection = false;
            break;
        }
        // A page that refuses without unsaved edits keeps the dialog open with no question, unless
        // the edits of a later page are discarded.
        objection = true;
    }
    if (objection)
        return;
    for (const auto& page : m_pages)
        page->OnCancel();
    EndDialog(ui::IDCANCEL);
}

} // namespace KV_COMMONGUI
