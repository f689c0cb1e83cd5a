/*
 * Runs a viscosity check as a common test action that has a known value attached. Construction
 * enters the check's own parameters, one standard and twenty numbered known values, into the data
 * map and then applies the settings. Lookups try that map first and the base class second.
 * selectKnownValue copies a numbered value into the standard and GetKnownValue reads the standard,
 * so that one parameter carries the value in force. Results go to the archive handed over at
 * creation.
 */
#include "tlx60/actions/CheckKVAction.h"

#include "framework/ConfigParameterMap.h"
#include "framework/IArchive.h"
#include "framework/NumericDataItems.h"
#include "kincore/KVSample.h"
#include "tlx60/actions/ActionDescriptionText.h"
#include "tlx60/protocol/TLX60Strings.h"
#include "utilities/StringUtilities.h"

#include <locale>
#include <map>
#include <utility>

namespace TLX60 {

namespace {

namespace checkkv {
constexpr unsigned kDisplayNameId = 1202;
constexpr unsigned kDescriptionId = 1203;
constexpr std::uint16_t kActionNumber = 101;
} // namespace checkkv

constexpr unsigned kCheckStandardLabelId = 588;
constexpr unsigned kCheckStandardDescriptionId = 589;
constexpr unsigned kKnownKVLabelId = 822;
constexpr unsigned kKnownKVDescriptionId = 823;
constexpr unsigned kTestCategoryId = 5002;
constexpr unsigned kKnownKVsCategoryId = 5008;

constexpr const wchar_t* kTestClassification = L"Test";
constexpr const wchar_t* kMiscellaneous = L"Miscellaneous";
constexpr const wchar_t* kViscosityFormat = L"%.4f";
// Bounds of a viscosity in mm²/s, fixed notation with four decimals.
const std::vector<std::wstring> kViscosityRange = {L"0.0000", L"100000.0000"};

// Formats under the classic locale, so the result does not change with the user's settings. The
// parameter keys are built this way and must stay the same everywhere: "Known KV %d" with 2 gives
// "Known KV 2".
std::wstring numbered(const std::wstring& format, unsigned n) {
    std::wstring text;
    HVXCMN::FormatStringW(text, format, &std::locale::classic(), n);
    return text;
}

} // namespace

std::shared_ptr<ORVANTA_CMN::IAction> CheckKVAction::create(KV_COMMON::IKinematicInstrument& instrument,
                                                            std::shared_ptr<KV_COMMON::ITestMethod> method,
                                                            std::shared_ptr<ORVANTA_CMN::IArchive> archive,
                                                            std::uint8_t tubeIndex, const std::wstring& settings) {
    // The constructor is private, so std::make_shared could not call it; the plain new works
    // because create is a member.
    return std::shared_ptr<CheckKVAction>(
        new CheckKVAction(instrument, std::move(method), std::move(archive), tubeIndex, settings));
}

ORVANTA_CMN::ActionDescription CheckKVAction::actionDescription() {
    return describeAction(L"Check KV Action", checkkv::kDisplayNameId, checkkv::kDescriptionId,
                          ORVANTA_CMN::ActionDescription::kTestType, checkkv::kActionNumber);
}

CheckKVAction::CheckKVAction(KV_COMMON::IKinematicInstrument& instrument,
                             std::shared_ptr<KV_COMMON::ITestMethod> method,
                             std::shared_ptr<ORVANTA_CMN::IArchive> archive, std::uint8_t tubeIndex,
                             const std::wstring& settings)
    : CommonTestAction(instrument, std::move(method), tubeIndex, std::make_shared<KV_COMMON::KVSample>()),
      m_archive(SampleArchive(std::move(archive))) {
    // The parameters must be in the data map before the settings are applied, because the settings
    // may preset the known values and need parameters to receive them.
    AddCheckParameters();
    InitializeParameters(settings);
}

CheckKVAction::~CheckKVAction() = default;

bool CheckKVAction::mustConfigure() const {
    // The cast lets this const method take the action lock. The flag is copied while the lock is
    // held, and the copy is returned after its release.
    auto& self = const_cast<CheckKVAction&>(*this);
    self.Lock();
    const bool must = m_mustConfigure;
    self.Unlock();
    return must;
}

void CheckKVAction::refresh() {
    Lock();
    m_mustConfigure = false;
    Unlock();
}

void CheckKVAction::configParameters(std::vector<ORVANTA_CMN::ItemDescription>& out,
                                     const std::wstring& classification, ORVANTA_CMN::UserAccessLevel level,
                                     std::uint8_t bath) const {
    // Ordering by id keeps "Known KV 2" ahead of "Known KV 10", which an order by key text would
    // reverse. A multimap also keeps parameters that share an id, where a plain map would drop all
    // but the first.
    std::multimap<std::uint32_t, const ORVANTA_CMN::IConfigParameter*> byId;
    for (const auto& [key, parameter] : GetDataMap()) {
        // A parameter whose level equals the caller's is still listed; one above it is left out,
        // as is an empty entry.
        if (!parameter || parameter->userAccessLevel() > level)
            continue;
        const std::wstring& own = parameter->itemDescription().classification;
        if (classification.empty() ? own != kMiscellaneous : own == classification)
            byId.emplace(parameter->id(), parameter.get());
    }
    for (const auto& [id, parameter] : byId)
        out.push_back(parameter->itemDescription());
    CommonTestAction::configParameters(out, classification, level, bath);
}

std::shared_ptr<ORVANTA_CMN::IConfigParameter> CheckKVAction::getConfigParameter(const std::wstring& key,
                                                                                 std::uint8_t bath) const {
    // The bath plays no part for the action's own parameters, which exist once for the whole
    // action; it matters only in the fallback to the base class. An entry with a null pointer
    // counts as not found and takes that fallback too.
    const auto found = GetDataMap().find(key);
    if (found != GetDataMap().end() && found->second)
        return found->second;
    return CommonTestAction::getConfigParameter(key, bath);
}

std::wstring CheckKVAction::knownValueClassification() {
    return kKnownKVsClassification;
}

std::wstring CheckKVAction::knownValueDesignator() {
    return kKnownKVKey;
}

void CheckKVAction::selectKnownValue(const std::wstring& key) {
    // Both lookups may fall back to the base class. A parameter that is missing or holds something
    // other than a double becomes null in the cast, and the call then changes nothing.
    const auto known = std::dynamic_pointer_cast<ORVANTA_CMN::DoubleDataItem>(getConfigParameter(key, 0));
    const auto standard = std::dynamic_pointer_cast<ORVANTA_CMN::DoubleDataItem>(getConfigParameter(kCheckStandardKey, 0));
    // 0: no known value was entered for that temperature; the one in force stays.
    if (!known || !standard || known->getValue() == 0.0)
        return;
    // The former standard is overwritten and not kept: with a standard of 5.0 and a known value of
    // 10.5, GetKnownValue returns 10.5 afterwards.
    standard->setDataValue(known->getValue());
}

std::shared_ptr<KV_COMMON::IKinematicSample> CheckKVAction::CurrentTestSample() {
    return CopySampleRecord();
}

double CheckKVAction::GetKnownValue() {
    // Looked up afresh at each call, so a value that selectKnownValue put in place since the last
    // call is seen.
    const auto standard = std::dynamic_pointer_cast<ORVANTA_CMN::DoubleDataItem>(getConfigParameter(kCheckStandardKey, 0));
    return standard ? standard->getValue() : 0.0;
}

void CheckKVAction::StoreResult(std::shared_ptr<ORVANTA_CMN::IActionWatcher>, const std::wstring&) {
    ArchiveSampleRecord(m_archive);
}

void CheckKVAction::AddCheckParameters() {
    // The parameters are gathered in a local map first, since AddDouble fills such a map, and are
    // then entered into the action's data map one by one.
    ORVANTA_CMN::ConfigParameterMap own;
    ORVANTA_CMN::AddDouble(own, 0.0, 0, LoadTLX60String(kCheckStandardLabelId),
                           LoadTLX60String(kCheckStandardDescriptionId), kCheckStandardKey, kTestClassification,
                           LoadTLX60String(kTestCategoryId), kViscosityFormat, ORVANTA_CMN::UserAccessLevel0,
                           kViscosityRange, ORVANTA_CMN::UITypeRange);
    const std::wstring knownLabel = LoadTLX60String(kKnownKVLabelId);
    const std::wstring knownDescription = LoadTLX60String(kKnownKVDescriptionId);
    const std::wstring knownCategory = LoadTLX60String(kKnownKVsCategoryId);
    // The number n, from 1 to 20, serves as the id, in the label and as the end of the key. Id 0
    // belongs to the standard, which therefore comes first in configParameters.
    for (unsigned n = 1; n <= kKnownKVCount; ++n) {
        ORVANTA_CMN::AddDouble(own, 0.0, n, numbered(knownLabel, n), knownDescription,
                               numbered(std::wstring(kKnownKVKey) + L" %d", n), kKnownKVsClassification,
                               knownCategory, kViscosityFormat, ORVANTA_CMN::UserAccessLevel0, kViscosityRange,
                               ORVANTA_CMN::UITypeRange);
    }
    for (auto& [key, parameter] : own)
        AddParameterToDataMap(key, parameter);
}

} // namespace TLX60
