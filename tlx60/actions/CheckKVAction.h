#pragma once

#include "framework/ActionDescription.h"
#include "kincore/IMultiTempCheckAction.h"
#include "platform/system/Export.h"
#include "tlx60/actions/CommonTestAction.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace ORVANTA_CMN {
class IAction;
class IArchive;
} // namespace ORVANTA_CMN

namespace TLX60 {

// Runs a check standard: measures like the measure action and carries the standard's known kinematic
// viscosity ("Check Standard KV"), with one known value per further test temperature ("Known KV 2"
// ...) that replaces it when the test moves to that temperature. The record holds the known value
// beside the measured one. Made by the test-action factory (action "Check KV Action", number 101).
// A new action must be configured until refresh is called.
class ORVANTA_EXPORT CheckKVAction : public CommonTestAction, public KV_COMMON::IMultiTempCheckAction {
public:
    static constexpr const wchar_t* kCheckStandardKey = L"Check Standard KV";
    static constexpr const wchar_t* kKnownKVsClassification = L"Known KVs";
    static constexpr const wchar_t* kKnownKVKey = L"Known KV";
    static constexpr unsigned kKnownKVCount = 20;

    // As MeasureKVAction::create; the settings may preset the known values.
    static std::shared_ptr<ORVANTA_CMN::IAction> create(KV_COMMON::IKinematicInstrument& instrument,
                                                        std::shared_ptr<KV_COMMON::ITestMethod> method,
                                                        std::shared_ptr<ORVANTA_CMN::IArchive> archive,
                                                        std::uint8_t tubeIndex, const std::wstring& settings);
    static ORVANTA_CMN::ActionDescription actionDescription();

    ~CheckKVAction() override;

    // IAction: any thread.
    bool mustConfigure() const override;
    void refresh() override;

    // IConfigurable: the action's own parameters of the classification first (an empty one: all but
    // "Miscellaneous"), by id; then the list of the common test action. The own parameters shadow
    // the test method's of the same key.
    void configParameters(std::vector<ORVANTA_CMN::ItemDescription>& out, const std::wstring& classification,
                          ORVANTA_CMN::UserAccessLevel level, std::uint8_t bath) const override;
    std::shared_ptr<ORVANTA_CMN::IConfigParameter> getConfigParameter(const std::wstring& key,
                                                                      std::uint8_t bath) const override;

    // IMultiTempCheckAction
    std::wstring knownValueClassification() override;
    std::wstring knownValueDesignator() override;
    // The known value of the key becomes the check standard's, unless it is 0 (not entered).
    void selectKnownValue(const std::wstring& key) override;

protected:
    std::shared_ptr<KV_COMMON::IKinematicSample> CurrentTestSample() override;
    // "Check Standard KV", 0 when missing.
    double GetKnownValue() override;
    void StoreResult(std::shared_ptr<ORVANTA_CMN::IActionWatcher> watcher,
                     const std::wstring& context) override;

private:
    CheckKVAction(KV_COMMON::IKinematicInstrument& instrument, std::shared_ptr<KV_COMMON::ITestMethod> method,
                  std::shared_ptr<ORVANTA_CMN::IArchive> archive, std::uint8_t tubeIndex,
                  const std::wstring& settings);

    void AddCheckParameters();

    const std::shared_ptr<ORVANTA_CMN::IArchive> m_archive;
    // Guarded by the action lock.
    bool m_mustConfigure = true;
};

} // namespace TLX60
