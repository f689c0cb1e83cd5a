/*
 * Offers the ports that can be had, shows the fields that fit the chosen entry and, on OK, turns
 * those fields into a name, a settings text and a type. OnInitDialog must load the strings before
 * collectPorts, which adds m_newFileEntry, and fill the list before it preselects and calls
 * showConfiguration. The kind of an entry is told from its text alone, in showConfiguration and
 * again in OnOK, so both have to apply the same tests. Serial settings pass through one compact
 * text, cut up for the fields and put together again from them.
 */
#include "appcore/ports/CPortDlg.h"

#include "appcore/common/CoreLibrary.h"
#include "appcore/common/TextConversion.h"
#include "appcore/dialogs/MachinePorts.h"
#include "appcore/ports/CParallelPort.h"
#include "appcore/ports/CPortManager.h"
#include "appcore/ports/PortManager.h"
#include "platform/ui/CComboBox.h"
#include "platform/ui/CFileDialog.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <utility>

namespace ui = platform::ui;

namespace {

constexpr unsigned kNewFileEntryString = 290;  // "New File"
constexpr unsigned kFileFilterEntryString = 291; // "Text Files (*.txt)|*.txt|All Files (*.*)|*.*||"

// The first two characters tell all six rates apart (30, 60, 12, 24, 48, 96), and that is all the
// settings text keeps of a rate. A new rate must not share them with another.
constexpr const wchar_t* kOlderBaudRates[] = {L"300", L"600", L"1200", L"2400", L"4800", L"9600"};
// Told apart by their first letter, the only part that goes into the settings text.
constexpr const wchar_t* kOlderParities[] = {L"EVEN", L"NONE", L"ODD"};
constexpr const wchar_t* kOlderStopBits[] = {L"1", L"2"};
constexpr const wchar_t* kParallelPorts[] = {L"LPT1", L"LPT2", L"LPT3"};

// Where the fields sit in a settings text such as "96,N,8,1,0".
constexpr std::size_t kBaudCodeLength = 2;
// Counted from 0: in "96,N,8,1,0" the N is at 3 and the 1 at 7.
constexpr std::size_t kParityAt = 3;
constexpr std::size_t kStopBitsAt = 7;

// The search minds letter case; it relies on selectedPort giving the name in upper case.
bool namesSerialPort(const std::wstring& name) {
    return name.find(L"COM") != std::wstring::npos;
}

// Whether the parallel device could be had this moment, opened as the port opens it.
bool parallelPortIsFree(const std::wstring& name) {
    const std::string path = CParallelPort::devicePath(name);
    if (path.empty())
        return false;
    // O_NONBLOCK keeps the dialog from waiting in open for a device that is not ready.
    const int device = ::open(path.c_str(), O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (device < 0)
        return false;
    // A port that is open holds this lock, even within the same process, because flock belongs to
    // the opening and not to the process. Closing the descriptor below gives the trial lock back.
    const bool free = ::flock(device, LOCK_EX | LOCK_NB) == 0;
    ::close(device);
    return free;
}

} // namespace

CPortDlg::CPortDlg(PortManager& manager, std::vector<std::wstring> portsInUse, bool showReconnect,
                   std::wstring& name, std::wstring& settings, bool& reconnect, int& type, bool enablePortChoice,
                   bool enableConfiguration, ui::CWnd* parent)
    : CDialog(kTemplateId, parent), m_manager(manager), m_portsInUse(std::move(portsInUse)),
      m_showReconnect(showReconnect), m_name(name), m_settings(settings), m_reconnect(reconnect), m_type(type),
      m_enablePortChoice(enablePortChoice), m_enableConfiguration(enableConfiguration) {
    onControl(kPortListId, ui::CBN_SELCHANGE, [this] { onSelectionChanged(); });
    onControl(kPickFileId, ui::BN_CLICKED, [this] { onPickFile(); });
    // Help requests go on to the main window, as every window's do.
}

CPortDlg::~CPortDlg() = default;

std::intptr_t CPortDlg::DoModal() {
    // Has to live until the modal loop returns, since OnInitDialog loads its strings while the
    // dialog runs.
    APPCORE::CoreResourceScope resources;
    return CDialog::DoModal();
}

bool CPortDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    // Brought into portKey's form because selectedPort returns list texts in that form; otherwise
    // the comparisons with the new-file entry could fail.
    m_newFileEntry = CPortManager::portKey(APPCORE::LoadCoreString(kNewFileEntryString));
    m_fileFilter = APPCORE::LoadCoreString(kFileFilterEntryString);
    GetDlgItem(kReconnectId)->ShowWindow(m_showReconnect ? ui::SW_SHOW : ui::SW_HIDE);
    for (const wchar_t* rate : kOlderBaudRates)
        GetDlgItemAs<ui::CComboBox>(kBaudRateId)->AddString(rate);
    for (const wchar_t* parity : kOlderParities)
        GetDlgItemAs<ui::CComboBox>(kParityId)->AddString(parity);
    for (const wchar_t* stopBits : kOlderStopBits)
        GetDlgItemAs<ui::CComboBox>(kStopBitsId)->AddString(stopBits);

    collectPorts();
    auto* ports = GetDlgItemAs<ui::CComboBox>(kPortListId);
    // A name that is not in the list falls back to the first entry.
    const int preselected = ports->FindStringExact(-1, CPortManager::portKey(m_name));
    ports->SetCurSel(preselected != ui::CB_ERR ? preselected : 0);
    showConfiguration();

