#pragma once

// The list of an error window: one row per error record of its monitor button, in arrival order
// (message, sample ID, technician, tray, cup, bulb). When it is created it takes the button's
// queued records; later records are appended while it is open. The first column takes the width
// the other five leave (75 pixels each, or a heading's width where that is wider); a text longer
// than its column is wrapped onto further lines of its row. GUI thread.

#include "platform/ui/CListView.h"

#include <array>
#include <string>

class ExceptionInfo;
class MonitorButton;

class CExceptionView : public platform::ui::CListView {
public:
    static constexpr int kColumnCount = 6;
    static constexpr int kColumnWidth = 75;

    explicit CExceptionView(MonitorButton* button) : m_button(button) {}
    ~CExceptionView() override;

    bool Create(platform::ui::CWnd* parentFrame, int id = platform::ui::AFX_IDW_PANE_FIRST,
                platform::ui::DWORD style = platform::ui::WS_CHILD | platform::ui::WS_VISIBLE | platform::ui::WS_BORDER,
                const platform::ui::CRect& rect = {}) override;

    void addRecord(const ExceptionInfo& record);
    // The button was deleted (the monitor rebuilt its buttons); the window stays as it is.
    void buttonGone() { m_button = nullptr; }
    MonitorButton* button() const { return m_button; }

    // The texts of a record's row.
    static std::array<std::wstring, kColumnCount> rowTexts(const ExceptionInfo& record);

protected:
    void OnSize(platform::ui::UINT type, int cx, int cy) override;

private:
    MonitorButton* m_button;
};
