/*
 * Gives the module's other parts their common services: the registry path and simulation switch,
 * one shared Ethernet server, texts from the string table, tube names for display, and error
 * reports. The state kept between calls is the key path and the server, both made on first use.
 * reportModuleError() builds its text through moduleString(), while shownTubeName() takes its
 * texts from the TLX60 library instead.
 */
#include "tlx60gui/ModuleSettings.h"

#include "appcore/common/EntryPoints.h"
#include "appcore/instruments/InstrumentManager.h"
#include "framework/EthernetServer.h"
#include "platform/system/Registry.h"
#include "platform/system/Resources.h"
#include "tlx60/protocol/TLX60Strings.h"
#include "utilities/HVXException.h"
#include "utilities/IRegistry.h"
#include "utilities/StringUtilities.h"
#include "viscocommon/ActionException.h"

#include <atomic>
#include <memory>
#include <mutex>

namespace TLX60GUI {

namespace {

// The simulated instrument's default tube names, in the string table of the TLX60 library.
constexpr char kTubeNamesModule[] = "TLX60";
constexpr unsigned kDefaultTubeNames[] = {760, 761}; // "Left Tube", "Right Tube"

} // namespace

const std::vector<std::wstring>& settingsKeyPath() {
    static const std::vector<std::wstring> path{L"SOFTWARE",    L"HalvexInstrument", L"ORVANTA", L"2.0",
                                                L"Instruments", L"TLX60GUI",         L"TLX62"};
    return path;
}

bool IsSimulationEnabled() {
    try {
        const std::shared_ptr<HVXCMN::IRegistry> registry = HVXCMN::GetRegistry();
        registry->openKey(platform::registry::kLocalMachine, settingsKeyPath(), false,
                          platform::registry::kKeyAllAccess);
        const std::uint32_t simulate = registry->getDWORD(kSimulateValue);
        registry->closeKey();
        return simulate != 0;
    } catch (const HVXCMN::HVXException&) {
        return false;
    }
}

ORVANTA_CMN::EthernetServer& moduleEthernetServer() {
    // Never destroyed: its threads may still be asked for by groups the core deletes at its exit.
    static std::mutex creation;
    static std::atomic<ORVANTA_CMN::EthernetServer*> server{nullptr};
    // Once the server exists, callers leave here without taking the lock. The second check under
    // the lock stops two threads that both saw null here from making two servers.
    if (ORVANTA_CMN::EthernetServer* made = server.load())
        return *made;
    std::lock_guard lock(creation);
    if (!server.load())
        server.store(new ORVANTA_CMN::EthernetServer());
    return *server.load();
}

std::wstring moduleString(unsigned id) {
    return platform::resources::loadString(kModuleName, id);
}

std::wstring shownTubeName(const std::wstring& stored) {
    // The result is a position in kDefaultTubeNames, not a string id: 1 leads to id 761, the right
    // tube. A negative result means the name is not a default one.
    const int found = HVXCMN::FindValueNameW(stored, kDefaultTubeNames,
                                             HVXCMN::GetStringResourceHandle(kTubeNamesModule), false);
    if (found < 0)
        return stored;
    const std::wstring shown = TLX60::LoadTLX60String(kDefaultTubeNames[found]);
    // A text that loads empty gives way to the stored name.
    return shown.empty() ? stored : shown;
}

void reportModuleError(unsigned id) {
    ExceptionInfo info;
    info.reason = moduleString(id);
    ActionException error(info);
    // Without an instrument manager the error is dropped.
    if (InstrumentManager* manager = GetInstrumentManager())
        manager->reportError(&error);
}

} // namespace TLX60GUI
