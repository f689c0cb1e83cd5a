/*
 * Drives the port selection dialog through its own controls and checks what it writes back into
 * its caller's variables. A test describes the machine with HeldPorts and, where a real device is
 * needed, a PtyPort, then fills in a Choice and calls run on it. A modal hook passes the opened
 * dialog to the test's script, which reads or operates the controls and returns the button id that
 * ends it. The result is then read from the Choice. Both port sources must be set up before the
 * run whose list should show them.
 */
#include "appcore/dialogs/CPortSelectDlg.h"

#include "appcore/tests/CoreTestEnvironment.h"
#include "appcore/tests/CoreUiTestSupport.h" // one offscreen QApplication for the run
#include "hvxports/IPortManager.h"
#include "platform/system/Registry.h"
#include "platform/ui/CComboBox.h"
#include "platform/ui/ModalHook.h"

#include <QApplication>
#include <QComboBox>
#include <QTest>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <pty.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

namespace ui = platform::ui;
using ORVANTA_COMMON_GUI::CPortSelectDlg;

// The preselection test asks for this port as "com91" and expects exactly this spelling back.
constexpr wchar_t kPtyPort[] = L"COM91";

// The serial ports and states a port manager holds; nothing else of it is used by the dialog.
class HeldPorts final : public HVXCMN::IPortManager {
public:
    // The map keeps the names sorted, so portNames reports COM91 before COM96 in whatever order a
    // test adds them.
    std::map<std::wstring, std::wstring> states; // name -> state text

    void createPort(const std::wstring&, HVXCMN::HVXPortType) override {}
    HVXCMN::IPortTalker* openPort(const std::wstring&, HVXCMN::HVXPortType, HVXCMN::IPortWatcher&, unsigned) override {
        return nullptr;
    }
    void closeAllPorts() override {}
    // Names are given for the serial type only; a request for another type gets an empty list.
    std::vector<std::wstring> portNames(HVXCMN::HVXPortType type) override {
        std::vector<std::wstring> names;
        if (type == HVXCMN::HVXPortSerial)
            for (const auto& [name, state] : states)
                names.push_back(name);
        return names;
    }
    // An unknown name leaves the caller's string untouched, so whatever it held before the call
    // stands.
    void getPortState(const std::wstring& name, std::wstring& state) override {
        if (auto found = states.find(name); found != states.end())
            state = found->second;
    }
    unsigned getWatcherCount(const std::wstring&) override { return 0; }
    bool isAddressAvailable(const std::wstring&, unsigned) override { return true; }
    void closePort(const std::wstring&) override {}
    void removePortWatcher(const std::wstring&, HVXCMN::IPortWatcher&) override {}
    bool setMaxWatchers(const std::wstring&, unsigned) override { return true; }
    void setPortState(const std::wstring&, const std::wstring&) override {}
};

// A pseudo-terminal registered as a serial port of the machine under kPtyPort.
class PtyPort {
public:
    // Opens the terminal pair and stores the slave's path as the data of a registry value named
    // kPtyPort. A failed openpty throws, which fails the test at once instead of letting it run
    // without a device. Nothing has been registered by then, so nothing is left to undo.
    PtyPort() {
        char name[256] = {};
        if (openpty(&m_master, &m_slave, name, nullptr, nullptr) != 0)
            throw std::runtime_error("openpty failed");
        m_path.assign(name, name + std::char_traits<char>::length(name));
        platform::registry::writeString(platform::registry::kLocalMachine, platform::registry::kSerialPortsSettingPath,
                                        kPtyPort, m_path);
    }
    // Removes the registry value before closing the device, so a later test does not find a port
    // whose device is gone. If the key cannot be opened, the value stays, but both descriptors are
    // still closed.
    ~PtyPort() {
        platform::registry::UniqueKey key;
        if (platform::registry::openKey(platform::registry::kLocalMachine,
                                        platform::registry::kSerialPortsSettingPath, platform::registry::kKeyAllAccess,
                                        key.out()) == platform::registry::kSuccess)
            platform::registry::deleteValue(key.get(), kPtyPort);
        ::close(m_slave);
        ::close(m_master);
    }
    // Holds the device as another program holding the port would.
    bool lock() { return ::flock(m_slave, LOCK_EX | LOCK_NB) == 0; }
    // The port's entry in the list: its name, and the device beside it.
    std::wstring entry() const { return std::wstring(kPtyPort) + L" (" + m_path + L")"; }

private:
    std::wstring m_path;
    int m_master = -1;
    // Stays open for the life of the object because lock() works through it. A flock belongs to
    // the open file description, so it also conflicts with a flock taken through a separate open
    // of the same device in this process.
    int m_slave = -1;
};

