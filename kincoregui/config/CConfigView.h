#pragma once

#include "platform/system/Export.h"
#include "platform/ui/CButton.h"
#include "platform/ui/CFont.h"
#include "platform/ui/CPropertyPage.h"
#include "platform/ui/CPropertySheet.h"
#include "platform/ui/CView.h"

#include <memory>
#include <string>
#include <vector>

class ViscometerInstrument;

namespace KV_COMMONGUI {

class IInterimViscometerInstrument;
class ParameterConfigPage;

// The property sheet of a configuration view: a child window whose buttons' commands go to the view.
class ORVANTA_EXPORT CConfigSheet : public platform::ui::CPropertySheet {
public:
    CConfigSheet();
    bool PreTranslateMessage(platform::ui::MSG& msg) override;

protected:
    bool OnCommand(platform::ui::WPARAM wParam, platform::ui::LPARAM lParam) override;

private:
    platform::ui::LRESULT sendHelpToActivePage(platform::ui::WPARAM wParam, platform::ui::LPARAM lParam);
};

// The base of the configuration and service windows: a form (its dialog template holds the frame
// control 1053 the sheet is laid into and the red security banner 1052), the property sheet, and
// OK, Help, Cancel and Defaults along the bottom of the sheet. Derived views add their pages after
// Create and override the button handlers. The frame's caption follows the instrument's names.
// The view deletes itself when its window goes. GUI thread.
class ORVANTA_EXPORT CConfigView : public platform::ui::CView {
public:
    static constexpr int kBannerId = 1052;
    static constexpr int kFrameId = 1053;
    static constexpr int kHelpId = 57670;

    CConfigView(IInterimViscometerInstrument& instrument, std::wstring title, unsigned templateId,
                std::wstring okText = {}, std::wstring cancelText = {}, std::wstring defaultsText = {});
    // A view of an instrument without the kinematic driver (the legacy family): only its names are
    // used; Instrument() must not be called on it.
    CConfigView(ViscometerInstrument& instrument, std::wstring title, unsigned templateId,
                std::wstring okText = {}, std::wstring cancelText = {}, std::wstring defaultsText = {});
    ~CConfigView() override;

    // Creates the view in the parent frame, with its sheet and buttons; false when the view cannot
    // be created (nothing else is then).
    bool Create(platform::ui::CWnd* parent, int id = platform::ui::AFX_IDW_PANE_FIRST, platform::ui::DWORD style = kViewStyle,
                const platform::ui::CRect& rect = {}) override;
    // A page that is gone is ignored; the view never owns a page.
    void AddPage(std::weak_ptr<platform::ui::CPropertyPage> page);
    bool SetActivePage(int index);

    void EnableOKBtn() { enable(m_okButton, true); }
    void EnableCancelBtn() { enable(m_cancelButton, true); }
    void EnableDefaultsBtn() { enable(m_defaultsButton, true); }
    void EnableHelpBtn() { enable(m_helpButton, true); }
    void DisableOKBtn() { enable(m_okButton, false); }
    void DisableCancelBtn() { enable(m_cancelButton, false); }
    void DisableDefaultsBtn() { enable(m_defaultsButton, false); }
    void DisableHelpBtn() { enable(m_helpButton, false); }
    // The answer is whether the window was visible before.
    bool ShowCancelBtn() { return show(m_cancelButton, true); }
    bool ShowDefaultsBtn() { return show(m_defaultsButton, true); }
    bool ShowHelpBtn() { return show(m_helpButton, true); }
    bool HideCancelBtn() { return show(m_cancelButton, false); }
    bool HideDefaultsBtn() { return show(m_defaultsButton, false); }
    bool HideHelpBtn() { return show(m_helpButton, false); }
    bool ShowSecurityBanner();
    bool HideSecurityBanner();
    // The red banner for a current user below level 50, none otherwise: the views call it when
    // created and when the user changes.
    void ShowSecurityBannerForCurrentUser();

    IInterimViscometerInstrument& Instrument() const { return *m_instrument; }
    platform::ui::CFont& ButtonFont() { return m_buttonFont; }
    CConfigSheet& ConfigSheet() { return m_configSheet; }
    platform::ui::CRect RectSheet() const { return m_sheetRect; }
    platform::ui::CButton& Button(int id);

    // Sets the frame's caption to "title (display name[ : name[ : settings name]])" when it differs.
    void UpdateWindowCaption();
    // The caption UpdateWindowCaption gives.
    std::wstring Caption() const { return CaptionOf(m_title, m_names, CaptionDisplayName()); }
    // The display name in the caption; a family that titles its instruments otherwise gives its own.
    virtual std::wstring CaptionDisplayName() const;
    // "title (display name[ : name[ : settings name]])": the settings name never without the name.
    static std::wstring CaptionOf(const std::wstring& title, ViscometerInstrument& names);
    static std::wstring CaptionOf(const std::wstring& title, ViscometerInstrument& names,
                                  const std::wstring& displayName);
    // A settings name as the user reads it: the name instruments give settings never saved or
    // loaded ("Unsaved") in the user's language, any other as it stands.
    static std::wstring ShownSettingsName(const std::wstring& settingsName);

    // The template for the language rule: the larger one for users whose interface language is
    // Chinese, Japanese, Korean or Hindi.
    static unsigned TemplateForLanguage(unsigned smaller, unsigned larger);

protected:
    virtual void OnCancel();
    virtual void OnDefaults() {}
    virtual void OnOK();
    void PostNcDestroy() override;
    bool ClosesOnEscape() const override { return true; }
    // The pages given to AddPage, still alive, in order.
    std::vector<std::shared_ptr<platform::ui::CPropertyPage>> livePages() const;
    // The frame's close request put to each parameter page in turn: a page that objects with unsaved
    // edits has the user asked whether to drop them; one that objects without (a save running) vetoes.
    // Close (OK) put to the parameter pages: a page holding unsaved edits has the user asked whether to
    // drop them (yes closes), one that objects without edits (a save running) keeps the view open.
    bool PagesAllowClose(const std::vector<std::shared_ptr<ParameterConfigPage>>& pages);
    platform::ui::LRESULT VetoCloseByPages(const std::vector<std::shared_ptr<ParameterConfigPage>>& pages,
                                           platform::ui::WPARAM wParam, platform::ui::LPARAM lParam);

private:
    platform::ui::CRect ResizeConfigSheet();
    void CreateButtons(const platform::ui::CRect& r);
    void enable(platform::ui::CButton& button, bool on);
    bool show(platform::ui::CWnd& window, bool on);

    CConfigSheet m_configSheet;
    std::vector<std::weak_ptr<platform::ui::CPropertyPage>> m_pages;
    IInterimViscometerInstrument* m_instrument;
    ViscometerInstrument& m_names;
    platform::ui::CFont m_buttonFont;
    platform::ui::CRect m_sheetRect;
    std::wstring m_title;
    std::wstring m_frameTitle;
    unsigned m_templateId;
    std::wstring m_okText, m_cancelText, m_defaultsText;
    platform::ui::CButton m_okButton, m_cancelButton, m_defaultsButton, m_helpButton;
    platform::ui::CWnd m_noWindow;
};

} // namespace KV_COMMONGUI
