/*
 * Runs the port selection dialog through the port manager and checks what it lists, shows and
 * hands back. Two pseudo-terminals registered in the machine's serial port settings act as the
 * ports; the manager opens one before each test, the other stays free. The tests fill a Choice,
 * and select() runs the dialog with a modal hook in place of a user: the hook passes the dialog
 * window to the test's script, whose return value answers the dialog. The Choice is then compared
 * with what OK or Cancel should leave in it.
 */
#include "appcore/ports/CPortDlg.h"

#include "appcore/ports/PortManager.h"
#include "appcore/ports/PortWatcher.h"
#include "appcore/tests/CoreTestEnvironment.h"
#include "appcore/tests/CoreUiTestSupport.h" // one offscreen QApplication for the run
#include "platform/system/Registry.h"
#include "platform/system/Resources.h"
#include "platform/ui/CComboBox.h"
#include "platform/ui/ModalHook.h"
#include "platform/ui/TestSupport.h"

#include <QComboBox>

#include <gtest/gtest.h>

#include <pty.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace cportdlgtest {

namespace ui = platform::ui;
namespace reg = platform::registry;

constexpr wchar_t kFreePort[] = L"COM93";
constexpr wchar_t kHeldPort[] = L"COM94";

// A pseudo-terminal registered as a serial port of the machine.
class PtyPort {
public:
    // The terminal is opened before its path is registered, so a failing openpty leaves no
    // registry value behind. Widening the path character by character suits the ASCII names of
    // pseudo-terminals.
    explicit PtyPort(const wchar_t* name) : m_name(name) {
        char path[256] = {};
        if (openpty(&m_master, &m_slave, path, nullptr, nullptr) != 0)
            throw std::runtime_error("openpty failed");
        reg::writeString(reg::kLocalMachine, reg::kSerialPortsSettingPath, m_name,
                         std::wstring(path, path + std::char_traits<char>::length(path)));
    }
    ~PtyPort() {
        reg::UniqueKey key;
        if (reg::openKey(reg::kLocalMachine, reg::kSerialPortsSettingPath, reg::kKeyAllAccess, key.out()) ==
            reg::kSuccess)
            reg::deleteValue(key.get(), m_name);
        ::close(m_slave);
        ::close(m_master);
    }

private:
    std::wstring m_name;
    int m_master = -1;
    int m_slave = -1;
};

class SilentWatcher : public PortWatcher {
public:
    void OnPortInput(std::wstring) override {}
};

std::vector<std::wstring> entries(ui::CWnd& dialog) {
    auto* list = dialog.GetDlgItemAs<ui::CComboBox>(CPortDlg::kPortListId);
    std::vector<std::wstring> texts;
    for (int i = 0; i < list->GetCount(); ++i)
        texts.push_back(list->GetLBText(i));
    return texts;
}

// Gives an empty string when nothing is selected, so a missing selection fails the comparison
// instead of asking the list for an invalid index.
std::wstring selectedText(ui::CWnd& dialog, int listId) {
    auto* list = dialog.GetDlgItemAs<ui::CComboBox>(listId);
    return list->GetCurSel() == ui::CB_ERR ? std::wstring() : list->GetLBText(list->GetCurSel());
}

// Chooses the entry as a person does, so that the dialog hears of the change.
void choose(ui::CWnd& dialog, int listId, const std::wstring& entry) {
    // Works on the Qt combo box because setting its index emits the change signal, which Qt leaves
    // out when the entry is already the current one.
    auto* list = dialog.GetDlgItemAs<ui::CComboBox>(listId);
    qobject_cast<QComboBox*>(list->widget())->setCurrentIndex(list->FindStringExact(-1, entry));
}

// Asks isHidden() because isVisible() would also be false while a parent window is not shown.
bool shown(ui::CWnd& dialog, int id) {
    return !dialog.GetDlgItem(id)->widget()->isHidden();
}

// The two machine ports, one of them held with a watcher by the core's port manager.
class CPortDlgTest : public testing::Test {
protected:
    // The member terminals are constructed before SetUp, so their registry values exist by now;
    // the refresh has to follow them and precede the opening of the held port.
    void SetUp() override {
        ASSERT_EQ(reg::refreshSerialDevices(), reg::kSuccess);
        ASSERT_NE(m_ports->OpenPort(kHeldPort, kSerialPortType, &m_watcher, 0), nullptr);
    }
    // Runs before the fixture's members are destroyed, so the ports are closed while the watcher
    // and the terminals still exist.
    void TearDown() override { m_ports->CloseAllPorts(); }

