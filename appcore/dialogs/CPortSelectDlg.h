#pragma once

// The "Select Port" dialog of the data-export plug-ins: a serial port (with its baud rate, parity
// and stop bits) or a new file to send result records to, and whether to reconnect at start-up.
// It lists the machine's serial ports that are free, the serial ports this process's port manager
// holds, each with its device beside its name, and (by the port kinds mask) the new-file entry. It opens no port. The caller's variables
// are written on OK only. Runs with the core's resources current. GUI thread.

#include "appcore/dialogs/PortDialogTemplate.h"
#include "hvxports/HVXPortType.h"
#include "platform/system/Export.h"
#include "platform/ui/CDialog.h"

#include <string>
#include <vector>

namespace HVXCMN {
class IPortManager;
}

namespace ORVANTA_COMMON_GUI {

class ORVANTA_EXPORT CPortSelectDlg : public platform::ui::CDialog, public PortDialogTemplate {
public:
    // Bits of the port kinds mask.
    static constexpr int kSerialPorts = 1;
    static constexpr int kNewFile = 2;

    // portName: in, the port to preselect; out, the chosen port or file path. settings: in, the
    // serial settings to preselect ("9600,n,8,1,0"); out (serial ports only), the new ones.
    // portType: out, 1 serial, 2 file, 3 anything else. The references must outlive the dialog.
    CPortSelectDlg(HVXCMN::IPortManager& portManager, bool showReconnect, std::wstring& portName,
                   std::wstring& settings, bool& reconnect, int portKinds, HVXCMN::HVXPortType& portType,
                   bool enablePortList, bool enableSettings, platform::ui::CWnd* parent = nullptr);
    ~CPortSelectDlg() override;

    // With the core's resources current; IDOK or IDCANCEL.
    std::intptr_t DoModal() override;
    bool OnInitDialog() override;

protected:
    void OnOK() override;

private:
    void PopulatePortsFromRegistry();
    void PopulatePortsFromPortManager();
    bool PortExistsInPortManager(const std::wstring& name);
    void ShowConfig();
    void OnSelChange();
    void OnPickFile();

    // Adds an entry showing text for the port name (or the new-file entry); entryName gives the name
    // back, empty for no entry.
    void addEntry(const std::wstring& text, const std::wstring& name);
    std::wstring entryName(int index);
    void showSettings(bool show);
    void showFile(bool show);

    HVXCMN::IPortManager& m_portManager;
    bool m_showReconnect;
    std::wstring& m_portName;
    std::wstring& m_settings;
    bool& m_reconnect;
    int m_portKinds;
    HVXCMN::HVXPortType& m_portType;
    bool m_enablePortList;
    bool m_enableSettings;

    std::wstring m_currentPort;
    std::vector<std::wstring> m_entryNames; // by the item data of the list's entries
    std::wstring m_newFileEntry;
    std::wstring m_fileFilter;
};

} // namespace ORVANTA_COMMON_GUI
