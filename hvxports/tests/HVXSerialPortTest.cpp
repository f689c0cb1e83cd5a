/*
 * Runs the serial port against a pseudo-terminal, reaching it through the port manager and the
 * talker that opening a port returns. The port opens the slave end as its device while the test
 * plays the far end through the master, so a test can feed input, read output and break the line.
 * Results show up in what the recording watchers collected, in the terminal settings of the slave,
 * in the number of slave descriptors still open, and in the recorded error log. The manager and
 * the log recorder are shared between tests, so the fixture clears the log before each one and
 * closes the ports after it.
 */
#include "PortTestSupport.h"

#include "hvxports/HVXSerialPort.h"
#include "hvxports/IPort.h"
#include "hvxports/IPortManager.h"
#include "hvxports/IPortTalker.h"
#include "utilities/HVXException.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <future>
#include <memory>
#include <termios.h>
#include <unistd.h>

using namespace HVXCMN;
using porttest::PseudoTerminal;
using porttest::RecordingWatcher;

namespace {

class SerialPortTest : public ::testing::Test {
protected:
    // The recorder outlives a test, so an entry left from an earlier one could satisfy a later
    // waitFor() at once.
    void SetUp() override { porttest::LogRecorder::instance().clear(); }
    void TearDown() override { manager.closeAllPorts(); }

    // Returns null when the manager refuses the watcher or the device, which several tests expect.
    // The default address 48 is taken once it is in use, so tests with a second watcher pass 49.
    IPortTalker* open(RecordingWatcher& watcher, unsigned address = 48) {
        return manager.openPort(pty.comName(), HVXPortSerial, watcher, address);
    }
    // A cross-cast between two interfaces of the same port object. It gives null if the object
    // does not implement both, and callers use the result unchecked.
    static IPort* portOf(IPortTalker* talker) { return dynamic_cast<IPort*>(talker); }

    // Terminal settings belong to the line and not to a descriptor, so reading them through the
    // test's own slave descriptor shows what the port set through its own.
    termios slaveSettings() const {
        termios settings{};
        EXPECT_EQ(0, ::tcgetattr(pty.slaveFd(), &settings));
        return settings;
    }

