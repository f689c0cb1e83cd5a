/*
 * Lets the user choose a port, or a file in place of one, with its line settings. The port list is
 * filled first from the machine's serial ports and then from those the port manager holds; the
 * sorted rows refer to plain names in m_entryNames. The upper-case name of the current entry
 * decides, through ShowConfig, whether serial settings, file controls or neither are shown.
 * Settings travel as comma-separated text, which ShowConfig splits for display and OnOK builds
 * anew along with the name, the port type and the reconnect choice.
 */
#include "appcore/dialogs/CPortSelectDlg.h"

#include "appcore/common/CoreLibrary.h"
#include "appcore/common/TextConversion.h"
#include "appcore/dialogs/MachinePorts.h"
#include "hvxports/IPortManager.h"
#include "platform/system/Registry.h"
#include "platform/ui/CButton.h"
#include "platform/ui/CComboBox.h"
#include "platform/ui/CFileDialog.h"

#include <QString>

#include <cwctype>
#include <optional>
#include <string>
#include <vector>

namespace ui = platform::ui;

namespace ORVANTA_COMMON_GUI {

namespace {

constexpr unsigned kNewFileString = 290;    // "New File"
constexpr unsigned kFileFilterString = 291; // "Text Files (*.txt)|*.txt|All Files (*.*)|*.*||"

// The baud rate and stop bits go into the settings text just as shown here; of the parity only the
// first letter goes in, in lower case.
constexpr const wchar_t* kBaudRates[] = {L"300", L"600", L"1200", L"2400", L"4800", L"9600"};
constexpr const wchar_t* kParities[] = {L"EVEN", L"NONE", L"ODD"};
constexpr const wchar_t* kStopBits[] = {L"1", L"2"};

// A name counts as serial when it contains this text anywhere. The search is case-sensitive, so
// names are put into upper case before the test.
constexpr wchar_t kSerialMarker[] = L"COM";
constexpr wchar_t kDefaultDuplex[] = L"0";
constexpr wchar_t kDataBits[] = L"8";

// Fields of an option or state text, empty ones included.
constexpr std::size_t kBaudRateField = 0;
constexpr std::size_t kParityField = 1;
// Field 2, the data bits, is not read back: OnOK writes 8 there.
constexpr std::size_t kStopBitsField = 3;
constexpr std::size_t kDuplexField = 4;

// Qt's Unicode mapping is used, which does not depend on the C locale.
std::wstring upper(const std::wstring& text) {
    return QString::fromStdWString(text).toUpper().toStdWString();
}

// Splits at commas and keeps empty fields, so positions hold: "9600,,8" gives "9600", "" and "8".
// An empty text gives one empty field, so the result is never an empty vector.
std::vector<std::wstring> fields(const std::wstring& text) {
    std::vector<std::wstring> result;
    std::size_t from = 0;
    for (;;) {
        const std::size_t comma = text.find(L',', from);
        result.push_back(text.substr(from, comma == std::wstring::npos ? std::wstring::npos : comma - from));
        if (comma == std::wstring::npos)
            return result;
        from = comma + 1;
    }
}

bool isSerialName(const std::wstring& name) {
    return name.find(kSerialMarker) != std::wstring::npos;
}

// A serial port's entry: its name with the device it stands for, which the name alone does not say
// on this system ("COM1 (/dev/ttyS0)").
std::wstring portEntry(const std::wstring& name) {
    const std::optional<std::string> device = platform::registry::serialDevicePath(name);
    return device ? name + L" (" + std::wstring(device->begin(), device->end()) + L")" : name;
}

} // namespace

// OnOK is the one place here that assigns the port name, settings, reconnect choice and port type
// after construction, so cancelling leaves them as they were given.
CPortSelectDlg::CPortSelectDlg(HVXCMN::IPortManager& portManager, bool showReconnect, std::wstring& portName,
                               std::wstring& settings, bool& reconnect, int portKinds, HVXCMN::HVXPortType& portType,
                               bool enablePortList, bool enableSettings, ui::CWnd* parent)
    : CDialog(kTemplateId, parent), m_portManager(portManager), m_showReconnect(showReconnect), m_portName(portName),
      m_settings(settings), m_reconnect(reconnect), m_portKinds(portKinds), m_portType(portType),
      m_enablePortList(enablePortList), m_enableSettings(enableSettings), m_currentPort(portName) {
    onControl(kPortListId, ui::CBN_SELCHANGE, [this] { OnSelChange(); });
    onControl(kPickFileId, ui::BN_CLICKED, [this] { OnPickFile(); });
}

CPortSelectDlg::~CPortSelectDlg() = default;

std::intptr_t CPortSelectDlg::DoModal() {
    // Held for the whole modal run, because OnInitDialog also loads core strings; the caller need
    // not make the core's resources current.
    APPCORE::CoreResourceScope resources;
    return CDialog::DoModal();
}

bool CPortSelectDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    // Kept in upper case because it is compared with names that have been put into upper case:
    // "New File" becomes "NEW FILE".
    m_newFileEntry = upper(APPCORE::LoadCoreString(kNewFileString));
    m_fileFilter = APPCORE::LoadCoreString(kFileFilterString);
    GetDlgItem(kReconnectId)->ShowWindow(m_showReconnect ? ui::SW_SHOW : ui::SW_HIDE);
    // The box starts unticked, whatever value m_reconnect was given.
    CheckDlgButton(kReconnectId, ui::BST_UNCHECKED);
    for (const wchar_t* rate : kBaudRates)
        GetDlgItemAs<ui::CComboBox>(kBaudRateId)->AddString(rate);
    for (const wchar_t* parity : kParities)
        GetDlgItemAs<ui::CComboBox>(kParityId)->AddString(parity);
    for (const wchar_t* stopBits : kStopBits)
        GetDlgItemAs<ui::CComboBox>(kStopBitsId)->AddString(stopBits);