// The caller's variables, and the dialog run on them with a script for its window.
struct Choice {
    // Serves both ways: the port to preselect before the run, and the chosen port or file path
    // after OK.
    std::wstring portName;
    std::wstring settings;
    bool reconnect = false;
    // Starts with a type that no test expects after OK, so a changed value proves that the dialog
    // wrote it, and an unchanged one that Cancel did not.
    HVXCMN::HVXPortType portType = HVXCMN::HVXPortTCPClient;

    // Builds the dialog on this object's own fields, so its results are in them when run returns.
    // The script's return value ends the dialog and comes back as the result of DoModal. Requests
    // of other kinds go to the optional second handler.
    std::intptr_t run(HVXCMN::IPortManager& ports, int kinds, const std::function<int(CPortSelectDlg&)>& script,
                      const std::function<int(ui::ModalRequest&)>& others = {}) {
        CPortSelectDlg dialog(ports, true, portName, settings, reconnect, kinds, portType, true, true);
        // Has to be in place before DoModal and is removed when run returns, so runs do not see
        // each other's scripts.
        ui::ScopedModalHook hook([&](ui::ModalRequest& request) {
            if (request.kind == ui::ModalKind::Dialog)
                return script(dialog);
            // Without a second handler, a nested message box or file dialog is answered as
            // cancelled.
            return others ? others(request) : int(ui::IDCANCEL);
        });
        return dialog.DoModal();
    }
};

std::vector<std::wstring> entries(CPortSelectDlg& dialog) {
    auto* list = dialog.GetDlgItemAs<ui::CComboBox>(CPortSelectDlg::kPortListId);
    std::vector<std::wstring> texts;
    for (int i = 0; i < list->GetCount(); ++i)
        texts.push_back(list->GetLBText(i));
    return texts;
}

// An empty string stands for no selection, because CB_ERR is not an index that can be passed to
// GetLBText.
std::wstring selectedText(CPortSelectDlg& dialog, int listId) {
    auto* list = dialog.GetDlgItemAs<ui::CComboBox>(listId);
    return list->GetCurSel() == ui::CB_ERR ? std::wstring() : list->GetLBText(list->GetCurSel());
}

// Chooses the entry as a person does, so that the dialog hears of the change.
void choose(CPortSelectDlg& dialog, const std::wstring& entry) {
    auto* list = dialog.GetDlgItemAs<ui::CComboBox>(CPortSelectDlg::kPortListId);
    // Setting the index on the Qt widget emits its change signal, but only if the index really
    // changes; choosing the entry that is already current tells the dialog nothing.
    qobject_cast<QComboBox*>(list->widget())->setCurrentIndex(list->FindStringExact(-1, entry));
}

// isHidden reads the widget's own hidden state, so the answer does not depend on whether the
// dialog window itself is on screen.
bool visible(CPortSelectDlg& dialog, int id) {
    return !dialog.GetDlgItem(id)->widget()->isHidden();
}

int count(const std::vector<std::wstring>& texts, const std::wstring& text) {
    return static_cast<int>(std::count(texts.begin(), texts.end(), text));
}

// Runs that include the machine's ports check counts of single entries, since the machine may have
// further serial ports of its own. Only the last run, which leaves those out, can compare the
// whole list.
TEST(CPortSelectDlgTest, ListsFreeSerialPortsOfTheMachineAndThoseThePortManagerHolds) {
    PtyPort pty;
    HeldPorts held;
    Choice choice;
    std::vector<std::wstring> listed;
    // Ending with Cancel keeps the Choice as it was, so the same object serves all the runs.
    auto listOnly = [&](CPortSelectDlg& dialog) {
        listed = entries(dialog);
        return int(ui::IDCANCEL);
    };

    choice.run(held, CPortSelectDlg::kSerialPorts, listOnly);
    EXPECT_EQ(count(listed, pty.entry()), 1);
    EXPECT_EQ(count(listed, L"NEW FILE"), 0);

    choice.run(held, CPortSelectDlg::kSerialPorts | CPortSelectDlg::kNewFile, listOnly);
    EXPECT_EQ(count(listed, pty.entry()), 1);
    EXPECT_EQ(count(listed, L"NEW FILE"), 1);

    // Held by another program: not offered, unless this process's port manager is the holder.
    ASSERT_TRUE(pty.lock());
    choice.run(held, CPortSelectDlg::kSerialPorts, listOnly);
    EXPECT_EQ(count(listed, pty.entry()), 0);
    held.states[kPtyPort] = L"9600,n,8,1,0";
    choice.run(held, CPortSelectDlg::kSerialPorts, listOnly);
    // The device is still locked here, so the entry is back only because the port manager now
    // reports the port. The count of 1 also shows that a port known from both sources is not
    // listed twice.
    EXPECT_EQ(count(listed, pty.entry()), 1);

    // Only a new file: the machine's ports are left out, the port manager's are not. A port of no
    // device is its name alone.
    held.states[L"COM96"] = L"9600,n,8,1,0";
    choice.run(held, CPortSelectDlg::kNewFile, listOnly);
    // COM91 still shows its device because its registry value exists, while COM96 has none. The
    // held ports come first and the file entry last.
    EXPECT_EQ(listed, (std::vector<std::wstring>{pty.entry(), L"COM96", L"NEW FILE"}));
}

