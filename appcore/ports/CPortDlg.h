#pragma once

// The older port layer's "Select Port" dialog, run by PortManager::SelectPort: a serial port with
// its baud rate, parity and stop bits, a parallel port, or a new file, and whether to reconnect at
// start-up. It offers the machine's serial ports and LPT1 to LPT3 of the kinds the caller asks for
// that can be had this moment, the new-file entry, and the ports the manager holds with watchers. It
// opens no port. The caller's variables are written on OK only. Runs with the core's resources
// current. GUI thread.

#include "appcore/dialogs/PortDialogTemplate.h"
#include "platform/system/Export.h"
#include "platform/ui/CDialog.h"

#include <string>
#include <vector>

class PortManager;

class ORVANTA_EXPORT CPortDlg : public platform::ui::CDialog, public PortDialogTemplate {
public:
    // Settings shown for a serial port the manager has none for.
    static constexpr wchar_t kDefaultSettings[] = L"96,N,8,1,0";

    // portsInUse: the manager's ports that have watchers (their devices cannot be opened again).
    // name: in, the port to preselect; out, the chosen port or file path. settings: out (serial
    // ports only), "96,N,8,1,0" and the like. type: in, the PortType mask of the kinds to offer; out,
    // the kind chosen. The references must outlive the dialog.
    CPortDlg(PortManager& manager, std::vector<std::wstring> portsInUse, bool showReconnect, std::wstring& name,
             std::wstring& settings, bool& reconnect, int& type, bool enablePortChoice, bool enableConfiguration,
             platform::ui::CWnd* parent = nullptr);
    ~CPortDlg() override;

    // With the core's resources current; IDOK or IDCANCEL.
    std::intptr_t DoModal() override;
    bool OnInitDialog() override;

protected:
    void OnOK() override;

private:
    void collectPorts();
    void showConfiguration();
    void onSelectionChanged();
    void onPickFile();
    std::wstring selectedPort() const; // trimmed, upper case

    PortManager& m_manager;
    std::vector<std::wstring> m_portsInUse;
    bool m_showReconnect;
    std::wstring& m_name;
    std::wstring& m_settings;
    bool& m_reconnect;
    int& m_type;
    bool m_enablePortChoice;
    bool m_enableConfiguration;
    std::wstring m_newFileEntry;
    std::wstring m_fileFilter;
};
