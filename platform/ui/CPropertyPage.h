#pragma once

// One page of a property sheet, built from its template when the sheet first shows it (then
// OnInitDialog runs). The sheet asks the active page OnKillActive before leaving it or applying, and
// every page it built OnApply (whose default is OnOK) when the user applies or presses OK, OnCancel
// when the sheet is cancelled.

#include "platform/system/Resources.h"
#include "platform/ui/CDialog.h"

#include <optional>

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
    // A page of a library whose sheet runs under another library's resources: its template comes
    // from this module.
    void SetTemplateModule(resources::Module module) { m_templateModule = module; }

    // The page's ends are the sheet's: the default OnOK and OnCancel do nothing.
    void OnOK() override {}
    void OnCancel() override {}

private:
    friend class CPropertySheet;
    DialogTemplate loadTemplate() const;

    CPropertySheet* m_sheet = nullptr;
    bool m_modified = false;
    std::optional<resources::Module> m_templateModule;
};

} // namespace platform::ui
