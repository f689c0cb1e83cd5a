#pragma once

#include "framework/ActionDescription.h"
#include "platform/system/Export.h"
#include "tlx60/actions/CommonTestAction.h"

#include <cstdint>
#include <memory>
#include <string>

namespace ORVANTA_CMN {
class IAction;
class IArchive;
} // namespace ORVANTA_CMN

namespace TLX60 {

// Measures the kinematic viscosity of one sample with a measuring test method and stores the result
// in the sample archive. Made by the test-action factory (action "Measure KV Action", number 100).
class ORVANTA_EXPORT MeasureKVAction : public CommonTestAction {
public:
    // archive: where results go; empty takes the library's sample archive. settings: saved
    // "[key]value" parameter texts applied once the action is built (empty keeps the defaults).
    static std::shared_ptr<ORVANTA_CMN::IAction> create(KV_COMMON::IKinematicInstrument& instrument,
                                                        std::shared_ptr<KV_COMMON::ITestMethod> method,
                                                        std::shared_ptr<ORVANTA_CMN::IArchive> archive,
                                                        std::uint8_t tubeIndex, const std::wstring& settings);
    static ORVANTA_CMN::ActionDescription actionDescription();

    ~MeasureKVAction() override;

    // Never: a measuring test needs nothing beyond its method.
    bool mustConfigure() const override;

protected:
    // A copy of the record, made under the action lock.
    std::shared_ptr<KV_COMMON::IKinematicSample> CurrentTestSample() override;
    void StoreResult(std::shared_ptr<ORVANTA_CMN::IActionWatcher> watcher,
                     const std::wstring& context) override;

private:
    MeasureKVAction(KV_COMMON::IKinematicInstrument& instrument,
                    std::shared_ptr<KV_COMMON::ITestMethod> method,
                    std::shared_ptr<ORVANTA_CMN::IArchive> archive, std::uint8_t tubeIndex,
                    const std::wstring& settings);

    const std::shared_ptr<ORVANTA_CMN::IArchive> m_archive;
};

} // namespace TLX60