    // This call must come first: it empties the list, and in the other order the port manager's
    // entries would be lost.
    PopulatePortsFromRegistry();
    PopulatePortsFromPortManager();

    auto* ports = GetDlgItemAs<ui::CComboBox>(kPortListId);
    int preselected = ui::CB_ERR;
    // Stops at the first entry whose name matches without regard to letter case, so a given "com2"
    // finds "COM2".
    for (int i = 0; i < ports->GetCount() && preselected == ui::CB_ERR; ++i)
        if (upper(entryName(i)) == upper(m_portName))
            preselected = i;
    // An unknown name falls back to the first row. If the list is empty, entryName returns an
    // empty text and ShowConfig hides both sets of controls.
    const int selected = preselected != ui::CB_ERR ? preselected : 0;
    ports->SetCurSel(selected);
    // The entry's own name, so that a name preselected in other letter case shows its settings too.
    m_currentPort = preselected != ui::CB_ERR ? upper(APPCORE::trimmed(entryName(selected))) : entryName(selected);
    ShowConfig();

    // Enabling is separate from showing: ShowConfig changes visibility alone, so controls disabled
    // here stay disabled when the user moves between entries.
    ports->EnableWindow(m_enablePortList);
    for (int id : {kBaudRateId, kParityId, kStopBitsId, kPickFileId})
        GetDlgItem(id)->EnableWindow(m_enableSettings);
    return true;
}

void CPortSelectDlg::PopulatePortsFromRegistry() {
    const std::optional<std::vector<std::wstring>> devices = APPCORE::machineSerialPorts();
    auto* ports = GetDlgItemAs<ui::CComboBox>(kPortListId);
    ports->ResetContent();
    // Without a result no machine ports are added, but the new-file entry below still can be.
    if (devices) {
        for (const std::wstring& device : *devices) {
            // Ports in use are left out here; those the port manager holds are added by
            // PopulatePortsFromPortManager.
            if (APPCORE::serialPortIsFree(device) && (m_portKinds & kSerialPorts))
                addEntry(portEntry(device), device);
        }
    }
    if (m_portKinds & kNewFile)
        addEntry(m_newFileEntry, m_newFileEntry);
}

void CPortSelectDlg::PopulatePortsFromPortManager() {
    for (const std::wstring& name : m_portManager.portNames(HVXCMN::HVXPortSerial))
        addEntry(portEntry(name), name);
}

void CPortSelectDlg::addEntry(const std::wstring& text, const std::wstring& name) {
    auto* ports = GetDlgItemAs<ui::CComboBox>(kPortListId);
    // The list is sorted: each entry carries the place of its name.
    ports->SetItemData(ports->AddString(text), m_entryNames.size());
    // Appended after its index was taken: the size before the append is the new name's place, 0
    // for the first entry.
    m_entryNames.push_back(name);
}

std::wstring CPortSelectDlg::entryName(int index) {
    auto* ports = GetDlgItemAs<ui::CComboBox>(kPortListId);
    // Also catches CB_ERR, which is negative, so callers may pass GetCurSel's result unchecked and
    // get an empty name.
    if (index < 0 || index >= ports->GetCount())
        return {};
    const std::size_t at = ports->GetItemData(index);
    // The plain name is preferred to the row's text, which for a serial port may also contain the
    // device path. The text serves only when the item data points outside the name table.
    return at < m_entryNames.size() ? m_entryNames[at] : ports->GetLBText(index);
}

bool CPortSelectDlg::PortExistsInPortManager(const std::wstring& name) {
    for (const std::wstring& held : m_portManager.portNames(HVXCMN::HVXPortSerial)) {
        if (held == name)
            return true;
    }
    return false;
}

