#pragma once

// One page of a property sheet, built from its template when the sheet first shows it (then
// OnInitDialog runs). The sheet asks the active page OnKillActive before leaving it or applying, and
// every page it built OnApply (whose default is OnOK) when the user applies or presses OK, OnCancel
// when the sheet is cancelled.

#include "platform/system/Resources.h"
#include "platform/ui/CDialog.h"

namespace platform::ui {

class CPropertySheet;

class ORVANTA_EXPORT CPropertyPage : public CDialog {
public:
    // On WM_IDLEUPDATECMDUI the page's buttons take the states its update handlers give them.
    explicit CPropertyPage(UINT templateId);

    virtual bool OnSetActive() { return true; }
    virtual bool OnKillActive() { return true; } // false keeps the page (its data is invalid)
    virtual bool OnApply();                      // calls OnOK; false keeps the sheet open
    void SetModified(bool changed = true);
    bool IsModified() const { return m_modified; }
    CPropertySheet* GetSheet() const { return m_sheet; }
    // The resource module the page's template is looked up in first: the one current when the page
    // was made, so that one sheet can hold pages of several modules, unless set otherwise (a
    // plug-in's page in a sheet of shared code whose module has a template of that number).
    void SetTemplateModule(resources::Module module) { m_templateModule = module; }
    resources::Module GetTemplateModule() const { return m_templateModule; }
    // The tab's caption in place of the template's (one template serving pages of two captions).
    void SetTabCaption(std::wstring caption) { m_tabCaption = std::move(caption); }
    const std::wstring& TabCaption() const { return m_tabCaption.empty() ? GetTemplate().caption : m_tabCaption; }

    // The page's ends are the sheet's: the default OnOK and OnCancel do nothing.
    void OnOK() override {}
    void OnCancel() override {}

private:
    friend class CPropertySheet;
    CPropertySheet* m_sheet = nullptr;
    resources::Module m_templateModule = nullptr;
    std::wstring m_tabCaption;
    bool m_modified = false;
};

} // namespace platform::ui
