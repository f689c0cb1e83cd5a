/*
 * Builds the measuring variant of the common sample test: a fresh sample record, a result archive
 * and the saved settings are joined to the test steps inherited from CommonTestAction. The steps
 * themselves run in the base; this class supplies the record copy and the storing of the result,
 * both by way of the base's helpers.
 */
#include "tlx60/actions/MeasureKVAction.h"

#include "framework/IArchive.h"
#include "kincore/KVSample.h"
#include "tlx60/actions/ActionDescriptionText.h"
#include "tlx60/protocol/TLX60Strings.h"

#include <utility>

namespace TLX60 {

namespace {
namespace measurekv {
constexpr unsigned kDisplayNameId = 1200;
constexpr unsigned kDescriptionId = 1201;
constexpr std::uint16_t kActionNumber = 100;
} // namespace measurekv
} // namespace

std::shared_ptr<ORVANTA_CMN::IAction> MeasureKVAction::create(KV_COMMON::IKinematicInstrument& instrument,
                                                              std::shared_ptr<KV_COMMON::ITestMethod> method,
                                                              std::shared_ptr<ORVANTA_CMN::IArchive> archive,
                                                              std::uint8_t tubeIndex, const std::wstring& settings) {
    // The constructor is private, which make_shared could not reach, hence the plain new.
    return std::shared_ptr<MeasureKVAction>(
        new MeasureKVAction(instrument, std::move(method), std::move(archive), tubeIndex, settings));
}

ORVANTA_CMN::ActionDescription MeasureKVAction::actionDescription() {
    return describeAction(L"Measure KV Action", measurekv::kDisplayNameId, measurekv::kDescriptionId,
                          ORVANTA_CMN::ActionDescription::kTestType, measurekv::kActionNumber);
}

// The new KVSample meets the base's demand for a sample that is not empty. m_archive can still be
// empty when the library's archive cannot be obtained; that shows only when a result is stored.
// The settings are applied last, once the base and its parameters exist.
MeasureKVAction::MeasureKVAction(KV_COMMON::IKinematicInstrument& instrument,
                                 std::shared_ptr<KV_COMMON::ITestMethod> method,
                                 std::shared_ptr<ORVANTA_CMN::IArchive> archive, std::uint8_t tubeIndex,
                                 const std::wstring& settings)
    : CommonTestAction(instrument, std::move(method), tubeIndex, std::make_shared<KV_COMMON::KVSample>()),
      m_archive(SampleArchive(std::move(archive))) {
    InitializeParameters(settings);
}

MeasureKVAction::~MeasureKVAction() = default;

bool MeasureKVAction::mustConfigure() const {
    return false;
}

// Callers get a copy, so what they change in it does not reach the running test.
std::shared_ptr<KV_COMMON::IKinematicSample> MeasureKVAction::CurrentTestSample() {
    return CopySampleRecord();
}

void MeasureKVAction::StoreResult(std::shared_ptr<ORVANTA_CMN::IActionWatcher>, const std::wstring&) {
    ArchiveSampleRecord(m_archive);
}

} // namespace TLX60
