#pragma once

// The base of the plain configuration and service views (a form without the tube sheet) of the
// TLX-41 family and of the MiniLX: the form in the action's frame, the caption that names the
// instrument, the red security note (1052), help and a refresh tick. Cancel closes the frame unless a
// view says otherwise. The view deletes itself with its window. GUI thread.

#include "platform/ui/CFormView.h"

#include <string>

class CChildFrame;

namespace LX_41 {

class C_Viscometer;
class CTrayViscometer;

class ORVANTA_EXPORT CFormCfgVw : public platform::ui::CFormView {
public:
    static constexpr int kSecurityNote = 1052;
    static constexpr int kHelp = 57670;

    // An empty help topic: the view has no help.
    CFormCfgVw(CTrayViscometer& instrument, std::wstring actionName, unsigned templateId, unsigned titleId,
               platform::ui::UINT_PTR timerId, std::wstring helpTopic);
    // A view of another family's driver, which keeps its own menu security tables: Driver() is not to
    // be called.
    CFormCfgVw(C_Viscometer& instrument, std::wstring actionName, unsigned templateId, unsigned titleId,
               platform::ui::UINT_PTR timerId, std::wstring helpTopic);
    // Makes the form in the frame, sets the caption, fills the controls (OnCreated), starts the
    // tick and runs one; false when the form cannot be made or OnCreated finds it unusable.
    bool CreateView(CChildFrame* frame);
    CTrayViscometer& Driver() const { return *m_driver; }
    C_Viscometer& Instrument() const { return m_instrument; }
    const std::wstring& ActionName() const { return m_actionName; }

protected:
    // A model's or another family's own form: its template from that resource module (current while
    // the form is made and filled) and its own title. Before CreateView.
    void UseModelForm(const char* templateModule, std::wstring title);
    // False: the form cannot be used (CreateView answers false and the window goes).
    virtual bool OnCreated() { return true; }
    virtual void OnTick() {}
    virtual void OnCancel() { CloseFrame(); }
    // The tick's period; RestartTimer takes a new one.
    virtual unsigned TickMs() const { return 1000; }
    void RestartTimer();
    // The level (10, 50 or 100) the opening action needs.
    virtual int RequiredLevel() const;
    // Whether the current user's level reaches the opening action's.
    bool LevelReached() const;
    void UpdateCaption();
    void ShowSecurityNote(bool show);
    void EnableControl(int id, bool on);
    void ShowControl(int id, bool on);
    void StopTimer();
    // The frame goes, and the view with it.
    void CloseFrame();

    void OnTimer(platform::ui::UINT_PTR id) override;
    void OnDestroy() override;
    bool ClosesOnEscape() const override { return true; }
    // The view goes with its window.
    void PostNcDestroy() override { delete this; }

private:
    C_Viscometer& m_instrument;
    CTrayViscometer* m_driver = nullptr; // null for another family's driver
    const std::wstring m_actionName;
    std::wstring m_title;
    const char* m_templateModule;
    const platform::ui::UINT_PTR m_timerId;
    bool m_timerRunning = false;
};

} // namespace LX_41
