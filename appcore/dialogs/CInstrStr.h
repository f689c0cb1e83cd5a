#pragma once

// The "Save Instrument" dialog: the instrument groups (whose ID label can be edited in place with
// F2), the settings saved for the selected group's type, and a name. It stores nothing itself.
// Shown with the core's resources current. GUI thread.

#include "appcore/dialogs/CInstrStrListCtrl.h"
#include "platform/ui/CDialog.h"

#include <string>

class InstrumentArchive;
class InstrumentManager;

namespace platform::ui {
class CListCtrl;
}

class CInstrStr : public platform::ui::CDialog {
public:
    static constexpr platform::ui::UINT kTemplateId = 152;
    static constexpr int kGroupListId = 1039;
    static constexpr int kNameId = 1000;
    static constexpr int kSettingsListId = 1038;
    static constexpr int kRefreshId = 1048;
    static constexpr int kDeleteId = 1018;
    static constexpr int kMaxNameLength = 30;
    static constexpr int kMaxGroupLabelLength = 36;
    // The help topic, in the help file of the program's folder.
    static constexpr const wchar_t* kHelpTopic = L"orvanta.chm::/ORVANTA/Save_instrument_dialog.htm";

    // leaveOut: group indices not offered, ended by -1, or null; not copied, it must outlive the
    // dialog. The archive and the manager default to the core's.
    explicit CInstrStr(const int* leaveOut, platform::ui::CWnd* parent = nullptr, InstrumentArchive* archive = nullptr,
                       InstrumentManager* manager = nullptr);

    bool OnInitDialog() override;

protected:
    void OnOK() override;
    void OnKeyDown(platform::ui::UINT key, platform::ui::UINT repeat, platform::ui::UINT flags) override;

private:
    platform::ui::CListCtrl& groups() const;
    int selectedGroupRow() const;
    void onGroupChanged(const platform::ui::NMHDR& header);
    void onGroupKey(const platform::ui::NMHDR& header);
    void copySelectionToName();
    void onRefresh();
    void onDelete();
    void showHelp();

    const int* m_leaveOut;
    InstrumentArchive* m_archive;
    InstrumentManager* m_manager;
    CInstrStrListCtrl m_settings;
};
