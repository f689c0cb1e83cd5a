#pragma once

// What the instrument columns of every family's machine status window share: the column's static
// controls taken over from the form (the value fields sunken on the window colour, a running tray's
// text in red), and the trays' progress texts that a tray worker stores and the GUI thread shows.
// The statics paint their texts in the form's own font and alignment, the ones their rectangles
// were laid out for (a static of its own font would take the system's, larger one, and cut them).

#include "platform/system/Export.h"

#include <array>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace HVXCMN {
class FontStatic;
}

namespace platform::ui {
class CWnd;
}

namespace LX_41 {

class ORVANTA_EXPORT PaneStatics {
public:
    // The controls base + k of the view's form for each k of statics; those in values show values.
    PaneStatics(platform::ui::CWnd& view, int base, std::vector<int> statics, const std::vector<int>& values);
    ~PaneStatics();

    // Null for a control the column does not take.
    HVXCMN::FontStatic* Of(int control) const;
    void Enable(bool on);
    // A value field's text red while its tray runs, else black.
    void ShowRunning(int control, bool running);

private:
    std::vector<int> m_controls;
    std::wstring m_face; // the form's font
    int m_height = 0;
    std::vector<std::unique_ptr<HVXCMN::FontStatic>> m_texts; // in m_controls' order
};

// Stored by a tray worker, which then posts the view the column's show message; read on the GUI thread.
class ORVANTA_EXPORT PaneTrayTexts {
public:
    // Slot tray AND 1; the view gets the message with the position and the tray.
    void Store(platform::ui::CWnd& view, unsigned message, int position, int tray, std::wstring text);
    std::wstring Text(int tray);

private:
    std::mutex m_lock;
    std::array<std::wstring, 2> m_texts;
};

} // namespace LX_41
