/*
 * Builds a configuration window from a dialog template, lays a property sheet into its frame
 * control and runs its buttons. The buttons are children of the sheet, so their commands reach the
 * sheet first, which posts OK, Cancel and Defaults on to the view and answers Help through the
 * active page. OK and Cancel destroy the frame, and the view deletes itself once its window is
 * gone. Pages belong to others: the view keeps weak references, and the sheet's plain pointers are
 * removed before the view is deleted.
 */
#include "kincoregui/config/CConfigView.h"

#include "appcore/common/EntryPoints.h"
#include "appcore/instruments/InstrumentManager.h"
#include "framework/IClientSideSecurityManager.h"
#include "kincoregui/GuiResources.h"
#include "kincoregui/config/GuiSecurity.h"
#include "kincoregui/config/ParameterConfigPage.h"
#include "kincoregui/instrument/IInterimViscometerInstrument.h"
#include "platform/system/Resources.h"
#include "platform/ui/CFrameWnd.h"
#include "platform/ui/DialogBuilder.h"
#include "platform/ui/DialogTemplate.h"
#include "platform/ui/MessageBox.h"

#include <QLayout>
#include <QWidget>

#include <optional>
#include <stdexcept>

namespace KV_COMMONGUI {

namespace ui = platform::ui;

// ---- CConfigSheet ----

CConfigSheet::CConfigSheet() {
    onMessage(ui::WM_COMMANDHELP, [this](ui::WPARAM w, ui::LPARAM l) { return sendHelpToActivePage(w, l); });
}

ui::LRESULT CConfigSheet::sendHelpToActivePage(ui::WPARAM wParam, ui::LPARAM lParam) {
    ui::CPropertyPage* page = GetActivePage();
    if (!page || !page->IsWindow())
        return 0;
    return page->SendMessage(ui::WM_COMMANDHELP, wParam, lParam) > 1 ? 1 : 0;
}

bool CConfigSheet::OnCommand(ui::WPARAM wParam, ui::LPARAM) {
    const ui::UINT id = ui::LOWORD(wParam);
    if (id == ui::UINT(ui::IDOK) || id == ui::UINT(ui::IDCANCEL) || id == 3u) {
        // Posted rather than sent: the handler can destroy the frame with this sheet and the
        // button in it, so it must run after the click has been dealt with.
        if (ui::CWnd* view = GetParent())
            view->PostMessage(ui::WM_COMMAND, ui::MAKEWPARAM(id, ui::BN_CLICKED), 0);
        return true;
    }
    if (id == ui::UINT(CConfigView::kHelpId)) {
        sendHelpToActivePage(0, 0);
        return true;
    }
    return false;
}

bool CConfigSheet::PreTranslateMessage(ui::MSG& msg) {
    // F1 is taken here before normal dispatch, so the focused control does not see it.
    if (msg.message == ui::WM_KEYDOWN && msg.wParam == ui::VK_F1) {
        sendHelpToActivePage(0, 0);
        return true;
    }
    return CPropertySheet::PreTranslateMessage(msg);
}

// ---- CConfigView ----

CConfigView::CConfigView(IInterimViscometerInstrument& instrument, std::wstring title, unsigned templateId,
                         std::wstring okText, std::wstring cancelText, std::wstring defaultsText)
    : CConfigView(static_cast<ViscometerInstrument&>(instrument), std::move(title), templateId, std::move(okText),
                  std::move(cancelText), std::move(defaultsText)) {
    // The delegated constructor leaves the pointer null, so it is set here, once that one has run.
    m_instrument = &instrument;
}

// m_title is declared before m_frameTitle and so copies the title before it is moved away;
// swapping the two members could leave m_title empty.
CConfigView::CConfigView(ViscometerInstrument& instrument, std::wstring title, unsigned templateId,
                         std::wstring okText, std::wstring cancelText, std::wstring defaultsText)
    : m_instrument(nullptr), m_names(instrument), m_title(title), m_frameTitle(std::move(title)), m_templateId(templateId),
      m_okText(std::move(okText)), m_cancelText(std::move(cancelText)), m_defaultsText(std::move(defaultsText)) {
    onCommand(ui::UINT(ui::IDOK), [this] { OnOK(); });
    onCommand(ui::UINT(ui::IDCANCEL), [this] { OnCancel(); });
    onCommand(3u, [this] { OnDefaults(); });
}

CConfigView::~CConfigView() = default;

unsigned CConfigView::TemplateForLanguage(unsigned smaller, unsigned larger) {
    const std::string language = platform::resources::currentLanguage();
    return language == "zh" || language == "ja" || language == "ko" || language == "hi" ? larger : smaller;
}

bool CConfigView::Create(ui::CWnd* parent, int id, ui::DWORD style, const ui::CRect& rect) {
    // Stays in force to the end of the method, so the template load and the build both happen with
    // this library as their source.
    GuiResourceScope resources;
    std::optional<ui::DialogTemplate> form;
    // Loaded before the window exists, so a template that cannot be loaded fails with nothing
    // created.
    try {
        form = ui::DialogTemplate::load(m_templateId);
    } catch (const std::exception&) {
        return false;
    }
    if (!CView::Create(parent, id, style, rect))
        return false;
    widget()->setMinimumSize(ui::DialogBuilder::build(*form, widget(), *this));
    UpdateWindowCaption();
    m_configSheet.Create(this, ui::WS_CHILD | ui::WS_VISIBLE);
    if (QWidget* banner = GetDlgItem(kBannerId) ? GetDlgItem(kBannerId)->widget() : nullptr) {
        banner->setAutoFillBackground(true);
        banner->setStyleSheet(QStringLiteral("background-color: rgb(255, 0, 0);"));
    }
    if (ui::CWnd* frame = GetDlgItem(kFrameId))
        frame->SetWindowText(m_frameTitle);
    m_sheetRect = ResizeConfigSheet();
    CreateButtons(m_sheetRect);
    return true;
}

// Fits the sheet into the frame control and returns its client area, or a default rectangle when a
// window is missing. The side margins are a hundredth of the width in whole pixels: a frame at
// left 10, 550 wide, gives margins of 5, so the sheet starts at 15 and is 540 wide.
ui::CRect CConfigView::ResizeConfigSheet() {
    ui::CWnd* frame = GetDlgItem(kFrameId);
    if (!frame || !frame->widget() || !m_configSheet.widget())
        return {};
    const QRect f = frame->widget()->geometry();
    const int w = f.width();
    // Just below the frame's title: a band of a tenth of the frame above the tabs stays empty.
    const int top = f.top() + frame->widget()->fontMetrics().height() + 4;
    const int bottom = f.bottom() - 2;
    const int left = f.left() + w / 100;
    const int width = w - 2 * (w / 100);
    // Room under the pages for the buttons.
    if (QLayout* layout = m_configSheet.widget()->layout())
        layout->setContentsMargins(0, 0, 0, 44);
    m_configSheet.MoveWindow(left, top, width, bottom - top, true);
    ui::CRect client;
    m_configSheet.GetClientRect(&client);
    return client;
}

// Places the buttons in percent of the sheet's width: from a left edge of 0 and 500 wide, OK runs
// from 20 to 125 and Help from 145 to 240. A text left empty by the derived view falls back to the
// library's own.
void CConfigView::CreateButtons(const ui::CRect& r) {
    ui::LOGFONT font;
    font.lfHeight = 16;
    font.lfWeight = 400;
    font.lfFaceName = L"Sans Serif";
    m_buttonFont.CreateFontIndirect(&font);
    const int w = r.right - r.left;
    // 33 high with 7 left below, which fits in the 44 that ResizeConfigSheet keeps free under the
    // pages.
    const int top = r.bottom - 40, bottom = r.bottom - 7;
    const ui::DWORD style = ui::WS_CHILD | ui::WS_VISIBLE | ui::WS_TABSTOP;
    struct Placement {
        ui::CButton& button;
        int id;
        int from, to;
        std::wstring text;
    } placements[] = {
        {m_okButton, ui::IDOK, 4, 25, m_okText.empty() ? guiString(35000) : m_okText},
        {m_helpButton, kHelpId, 29, 48, guiString(35003)},
        {m_cancelButton, ui::IDCANCEL, 52, 71, m_cancelText.empty() ? guiString(35001) : m_cancelText},
        {m_defaultsButton, 3, 75, 96, m_defaultsText.empty() ? guiString(35002) : m_defaultsText},
    };
    for (auto& s : placements) {
        s.button.Create(s.text, style, ui::CRect(r.left + s.from * w / 100, top, r.left + s.to * w / 100, bottom),
                        &m_configSheet, s.id);
        s.button.SetFont(&m_buttonFont, true);
        if (s.button.widget())
            s.button.widget()->raise();
    }
}

ui::CButton& CConfigView::Button(int id) {
    switch (id) {
    case ui::IDOK:
        return m_okButton;
    case ui::IDCANCEL:
        return m_cancelButton;
    case 3:
        return m_defaultsButton;
    default:
        return m_helpButton;
    }
}

void CConfigView::AddPage(std::weak_ptr<ui::CPropertyPage> page) {
    auto live = page.lock();
    if (!live)
        return;
    m_pages.push_back(page);
    GuiResourceScope resources;
    // The sheet gets a plain pointer, so the page's owner must keep it alive while the sheet can
    // use it.
    m_configSheet.AddPage(live.get());
}

bool CConfigView::SetActivePage(int index) {
    GuiResourceScope resources;
    return m_configSheet.SetActivePage(index);
}

void CConfigView::enable(ui::CButton& button, bool on) {
    if (button.IsWindow())
        button.EnableWindow(on);
}

// False also means that there is no window, so the answer does not tell a hidden window from a
// missing one.
bool CConfigView::show(ui::CWnd& window, bool on) {
    if (!window.IsWindow())
        return false;
    const bool was = window.IsWindowVisible();
    window.ShowWindow(on ? ui::SW_SHOW : ui::SW_HIDE);
    return was;
}

bool CConfigView::ShowSecurityBanner() {
    ui::CWnd* banner = GetDlgItem(kBannerId);
    return banner ? show(*banner, true) : false;
}

bool CConfigView::HideSecurityBanner() {
    ui::CWnd* banner = GetDlgItem(kBannerId);
    return banner ? show(*banner, false) : false;
}

void CConfigView::ShowSecurityBannerForCurrentUser() {
    if (!IsWindow())
        return;
    if (securityManager().currentSecurityLevel() < 50)
        ShowSecurityBanner();
    else
        HideSecurityBanner();
}

std::wstring CConfigView::CaptionDisplayName() const { return m_names.getDisplayName(); }

std::wstring CConfigView::CaptionOf(const std::wstring& title, ViscometerInstrument& names) {
    return CaptionOf(title, names, names.getDisplayName());
}

// Adds only the names that are not empty: title "Wash ", display name "Unit", name "Left" and no
// settings give "Wash (Unit : Left)". A title of blanks only is cut to nothing, because npos + 1
// wraps to 0.
std::wstring CConfigView::CaptionOf(const std::wstring& title, ViscometerInstrument& names,
                                    const std::wstring& displayName) {
    // Some titles end in a blank (the wash page's, kept for its menu entry): one space before "(".
    std::wstring caption = title.substr(0, title.find_last_not_of(L' ') + 1) + L" (" + displayName;
    const std::wstring name = names.getName();
    if (!name.empty()) {
        caption += L" : " + name;
        const std::wstring settings = names.getSettingsName();
        if (!settings.empty())
            caption += L" : " + ShownSettingsName(settings);
    }
    return caption + L")";
}

std::wstring CConfigView::ShownSettingsName(const std::wstring& settingsName) {
    return settingsName == L"Unsaved" ? guiString(35011) : settingsName;
}

void CConfigView::UpdateWindowCaption() {
    ui::CFrameWnd* frame = GetParentFrame();
    if (!frame)
        return;
    const std::wstring caption = Caption();
    // Views can call this on a timer, so the frame is touched only when the text has changed.
    if (frame->GetTitle() != caption) {
        frame->SetTitle(caption);
        frame->SetWindowText(caption);
    }
}

// The shared pointers keep each page alive while the caller goes through the list, even if its
// owner lets go meanwhile.
std::vector<std::shared_ptr<ui::CPropertyPage>> CConfigView::livePages() const {
    std::vector<std::shared_ptr<ui::CPropertyPage>> pages;
    for (const auto& page : m_pages)
        if (auto live = page.lock())
            pages.push_back(live);
    return pages;
}

// The pages act first and the monitors are told after them. Destroying the frame comes last, since
// it can lead to the view's deletion.
void CConfigView::OnOK() {
    for (const auto& page : livePages())
        page->OnOK();
    if (InstrumentManager* manager = GetInstrumentManager())
        manager->notifyMonitors();
    if (ui::CFrameWnd* frame = GetParentFrame())
        frame->DestroyWindow();
}

void CConfigView::OnCancel() {
    if (ui::CFrameWnd* frame = GetParentFrame())
        frame->DestroyWindow();
}

// Takes pages off from the end, so the remaining indexes do not shift. After the delete no member
// may be touched.
void CConfigView::PostNcDestroy() {
    // Pages may be gone before the sheet: it forgets them first.
    while (m_configSheet.GetPageCount() > 0)
        m_configSheet.RemovePage(m_configSheet.GetPageCount() - 1);
    delete this;
}

// Asks each page that has a window; a nonzero answer is an objection. The first objecting page
// with unsaved edits settles the result through the user's choice, while one without edits only
// marks the close as refused and the loop goes on.
bool CConfigView::PagesAllowClose(const std::vector<std::shared_ptr<ParameterConfigPage>>& pages) {
    bool closeAllowed = true;
    for (const auto& page : pages) {
        if (!page->IsWindow() || page->SendMessage(ParameterConfigPage::kCloseRequestMessage, 0, 0) == 0)
            continue;
        ui::MessageBeep(ui::MB_ICONHAND);
        if (page->isDirty()) {
            if (MessageBox(guiString(400), {}, ui::MB_YESNO | ui::MB_ICONQUESTION) != ui::IDYES)
                return false;
            page->UndoAllItems(false);
            return true;
        }
        closeAllowed = false; // saving
    }
    return closeAllowed;
}

// Answers a close request: 0 lets it go on, 1 stops it. Unlike PagesAllowClose it ends at the
// first page that objects, and a yes leaves the edits in the page rather than undoing them.
ui::LRESULT CConfigView::VetoCloseByPages(const std::vector<std::shared_ptr<ParameterConfigPage>>& pages,
                                          ui::WPARAM wParam, ui::LPARAM lParam) {
    for (const auto& page : pages) {
        if (!page->IsWindow() || page->SendMessage(ParameterConfigPage::kCloseRequestMessage, wParam, lParam) == 0)
            continue;
        if (!page->isDirty())
            return 1;
        ui::MessageBeep(ui::MB_ICONHAND);
        return MessageBox(guiString(400), {}, ui::MB_YESNO | ui::MB_ICONQUESTION) == ui::IDYES ? 0 : 1;
    }
    return 0;
}

} // namespace KV_COMMONGUI
