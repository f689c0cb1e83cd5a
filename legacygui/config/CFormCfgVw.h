#pragma once

// The base of the module's plain configuration and service views (a form without the tube sheet):
// the form in the action's frame, the caption that names the instrument, the red security note
// (1052) and a refresh tick. The view deletes itself with its window. GUI thread.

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
    // tick and runs one; false when the form cannot be made.
    bool CreateView(CChildFrame* frame);
    CTrayViscometer& Driver() const { return *m_driver; }
    C_Viscometer& Instrument() const { return m_instrument; }

protected:
    // A model's own form: its template from that resource module and its own title. Before
    // CreateView.
    void UseModelForm(const char* templateModule, std::wstring title);
    virtual void OnCreated() {}
    virtual void OnTick() {}
    // The tick's period; RestartTimer takes a new one.
    virtual unsigned TickMs() const { return 1000; }
    void RestartTimer();
    // Whether the current user's level reaches the opening action's.
    bool LevelReached() const;
    void UpdateCaption();
    void ShowSecurityNote(bool show);
    void EnableControl(int id, bool on);
    void StopTimer();
    // The frame goes, and the view with it.
    void CloseFrame();

    void OnTimer(platform::ui::UINT_PTR id) override;
    void OnDestroy() override;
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