TEST(CPortSelectDlgTest, PreselectedSerialPortShowsItsSettingsAndOkWritesThemBack) {
    PtyPort pty;
    struct Case {
        const char* what;
        std::map<std::wstring, std::wstring> held;
        const wchar_t* expected;
    };
    // The caller passes "4800,e,8,2,1" each time, and its last field, the duplex, is never what
    // decides. A free port gives 0, the held state "9600,n,8,1,1" gives its own 1, and "9600,n,8"
    // has no fifth field and gives 0. Speed, parity and stop bits come from the caller, not from
    // the held 9600.
    const Case cases[] = {
        {"a free port gets duplex 0", {}, L"4800,e,8,2,0"},
        {"a held port keeps its own duplex", {{kPtyPort, L"9600,n,8,1,1"}}, L"4800,e,8,2,1"},
        {"a held port with a short state gets duplex 0", {{kPtyPort, L"9600,n,8"}}, L"4800,e,8,2,0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HeldPorts held;
        held.states = c.held;
        Choice choice;
        // Lower case on purpose: the preselection must match without regard to case, and the
        // stored name must be the registered spelling.
        choice.portName = L"com91";
        choice.settings = L"4800,e,8,2,1";
        choice.reconnect = true;
        const auto result = choice.run(held, CPortSelectDlg::kSerialPorts | CPortSelectDlg::kNewFile,
                                       [&](CPortSelectDlg& dialog) {
                                           EXPECT_EQ(selectedText(dialog, CPortSelectDlg::kPortListId), pty.entry());
                                           EXPECT_EQ(selectedText(dialog, CPortSelectDlg::kBaudRateId), L"4800");
                                           EXPECT_EQ(selectedText(dialog, CPortSelectDlg::kParityId), L"EVEN");
                                           EXPECT_EQ(selectedText(dialog, CPortSelectDlg::kStopBitsId), L"2");
                                           EXPECT_TRUE(visible(dialog, CPortSelectDlg::kBaudRateId));
                                           EXPECT_FALSE(visible(dialog, CPortSelectDlg::kFileId));
                                           EXPECT_TRUE(visible(dialog, CPortSelectDlg::kReconnectId));
                                           return int(ui::IDOK);
                                       });
        EXPECT_EQ(result, ui::IDOK);
        EXPECT_EQ(choice.portName, kPtyPort);
        EXPECT_EQ(choice.settings, c.expected);
        EXPECT_EQ(choice.portType, HVXCMN::HVXPortSerial);
        // The box starts unticked whatever the caller's variable held.
        EXPECT_FALSE(choice.reconnect);
    }
}

// The entry shows the device; the port keeps its name, which is what is stored.
TEST(CPortSelectDlgTest, AChosenPortIsNamedWithoutItsDevice) {
    PtyPort pty;
    HeldPorts held;
    Choice choice;
    // Preselects the file entry, so the file field is visible first and choosing the port has to
    // swap it for the serial settings.
    choice.portName = L"NEW FILE";
    choice.settings = L"9600,n,8,1,0";
    const auto result = choice.run(held, CPortSelectDlg::kSerialPorts | CPortSelectDlg::kNewFile,
                                   [&](CPortSelectDlg& dialog) {
                                       EXPECT_TRUE(visible(dialog, CPortSelectDlg::kFileId));
                                       choose(dialog, pty.entry());
                                       EXPECT_TRUE(visible(dialog, CPortSelectDlg::kBaudRateId));
                                       return int(ui::IDOK);
                                   });
    EXPECT_EQ(result, ui::IDOK);
    EXPECT_EQ(choice.portName, kPtyPort);
    EXPECT_EQ(choice.portType, HVXCMN::HVXPortSerial);
}

TEST(CPortSelectDlgTest, UnlistedPreselectionSelectsTheFirstEntry) {
    HeldPorts held;
    held.states[L"COM95"] = L"1200,o,8,1,0";
    Choice choice;
    choice.portName = L"COM7";
    choice.settings = L"2400,n,8,1,0";
    // With kNewFile alone the machine's own ports are left out, so COM95 is sure to be the first
    // entry. The settings shown are the caller's 2400 and NONE, not the 1200 and odd parity of the
    // held port.
    choice.run(held, CPortSelectDlg::kNewFile, [&](CPortSelectDlg& dialog) {
        EXPECT_EQ(selectedText(dialog, CPortSelectDlg::kPortListId), L"COM95");
        EXPECT_EQ(selectedText(dialog, CPortSelectDlg::kBaudRateId), L"2400");
        EXPECT_EQ(selectedText(dialog, CPortSelectDlg::kParityId), L"NONE");
        // The box starts unticked, so one press ticks it and the caller's variable must become
        // true.
        dialog.PressButton(CPortSelectDlg::kReconnectId);
        return int(ui::IDOK);
    });
    EXPECT_EQ(choice.portName, L"COM95");
    EXPECT_EQ(choice.settings, L"2400,n,8,1,0");
    EXPECT_TRUE(choice.reconnect);
}

TEST(CPortSelectDlgTest, NewFileReturnsTheChosenPathWithItsLetterCase) {
    HeldPorts held;
    Choice choice;
    choice.portName = L"COM1";
    choice.settings = L"9600,n,8,1,0";
    std::wstring filter;
    const auto result = choice.run(
        held, CPortSelectDlg::kSerialPorts | CPortSelectDlg::kNewFile,
        [&](CPortSelectDlg& dialog) {
            choose(dialog, L"NEW FILE");
            EXPECT_TRUE(visible(dialog, CPortSelectDlg::kFileId));
            EXPECT_FALSE(visible(dialog, CPortSelectDlg::kBaudRateId));
            // Opens the file dialog from within the script; the second handler below answers it
            // before this call returns.
            dialog.PressButton(CPortSelectDlg::kPickFileId);
            return int(ui::IDOK);
        },
        [&](ui::ModalRequest& request) {
            EXPECT_EQ(request.kind, ui::ModalKind::FileDialog);
            filter = request.text;
            request.path = L"/tmp/Results/Run 4.txt";
            return int(ui::IDOK);
        });
    EXPECT_EQ(result, ui::IDOK);
    EXPECT_EQ(filter, L"Text Files (*.txt)|*.txt|All Files (*.*)|*.*||");
    EXPECT_EQ(choice.portName, L"/tmp/Results/Run 4.txt");
    EXPECT_EQ(choice.portType, HVXCMN::HVXPortFile);
    // Choosing a file leaves the serial settings as the caller passed them.
    EXPECT_EQ(choice.settings, L"9600,n,8,1,0");
}

TEST(CPortSelectDlgTest, NewFileTakesAPathTypedIntoItsField) {
    HeldPorts held;
    Choice choice;
    choice.settings = L"9600,n,8,1,0";
    const auto result = choice.run(held, CPortSelectDlg::kSerialPorts | CPortSelectDlg::kNewFile,
                                   [&](CPortSelectDlg& dialog) {
                                       choose(dialog, L"NEW FILE");
                                       QWidget* field = dialog.GetDlgItem(CPortSelectDlg::kFileId)->widget();
                                       field->setFocus();
                                       // Key events go to the field itself, so the path is entered
                                       // as typing and no file dialog takes part.
                                       QTest::keyClicks(field, "/tmp/Results/typed.txt");
                                       return int(ui::IDOK);
                                   });
    EXPECT_EQ(result, ui::IDOK);
    EXPECT_EQ(choice.portName, L"/tmp/Results/typed.txt");
    EXPECT_EQ(choice.portType, HVXCMN::HVXPortFile);
}

TEST(CPortSelectDlgTest, CancelAndAnEmptyListLeaveNothingBehind) {
    HeldPorts held;
    held.states[L"COM95"] = L"1200,o,8,1,0";
    Choice choice;
    choice.portName = L"COM95";
    choice.settings = L"1200,o,8,1,0";
    choice.reconnect = true;
    EXPECT_EQ(choice.run(held, CPortSelectDlg::kNewFile, [](CPortSelectDlg&) { return int(ui::IDCANCEL); }),
              ui::IDCANCEL);
    EXPECT_EQ(choice.portName, L"COM95");
    EXPECT_EQ(choice.settings, L"1200,o,8,1,0");
    EXPECT_TRUE(choice.reconnect);
    EXPECT_EQ(choice.portType, HVXCMN::HVXPortTCPClient);

    HeldPorts none;
    // No kinds and no held ports make an empty list. OK then returns an empty name and the
    // simulated serial type, while the settings from the cancelled run above stay as they were.
    EXPECT_EQ(choice.run(none, 0, [](CPortSelectDlg&) { return int(ui::IDOK); }), ui::IDOK);
    EXPECT_EQ(choice.portName, L"");
    EXPECT_EQ(choice.portType, HVXCMN::HVXPortSimulatedSerial);
    EXPECT_EQ(choice.settings, L"1200,o,8,1,0");
}

} // namespace
