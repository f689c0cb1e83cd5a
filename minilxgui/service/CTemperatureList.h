#pragma once

// The temperatures a low-temperature MiniLX trains its tube sensors at: one row per temperature as
// typed (in the tube's unit), with whether the sensor voltages are learned ("V") and the trip points
// adjusted ("TP") there, and a trailing "Add" row while there are fewer than ten rows. A row is
// edited in place by CTemperatureEdit; only temperatures the bath is calibrated at are taken.
// GUI thread.

#include "appcore/dialogs/CNumEdit.h"
#include "platform/ui/CStatic.h"
#include "viscocommon/ListControl.h"

#include <memory>
#include <string>
#include <vector>

namespace MINI_LX {

class C_Viscometer;

// The in-place editor over a row's first cell, with the permitted range shown under it. Ends when
// it loses the focus: tells the list (LVN_ENDLABELEDIT, no text when cancelled) and deletes itself.
class ORVANTA_EXPORT CTemperatureEdit : public CNumEdit {
public:
    static constexpr int kId = 11;
    static constexpr int kHintId = 0xFFFF;

    CTemperatureEdit(int row, int column, std::wstring initialText, bool celsius);
    ~CTemperatureEdit() override;
    bool Create(const platform::ui::CRect& cell, platform::ui::CWnd* list);
    std::wstring HintText() const;
    int Row() const { return m_row; }

protected:
    void OnChar(platform::ui::UINT ch, platform::ui::UINT repeat, platform::ui::UINT flags) override;
    void OnKillFocus(platform::ui::CWnd* next) override;
    void PostNcDestroy() override;

private:
    int m_row;
    int m_column;
    bool m_celsius;
    std::wstring m_initialText;
    bool m_cancelled = false;
    bool m_ended = false;
    std::unique_ptr<platform::ui::CStatic> m_hint;
};

// The end-of-edit record the editor sends; text is null when the edit was cancelled.
struct TemperatureEditEnd {
    platform::ui::NMHDR hdr;
    int row = 0;
    int column = 0;
    const std::wstring* text = nullptr;
    int textLength = 0;
};

class ORVANTA_EXPORT CTemperatureList : public HVXCMN::ListControl {
public:
    static constexpr int kId = 3139;
    static constexpr int kMaxRows = 10;
    static constexpr unsigned kStrNo = 810, kStrYes = 811, kStrAdd = 812, kStrNotCalibrated = 2006;

    explicit CTemperatureList(C_Viscometer& instrument);
    ~CTemperatureList() override;

    bool Create(const platform::ui::CRect& rect, platform::ui::CWnd* parent, int id = kId);
    // Starts the in-place editor on a row (the add row starts empty).
    void EditRow(int row);
    // The temperatures to train at, in degrees Celsius whatever the unit shown: every row but the last.
    std::vector<double> Temperatures() const;
    // Puts the add row at the end (for the view that fills the list).
    void AppendAddRow();
    int FocusedRow() const { return m_focused; }
    void SetFocusedRow(int row);
    CTemperatureEdit* Editor() const { return m_editor; }
    bool Celsius() const { return m_celsius; }

protected:
    bool PreTranslateMessage(platform::ui::MSG& msg) override;
    void OnSetFocus(platform::ui::CWnd* previous) override;
    void OnKillFocus(platform::ui::CWnd* next) override;

private:
    friend class CTemperatureEdit;
    bool HandleKey(platform::ui::UINT key);
    void OnEndEdit(const TemperatureEditEnd& end);
    void InsertRow();
    void DeleteRow();
    bool IsAddRow(int row) const;
    double ToCelsius(double typed) const;

    C_Viscometer& m_instrument;
    bool m_celsius = true;
    int m_focused = 0;
    CTemperatureEdit* m_editor = nullptr;
};

} // namespace MINI_LX
