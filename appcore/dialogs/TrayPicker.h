#pragma once

// The "Select Trays" dialog with which a group asks the user which trays to act on: one row per tray
// of the group (a tray box and, for pausing, "Now" and "After current sample"), "Select All", "Clear
// All" and OK. The rows are made when the dialog opens, as many as the group has trays. Each
// subclass enables the tray boxes by its own availability rule (updateTrays). Escape or the close
// box end it without a choice. GUI thread.

#include "platform/ui/CButton.h"
#include "platform/ui/CDialog.h"

#include <memory>
#include <vector>

class ViscometerInstrument;

namespace APPCORE {

class HVXViscometerGroup;

class TrayPicker : public platform::ui::CDialog {
public:
    static constexpr platform::ui::UINT kTemplateId = 135;
    static constexpr int kSelectAllId = 1030;
    static constexpr int kClearAllId = 1031;
    // Where the template wants the tray rows.
    static constexpr int kTrayRowsId = 1199;

    // Control ids of the row of tray t: the first ten rows keep the numbers of the classic template
    // (1200 + t, 1210 + t, 1220 + t); later rows take 10000 + 3t, 10001 + 3t and 10002 + 3t.
    static constexpr int trayBoxId(int tray) { return tray < 10 ? 1200 + tray : 10000 + 3 * tray; }
    static constexpr int nowButtonId(int tray) { return tray < 10 ? 1210 + tray : 10001 + 3 * tray; }
    static constexpr int afterButtonId(int tray) { return tray < 10 ? 1220 + tray : 10002 + 3 * tray; }

    TrayPicker(HVXViscometerGroup* group, int trayCount, platform::ui::CWnd* parent = nullptr);

    int trayCount() const { return m_trayCount; }
    // After OK: whether the tray was chosen, and whether "Now" was chosen for it.
    bool selected(int tray) const;
    bool now(int tray) const;

    bool OnInitDialog() override;

protected:
    // Enables the tray boxes (and whatever else the subclass shows) by the availability rule.
    virtual void updateTrays() = 0;
    void OnOK() override;

    // The instrument of the tray and its own number for it; false (and every control of the row
    // disabled by the caller) for an empty tray.
    bool instrumentTray(int tray, ViscometerInstrument*& instrument, int& ownTray) const;

    HVXViscometerGroup* m_group;
    int m_trayCount;
    std::vector<std::shared_ptr<platform::ui::CButton>> m_trayBoxes;
    std::vector<std::shared_ptr<platform::ui::CButton>> m_nowButtons;
    std::vector<std::shared_ptr<platform::ui::CButton>> m_afterButtons;
    std::vector<bool> m_selected;
    std::vector<bool> m_now;

private:
    void makeRows();
    void checkEnabledBoxes(bool check);
};

} // namespace APPCORE
