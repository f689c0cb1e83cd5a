/*
 * Supplies the test trays and test actions of the series, and gives tests made for a simulated
 * instrument the times listed in the registry. createAction has the series factory build the test,
 * then reads the drop and pull settings, parses them and writes the numbers into the test's own
 * parameters, one per determination. The settings are read afresh for each such test, so a changed
 * value takes effect with the next test created.
 */
#include "tlx60gui/TestActionManager.h"

#include "tlx60gui/ModuleSettings.h"

#include "framework/IAction.h"
#include "framework/IConfigParameter.h"
#include "framework/IConfigurable.h"
#include "framework/NumericDataItems.h"
#include "kincore/IKinematicInstrument.h"
#include "platform/system/Registry.h"
#include "tlx60/actions/TestActionFactory.h"
#include "tlx60/actions/TestActionTray.h"

#include <algorithm>
#include <cwctype>

namespace TLX60GUI {

namespace {

// The keys of the tests' simulated times: "Drop 1", "Pull 1", ...
constexpr wchar_t kDropPrefix[] = L"Drop ";
constexpr wchar_t kPullPrefix[] = L"Pull ";

std::wstring settingsKey() {
    std::wstring key;
    for (const std::wstring& part : settingsKeyPath())
        key += (key.empty() ? L"" : L"\\") + part;
    return key;
}

std::vector<std::uint16_t> readTimes(const wchar_t* name) {
    std::wstring text;
    // A missing or unreadable value gives an empty list, with which applyTimes changes nothing.
    if (platform::registry::readString(platform::registry::kLocalMachine, settingsKey(), name, &text) !=
        platform::registry::kSuccess)
        return {};
    return SimulatedTimesFactory::parseTimes(text);
}

void applyTimes(ORVANTA_CMN::IConfigurable& test, const wchar_t* prefix, const std::vector<std::uint16_t>& times,
                std::uint8_t tube) {
    // The parameter names count from 1 and the list from 0, so times[0] goes to "Drop 1". A list
    // shorter than the test's determinations leaves the remaining ones as they were.
    for (std::size_t i = 0; i < times.size(); ++i) {
        const auto item = std::dynamic_pointer_cast<ORVANTA_CMN::UINT16DataItem>(
            test.getConfigParameter(prefix + std::to_wstring(i + 1), tube));
        if (!item)
            break; // past the test's determinations
        item->setDataValue(times[i]);
    }
}

} // namespace

std::vector<std::uint16_t> SimulatedTimesFactory::parseTimes(const std::wstring& text) {
    std::vector<std::uint16_t> times;
    unsigned long value = 0;
    bool digits = false;
    // The loop goes one step past the end and sees a comma there, so the last number is stored by
    // the same branch as the others.
    for (std::size_t i = 0; i <= text.size(); ++i) {
        const wchar_t c = i < text.size() ? text[i] : L',';
        if (c >= L'0' && c <= L'9') {
            // The cap stops a long run of digits from overflowing, and still lies above 65535, so
            // the range check drops the number.
            value = std::min<unsigned long>(value * 10 + unsigned(c - L'0'), 1'000'000);
            digits = true;
        } else if (c == L',' || std::iswspace(static_cast<wint_t>(c))) {
            // Empty or out-of-range entries leave no gap: "100,,0,300" gives 100 and 300, for
            // determinations 1 and 2.
            if (digits && value >= 1 && value <= 65535)
                times.push_back(std::uint16_t(value));
            value = 0;
            digits = false;
        } else {
            // One foreign character discards the numbers already read too: "100,25.5" gives an
            // empty list.
            return {}; // not a list of numbers
        }
    }
    return times;
}

std::shared_ptr<ORVANTA_CMN::IAction> SimulatedTimesFactory::createAction(
    const ORVANTA_CMN::ActionDescription& method, KV_COMMON::IKinematicInstrument& instrument, std::uint8_t tubeIndex,
    const std::wstring& parameters, std::shared_ptr<ORVANTA_CMN::IArchive> archive) const {
    std::shared_ptr<ORVANTA_CMN::IAction> test =
        m_series.createAction(method, instrument, tubeIndex, parameters, std::move(archive));
    if (!test || !instrument.isSimulated())
        return test;
    if (auto* configurable = dynamic_cast<ORVANTA_CMN::IConfigurable*>(test.get())) {
        applyTimes(*configurable, kDropPrefix, readTimes(kDropTimesValue), tubeIndex);
        applyTimes(*configurable, kPullPrefix, readTimes(kPullTimesValue), tubeIndex);
    }
    return test;
}

// m_factory holds a reference to the series factory, which must outlive this manager.
TestActionManager::TestActionManager() : m_factory(TLX60::TestActionFactory::getFactory()) {}

std::shared_ptr<KV_COMMON::ITestActionTray> TestActionManager::createTestActionTray(
    KV_COMMON::IKinematicInstrument& instrument, std::uint8_t tray) {
    return TLX60::TestActionTray::create(instrument, tray);
}

KV_COMMON::ITestActionFactory& TestActionManager::getTestActionFactory() {
    return m_factory;
}

} // namespace TLX60GUI
