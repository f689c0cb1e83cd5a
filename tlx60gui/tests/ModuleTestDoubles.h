/*
 * Lets code that works on an instrument and its status run without a real driver or emulator. The
 * instrument view answers with fixed values, does nothing on tray commands and hands out its one
 * embedded driver, on which status clients register and from which they read the status. A test
 * sets that driver's status before the code under test asks for it, then looks at the driver's
 * client list to see who is still registered.
 */
#pragma once

// Test doubles of the module's tests: a kinematic driver that counts its status clients and the GUI
// library's view of an instrument over it.

#include "tlx60/driver/tests/DriverTestSupport.h"

#include "kincoregui/instrument/IInterimViscometerInstrument.h"

#include <algorithm>
#include <memory>
#include <vector>

namespace moduletest {

// A driver that counts its status clients, with the status a test gives it (none by default).
class CountingInstrument : public protocoltest::FakeInstrument {
public:
    CountingInstrument() : FakeInstrument(protocoltest::makeSignature(L"0", 1.19)) {}
    std::shared_ptr<const KV_COMMON::IKinematicInstrumentStatus> currentStatus() const override { return status; }
    void addStatusClient(std::shared_ptr<ORVANTA_CMN::IInstrumentStatusClient> client) override {
        // Duplicates are kept, so a client registered twice counts twice. The shared pointer also
        // keeps the client alive until it is removed or the driver goes.
        clients.push_back(client);
    }
    void removeStatusClient(std::shared_ptr<ORVANTA_CMN::IInstrumentStatusClient> client) override {
        // Erases each entry equal to the client, not just one: after adding A, B, A the size is 3,
        // and removing A leaves 1. An unknown client changes nothing. The parameter is a copy, so
        // passing an element of the list itself works while the elements shift.
        clients.erase(std::remove(clients.begin(), clients.end(), client), clients.end());
    }
    std::vector<std::shared_ptr<ORVANTA_CMN::IInstrumentStatusClient>> clients;
    // Null until a test assigns it, so callers of currentStatus must cope with null. It points to
    // const: change the status by assigning another object.
    std::shared_ptr<const KV_COMMON::IKinematicInstrumentStatus> status;
};

// The GUI library's view of one instrument over the counting driver.
class Instrument : public KV_COMMONGUI::IInterimViscometerInstrument {
public:
    // The reference is to a member, so it must not outlive this view.
    KV_COMMON::IKinematicInstrument& kinematicInstrument() override { return driver; }
    // Agrees with getTrayCount, one tray for each tube; change them together.
    std::uint8_t tubeCount() override { return 2; }
    std::uint8_t sensorCount(std::uint8_t) override { return 2; }
    bool tubeHasTray(std::uint8_t) override { return true; }
    std::uint8_t traySize(std::uint8_t) override { return 14; }
    void abortTray(int) override {}
    void executeTray(int, TrayWatcher*) override {}
    Action* createActionByName(std::wstring) override { return nullptr; }
    Action* createAction(int) override { return nullptr; }
    Action* createConfigAction(int) override { return nullptr; }
    Action* createSampleAction(int) override { return nullptr; }
    Action* createServiceAction(int) override { return nullptr; }
    std::wstring saveTray() override { return {}; }
    void* getTrayRecord(int) override { return nullptr; }
    int getTrayCount() override { return 2; }
    std::wstring getTrayName(int) override { return {}; }
    std::wstring getType() override { return L"TLX7.1"; }
    std::wstring getDisplayName() override { return {}; }
    std::wstring getName() override { return {}; }
    std::wstring getSettingsName() override { return {}; }
    void pauseTray(int, bool) override {}
    bool getTubeFlag(int) override { return false; }
    void resumeTray(int) override {}
    void loadTray(int, std::wstring) override {}
    void setName(std::wstring) override {}
    void setSettingsName(std::wstring) override {}
    int connect() override { return 0; }
    bool trayAvailableToAbort(int) override { return false; }
    bool trayAvailableToPause(int) override { return false; }
    bool trayAvailableToResume(int) override { return false; }
    bool trayAvailableToRun(int) override { return false; }
    void washTray(int, TrayWatcher*) override {}
    void classifications(std::vector<std::wstring>&) const override {}
    void configParameters(std::vector<ORVANTA_CMN::ItemDescription>&, const std::wstring&,
                          ORVANTA_CMN::UserAccessLevel, std::uint8_t) const override {}
    std::shared_ptr<ORVANTA_CMN::IConfigParameter> getConfigParameter(const std::wstring&,
                                                                      std::uint8_t) const override {
        return nullptr;
    }
    void copyConfigParameters(std::vector<std::shared_ptr<ORVANTA_CMN::IConfigParameter>>&, const std::wstring&,
                              std::uint8_t, ORVANTA_CMN::UserAccessLevel) const override {}

    // Public so that a test reaches the same object the code under test gets from
    // kinematicInstrument.
    CountingInstrument driver;
};

} // namespace moduletest
