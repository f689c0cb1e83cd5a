#pragma once

// One TLX62 found on a port: the TLX62 driver shown to the application core as a ViscometerInstrument
// and to the kinematic GUI library as an IInterimViscometerInstrument, with what is made around it
// (signature from the identification reply, link, error logger, model initialisation, local/remote
// monitor).

#include "appcore/instruments/TrayRunDetails.h"
#include "kincoregui/instrument/IInterimViscometerInstrument.h"

#include "framework/InstrumentAddress.h"
#include "framework/InstrumentSignature.h"

#include <memory>
#include <string>

namespace HVXCMN {
class IPortSimulatedDevice;
}

namespace ORVANTA_CMN {
class IAction;
class IActionThread;
class IActionThreadWatcher;
class ICommunicationsInterface;
class IErrorLogger;
class IInstrumentStatusClient;
} // namespace ORVANTA_CMN

namespace TLX_62 {

class TLX62;

// Holds the driver for the adapter; the adapter reaches the driver through it.
class InterimController {
public:
    explicit InterimController(std::shared_ptr<TLX62> driver) : m_driver(std::move(driver)) {}
    TLX62& driver() const { return *m_driver; }

private:
    std::shared_ptr<TLX62> m_driver;
};

class TLX62ViscometerInstrument : public KV_COMMONGUI::IInterimViscometerInstrument, public TrayRunDetails {
public:
    static constexpr double kRenameFirmwareVersion = 1.13;

    TLX62ViscometerInstrument(const ORVANTA_CMN::InstrumentSignature& signature,
                              std::shared_ptr<ORVANTA_CMN::ICommunicationsInterface> link,
                              std::shared_ptr<ORVANTA_CMN::IErrorLogger> logger,
                              std::shared_ptr<HVXCMN::IPortSimulatedDevice> device);
    ~TLX62ViscometerInstrument() override;

    // ---- IInterimViscometerInstrument ----
    KV_COMMON::IKinematicInstrument& kinematicInstrument() override;
    std::uint8_t tubeCount() override { return 2; }
    std::uint8_t sensorCount(std::uint8_t) override { return 2; }
    bool tubeHasTray(std::uint8_t) override { return true; }
    std::uint8_t traySize(std::uint8_t) override { return 14; }

    // ---- ViscometerInstrument: the tray views run the trays, so the tray operations do nothing, except
    // that a running tray of a view can be aborted through the instrument (at the end of the session
    // nobody asks the views) ----
    void abortTray(int tray) override;
    void executeTray(int, TrayWatcher*) override {}
    Action* createActionByName(std::wstring) override { return nullptr; }
    Action* createAction(int) override { return nullptr; }
    Action* createConfigAction(int index) override;
    Action* createSampleAction(int) override { return nullptr; }
    Action* createServiceAction(int index) override;
    std::wstring saveTray() override { return {}; }
    void* getTrayRecord(int tray) override;
    int getTrayCount() override;
    // The tube's name as the user reads it; records keep the stored one (describeTrayRun).
    std::wstring getTrayName(int tray) override;
    // TrayRunDetails: the tube's stored name, the test its tray view runs or washes after, and the
    // tests not run.
    void describeTrayRun(int tray, ExceptionInfo& record, TrayRunCut& cut) override;
    std::wstring shownTubeName(const std::wstring& stored) override;
    // The port (or connection) and the address the instrument was found at.
    std::wstring instrumentLocation() override;
    std::wstring getType() override;
    std::wstring getDisplayName() override;
    std::wstring getName() override;
    std::wstring getSettingsName() override { return {}; }
    void pauseTray(int, bool) override {}
    bool getTubeFlag(int) override { return false; }
    void resumeTray(int) override {}
    void loadTray(int, std::wstring) override {}
    void setName(std::wstring) override {}
    void setSettingsName(std::wstring) override {}
    int connect() override { return 0; }
    bool trayAvailableToAbort(int tray) override;
    bool trayAvailableToPause(int) override { return false; }
    bool trayAvailableToResume(int) override { return false; }
    bool trayAvailableToRun(int) override { return false; }
    void washTray(int, TrayWatcher*) override {}

