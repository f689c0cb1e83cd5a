#pragma once

#include "platform/system/Export.h"
#include "viscocommon/ListControl.h"

#include <functional>
#include <string>

namespace KV_COMMONGUI {

// A report list that gives the focused row back when it regains the keyboard focus. Cell texts are
// shortened with "..." to their column (FitTextToWidth).
class ORVANTA_EXPORT HVXListCtrl : public HVXCMN::ListControl {
public:
    HVXListCtrl();
    ~HVXListCtrl() override;

    // The text, or as much of its start as fits with "..." behind it, or "..." alone; extent gives
    // the width of a text in the control's font.
    static std::wstring FitTextToWidth(const std::function<int(const std::wstring&)>& extent,
                                       const std::wstring& text, int width);
    // The same measured in the control's own font.
    std::wstring FitTextToWidth(const std::wstring& text, int width) const;

    int focusedIndex() const { return m_focusedIndex; }

protected:
    void OnKillFocus(platform::ui::CWnd* next) override;
    void OnSetFocus(platform::ui::CWnd* previous) override;

private:
    int m_focusedIndex = -1;
};

} // namespace KV_COMMONGUI
