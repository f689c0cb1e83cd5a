#pragma once

// The sample grid of a tray page, as the tray managers of every family show it: a row per tray
// position, chosen one at a time, its sample identifier edited in place.
//
// While the focus is away (a menu, a dialog, the in-place editor, another window) the list remembers
// its focused row and gives it back when the focus returns, or at the first key that arrives before
// that: a slow desktop may hand the focus back only after the keys typed on. In the editor, Tab and
// Down store the text and open the next row's editor, Up the previous row's. GUI thread.

#include "viscocommon/ListControl.h"

#include <functional>
#include <vector>

namespace HVXCMN {

class ORVANTA_EXPORT SampleListControl : public ListControl {
public:
    // The rows selected, in order.
    std::vector<int> selectedRows() const;
    // The row alone selected and focused, remembered and scrolled into view; out of range: none.
    void selectRow(int row);
    bool PreTranslateMessage(platform::ui::MSG& msg) override;

protected:
    // The rows were made anew: the first one is remembered.
    void forgetFocusRow() { m_focusRow = 0; }
    // Runs walk, which opens the selected rows' dialogs one after another: the focus going to each
    // and coming back leaves the rows' states alone. The remembered row is focused again afterwards.
    void configureRows(const std::function<void()>& walk);
    // The end of an in-place edit of the row: the window's focus stays in the list, the row becomes
    // the one selected, and the row the editor moves on to (Tab, Down, Up) is noted.
    void endRowEdit(int row);
    // After a dialog the list opened for a row (an action's editor, which may open while the
    // identifier's editor is closing and take the window's focus with it): the window active again
    // and the focus on the list, so that the keys typed next act on the remembered row.
    void focusAfterDialog();
    // Where the row's menu opens from the keyboard, in screen coordinates; the row is scrolled into
    // view.
    platform::ui::CPoint rowMenuPoint(int row);

    // A key pressed on the list while no identifier is being edited, without Shift or Alt; true when
    // it was taken.
    virtual bool OnRowKey(platform::ui::UINT key, bool control) = 0;
    // Opens the identifier editor of the row the last editor moved on to; false when that row's
    // sample may not be edited.
    virtual bool OpenNextEditor(int row) = 0;

    void OnKillFocus(platform::ui::CWnd* next) override;
    void OnSetFocus(platform::ui::CWnd* previous) override;

private:
    // The remembered row focused and selected again, unless a row was chosen while the focus was away.
    void restoreFocusRow();
    // Tab, Down and Up in the identifier editor.
    bool editorKey(platform::ui::UINT key);

    int m_focusRow = 0;
    // Between losing the focus and getting it back.
    bool m_focusAway = false;
    // While the selected rows' dialogs are opened one after another.
    bool m_configuring = false;
    // Set by Tab, Down (+1) or Up (-1) in the in-place editor while it ends, and the row it moves to.
    int m_editDirection = 0;
    int m_nextEdit = -1;
};

} // namespace HVXCMN