    // ---- IConfigurableWithCopy: the driver's ----
    void classifications(std::vector<std::wstring>& out) const override;
    void configParameters(std::vector<ORVANTA_CMN::ItemDescription>& out, const std::wstring& classification,
                          ORVANTA_CMN::UserAccessLevel level, std::uint8_t index) const override;
    std::shared_ptr<ORVANTA_CMN::IConfigParameter> getConfigParameter(const std::wstring& key,
                                                                      std::uint8_t index) const override;
    void copyConfigParameters(std::vector<std::shared_ptr<ORVANTA_CMN::IConfigParameter>>& out,
                              const std::wstring& classification, std::uint8_t index,
                              ORVANTA_CMN::UserAccessLevel level) const override;

    const ORVANTA_CMN::InstrumentSignature& signature() const { return m_signature; }
    TLX62& driver() const { return m_controller->driver(); }
    // The local/remote monitor, kept here so that it leaves the driver's status clients before the
    // driver goes.
    void attachStatusMonitor(std::shared_ptr<ORVANTA_CMN::IInstrumentStatusClient> monitor);

private:
    std::shared_ptr<InterimController> m_controller;
    ORVANTA_CMN::InstrumentSignature m_signature;
    std::shared_ptr<ORVANTA_CMN::IInstrumentStatusClient> m_monitor;
};

// The signature of a good identification packet (what follows '-', without the CR) on the port.
ORVANTA_CMN::InstrumentSignature BuildSignature(const std::wstring& packet, const std::wstring& portName);

// The link (serial over the simulated device when there is one, else the module's Ethernet server),
// the driver and the adapter.
TLX62ViscometerInstrument* CreateInstrument(const ORVANTA_CMN::InstrumentSignature& signature,
                                            std::shared_ptr<ORVANTA_CMN::IErrorLogger> logger,
                                            std::shared_ptr<HVXCMN::IPortSimulatedDevice> device);

// Reads every parameter block into the driver's model on an action thread, begun at construction, so
// that a search initialises the instruments it found side by side. finish waits for the end: true
// when it completed; false at once, the action aborted, when the instrument search is asked to stop
// (APPCORE::SearchStop). A run not waited for is aborted by the destructor.
class ModelInitialization {
public:
    explicit ModelInitialization(KV_COMMONGUI::IInterimViscometerInstrument& instrument);
    ModelInitialization(const ModelInitialization&) = delete;
    ModelInitialization& operator=(const ModelInitialization&) = delete;
    ~ModelInitialization();

    bool finish();

private:
    std::shared_ptr<ORVANTA_CMN::IAction> m_action;
    std::shared_ptr<ORVANTA_CMN::IActionThread> m_thread;
    std::shared_ptr<ORVANTA_CMN::IActionThreadWatcher> m_end;
    bool m_started = false;
    bool m_finished = false;
};

// ModelInitialization's run and its end; true when it completed.
bool RunModelInitialization(KV_COMMONGUI::IInterimViscometerInstrument& instrument);

void AttachLocalRemoteMonitor(TLX62ViscometerInstrument& instrument);

// The module's "Addresses": one character per simulated instrument.
class SimulatorAddresses {
public:
    SimulatorAddresses(); // reads the setting; empty when it cannot
    explicit SimulatorAddresses(std::wstring addresses) : m_addresses(std::move(addresses)) {}

    const std::wstring& getAddresses() const { return m_addresses; }
    bool findAddress(ORVANTA_CMN::InstrumentAddress address) const;

private:
    void Initialize();
    std::wstring m_addresses;
};

// The position of an address in its group: its hexadecimal value, 255 for any other character.
int addressPosition(ORVANTA_CMN::InstrumentAddress address);

} // namespace TLX_62
