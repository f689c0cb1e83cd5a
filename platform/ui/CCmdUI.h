#pragma once

// The state of one command's menu item or button, filled by update handlers before a menu shows.

#include "platform/system/Export.h"
#include "platform/ui/UiDefs.h"

#include <optional>
#include <string>
#include <string_view>

namespace platform::ui {

class CCmdTarget;

class ORVANTA_EXPORT CCmdUI {
public:
    explicit CCmdUI(UINT id) : m_nID(id) {}
    virtual ~CCmdUI() = default;

    void Enable(bool on = true) { m_enabled = on, m_enableChanged = true; }
    void SetCheck(int check = 1) { m_check = check; }
    void SetRadio(bool on = true) { m_check = on ? 1 : 0; }
    void SetText(std::wstring_view text) { m_text = std::wstring(text); }

    // Asks target's route for the state. Without an update handler the command is enabled exactly
    // when some handler would run it (when disableIfNoHandler).
    void DoUpdate(CCmdTarget& target, bool disableIfNoHandler);

    bool enabled() const { return m_enabled; }
    bool enableChanged() const { return m_enableChanged; }
    int checked() const { return m_check; }
    const std::optional<std::wstring>& text() const { return m_text; }

    const UINT m_nID;

private:
    bool m_enabled = true;
    bool m_enableChanged = false;
    int m_check = 0;
    std::optional<std::wstring> m_text;
};

} // namespace platform::ui
