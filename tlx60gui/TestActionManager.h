#pragma once

#include "kincore/ITestActionFactory.h"
#include "kincoregui/instrument/ITestActionManager.h"

#include <cstdint>
#include <string>
#include <vector>

namespace TLX60GUI {

// The TLX60 series' test-action factory as the tray views use it: the series' own, except that a
// test made for a simulated instrument takes the simulated test times of the module's settings
// ("Simulated Drop Times" and "Simulated Pull Times" under the TLX62 key, hundredths of a second
// separated by commas, one per determination), which the set-up writes so that the simulated
// instruments give plausible flow times. Without the settings the tests keep their own defaults.
class SimulatedTimesFactory : public KV_COMMON::ITestActionFactory {
public:
    static constexpr wchar_t kDropTimesValue[] = L"Simulated Drop Times";
    static constexpr wchar_t kPullTimesValue[] = L"Simulated Pull Times";

    explicit SimulatedTimesFactory(KV_COMMON::ITestActionFactory& series) : m_series(series) {}

    void registerAction(const KV_COMMON::IKVTestActionProxy& proxy) override { m_series.registerAction(proxy); }
    void registerMethod(const KV_COMMON::IKVTestMethodProxy& proxy) override { m_series.registerMethod(proxy); }
    void retrieveMethodDescriptions(std::vector<ORVANTA_CMN::ActionDescription>& descriptions,
                                    const std::wstring& selector) const override {
        m_series.retrieveMethodDescriptions(descriptions, selector);
    }
    std::shared_ptr<ORVANTA_CMN::IAction> createAction(const ORVANTA_CMN::ActionDescription& method,
                                                       KV_COMMON::IKinematicInstrument& instrument,
                                                       std::uint8_t tubeIndex, const std::wstring& parameters,
                                                       std::shared_ptr<ORVANTA_CMN::IArchive> archive) const override;

    // The times of a setting's text: the numbers from 1 to 65535 it lists, in order.
    static std::vector<std::uint16_t> parseTimes(const std::wstring& text);

private:
    KV_COMMON::ITestActionFactory& m_series;
};

// The TLX60 series' test-action trays and factory, for the tray views and the settings printout.
class TestActionManager : public KV_COMMONGUI::ITestActionManager {
public:
    TestActionManager();
    std::shared_ptr<KV_COMMON::ITestActionTray> createTestActionTray(KV_COMMON::IKinematicInstrument& instrument,
                                                                     std::uint8_t tray) override;
    KV_COMMON::ITestActionFactory& getTestActionFactory() override;

private:
    SimulatedTimesFactory m_factory;
};

} // namespace TLX60GUI
