#pragma once

// The base of the MiniLX's viscosity action editors, opened modally by a sample action's edit: wet
// tube, skip wash and the "Measurement Options" group that edits the drop criteria, which stay
// disabled (with a red notice) below the "Test Configuration" level. Each editor class adds the
// fields of its actions. OK first checks every entry the editor refuses (the dialog stays open, the
// action untouched) and only then writes all parameters, under the action's lock; the close box
// writes nothing. GUI thread, with the module's resources current.

#include "minilx/actions/CViscAction.h"
#include "minilxgui/config/CriteriaControls.h"
#include "platform/ui/CDialog.h"
#include "viscocommon/InvalidException.h"

#include <memory>
#include <string>

class CNumEdit;

namespace MINI_LX {

class C_Viscometer;

class ORVANTA_EXPORT ViscEditor : public platform::ui::CDialog {
public:
    static constexpr int kWetTube = 1153, kSkipWash = 1110, kSecurityNote = 1052;
    // The drop criteria's own ids (the others are the shared controls').
    static constexpr int kRequired = 3134, kUsePercent = 3131, kUseRsd = 1169, kUseAbsolute = 3129, kRsd = 1045,
                         kPercentLabel = 1060, kAbsoluteLabel = 1061, kRsdLabel = 1063;
    // The level of this action's security table that unlocks the drop criteria.
    static constexpr const wchar_t* kCriteriaActionName = L"Test Configuration";
    static constexpr const wchar_t* kHelpTopic = L"Viscosity_action_window.htm";

    // The editor of the action's kind run modally: 1 for OK, 2 for cancel (also for a kind without an
    // editor, which opens nothing).
    static int CreateEditor(C_Viscometer& instrument, CViscAction& action, int editorType);

    ViscEditor(C_Viscometer& instrument, CViscAction& action, unsigned templateId,
               std::wstring helpTopic = kHelpTopic);
    ~ViscEditor() override;

    bool OnInitDialog() override;
    void OnOK() override;

protected:
    // Called by OnInitDialog in this order; each subclass does its part and then its base's.
    virtual void AttachControls();
    virtual void LoadParams();
    virtual void ShowControls() {}
    virtual void ApplySecurity();
    // The entries a subclass refuses, said in a message box; false keeps the dialog open.
    virtual bool CheckEntries() { return true; }
    // The controls into the action's parameters (action lock held, entries checked).
    virtual void WriteParams();

    // The value of the action's parameter of that name and type, read and written in place.
    template <class T> T& Value(const wchar_t* name) {
        auto* param = m_action.Param<T>(name);
        if (!param)
            throw InvalidException();
        return param->value;
    }
    void ShowControl(int id, bool show = true);
    void EnableControl(int id, bool enable);
    void SetNumber(int id, const wchar_t* format, double value);
    // A numeric edit with its digits and open bounds on the dialog's control.
    static std::unique_ptr<CNumEdit> NumberEdit(platform::ui::CWnd& dialog, int id, unsigned char digits,
                                                unsigned char decimals, double lower, double upper);
    // The edit's text as a number; an empty or unreadable text reads as 0.
    double Number(int id) const;
    // Puts the caret in the edit with all its text selected: at once, or once the dialog is shown.
    void FocusEdit(int id);
    void FocusOnOpen(int id) { m_focusOnOpen = id; }

    C_Viscometer& Instrument() { return m_instrument; }
    CViscAction& Action() { return m_action; }
    bool HasControl(int id) const { return GetDlgItem(id) != nullptr; }
    bool LowTemperature() const { return m_lowTemperature; }
    bool MultiTemperature() const { return m_multiTemperature; }
    // Firmware 2.0 or later and the tube's preheat on.
    bool PreheatOffered();
    bool Celsius();

private:
    C_Viscometer& m_instrument;
    CViscAction& m_action;
    CriteriaControls m_criteria;
    bool m_lowTemperature = false, m_multiTemperature = false;
    int m_focusOnOpen = 0;
};

// Makes the editors the window of every MiniLX viscosity action's edit.
ORVANTA_EXPORT void RegisterViscEditors();

} // namespace MINI_LX