    // The caller's variables, and SelectPort run on them with a script for the dialog's window.
    struct Choice {
        std::wstring name;
        std::wstring settings = L"unchanged";
        bool reconnect = false;
        // Goes in as a mask of the kinds to offer and comes back, after OK, as the single kind
        // chosen.
        int type = kSerialPortType | kFilePortType | kParallelPortType;
    };
    bool select(Choice& choice, const std::function<int(ui::CWnd&)>& script, bool showReconnect = true,
                bool enablePortChoice = true, bool enableConfiguration = true,
                const std::function<int(ui::ModalRequest&)>& others = {}) {
        // Catches the modal windows opened during the call. The port dialog goes to script; other
        // requests, such as a file dialog opened from inside it, go to others, or are cancelled
        // when none was given. The hook is local, so it ends with this call.
        ui::ScopedModalHook hook([&](ui::ModalRequest& request) {
            if (request.kind == ui::ModalKind::Dialog) {
                EXPECT_EQ(request.templateId, CPortDlg::kTemplateId);
                return script(*request.window);
            }
            return others ? others(request) : int(ui::IDCANCEL);
        });
        return m_ports->SelectPort(showReconnect, choice.name, choice.settings, choice.reconnect, choice.type,
                                   enablePortChoice, enableConfiguration);
    }

    PtyPort m_free{kFreePort};
    PtyPort m_held{kHeldPort};
    SilentWatcher m_watcher;
    PortManager* m_ports = GetPortManager();
};

