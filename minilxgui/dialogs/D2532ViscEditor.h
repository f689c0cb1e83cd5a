#pragma once

// The editor of the D2532 action (template 9330): up to three soak periods, each a time with its
// unit, beside wet tube and the drop criteria. The radios choose how many periods are used; the
// others stay disabled but keep (and write) their values. Soak times are stored whole: firmware 2.0
// and later takes up to 240 of a unit, older firmware up to 5000; an entry outside that, or no whole
// number, is refused before anything is written.

#include "minilxgui/dialogs/ViscEditor.h"

#include <array>
#include <memory>

class CNumEdit;

namespace MINI_LX {

class ORVANTA_EXPORT D2532ViscEditor : public ViscEditor {
public:
    static constexpr unsigned kTemplate = 9330;
    static constexpr const wchar_t* kHelpTopic = L"D2532_(Sample_action_popup).htm";
    struct Row {
        int radio, label, edit, spin, unit;
    };
    static constexpr std::array<Row, 3> kRows{{{3106, 3119, 1112, 1007, 1117},
                                               {3117, 3127, 3166, 1008, 1118},
                                               {3125, 3136, 3167, 3031, 1119}}};
    // Unit names at the indexes of their values (seconds, minutes, hours), and the refusal.
    static constexpr unsigned kStrSeconds = 34041, kStrMinutes = 34042, kStrHours = 34043, kStrBadSoakTime = 34040;
    static constexpr int kMaxSoakTime = 240, kMaxSoakTimeOldFirmware = 5000;

    D2532ViscEditor(C_Viscometer& instrument, CViscAction& action);
    ~D2532ViscEditor() override;

protected:
    void AttachControls() override;
    void LoadParams() override;
    void ShowControls() override;
    bool CheckEntries() override;
    void WriteParams() override;

    virtual void EnableOneSoakTime() { EnableRows(1); }
    virtual void EnableTwoSoakTimes() { EnableRows(2); }
    virtual void EnableThreeSoakTimes() { EnableRows(3); }

private:
    void EnableRows(int count);
    int CheckedCount() const;

    int m_maxSoakTime = kMaxSoakTime;
    std::array<std::unique_ptr<CNumEdit>, 3> m_edits;
    std::array<int, 3> m_checkedTimes{};
};

} // namespace MINI_LX
