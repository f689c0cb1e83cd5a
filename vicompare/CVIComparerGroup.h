/*
 * Stands in for a viscometer group where there is nothing to load or run: the calls to execute,
 * pause, resume, abort or wash trays do nothing. The work is in the search and the two instrument
 * lookups, and the search must come first; until then the count is 0 and getViscometerInstrument
 * throws.
 */
#pragma once

// The group of the VI matching pseudo-instrument: one instrument, no trays, no window.

#include "appcore/instruments/ViscometerGroup.h"
#include "vicompare/CVIComparer.h"

#include <memory>
#include <mutex>

namespace VICOMPARE {

class CVIComparerGroup : public ViscometerGroup {
public:
    explicit CVIComparerGroup(std::function<ViComparerServices()> services = ViComparerServices::production);
    ~CVIComparerGroup() override;

    void abortTrays() override {}
    void executeTrays(TrayWatcher*) override {}
    CChildFrame* getFrame() override { return nullptr; }
    std::wstring getHelpName() override { return L"Help Exists"; }
    // Throws InvalidException for every number, as no tray belongs to the instrument.
    ViscometerInstrument* getInstrumentForTray(int) override;
    int getMaxTrayCount() override { return 0; }
    int getMaxViscometerCount() override { return 1; }
    std::wstring getPort() override { return {}; }
    std::wstring getType() override { return CVIComparer::kType; }
    bool usesTrays() override { return false; }
    int getViscometerCount() override;
    // Accepts index 0 only. The group keeps ownership, so the pointer must not be deleted or used
    // after the group has gone.
    ViscometerInstrument* getViscometerInstrument(int index) override;
    bool hide() override { return false; }
    void pauseTrays() override {}
    // Creates the one instrument unless it exists.
    void searchForInstruments() override;
    void restoreConfiguration() override {}
    void resumeTrays() override {}
    void saveConfiguration() override {}
    void washTrays(TrayWatcher*) override {}
    bool trayAvailableToAbort() override { return false; }
    bool trayAvailableToPause() override { return false; }
    bool trayAvailableToResume() override { return false; }
    bool trayAvailableToRun() override { return false; }
    bool view(int, bool) override { return false; }

private:
    // Called only when the instrument is about to be built.
    std::function<ViComparerServices()> m_services;
    // Guards m_instrument.
    std::mutex m_lock;
    std::unique_ptr<CVIComparer> m_instrument;
};

} // namespace VICOMPARE
