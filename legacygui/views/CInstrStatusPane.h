#pragma once

// One instrument column of the TLX-41 family's machine status window (the controls as the family's
// PaneLayout gives them): the instrument's status, its baths' temperatures, its lamps and, per tray,
// the tube state or the tray's last progress text. Threads as the base says.

#include "legacygui/views/CInstrStatusPaneBase.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace LX_41 {

class CTrayViscometer;

// A lamp of a column: its control, the diagnostic bit behind it, and whether that bit says a bath is
// calibrated (lit green) rather than that a tube's sensors need training (lit red).
struct PaneLamp {
    int control;
    std::uint8_t bit;
    bool calibration;
};

// The target and current temperature fields of a bath; the bath of a side is shown in that side's
// tube's unit.
struct PaneBath {
    int target, current;
};

// What the tray labels read: the template's texts, "Left Tray (name)" and "Right Tray (name)", or
// the trays' names alone.
enum class PaneTrayLabels { Template, SideAndName, Name };

// Where a column's controls are and what it shows: the TLX-41's form by default (one bath, three
// lamps); a variant gives its own table.
struct PaneLayout {
    int firstId = 9000;
    std::vector<int> statics{1, 2, 5, 6, 8, 13, 15, 16, 18, 19, 20, 21, 22}; // besides the titled frame
    std::vector<int> values{2, 15, 18, 20, 22};                               // the sunken value fields
    std::vector<PaneBath> baths{{15, 18}};
    std::vector<PaneLamp> lamps{{9, 0x80, true}, {10, 0x01, false}, {12, 0x02, false}};
    // The title's "%Xh" is of the address character less this.
    unsigned addressBase = L'0';
    PaneTrayLabels trayLabels = PaneTrayLabels::SideAndName;
    std::array<int, 2> trayLabelIds{19, 21};
    // A tray waiting out its start delay shows its tube's state, as an idle one does.
    bool delayedShowsTubeState = false;
};

class ORVANTA_EXPORT CInstrStatusPane : public CInstrStatusPaneBase {
public:
    static constexpr int kFirstId = 9000;
    // The controls of the TLX-41's form; the title, status and tray texts are in every family's.
    enum Control { Title = 0, Status = 2, CalibratedLamp = 9, LeftLamp = 10, RightLamp = 12, Target = 15,
                   Current = 18, LeftLabel = 19, LeftText = 20, RightLabel = 21, RightText = 22 };

    CInstrStatusPane(CTrayViscometer* instrument, platform::ui::CWnd& view, int position, PaneLayout layout = {});

    CTrayViscometer* instrument() const;
    const PaneLayout& layout() const { return m_layout; }

    void SetInstrument(CTrayViscometer* instrument);
    void TakeInstrument(ViscometerInstrument* instrument) override;
    void UpdateTitles() override;
    void RefreshStatus() override;

protected:
    int TrayTextControl(int tray) const override { return (tray & 1) ? RightText : LeftText; }

private:
    const PaneLayout m_layout;
};

} // namespace LX_41
