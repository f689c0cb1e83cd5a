#pragma once

// The "View Instrument Group" dialog: the instrument groups that use trays, with their port and
// type, to choose one from. Shown with the core's resources current. GUI thread.

#include "platform/ui/CDialog.h"

class InstrumentManager;

class CGroupLoad : public platform::ui::CDialog {
public:
    static constexpr platform::ui::UINT kTemplateId = 133;
    static constexpr int kGroupListId = 1031;

    // leaveOut: group indices not offered, ended by -1, or null; not copied, it must outlive the
    // dialog. The manager defaults to the core's.
    explicit CGroupLoad(const int* leaveOut, platform::ui::CWnd* parent = nullptr,
                        InstrumentManager* manager = nullptr);

    // After OK: the index of the chosen group.
    int selectedGroup() const { return m_selectedGroup; }

    bool OnInitDialog() override;

protected:
    void OnOK() override;

private:
    const int* m_leaveOut;
    InstrumentManager* m_manager;
    int m_selectedGroup = -1;
};