    ports->EnableWindow(m_enablePortChoice);
    for (int id : {kBaudRateId, kParityId, kStopBitsId, kPickFileId})
        GetDlgItem(id)->EnableWindow(m_enableConfiguration);
    return true;
}

void CPortDlg::collectPorts() {
    auto* ports = GetDlgItemAs<ui::CComboBox>(kPortListId);
    ports->ResetContent();
    // Here m_type is still the caller's mask, so several kinds may be offered together.
    if (m_type & kSerialPortType) {
        // Without a list of the machine's serial ports none is offered from here; those in use are
        // still added below.
        if (const auto serial = APPCORE::machineSerialPorts()) {
            for (const std::wstring& name : *serial) {
                if (APPCORE::serialPortIsFree(name))
                    ports->AddString(CPortManager::portKey(name));
            }
        }
    }
    if (m_type & kParallelPortType) {
        for (const wchar_t* name : kParallelPorts) {
            if (parallelPortIsFree(name))
                ports->AddString(name);
        }
    }
    if (m_type & kFilePortType)
        ports->AddString(m_newFileEntry);
    // In use, so their devices could not be opened above.
    for (const std::wstring& name : m_portsInUse) {
        // Skips a name that is already listed, so no port shows up twice.
        if (ports->FindStringExact(-1, name) == ui::CB_ERR)
            ports->AddString(name);
    }
}

std::wstring CPortDlg::selectedPort() const {
    auto* ports = GetDlgItemAs<ui::CComboBox>(kPortListId);
    const int selected = ports->GetCurSel();
    return selected == ui::CB_ERR ? std::wstring() : CPortManager::portKey(ports->GetLBText(selected));
}

void CPortDlg::showConfiguration() {
    const std::wstring port = selectedPort();
    const bool serial = namesSerialPort(port);
    // With nothing selected the port is empty, counts as neither serial nor file, and both groups
    // of fields are hidden.
    const bool file = !serial && !port.empty() && port == m_newFileEntry;
    for (int id : {kBaudRateLabelId, kBaudRateId, kParityLabelId, kParityId, kStopBitsLabelId, kStopBitsId})
        GetDlgItem(id)->ShowWindow(serial ? ui::SW_SHOW : ui::SW_HIDE);
    for (int id : {kFileLabelId, kFileId, kPickFileId})
        GetDlgItem(id)->ShowWindow(file ? ui::SW_SHOW : ui::SW_HIDE);
    if (serial) {
        std::wstring settings;
        // A text of seven characters or fewer has nothing at index 7, and substr throws when it
        // starts beyond the end. Such a text is replaced whole by the default, not filled up.
        if (!m_manager.GetPortSettings(port, settings) || settings.size() <= kStopBitsAt)
            settings = kDefaultSettings;
        // SelectString finds an entry by its beginning, so "96" selects "9600", and below "N"
        // selects "NONE".
        GetDlgItemAs<ui::CComboBox>(kBaudRateId)->SelectString(-1, settings.substr(0, kBaudCodeLength));
        GetDlgItemAs<ui::CComboBox>(kParityId)->SelectString(-1, settings.substr(kParityAt, 1));
        GetDlgItemAs<ui::CComboBox>(kStopBitsId)->SelectString(-1, settings.substr(kStopBitsAt, 1));
    } else if (file) {
        GotoDlgCtrl(GetDlgItem(kPickFileId));
    }
}

void CPortDlg::onSelectionChanged() {
    showConfiguration();
}

void CPortDlg::onPickFile() {
    // The false asks for a save dialog, which lets the user name a file that does not exist yet.
    // OFN_NOCHANGEDIR keeps browsing from changing the process's current directory.
    ui::CFileDialog dialog(false, L"TXT", L"", ui::OFN_HIDEREADONLY | ui::OFN_NOCHANGEDIR, m_fileFilter, this);
    if (dialog.DoModal() == ui::IDOK)
        SetDlgItemText(kFileId, dialog.GetPathName());
}

void CPortDlg::OnOK() {
    std::wstring name = selectedPort();
    // Stands unless one of the tests below finds another kind; m_settings is then left as the
    // caller had it.
    int type = kParallelPortType;
    if (namesSerialPort(name)) {
        const std::wstring baud = GetDlgItemText(kBaudRateId);
        const std::wstring parity = GetDlgItemText(kParityId);
        // The reverse of showConfiguration: "9600", "NONE" and "1" become "96,N,8,1,0". The field
        // positions must stay in step with kParityAt and kStopBitsAt.
        m_settings = baud.substr(0, kBaudCodeLength) + L"," + parity.substr(0, 1) + L",8," +
                     GetDlgItemText(kStopBitsId) + L",0";
        type = kSerialPortType;
    } else if (!name.empty() && name == m_newFileEntry) {
        // A file's path keeps its letter case: on this system it is part of the name.
        name = APPCORE::trimmed(GetDlgItemText(kFileId));
        type = kFilePortType;
    }
    m_name = std::move(name);
    // From here on m_type is the one kind chosen and no longer the mask of kinds to offer, so the
    // list must not be collected again after this.
    m_type = type;
    m_reconnect = IsDlgButtonChecked(kReconnectId) == ui::BST_CHECKED;
    EndDialog(ui::IDOK);
}
