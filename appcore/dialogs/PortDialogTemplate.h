#pragma once

// The controls of dialog template 129, which both port dialogs show: the older port manager's
// CPortDlg and the export plug-ins' CPortSelectDlg.

#include "platform/ui/CDialog.h"

struct PortDialogTemplate {
    static constexpr platform::ui::UINT kTemplateId = 129;
    static constexpr int kPortListId = 1005;
    static constexpr int kBaudRateId = 1006;
    static constexpr int kStopBitsId = 1007;
    static constexpr int kParityId = 1008;
    static constexpr int kReconnectId = 1009;
    static constexpr int kFileId = 1015;
    static constexpr int kBaudRateLabelId = 1019;
    static constexpr int kParityLabelId = 1020;
    static constexpr int kStopBitsLabelId = 1021;
    static constexpr int kFileLabelId = 1022;
    static constexpr int kPickFileId = 3;
};