// Entries are counted, so an expected 1 also rules out duplicates. The held port must appear once
// in each row: under the serial mask it qualifies twice, under the file mask only because the
// manager holds it.
TEST_F(CPortDlgTest, OffersTheKindsAskedForAndThePortsTheManagerHolds) {
    const struct {
        const char* what;
        int mask;
        bool free;
        bool newFile;
    } cases[] = {
        {"serial ports", kSerialPortType, true, false},
        {"files", kFilePortType, false, true},
        {"every kind", kSerialPortType | kFilePortType | kParallelPortType, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Choice choice;
        choice.type = c.mask;
        std::vector<std::wstring> listed;
        EXPECT_FALSE(select(choice, [&](ui::CWnd& dialog) {
            listed = entries(dialog);
            return int(ui::IDCANCEL);
        }));
        EXPECT_EQ(std::count(listed.begin(), listed.end(), kFreePort), c.free ? 1 : 0);
        EXPECT_EQ(std::count(listed.begin(), listed.end(), L"NEW FILE"), c.newFile ? 1 : 0);
        // Its device is the manager's: offered because it is held, whatever the kinds.
        EXPECT_EQ(std::count(listed.begin(), listed.end(), kHeldPort), 1);
        // Cancel writes nothing back.
        EXPECT_EQ(choice.settings, L"unchanged");
        EXPECT_EQ(choice.type, c.mask);
    }
}

// The first field of a settings string is the leading two digits of the rate: 24,E,8,2 shows as
// 2400, EVEN and 2, and comes back as 24,E,8,2,0 with its fifth field. In the same way 300 with
// ODD gives 30,O,8,1,0.
TEST_F(CPortDlgTest, SerialSettingsComeFromTheManagerAndGoBackInItsForm) {
    ASSERT_TRUE(m_ports->ConfigurePort(kHeldPort, L"24,E,8,2"));
    const struct {
        const wchar_t* port;
        const wchar_t* baud;
        const wchar_t* parity;
        const wchar_t* stopBits;
        const wchar_t* settings;
    } cases[] = {
        {kHeldPort, L"2400", L"EVEN", L"2", L"24,E,8,2,0"},
        {kFreePort, L"9600", L"NONE", L"1", L"96,N,8,1,0"}, // the manager has no settings for it
    };
    for (const auto& c : cases) {
        // Both port names have five characters, hence the 5.
        SCOPED_TRACE(testing::Message() << std::string(c.port, c.port + 5));
        Choice choice;
        // The spaces check that the name is matched, and returned, without them. Reconnect starts
        // as true so that the false expected later must come from the dialog.
        choice.name = std::wstring(L" ") + c.port + L" ";
        choice.reconnect = true;
        EXPECT_TRUE(select(choice, [&](ui::CWnd& dialog) {
            EXPECT_EQ(selectedText(dialog, CPortDlg::kPortListId), c.port);
            EXPECT_EQ(selectedText(dialog, CPortDlg::kBaudRateId), c.baud);
            EXPECT_EQ(selectedText(dialog, CPortDlg::kParityId), c.parity);
            EXPECT_EQ(selectedText(dialog, CPortDlg::kStopBitsId), c.stopBits);
            EXPECT_TRUE(shown(dialog, CPortDlg::kBaudRateId));
            EXPECT_FALSE(shown(dialog, CPortDlg::kFileId));
            return int(ui::IDOK);
        }));
        EXPECT_EQ(choice.name, c.port);
        EXPECT_EQ(choice.settings, c.settings);
        EXPECT_EQ(choice.type, kSerialPortType);
        EXPECT_FALSE(choice.reconnect); // the box was not ticked in this dialog
    }

    Choice changed;
    changed.name = kFreePort;
    EXPECT_TRUE(select(changed, [&](ui::CWnd& dialog) {
        choose(dialog, CPortDlg::kBaudRateId, L"300");
        choose(dialog, CPortDlg::kParityId, L"ODD");
        dialog.PressButton(CPortDlg::kReconnectId);
        return int(ui::IDOK);
    }));
    EXPECT_EQ(changed.settings, L"30,O,8,1,0");
    EXPECT_TRUE(changed.reconnect);
}

TEST_F(CPortDlgTest, NewFileGivesTheChosenPathAndAnyOtherEntryAParallelPort) {
    Choice file;
    std::wstring filter;
    EXPECT_TRUE(select(
        file,
        [&](ui::CWnd& dialog) {
            choose(dialog, CPortDlg::kPortListId, L"NEW FILE");
            EXPECT_TRUE(shown(dialog, CPortDlg::kFileId));
            EXPECT_FALSE(shown(dialog, CPortDlg::kBaudRateId));
            // Raises a second modal request while the first is still running; the hook hands it to
            // the last lambda below, which supplies the path.
            dialog.PressButton(CPortDlg::kPickFileId);
            return int(ui::IDOK);
        },
        true, true, true,
        [&](ui::ModalRequest& request) {
            EXPECT_EQ(request.kind, ui::ModalKind::FileDialog);
            filter = request.text;
            request.path = L"/tmp/Results/Run 4.txt";
            return int(ui::IDOK);
        }));
    EXPECT_EQ(filter, L"Text Files (*.txt)|*.txt|All Files (*.*)|*.*||");
    EXPECT_EQ(file.name, L"/tmp/Results/Run 4.txt");
    EXPECT_EQ(file.type, kFilePortType);
    EXPECT_EQ(file.settings, L"unchanged");

    // A port the manager holds that is neither serial nor the new file.
    const std::filesystem::path log = std::filesystem::temp_directory_path() / "cportdlg-test.txt";
    // Holding the file as a port puts its path in the dialog's list. It is opened as
    // kFilePortType, yet choosing the entry is expected to give kParallelPortType and to leave the
    // settings alone.
    ASSERT_NE(m_ports->OpenPort(log.wstring(), kFilePortType, &m_watcher, -1), nullptr);
    Choice other;
    other.name = log.wstring();
    EXPECT_TRUE(select(other, [&](ui::CWnd& dialog) {
        EXPECT_FALSE(shown(dialog, CPortDlg::kBaudRateId));
        EXPECT_FALSE(shown(dialog, CPortDlg::kFileId));
        return int(ui::IDOK);
    }));
    EXPECT_EQ(other.type, kParallelPortType);
    EXPECT_EQ(other.settings, L"unchanged");
    m_ports->CloseAllPorts();
    std::filesystem::remove(log);
}

// The three false arguments are the reconnect box, the port choice and the configuration, in that
// order. The first is expected to hide its control, the other two to disable theirs.
TEST_F(CPortDlgTest, CallerDecidesWhatMayBeChangedAndWhetherReconnectIsAsked) {
    Choice choice;
    choice.name = kHeldPort;
    select(
        choice,
        [&](ui::CWnd& dialog) {
            EXPECT_FALSE(shown(dialog, CPortDlg::kReconnectId));
            EXPECT_FALSE(dialog.GetDlgItem(CPortDlg::kPortListId)->IsWindowEnabled());
            for (int id : {CPortDlg::kBaudRateId, CPortDlg::kParityId, CPortDlg::kStopBitsId})
                EXPECT_FALSE(dialog.GetDlgItem(id)->IsWindowEnabled());
            return int(ui::IDCANCEL);
        },
        false, false, false);
}

// Renders the dialog in each language for a look at its layout (build-test/artifacts).
TEST_F(CPortDlgTest, Screenshots) {
    const std::filesystem::path folder = ORVANTA_ARTIFACT_DIR;
    std::filesystem::create_directories(folder);
    for (const char* language : {"en", "fr", "ru"}) {
        platform::resources::setLanguageOverride(language);
        Choice choice;
        choice.name = kHeldPort;
        const std::filesystem::path file = folder / (std::string("CPortDlg.") + language + ".png");
        select(choice, [&](ui::CWnd& dialog) {
            EXPECT_TRUE(ui::saveWindowImage(dialog, file.string()));
            return int(ui::IDCANCEL);
        });
        EXPECT_TRUE(std::filesystem::exists(file));
    }
    // The override is a plain call that nothing undoes at the end of the scope, so English is set
    // again for the tests that follow.
    platform::resources::setLanguageOverride("en");
}

} // namespace cportdlgtest