    IPortManager& manager = GetPortManager();
    PseudoTerminal pty;
    // Members, so that they outlive the ports that call them: TearDown closes the ports first.
    RecordingWatcher watcher, second, third;
};

TEST_F(SerialPortTest, NewPortReportsItsDefaults) {
    manager.createPort(pty.comName(), HVXPortSerial);
    std::wstring state;
    manager.getPortState(pty.comName(), state);
    // The fields are baud rate, parity, data bits, stop bits and half-duplex, in that order.
    EXPECT_EQ(L"9600,n,8,1,0", state);
    EXPECT_EQ(0u, manager.getWatcherCount(pty.comName()));
    ASSERT_EQ(1u, manager.portNames(HVXPortSerial).size());
    // The fixture holds one slave descriptor itself, so the count is 1 with the port closed and 2
    // with it open. The other descriptor checks rely on the same sum.
    EXPECT_EQ(0, pty.openSlaveDescriptors() - 1) << "a created port opens nothing";
}

TEST_F(SerialPortTest, InputReachesEveryWatcherAsBytesOfTheSameValue) {
    ASSERT_NE(nullptr, open(watcher, 48));
    ASSERT_NE(nullptr, open(second, 49));

    std::string bytes = "-0QST\r";
    // The counter is an int because an unsigned char could never pass 0xFF and the loop would not
    // end.
    for (int c = 0x80; c <= 0xFF; ++c)
        bytes.push_back(static_cast<char>(c));
    pty.writeMaster(bytes);

    // The expected text is 6 + 128 = 134 characters. Byte 0x80 must arrive as character 0x80;
    // widening it through a signed char would give a negative value instead. The carriage return
    // must also arrive unchanged, which a terminal that maps it to a newline would break.
    std::wstring expected = L"-0QST\r";
    for (wchar_t c = 0x80; c <= 0xFF; ++c)
        expected.push_back(c);
    // Input may come in several pieces, so the test waits for the total length before it compares
    // the text.
    ASSERT_TRUE(watcher.waitForLength(expected.size()));
    ASSERT_TRUE(second.waitForLength(expected.size()));
    EXPECT_EQ(expected, watcher.text());
    EXPECT_EQ(expected, second.text());
}

TEST_F(SerialPortTest, OutputReachesTheDeviceInOrder) {
    IPortTalker* talker = open(watcher);
    ASSERT_NE(nullptr, talker);
    EXPECT_TRUE(talker->sendOutput(L"/0QST\r", nullptr, false));
    EXPECT_TRUE(talker->sendOutput(L"", nullptr, false)) << "an empty text is queued and dropped";
    EXPECT_TRUE(talker->sendOutput(L"/0CAB\r", nullptr, false));
    // Twelve is the two commands of 6 bytes each; the empty text between them adds nothing.
    EXPECT_EQ("/0QST\r/0CAB\r", pty.readMaster(12));
}

TEST_F(SerialPortTest, FrontTextOvertakesQueuedOnesAndQueuedOutputKeepsThePort) {
    IPortTalker* talker = open(watcher);
    ASSERT_NE(nullptr, talker);
    // Closed, the port keeps what is sent until a new watcher opens it again.
    portOf(talker)->disconnect();
    talker->sendOutput(L"1", nullptr, false);
    talker->sendOutput(L"2", nullptr, false);
    talker->sendOutput(L"F", nullptr, true);
    // With three texts still queued the removal does not take the watcher off: the count stays at
    // 1, and closePort() then leaves the port in place.
    manager.removePortWatcher(pty.comName(), watcher);
    EXPECT_EQ(1u, manager.getWatcherCount(pty.comName()));
    manager.closePort(pty.comName());
    ASSERT_EQ(1u, manager.portNames(HVXPortSerial).size()) << "queued output keeps the port open";

    ASSERT_NE(nullptr, open(watcher));
    // The last argument of sendOutput() puts a text at the front, so the queue went from 1, 2 to
    // F, 1, 2. Opening the port again connects the device and sends it in that order.
    EXPECT_EQ("F12", pty.readMaster(3));
}

// A pseudo-terminal keeps every character at 8 bits and clears the parity-enable bit, so parity shows
// in the input flags (checked, or ignored for none) and the odd-parity bit it leaves alone.
TEST_F(SerialPortTest, SettingsReachTheDevice) {
    ASSERT_NE(nullptr, open(watcher));
    manager.setPortState(pty.comName(), L"19200,o,8,2,0");
    termios settings = slaveSettings();
    EXPECT_EQ(speed_t(B19200), cfgetospeed(&settings));
    // Masking with both flags checks two things at once: parity checking is on and ignoring parity
    // errors is off.
    EXPECT_EQ(tcflag_t(INPCK), settings.c_iflag & (INPCK | IGNPAR));
    EXPECT_EQ(tcflag_t(PARODD), settings.c_cflag & PARODD);
    EXPECT_EQ(tcflag_t(CSTOPB), settings.c_cflag & CSTOPB);
    EXPECT_EQ(tcflag_t(CS8), settings.c_cflag & CSIZE);

    // Parity by its first letter; numbers with a base prefix.
    manager.setPortState(pty.comName(), L"0x4B00,Even,010,1,0");
    settings = slaveSettings();
    // 0x4B00 is 4 * 4096 + 11 * 256 = 19200, and 010 is octal for 8. The rate equals the one set
    // before, so this shows how the number was read and not that the rate changed.
    EXPECT_EQ(speed_t(B19200), cfgetospeed(&settings));
    EXPECT_EQ(tcflag_t(INPCK), settings.c_iflag & INPCK);
    // The first settings left the odd-parity and two-stop-bit flags set, so these two checks prove
    // that the port also clears flags.
    EXPECT_EQ(tcflag_t(0), settings.c_cflag & PARODD);
    EXPECT_EQ(tcflag_t(0), settings.c_cflag & CSTOPB);

    manager.setPortState(pty.comName(), L"115200,none,8,1,0");
    settings = slaveSettings();
    EXPECT_EQ(speed_t(B115200), cfgetospeed(&settings));
    EXPECT_EQ(tcflag_t(IGNPAR), settings.c_iflag & IGNPAR);

    std::wstring state;
    manager.getPortState(pty.comName(), state);
    // The state is the text as it was given: "none" is not shortened to "n".
    EXPECT_EQ(L"115200,none,8,1,0", state);
}

TEST_F(SerialPortTest, OneAndAHalfStopBitsNeedFiveBitCharacters) {
    ASSERT_NE(nullptr, open(watcher));
    try {
        manager.setPortState(pty.comName(), L"1200,n,5,1.5,0");
        const termios settings = slaveSettings();
        EXPECT_EQ(tcflag_t(CS5), settings.c_cflag & CSIZE);
        // termios has no flag of its own for 1.5 stop bits; CSTOPB together with 5-bit characters
        // stands for it.
        EXPECT_EQ(tcflag_t(CSTOPB), settings.c_cflag & CSTOPB);
    } catch (const HVXHardwareException& e) {
        // A device that does not keep 5-bit characters (a pseudo-terminal) cannot give 1.5 stop bits.
        EXPECT_NE(std::string::npos, std::string(e.what()).find("unable to set stop bits '1.5'")) << e.what();
        // A setting that fails closes the port's device, which leaves the fixture's descriptor
        // alone.
        EXPECT_EQ(1, pty.openSlaveDescriptors());
    }
}

// One row of the table below: the text given to setPortState(), and the exception type and message
// it must lead to.
struct OptionError {
    const wchar_t* options;
    // Must equal one of the names passed to capture() in the test, which stand for the three
    // exception types it catches.
    const char* kind;
    const char* technicalText; // after "<COM name> : "
};

// The first two rows have the wrong number of fields; the others have one field that fails, so the
// setter named in the message shows which one stopped the call. Stop bits are compared as text:
// "1.0" and " 1" are refused although both equal 1. The 1.5 row is well formed but fails at the
// device, as its characters have 8 bits. Messages are compared in full, so upper and lower case
// and the final newline count.
const OptionError kOptionErrors[] = {
    {L"9600,n,8,1", "invalid",
     "HVXSerialPort::SetPortOptions() : invalid port state string '9600,n,8,1' due to incorrect number of "
     "arguments.\n"},
    {L"9600,n,8,1,0,0", "invalid",
     "HVXSerialPort::SetPortOptions() : invalid port state string '9600,n,8,1,0,0' due to incorrect number of "
     "arguments.\n"},
    {L"fast,n,8,1,0", "conversion",
     "HVXSerialPort::SetBaudrate() : unable to convert string 'fast' due to ConvertStringW failure.\n"},
    {L"9600,x,8,1,0", "invalid", "HVXSerialPort::SetParity() : invalid parity 'x' due to Invalid Argument.\n"},
    {L"9600,,8,1,0", "invalid", "HVXSerialPort::SetParity() : invalid parity '' due to Invalid Argument.\n"},
    {L"9600,n,eight,1,0", "conversion",
     "HVXSerialPort::SetDataBits() : unable to convert string 'eight' due to ConvertStringW failure.\n"},
    {L"9600,n,9,1,0", "invalid", "HVXSerialPort::SetDataBits() : invalid databits '9' due to Invalid Argument.\n"},
    {L"9600,n,4,1,0", "invalid", "HVXSerialPort::SetDataBits() : invalid databits '4' due to Invalid Argument.\n"},
    {L"9600,n,8,1.0,0", "invalid",
     "HVXSerialPort::SetStopBits() : unable to set stop bits '1.0' due to Invalid Argument.\n"},
    {L"9600,n,8, 1,0", "invalid",
     "HVXSerialPort::SetStopBits() : unable to set stop bits ' 1' due to Invalid Argument.\n"},
    {L"9600,n,8,1,2", "conversion",
     "HVXSerialPort::SetDuplex() : unable to convert string '2' due to ConvertStringW failure.\n"},
    {L"9600,n,8,1,yes", "conversion",
     "HVXSerialPort::SetDuplex() : unable to convert string 'yes' due to ConvertStringW failure.\n"},
    {L"12345,n,8,1,0", "hardware",
     "HVXSerialPort::SetBaudRate() : unable to set baud rate '12345' due to system_error 'Invalid argument'.\n"},
    // A pseudo-terminal refuses 7-bit characters.
    {L"9600,n,7,1,0", "hardware",
     "HVXSerialPort::SetDataBits() : unable to set databits '7' due to system_error 'Invalid argument'.\n"},
    {L"9600,n,8,1.5,0", "hardware",
     "HVXSerialPort::SetStopBits() : unable to set stop bits '1.5' due to system_error 'Invalid argument'.\n"},
};

TEST_F(SerialPortTest, OptionErrorsCloseTheDeviceAndThrow) {
    for (const OptionError& row : kOptionErrors) {
        SCOPED_TRACE(std::string(row.technicalText));
        RecordingWatcher& rowWatcher = second;
        ASSERT_NE(nullptr, open(rowWatcher));
        ASSERT_EQ(2, pty.openSlaveDescriptors());
        std::string kind;
        std::string what;
        std::wstring message;
        unsigned level = 0;
        // Copies the details out of the exception, which is gone once its handler ends. The level
        // stays 0 if the exception carries none, and then the check for 2 fails.
        const auto capture = [&](const char* caughtKind, const HVXException& e) {
            kind = caughtKind, what = e.what(), message = e.getUserMessage();
            if (const HVXExceptionLevel* l = boost::get_error_info<tagExceptionLevel>(e))
                level = *l;
        };
        try {
            manager.setPortState(pty.comName(), row.options);
            ADD_FAILURE() << "accepted";
        } catch (const HVXInvalidArgumentException& e) {
            capture("invalid", e);
        } catch (const HVXConversionException& e) {
            capture("conversion", e);
        } catch (const HVXHardwareException& e) {
            capture("hardware", e);
        }
        const std::string name(pty.comName().begin(), pty.comName().end());
        EXPECT_EQ(2u, level);
        EXPECT_EQ(row.kind, kind);
        EXPECT_EQ(name + " : " + row.technicalText, what);
        EXPECT_EQ(pty.comName() + L" : An error occurred while configuring the serial port.", message);
        EXPECT_EQ(1, pty.openSlaveDescriptors()) << "the device is closed";
        // Removes the port so that the next row starts from a new one with default settings.
        manager.removePortWatcher(pty.comName(), rowWatcher);
        manager.closePort(pty.comName());
    }
}

TEST_F(SerialPortTest, ABadStoredTextMakesTheFirstWatcherFailWithTheDeviceClosed) {
    manager.createPort(pty.comName(), HVXPortSerial);
    // On a closed port the text is stored and fails at the baud rate, the first device setting.
    EXPECT_THROW(manager.setPortState(pty.comName(), L"9600,n,9,1,0"), HVXHardwareException);
    std::wstring state;
    manager.getPortState(pty.comName(), state);
    EXPECT_EQ(L"9600,n,9,1,0", state);
    // The same text now fails with another exception. With the device open, 9600 is accepted, so
    // the call gets as far as the 9 data bits and refuses them.
    EXPECT_THROW(manager.openPort(pty.comName(), HVXPortSerial, watcher, 48), HVXInvalidArgumentException);
    EXPECT_EQ(1, pty.openSlaveDescriptors());
    // The watcher whose opening failed must not stay registered, or it would take up a place on
    // the port.
    EXPECT_EQ(0u, manager.getWatcherCount(pty.comName()));
}

TEST_F(SerialPortTest, SettingsOnAClosedPortAreStoredAndAppliedOnConnecting) {
    manager.createPort(pty.comName(), HVXPortSerial);
    try {
        manager.setPortState(pty.comName(), L"38400,e,8,1,0");
        ADD_FAILURE() << "a closed port cannot take settings";
    } catch (const HVXHardwareException& e) {
        EXPECT_NE(std::string::npos, std::string(e.what()).find("SetBaudRate() : unable to set baud rate '38400'"));
    }
    ASSERT_NE(nullptr, open(watcher));
    const termios settings = slaveSettings();
    EXPECT_EQ(speed_t(B38400), cfgetospeed(&settings));
    EXPECT_EQ(tcflag_t(INPCK), settings.c_iflag & INPCK);
}

TEST_F(SerialPortTest, WatcherLimitsAndAddresses) {
    ASSERT_NE(nullptr, open(watcher, 48));
    EXPECT_FALSE(manager.isAddressAvailable(pty.comName(), 48));
    EXPECT_TRUE(manager.isAddressAvailable(pty.comName(), 49));

    EXPECT_TRUE(manager.setMaxWatchers(pty.comName(), 2));
    // The refused 3 leaves the limit at 2, which the null result for the third watcher confirms.
    EXPECT_FALSE(manager.setMaxWatchers(pty.comName(), 3));
    EXPECT_TRUE(manager.setMaxWatchers(pty.comName(), 2));
    ASSERT_NE(nullptr, open(second, 49));
    EXPECT_EQ(nullptr, open(third, 50));
    EXPECT_EQ(nullptr, open(watcher, 48)) << "a full port refuses even a registered watcher";
    // No watcher uses address 51, but a port at its limit has no address to offer.
    EXPECT_FALSE(manager.isAddressAvailable(pty.comName(), 51));
    EXPECT_EQ(2u, manager.getWatcherCount(pty.comName()));
}

TEST_F(SerialPortTest, WatchersMayAnswerAndRemoveThemselvesFromTheirInput) {
    // The handlers are in place before the port's thread starts, which is what orders them before
    // its reads; the talker they need reaches them through a future. They run on the port's thread and
    // outlive this body until TearDown: they capture nothing of its stack.
    std::promise<IPortTalker*> opened;
    // Shared, because both handlers keep a copy and each calls get(); a plain future cannot be
    // copied and gives its value once.
    std::shared_future<IPortTalker*> talkerOf = opened.get_future().share();
    watcher.onInput = [talkerOf](const std::wstring& input) {
        talkerOf.get()->sendOutput(L"echo:" + input, nullptr, false);
    };
    // A promise cannot be copied but the stored handler must be, so the handler holds it through a
    // shared pointer.
    auto removed = std::make_shared<std::promise<void>>();
    // Runs at most once: a second set_value() on the promise would throw, so the test relies on a
    // removed watcher not being called again.
    second.onInput = [this, talkerOf, removed](const std::wstring&) {
        portOf(talkerOf.get())->removePortWatcher(second);
        removed->set_value();
    };
    std::future<void> removal = removed->get_future();
    IPortTalker* talker = open(watcher);
    ASSERT_NE(nullptr, talker);
    ASSERT_NE(nullptr, open(second, 49));
    opened.set_value(talker);
    IPort* port = portOf(talker);

    pty.writeMaster("A");
    EXPECT_EQ("echo:A", pty.readMaster(6));
    // The echo may come back before the second watcher's handler has run, so the count is checked
    // only after the removal is signalled.
    ASSERT_EQ(std::future_status::ready, removal.wait_for(porttest::kDeadline));
    EXPECT_EQ(1u, port->getWatcherCount());
}

TEST_F(SerialPortTest, HalfDuplexTextsStillGoOutInOrderWithoutRepliesOrPermission) {
    IPortTalker* talker = open(watcher);
    ASSERT_NE(nullptr, talker);
    dynamic_cast<HVXSerialPort&>(*talker).setHalfDuplexWait(std::chrono::milliseconds(20));
    manager.setPortState(pty.comName(), L"9600,n,8,1,1");
    talker->sendOutput(L"A", nullptr, false);
    talker->sendOutput(L"B", nullptr, false);
    // No reply arrives and allowOutput() is not called, so B can follow A only because the 20 ms
    // waits run out.
    EXPECT_EQ("AB", pty.readMaster(2));
}

TEST_F(SerialPortTest, HalfDuplexTextsGoOutOnRepliesAndPermission) {
    IPortTalker* talker = open(watcher);
    ASSERT_NE(nullptr, talker);
    // Waits that outlast the test: only a reply and the permission let a text out.
    dynamic_cast<HVXSerialPort&>(*talker).setHalfDuplexWait(std::chrono::hours(1));
    manager.setPortState(pty.comName(), L"9600,n,8,1,1");
    // Input that comes before the first text is sent counts as the reply it waits for.
    pty.writeMaster("x");
    // The x must have been received before the first text is queued, since it is the reply that
    // text goes out on.
    ASSERT_TRUE(watcher.waitForLength(1));
    talker->sendOutput(L"/0QST\r", nullptr, false);
    talker->sendOutput(L"/0QSR\r", nullptr, false);
    for (int i = 0; i < 2; ++i) {
        // A reply and the link's permission, given before the port waits for them, are not lost.
        const std::string command = pty.readMaster(6);
        EXPECT_EQ(i == 0 ? "/0QST\r" : "/0QSR\r", command);
        pty.writeMaster("-0QS\r");
        // The total is the x plus 5 characters for each reply: 6 after the first pass and 11 after
        // the second. The second command needs both the reply and the permission of the first
        // pass.
        ASSERT_TRUE(watcher.waitForLength(1 + 5 * (i + 1)));
        talker->allowOutput();
    }
}

// A read error does not end reading: after a pause the port reads again. Once the error is logged,
// the port's descriptor is given a working line that holds input, which must then arrive.
TEST_F(SerialPortTest, ReadingStartsAgainAfterAReadError) {
    IPortTalker* talker = open(watcher);
    ASSERT_NE(nullptr, talker);
    dynamic_cast<HVXSerialPort&>(*talker).setReadRetryDelay(std::chrono::milliseconds(10));
    // Taken while the line still works: this descriptor number is the one the new line is put
    // under later.
    const std::vector<int> portDescriptors = pty.otherSlaveDescriptors();
    ASSERT_EQ(1u, portDescriptors.size());
    pty.closeMaster();
    ASSERT_TRUE(porttest::LogRecorder::instance().waitFor("HVXSerialPort::ReadComplete() : unable to read"));

    PseudoTerminal working;
    termios raw = {};
    ASSERT_EQ(0, ::tcgetattr(working.slaveFd(), &raw));
    ::cfmakeraw(&raw);
    // Raw mode has to be set before the input is written. In line mode "back", which has no
    // newline, would be held back from readers.
    ASSERT_EQ(0, ::tcsetattr(working.slaveFd(), TCSANOW, &raw));
    // Duplicated descriptors share their status flags, so the non-blocking mode set here also
    // holds for the port's descriptor after dup2().
    ASSERT_EQ(0, ::fcntl(working.slaveFd(), F_SETFL, ::fcntl(working.slaveFd(), F_GETFL) | O_NONBLOCK));
    working.writeMaster("back");
    // Closes the broken line and puts the working one under the same number in one step, so the
    // port goes on using its descriptor. The port's copy stays open after `working` is destroyed,
    // until TearDown closes the port.
    ASSERT_EQ(portDescriptors.front(), ::dup2(working.slaveFd(), portDescriptors.front()));
    ASSERT_TRUE(watcher.waitForLength(4));
    EXPECT_EQ(L"back", watcher.text());
}

TEST_F(SerialPortTest, MissingOrBusyDevicesAreRefused) {
    EXPECT_EQ(nullptr, manager.openPort(L"COM199", HVXPortSerial, watcher, 48));
    EXPECT_TRUE(manager.portNames(HVXPortSerial).empty());

    ASSERT_TRUE(pty.lockSlave());
    EXPECT_EQ(nullptr, open(watcher)) << "the device is in use";
    EXPECT_TRUE(manager.portNames(HVXPortSerial).empty());
    // A refused opening must not leave a descriptor behind.
    EXPECT_EQ(1, pty.openSlaveDescriptors());
}

TEST_F(SerialPortTest, ALostLineIsLoggedAndLaterOutputRefused) {
    IPortTalker* talker = open(watcher);
    ASSERT_NE(nullptr, talker);
    pty.closeMaster();
    porttest::LoggedError error;
    ASSERT_TRUE(porttest::LogRecorder::instance().waitFor("HVXSerialPort::ReadComplete() : unable to read", &error));
    const std::string name(pty.comName().begin(), pty.comName().end());
    // A position of 0 means that the message starts with this text; what follows depends on the
    // system's wording of the error.
    EXPECT_EQ(0u, error.what.find(name + " : HVXSerialPort::ReadComplete() : unable to read due to "
                                         "serial_port_read_error '"));
    EXPECT_NE(std::string::npos, error.what.find(".\n\tError = ")) << error.what;
    EXPECT_EQ(pty.comName() + L" : An error occurred while reading the serial port.", error.userMessage);
    EXPECT_EQ(2u, error.level);
    EXPECT_NE(0u, error.errorCode);

    // Writing to a line without its far end fails; the write thread reports it and ends.
    EXPECT_TRUE(talker->sendOutput(L"lost", nullptr, false));
    ASSERT_TRUE(porttest::LogRecorder::instance().waitFor("HVXSerialPort::WriteThread() : unable to write", &error));
    EXPECT_EQ(0u, error.what.find(name + " : HVXSerialPort::WriteThread() : unable to write due to system_error '"));
    EXPECT_EQ(pty.comName() + L" : An error occurred while writing to the serial port.", error.userMessage);
    // This refusal is certain only after the write error has been logged. The text before it was
    // still accepted, because the failure shows when the thread writes and not when the text is
    // queued.
    EXPECT_FALSE(talker->sendOutput(L"never", nullptr, false));

    manager.removePortWatcher(pty.comName(), watcher);
    manager.closePort(pty.comName());
    // Unlike output queued on a disconnected port, the text that failed to go out does not keep
    // this port open.
    EXPECT_TRUE(manager.portNames(HVXPortSerial).empty());
    EXPECT_EQ(1, pty.openSlaveDescriptors());
}

} // namespace