void CPortSelectDlg::showSettings(bool show) {
    for (int id : {kBaudRateLabelId, kBaudRateId, kParityLabelId, kParityId, kStopBitsLabelId, kStopBitsId})
        GetDlgItem(id)->ShowWindow(show ? ui::SW_SHOW : ui::SW_HIDE);
}

void CPortSelectDlg::showFile(bool show) {
    for (int id : {kFileLabelId, kFileId, kPickFileId})
        GetDlgItem(id)->ShowWindow(show ? ui::SW_SHOW : ui::SW_HIDE);
}

void CPortSelectDlg::ShowConfig() {
    // Serial names are tested first, then the new-file entry; any other name has no settings to
    // show, so both sets of controls are hidden.
    if (isSerialName(m_currentPort)) {
        showSettings(true);
        showFile(false);
        const std::vector<std::wstring> options = fields(m_settings);
        const std::pair<std::size_t, int> lists[] = {
            {kBaudRateField, kBaudRateId}, {kParityField, kParityId}, {kStopBitsField, kStopBitsId}};
        // SelectString matches the beginning of an entry and ignores case, so "9600,n,8,1,0"
        // selects 9600, NONE and 1. A missing or empty field leaves its box as it was.
        for (const auto& [field, id] : lists) {
            if (field < options.size() && !options[field].empty())
                GetDlgItemAs<ui::CComboBox>(id)->SelectString(-1, options[field]);
        }
    } else if (m_currentPort == m_newFileEntry) {
        showSettings(false);
        showFile(true);
        GotoDlgCtrl(GetDlgItem(kPickFileId));
    } else {
        showSettings(false);
        showFile(false);
    }
}

void CPortSelectDlg::OnSelChange() {
    auto* ports = GetDlgItemAs<ui::CComboBox>(kPortListId);
    const int selected = ports->GetCurSel();
    if (selected == ui::CB_ERR)
        return;
    // Trimmed and in upper case, the form that both the serial test and the comparison with
    // m_newFileEntry need.
    m_currentPort = upper(APPCORE::trimmed(entryName(selected)));
    ShowConfig();
}

void CPortSelectDlg::OnPickFile() {
    // False makes this a save dialog, so a file that does not exist yet can be named.
    // OFN_NOCHANGEDIR keeps browsing from changing the program's current directory.
    ui::CFileDialog dialog(false, L"TXT", L"", ui::OFN_HIDEREADONLY | ui::OFN_NOCHANGEDIR, m_fileFilter, this);
    if (dialog.DoModal() == ui::IDOK)
        SetDlgItemText(kFileId, dialog.GetPathName());
}

void CPortSelectDlg::OnOK() {
    std::wstring name = upper(APPCORE::trimmed(entryName(GetDlgItemAs<ui::CComboBox>(kPortListId)->GetCurSel())));
    std::wstring duplex = kDefaultDuplex;
    // The type kept for an entry that is neither a serial port nor the new-file entry.
    HVXCMN::HVXPortType type = HVXCMN::HVXPortSimulatedSerial;
    if (!isSerialName(name)) {
        if (name == m_newFileEntry) {
            // File paths keep their letter case: on this system it is part of the name.
            name = APPCORE::trimmed(GetDlgItemText(kFileId));
            type = HVXCMN::HVXPortFile;
        }
    } else {
        // The dialog has no control for the fifth field, so a port the manager already holds keeps
        // its own: state "9600,n,8,1,2" gives "2". A new port, or a state with fewer than five
        // fields, gets the default "0".
        if (PortExistsInPortManager(name)) {
            std::wstring state;
            m_portManager.getPortState(name, state);
            const std::vector<std::wstring> stateFields = fields(state);
            if (stateFields.size() > kDuplexField)
                duplex = stateFields[kDuplexField];
        }
        const std::wstring parity = GetDlgItemText(kParityId);
        // Builds the field order that ShowConfig reads: 9600, NONE and 1 give "9600,n,8,1,0".
        // Without a parity the field stays empty but keeps its comma, "9600,,8,1,0", so later
        // fields do not shift. For entries that are not serial m_settings keeps its former value.
        m_settings = GetDlgItemText(kBaudRateId) + L"," +
                     (parity.empty() ? std::wstring() : std::wstring(1, wchar_t(std::towlower(parity.front())))) +
                     L"," + kDataBits + L"," + GetDlgItemText(kStopBitsId) + L"," + duplex;
        type = HVXCMN::HVXPortSerial;
    }
    m_portType = type;
    m_reconnect = IsDlgButtonChecked(kReconnectId) == ui::BST_CHECKED;
    // For the new-file entry this is the path from the file field, not the entry's name, so the
    // caller must go by the port type to know which it has.
    m_portName = name;
    EndDialog(ui::IDOK);
}

} // namespace ORVANTA_COMMON_GUI
