/*
 * Checks which tty devices count as serial ports and how COM names lead to them. The first test
 * lists a made-up folder tree shaped like the kernel's tty class, so the machine's own ports play
 * no part. The other two open a real pseudo-terminal, write its path into the registry setting
 * under a COM name and look the name up again: one refreshes the device map by hand and reads it
 * back, the other relies on the lookup to notice the change.
 */
#include "platform/system/SerialDevices.h"

#include "platform/system/Registry.h"

#include "RegistryTestHome.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fcntl.h>
#include <pty.h>
#include <unistd.h>

using namespace platform::registry;

namespace {

// Pseudo-terminal names are ASCII.
std::wstring widen(const char* text) {
    return std::wstring(text, text + std::strlen(text));
}

class SerialDevicesTest : public RegistryTestHome {
protected:
    // A tty class entry: its device link points at a device folder with a driver link.
    void addTty(const std::string& name, const char* driver, const char* type) {
        const std::filesystem::path devices = m_home / "devices" / name;
        std::filesystem::create_directories(devices);
        // Several ports may name one driver, as ttyS0 and ttyS1 do: create_directories accepts a
        // folder that exists already. Without a driver neither link is made, which leaves the bare
        // entry of a console.
        if (driver) {
            std::filesystem::create_directories(m_home / "drivers" / driver);
            std::filesystem::create_directory_symlink(m_home / "drivers" / driver, devices / "driver");
        }
        const std::filesystem::path entry = m_home / "tty" / name;
        std::filesystem::create_directories(entry);
        if (driver)
            std::filesystem::create_directory_symlink(devices, entry / "device");
        // The type ends in a newline like a kernel attribute file; null leaves the file out, which
        // is a different case from type 0.
        if (type)
            writeFile(entry / "type", std::string(type) + "\n");
    }
};

TEST_F(SerialDevicesTest, SystemDevicesAreRealPortsInNameOrder) {
    addTty("tty1", nullptr, nullptr);       // a console, no device
    addTty("ttyS0", "serial8250", "0");     // a placeholder without a UART
    addTty("ttyS1", "serial8250", nullptr); // placeholder, older kernel without the type
    addTty("ttyS10", "port", "4");
    addTty("ttyS2", "port", "4");
    addTty("ttyAMA0", "uart-pl011", nullptr);
    addTty("ttyUSB0", "ftdi_sio", nullptr);
    addTty("ttyACM0", "cdc_acm", nullptr);
    // A missing type alone rules nothing out: ttyAMA0 has none and is listed, while ttyS1 with the
    // serial8250 driver is not. Numbers compare as numbers, since plain text order would put
    // ttyS10 before ttyS2.
    EXPECT_EQ(platform::serial::systemSerialDevices((m_home / "tty").string()),
              (std::vector<std::string>{"/dev/ttyACM0", "/dev/ttyAMA0", "/dev/ttyS2", "/dev/ttyS10",
                                        "/dev/ttyUSB0"}));
    EXPECT_TRUE(platform::serial::systemSerialDevices((m_home / "missing").string()).empty());
}

TEST_F(SerialDevicesTest, APseudoTerminalFromTheSettingOpensAsItsComName) {
    int master = -1, slave = -1;
    char slaveName[256] = {};
    ASSERT_EQ(::openpty(&master, &slave, slaveName, nullptr, nullptr), 0);
    ASSERT_EQ(writeString(kLocalMachine, kSerialPortsSettingPath, L"COM1", widen(slaveName)), kSuccess);
    ASSERT_EQ(writeString(kLocalMachine, kSerialPortsSettingPath, L"NotAPort", L"/dev/null"), kSuccess);
    ASSERT_EQ(refreshSerialDevices(), kSuccess);

    // SERIALCOMM maps device paths to distinct COM names, the setting's one included; the system's
    // own ports are numbered around it.
    UniqueKey serialComm;
    ASSERT_EQ(openKey(kLocalMachine, kSerialCommPath, kKeyRead, serialComm.out()), kSuccess);
    std::vector<std::wstring> comNames;
    std::wstring name;
    // Value names are device paths and their data the COM names; the loop ends at the first index
    // for which enumValue does not succeed.
    for (std::uint32_t i = 0; enumValue(serialComm.get(), i, &name) == kSuccess; ++i) {
        std::wstring com;
        ASSERT_EQ(readString(serialComm.get(), L"", name, &com), kSuccess);
        EXPECT_EQ(std::count(comNames.begin(), comNames.end(), com), 0) << testing::PrintToString(com);
        comNames.push_back(com);
    }
    ASSERT_FALSE(comNames.empty());
    EXPECT_EQ(comNames.front(), L"COM1");
    std::wstring com1;
    EXPECT_EQ(readString(serialComm.get(), L"", widen(slaveName), &com1), kSuccess);
    EXPECT_EQ(com1, L"COM1");
    EXPECT_EQ(serialDevicePath(L"COM99"), std::nullopt);
    EXPECT_EQ(serialDevicePath(L"NotAPort"), std::nullopt);

    // The name resolves to the terminal: bytes written there reach the other side.
    for (const wchar_t* alias : {L"com1", L"\\\\.\\COM1"}) {
        // Lower case and the device prefix must both resolve to the same path.
        std::optional<std::string> path = serialDevicePath(alias);
        ASSERT_EQ(path, std::optional<std::string>(slaveName)) << testing::PrintToString(std::wstring(alias));
        // O_NOCTTY keeps the terminal from becoming the test process's controlling terminal.
        int fd = ::open(path->c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::write(fd, "x", 1), 1);
        char received = 0;
        // This read would block with no byte waiting, so the write is asserted first.
        EXPECT_EQ(::read(master, &received, 1), 1);
        EXPECT_EQ(received, 'x');
        ::close(fd);
    }

    // The device map lives in memory only.
    EXPECT_EQ(readFile(machineFile()).find("HARDWARE"), std::string::npos);
    ::close(slave);
    ::close(master);
}

TEST_F(SerialDevicesTest, ANewSettingIsFoundWithoutAnExplicitRefresh) {
    int master = -1, slave = -1;
    char slaveName[256] = {};
    ASSERT_EQ(::openpty(&master, &slave, slaveName, nullptr, nullptr), 0);
    // Asking before the setting exists makes the first answer a miss; if that miss were
    // remembered, the second lookup would fail.
    EXPECT_EQ(serialDevicePath(L"COM77"), std::nullopt);
    ASSERT_EQ(writeString(kLocalMachine, kSerialPortsSettingPath, L"COM77", widen(slaveName)), kSuccess);
    EXPECT_EQ(serialDevicePath(L"COM77"), std::optional<std::string>(slaveName));
    ::close(slave);
    ::close(master);
}

} // namespace
