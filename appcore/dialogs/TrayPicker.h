#pragma once

// The "Select Trays" dialog with which a group or a tray manager asks the user which trays to act
// on: one row per tray (a tray box and, for pausing, "Now" and "After current sample"), "Select
// All", "Clear All" and OK. The rows are made when the dialog opens, as many as there are trays.
// Each subclass enables the tray boxes by its own availability rule (updateTrays) from the trays'
// ITrayAvailability answers (an empty entry is a tray without instrument). Escape or the close box
// end it without a choice. GUI thread.

#include "appcore/dialogs/TrayAvailability.h"
#include "platform/system/Export.h"
#include "platform/ui/CButton.h"
#include "platform/ui/CDialog.h"

#include <memory>
#include <string>
#include <vector>

class ViscometerInstrument;

namespace APPCORE {

class HVXViscometerGroup;

class ORVANTA_EXPORT TrayPicker : public platform::ui::CDialog {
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

    // The trays of the group, asked through their instruments and named as its tray tabs name them.
    TrayPicker(HVXViscometerGroup* group, int trayCount, platform::ui::CWnd* parent = nullptr);
    // The trays as given, in order; the answers are not owned and must outlive the dialog. names:
    // the trays' names as their tabs show them; a tray without one is "Tray n".
    explicit TrayPicker(std::vector<ITrayAvailability*> trays, platform::ui::CWnd* parent = nullptr);
    TrayPicker(std::vector<ITrayAvailability*> trays, std::vector<std::wstring> names,
               platform::ui::CWnd* parent = nullptr);

    int trayCount() const { return m_trayCount; }
    // After OK: whether the tray was chosen, and whether "Now" was chosen for it.
    bool selected(int tray) const;
    bool now(int tray) const;

    // Runs with the core's resources current, whoever shows it.
    std::intptr_t DoModal() override;
    bool OnInitDialog() override;

protected:
    // Enables the tray boxes (and whatever else the subclass shows) by the availability rule.
    virtual void updateTrays() = 0;
    void OnOK() override;

    // The answers of the tray; null for a tray without instrument.
    ITrayAvailability* availability(int tray) const;

    int m_trayCount;
    std::vector<std::shared_ptr<platform::ui::CButton>> m_trayBoxes;
    std::vector<std::shared_ptr<platform::ui::CButton>> m_nowButtons;
    std::vector<std::shared_ptr<platform::ui::CButton>> m_afterButtons;
    std::vector<bool> m_selected;
    std::vector<bool> m_now;

private:
    void makeRows();
    std::vector<std::unique_ptr<ITrayAvailability>> m_ownAnswers;
    std::vector<ITrayAvailability*> m_trays;
    std::vector<std::wstring> m_names;
    void checkEnabledBoxes(bool check);
};

} // namespace APPCORE
