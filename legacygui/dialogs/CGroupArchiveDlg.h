#pragma once

// "Samples": saves the settings of the checked instruments of a group under a name (above all their
// trays' sample identifiers and actions), or restores a saved name into them. Save mode lists the
// names saved for the group's model to pick from; restore mode offers only instruments whose trays
// can all run now. What OK does is GroupArchive's (legacy core); an instrument the archive could not
// store or restore is reported, the others are still done. GUI thread, modal.

#include "legacy/actions/GroupArchive.h"
#include "legacygui/controls/CIdEdit.h"
#include "platform/system/Export.h"
#include "platform/ui/CDialog.h"
#include "viscocommon/ListControl.h"

#include <functional>
#include <vector>

class InstrumentArchive;

namespace APPCORE {
class HVXViscometerGroup;
}

namespace LX_41 {

class ORVANTA_EXPORT CGroupArchiveDlg : public platform::ui::CDialog {
public:
    static constexpr platform::ui::UINT IDD = 3082;
    static constexpr int kNameLabel = 7041, kName = 3010, kList = 1038;
    static constexpr int kSlotBoxes[] = {9000, 9100, 9200, 9300};
    enum Mode { kRestore = 0, kSave = 1 };

    // The archive and the monitors' notice default to the program's.
    CGroupArchiveDlg(APPCORE::HVXViscometerGroup& group, int mode, platform::ui::CWnd* parent = nullptr,
                     InstrumentArchive* archive = nullptr, std::function<void()> notifyMonitors = {});

    bool OnInitDialog() override;
    // The names listed, in the list's order.
    std::vector<std::wstring> Configurations() const;

protected:
    void OnOK() override;

private:
    void FillConfigurationList();
    void CopySelectionToName();
    std::vector<GroupArchive::Slot> Slots() const;

    APPCORE::HVXViscometerGroup& m_group;
    int m_mode;
    InstrumentArchive* m_archive;
    std::function<void()> m_notifyMonitors;
    CIdEdit m_name;
    HVXCMN::ListControl m_list;
};

// Runs the dialog within the module's resources: the group's saveConfiguration and
// restoreConfiguration.
ORVANTA_EXPORT void RunConfigurationDialog(APPCORE::HVXViscometerGroup& group, int mode);

} // namespace LX_41
