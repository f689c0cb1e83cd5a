/*
 * Edits the parameters of an action in tabbed pages made from its classifications, and reuses the
 * base's buttons: Cancel copies the parameters to the clipboard, Defaults pastes and saves them.
 * Creation adds the pages, then a timer keeps caption, editing and buttons in step with the
 * instrument's state. Notices of a save arrive through a watcher and are posted to the window,
 * where they set or clear the flag that blocks paste and switch the OK button.
 */
#include "kincoregui/config/MethodEditorView.h"

#include "framework/ConfigParameterClipboard.h"
#include "framework/IClientSideSecurityManager.h"
#include "framework/IConfigurable.h"
#include "framework/IControlSource.h"
#include "framework/IDefaultInfoProvider.h"
#include "framework/IMultiTemperatureInfoProvider.h"
#include "kincore/IKinematicInstrument.h"
#include "kincoregui/GuiResources.h"
#include "kincoregui/config/GuiSecurity.h"
#include "kincoregui/instrument/IInterimViscometerInstrument.h"
#include "platform/system/UserNumbers.h"
#include "platform/ui/MessageBox.h"
#include "uictrls/HVXGridCtrl.h"

#include <cfloat>
#include <map>

namespace KV_COMMONGUI {

namespace ui = platform::ui;
using ORVANTA_CMN::IConfigurable;

MethodEditorView::MethodEditorView(IInterimViscometerInstrument& instrument,
                                   std::shared_ptr<ORVANTA_CMN::IAction> action,
                                   const ORVANTA_CMN::ItemDescription& method, std::uint8_t bathIndex,
                                   std::wstring title)
    : CConfigView(instrument, std::move(title), TemplateForLanguage(kSmallTemplate, kLargeTemplate), guiString(35004),
                  guiString(35009), guiString(35010)),
      m_methodDescription(method), m_bathIndex(bathIndex) {
    m_actions.push_back(std::move(action));
    // The destructor looks the manager up again to unregister, so the installed manager must not
    // change while the view lives.
    securityManager().addSecurityClient(this);
    // Both messages are posted by onActionBegin and onActionFinish. While m_saving is set, a dirty
    // page no longer blocks copy.
    onMessage(kSaveBeginMessage, [this](ui::WPARAM, ui::LPARAM) {
        m_saving = true;
        DisableOKBtn();
        return ui::LRESULT(0);
    });
    onMessage(kSaveFinishMessage, [this](ui::WPARAM, ui::LPARAM) {
        m_saving = false;
        EnableOKBtn();
        return ui::LRESULT(0);
    });
    onMessage(ParameterConfigPage::kCloseRequestMessage,
              [this](ui::WPARAM w, ui::LPARAM l) { return VetoClose(w, l); });
}

MethodEditorView::~MethodEditorView() {
    // Null when create failed or was not called, and then no page has the watcher. Pages are
    // shared and may outlive the view, so they must not keep a watcher made from it.
    if (m_selfWatcher)
        for (const auto& page : m_pages)
            page->removeClient(m_selfWatcher);
    securityManager().removeSecurityClient(this);
}

bool MethodEditorView::create(ui::CWnd* parent) {
    if (!Create(parent))
        return false;
    if (ui::CWnd* name = GetDlgItem(kMethodNameId)) {
        name->SetWindowText(m_methodDescription.label);
        if (name->widget()) {
            name->widget()->setAutoFillBackground(true);
            name->widget()->setStyleSheet(QStringLiteral("background-color: rgb(255, 255, 255);"));
        }
    }
    // Must exist before AddPages, which hands it to each page.
    m_selfWatcher = std::make_shared<ORVANTA_CMN::ActionWatcherFromThis>(this);
    AddPages();
    if (!m_pages.empty()) {
        SetActivePage(0);
        // Each page becomes active once and the first ends on show: with three pages the order is
        // 0, 2, 1, 0.
        for (int i = int(m_pages.size()) - 1; i >= 0; --i)
            SetActivePage(i);
    }
    // The banner follows the user from the start, not only from the next change of user.
    newCurrentUser();
    m_timerId = SetTimer(kTimerId, 500);
    refreshState();
    return true;
}

// Goes through the classifications of each configurable action. The one for test temperatures gets
// its own kind of page, or none when the bath offers no temperature; the others get a standard
// page. Without a provider every classification is treated as standard.
void MethodEditorView::AddPages() {
    GuiResourceScope resources;
    ORVANTA_CMN::IMultiTemperatureInfoProvider* provider = GetMultiTempInfoProvider();
    for (const auto& action : m_actions) {
        auto* configurable = dynamic_cast<IConfigurable*>(action.get());
        if (!configurable)
            continue;
        std::vector<std::wstring> classifications;
        configurable->classifications(classifications);
        for (const std::wstring& classification : classifications) {
            std::shared_ptr<ParameterConfigPage> page;
            if (provider && classification == provider->multiTempClassification()) {
                std::list<double> temperatures;
                provider->getAvailableTemperatures(temperatures, m_bathIndex);
                if (temperatures.empty())
                    continue;
                page = MultiTempConfigPage::create(m_actions, *provider, m_bathIndex, true);
            } else {
                page = StandardParameterConfigPage::create(m_actions, m_bathIndex, true, GetDefaultInfo(),
                                                           classification, m_methodDescription.key);
            }
            // This list holds the page; the base's AddPage keeps only a weak reference.
            m_pages.push_back(page);
            page->addClient(m_selfWatcher);
            AddPage(page);
            SetTabTitle(*configurable, classification);
        }
    }
}

// Takes the label from the first parameter, or the classification itself when it has none. The
// tab's index follows from the number of titles so far, so each added page needs exactly one call:
// the third call titles tab 2.
void MethodEditorView::SetTabTitle(IConfigurable& action, const std::wstring& classification) {
    std::vector<ORVANTA_CMN::ItemDescription> descriptions;
    action.configParameters(descriptions, classification, ORVANTA_CMN::UserAccessLevel3, 0);
    const std::wstring title = descriptions.empty() ? classification : descriptions.front().classificationLabel;
    m_tabTitles.push_back(title);
    ConfigSheet().SetPageTitle(int(m_tabTitles.size()) - 1, title);
}

// Null when the kinematic instrument does not offer the interface, so callers must check.
ORVANTA_CMN::IMultiTemperatureInfoProvider* MethodEditorView::GetMultiTempInfoProvider() const {
    return dynamic_cast<ORVANTA_CMN::IMultiTemperatureInfoProvider*>(&Instrument().kinematicInstrument());
}

ORVANTA_CMN::IDefaultInfoProvider* MethodEditorView::GetDefaultInfo() const {
    return dynamic_cast<ORVANTA_CMN::IDefaultInfoProvider*>(&Instrument().kinematicInstrument());
}

// An instrument that tells nothing about its control source counts as remote, so its pages stay
// editable.
bool MethodEditorView::isRemote() const {
    auto* source = dynamic_cast<ORVANTA_CMN::IControlSource*>(&Instrument().kinematicInstrument());
    return source ? source->isRemote() : true;
}

int MethodEditorView::securityLevel() const { return securityManager().currentSecurityLevel(); }

// Copy, paste and the check for available data must use the same key; taking the model lets
// methods pass between instruments of one model.
std::wstring MethodEditorView::clipboardKey() const {
    return Instrument().kinematicInstrument().instrumentSignature().model;
}

// CheckControlSource must run before EnablePasteBtn, which reads the remote state it stores.
void MethodEditorView::refreshState() {
    UpdateWindowCaption();
    CheckControlSource();
    EnableCopyBtn();
    EnablePasteBtn();
}

void MethodEditorView::OnTimer(ui::UINT_PTR id) {
    if (id == m_timerId)
        refreshState();
    else
        CConfigView::OnTimer(id);
}

void MethodEditorView::OnDestroy() {
    if (m_timerId != 0)
        KillTimer(m_timerId);
    m_timerId = 0;
    CConfigView::OnDestroy();
}

void MethodEditorView::CheckControlSource() {
    const bool remote = isRemote();
    // Pages are switched only on a change; the second flag makes the first call go through
    // whatever m_lastIsRemote holds.
    if (remote == m_lastIsRemote && m_controlSourceChecked)
        return;
    for (const auto& page : m_pages) {
        if (remote)
            page->enableEditing();
        else
            page->disableEditing();
    }
    m_lastIsRemote = remote;
    m_controlSourceChecked = true;
}

// Works on the Cancel button, which serves as copy here. Copying reads the actions' parameters and
// not the cells, so unsaved edits would be left out; it is therefore disabled while a page is
// dirty, unless a save is running.
void MethodEditorView::EnableCopyBtn() {
    bool dirty = false;
    for (const auto& page : m_pages)
        if (page->IsWindow() && page->isDirty()) {
            dirty = true;
            break;
        }
    if (securityLevel() >= 50 && (!dirty || m_saving))
        EnableCancelBtn();
    else
        DisableCancelBtn();
}

void MethodEditorView::EnablePasteBtn() {
    // Under local control the bath offers no test temperature, so a paste would clear them all.
    const bool available = ConfigParameterClipboardFactory()->isDataAvailable(clipboardKey());
    if (securityLevel() >= 50 && available && !m_saving && m_lastIsRemote)
        EnableDefaultsBtn();
    else
        DisableDefaultsBtn();
}

void MethodEditorView::newCurrentUser() { ShowSecurityBannerForCurrentUser(); }

// Only posts, so m_saving and the OK button change in the view's message handlers, whichever
// thread an action reports from.
void MethodEditorView::onActionBegin(const std::wstring&) { PostMessage(kSaveBeginMessage); }
void MethodEditorView::onActionFinish(const std::wstring&) { PostMessage(kSaveFinishMessage); }

// Copies instead of closing: the base handler is not called, so the frame stays open.
void MethodEditorView::OnCancel() {
    std::vector<std::shared_ptr<ORVANTA_CMN::IConfigParameter>> parameters;
    for (const auto& action : m_actions) {
        auto* configurable = dynamic_cast<IConfigurable*>(action.get());
        if (!configurable)
            continue;
        std::vector<ORVANTA_CMN::ItemDescription> descriptions;
        configurable->configParameters(descriptions, L"", ORVANTA_CMN::UserAccessLevel3, 0);
        for (const auto& description : descriptions)
            if (auto parameter = configurable->getConfigParameter(description.key, 0))
                parameters.push_back(parameter);
    }
    ConfigParameterClipboardFactory()->copy(clipboardKey(), parameters);
}

// Keeps the pasted text when its number equals an offered temperature exactly; there is no
// tolerance. With 40 and 100 offered, "40.00" is kept and "40.01" dropped, as is text that is not
// a number.
void MethodEditorView::CheckMultiTempValidity(const std::wstring& value, const std::list<double>& temperatures,
                                              std::vector<std::wstring>& kept) {
    double number = 0;
    if (!platform::numbers::fromUserText(value, number))
        return;
    for (double t : temperatures)
        if (t == number) {
            kept.push_back(value);
            return;
        }
}

// Packs the kept temperatures into the first slots and gives the rest DBL_MAX, so no earlier
// temperature stays behind. With four slots and 40 and 100 kept, slots 0 and 1 take them and 2 and
// 3 take DBL_MAX.
void MethodEditorView::ReorderMultiTempParameters(IConfigurable& action, const std::vector<std::wstring>& kept,
                                                  const std::wstring& classification) {
    std::vector<ORVANTA_CMN::ItemDescription> descriptions;
    action.configParameters(descriptions, classification, ORVANTA_CMN::UserAccessLevel3, 0);
    for (std::size_t i = 0; i < descriptions.size(); ++i) {
        auto parameter = action.getConfigParameter(descriptions[i].key, 0);
        if (!parameter)
            continue;
        if (i < kept.size()) {
            parameter->setFormat(L"%.2f");
            parameter->setValue(kept[i], false);
        } else {
            parameter->setFormat(L"%.17e");
            parameter->setValue(platform::numbers::toUserText(L"%.17e", DBL_MAX), false);
        }
    }
}

void MethodEditorView::OnDefaults() {
    if (MessageBox(guiString(402), {}, ui::MB_YESNO | ui::MB_ICONQUESTION) != ui::IDYES)
        return;
    std::vector<std::shared_ptr<ORVANTA_CMN::IConfigParameter>> pasted;
    ConfigParameterClipboardFactory()->paste(clipboardKey(), pasted);
    // Filled by key, so a later duplicate replaces an earlier one.
    std::map<std::wstring, std::wstring> values;
    for (const auto& parameter : pasted)
        if (parameter)
            values[parameter->itemDescription().key] = parameter->toString(L"");
    for (const auto& action : m_actions) {
        auto* configurable = dynamic_cast<IConfigurable*>(action.get());
        if (!configurable)
            continue;
        auto* provider = dynamic_cast<ORVANTA_CMN::IMultiTemperatureInfoProvider*>(action.get());
        std::list<double> temperatures;
        if (provider)
            provider->getAvailableTemperatures(temperatures, m_bathIndex);
        std::vector<std::wstring> kept;
        bool multiTemperature = false;
        std::vector<ORVANTA_CMN::ItemDescription> descriptions;
        configurable->configParameters(descriptions, L"", ORVANTA_CMN::UserAccessLevel3, 0);
        for (const auto& description : descriptions) {
            auto value = values.find(description.key);
            if (value == values.end())
                continue;
            // Temperatures are gathered first, since dropping one must not leave a gap among the
            // slots; other values are written at once.
            if (provider && description.key.find(provider->multiTempDesignator()) != std::wstring::npos) {
                CheckMultiTempValidity(value->second, temperatures, kept);
                // Set even when the temperature was dropped, so the slots are cleared if none is
                // kept. It also implies a provider, which the call after the loop relies on.
                multiTemperature = true;
            } else if (auto parameter = configurable->getConfigParameter(description.key, 0)) {
                parameter->setValue(value->second, false);
            }
        }
        if (multiTemperature)
            ReorderMultiTempParameters(*configurable, kept, provider->multiTempClassification());
    }
    // The cells must show the pasted values before the save, which writes cells back to the
    // actions.
    for (const auto& page : m_pages)
        page->refresh(true, false);
    if (!m_pages.empty())
        m_pages.front()->host()->saveData(L"");
}

// The base handler destroys the frame, so the pages are asked first.
void MethodEditorView::OnOK() {
    if (PagesAllowClose(m_pages))
        CConfigView::OnOK();
}

ui::LRESULT MethodEditorView::VetoClose(ui::WPARAM wParam, ui::LPARAM lParam) {
    return VetoCloseByPages(m_pages, wParam, lParam);
}

} // namespace KV_COMMONGUI
