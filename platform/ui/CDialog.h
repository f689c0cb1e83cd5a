#pragma once

// A dialog built from a template of the current resource module (DialogTemplate.h), modal (DoModal)
// or modeless (Create). The suite's dialogs override OnInitDialog, OnOK and OnCancel and register
// handlers for their controls in their constructors. Escape, the close box and Cancel end with
// IDCANCEL through OnCancel; Enter presses the default button, or OK. F1 sends WM_COMMANDHELP, which
// goes on to the main window unless the dialog handles it. While a modal hook is installed
// (ModalHook.h), DoModal runs without waiting for a person. GUI thread.

#include "platform/ui/CWnd.h"
#include "platform/ui/DialogTemplate.h"

#include <memory>

namespace platform::ui {

class ORVANTA_EXPORT CDialog : public CWnd {
public:
    CDialog() = default;
    explicit CDialog(UINT templateId, CWnd* parent = nullptr)
        : m_nIDTemplate(templateId), m_pParentWnd(parent) {}
    ~CDialog() override;

    // The end code (IDOK, IDCANCEL, ...); throws resources::ResourceError when the template is missing.
    virtual std::intptr_t DoModal();
    // Modeless; the dialog shows at once. False when it exists already.
    bool Create(UINT templateId, CWnd* parent = nullptr);
    // Ends a modal dialog with the result; hides a modeless one.
    void EndDialog(int result);
    void SetDefID(int id);
    void GotoDlgCtrl(CWnd* control);

    UINT GetTemplateId() const { return m_nIDTemplate; }
    const DialogTemplate& GetTemplate() const { return *m_template; }
    bool IsModal() const { return m_modal; }

    // True: the focus goes to the first control that takes it.
    virtual bool OnInitDialog();

    bool OnCmdMsg(UINT id, int code, CCmdUI* ui, bool query) override;

protected:
    virtual void OnOK();
    virtual void OnCancel();
    LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

    // Builds the template into widget (made by the caller) and attaches this object to it.
    void buildInto(QWidget* widget);
    void destroyBuilt();

    UINT m_nIDTemplate = 0;
    CWnd* m_pParentWnd = nullptr;
    UINT m_nIDHelp = 0;

private:
    friend class CPropertySheet;
    class Widget;

    std::unique_ptr<DialogTemplate> m_template;
    QWidget* m_built = nullptr; // the widget this object made and deletes
    int m_result = IDCANCEL;
    bool m_modal = false;
    bool m_ended = false;
    bool m_inLoop = false;
};

} // namespace platform::ui
