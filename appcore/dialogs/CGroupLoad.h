#pragma once

// The "View Instrument Group" dialog: the instrument groups that use trays, with their port and
// type, to choose one from. Groups the instrument search hands over while it is open join the list
// as they come. Shown with the core's resources current. GUI thread.

#include "appcore/instruments/ViscometerArrayMonitor.h"
#include "platform/ui/CDialog.h"

class InstrumentManager;

class CGroupLoad : public platform::ui::CDialog, private ViscometerArrayMonitor {
public:
    static constexpr platform::ui::UINT kTemplateId = 133;
    static constexpr int kGroupListId = 1031;

    // leaveOut: group indices not offered, ended by -1, or null; not copied, it must outlive the
    // dialog. The manager defaults to the core's.
    explicit CGroupLoad(const int* leaveOut, platform::ui::CWnd* parent = nullptr,
                        InstrumentManager* manager = nullptr);

    // Watches the manager's groups while the dialog runs.
    std::intptr_t DoModal() override;
    // After OK: the index of the chosen group.
    int selectedGroup() const { return m_selectedGroup; }

    bool OnInitDialog() override;

protected:
    void OnOK() override;

private:
    void onError(ExceptionInfo*) override {}
    // Lists the groups anew, the chosen one staying chosen.
    void onArrayChanged(ViscometerGroupArray*) override;

    const int* m_leaveOut;
    InstrumentManager* m_manager;
    int m_selectedGroup = -1;
};
