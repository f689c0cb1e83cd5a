#pragma once

// One button of the error monitor: "General" (no instrument) or one instrument. It keeps the
// records that arrived while its error window was closed, flashes while it holds errors nobody has
// looked at, and draws itself (owner-drawn). A right-click brings its instrument's group window
// forward. GUI thread.

#include "platform/ui/CButton.h"

#include <memory>
#include <string>
#include <vector>

class CExceptionView;
class ExceptionInfo;
class ViscometerInstrument;

class MonitorButton : public platform::ui::CButton {
public:
    // Room left and right of the caption, in pixels.
    static constexpr int kCaptionMargin = 8;
    static constexpr int kFontHeight = 16;

    MonitorButton(std::wstring caption, ViscometerInstrument* instrument);
    ~MonitorButton() override;

    const std::wstring& caption() const { return m_caption; }
    void setCaption(std::wstring caption);
    ViscometerInstrument* instrument() const { return m_instrument; }
    // The instrument left the groups: the button keeps what it holds but takes nothing more.
    void forgetInstrument() { m_instrument = nullptr; }

    bool flashing() const { return m_flashing; }
    void setFlashing(bool flashing);
    bool highlighted() const { return m_highlighted; }
    void setHighlighted(bool highlighted);

    // The list of the button's open error window, or null.
    CExceptionView* view() const { return m_view; }
    void setView(CExceptionView* view) { m_view = view; }
    // The error window's list is going: forget it when it is this button's.
    void viewGone(CExceptionView* view);

    void queueRecord(std::unique_ptr<ExceptionInfo> record);
    const std::vector<std::unique_ptr<ExceptionInfo>>& records() const { return m_records; }
    std::vector<std::unique_ptr<ExceptionInfo>> takeRecords();

    // Searches the groups for the button's instrument and asks its group to bring its window
    // forward; beeps when nothing was shown.
    void showInstrumentGroup();

    void DrawItem(platform::ui::DRAWITEMSTRUCT* item) override;
    // The width that shows the whole caption: its text in the caption font on this button, the
    // margins and the edge. The button's window must exist.
    int fullWidth() const;
    // The caption as drawn at the button's present width: shortened with "..." until it fits.
    std::wstring shownCaption() const;

private:
    // Width of the text in the caption font, in pixels of this button.
    int textWidth(const std::wstring& text) const;

    std::wstring m_caption;
    ViscometerInstrument* m_instrument;
    CExceptionView* m_view = nullptr;
    std::vector<std::unique_ptr<ExceptionInfo>> m_records;
    bool m_flashing = false;
    bool m_highlighted = false;
};
