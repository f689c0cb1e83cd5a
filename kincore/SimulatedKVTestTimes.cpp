/*
 * Keeps a numbered series of test times as 16-bit parameter items in the data map of
 * TestParameters. initialize creates the items under keys made of the prefix and a number from 1;
 * both testTime forms rebuild that key from an index starting at 0. Reading wraps around past the
 * last item, while writing does not.
 */
#include "kincore/SimulatedKVTestTimes.h"

#include "framework/ConfigParameterMap.h"
#include "framework/NumericDataItems.h"

#include <memory>

namespace KV_COMMON {

namespace {
constexpr const wchar_t* kClassificationLabel = L"Test Times";
constexpr const wchar_t* kFormat = L"%u";
} // namespace

SimulatedKVTestTimes::SimulatedKVTestTimes() = default;

SimulatedKVTestTimes::SimulatedKVTestTimes(const std::wstring& prefix, const std::wstring& description,
                                           unsigned count, std::uint16_t defaultTime) {
    initialize(prefix, description, count, defaultTime);
}

SimulatedKVTestTimes::SimulatedKVTestTimes(const SimulatedKVTestTimes& other) = default;

SimulatedKVTestTimes& SimulatedKVTestTimes::operator=(const SimulatedKVTestTimes& other) {
    if (this != &other) {
        TestParameters::operator=(other);
        // The prefix must go along with the base class part, since Key needs it to find the items.
        m_prefix = other.m_prefix;
        m_defaultTime = other.m_defaultTime;
    }
    return *this;
}

SimulatedKVTestTimes::~SimulatedKVTestTimes() = default;

void SimulatedKVTestTimes::initialize(const std::wstring& prefix, const std::wstring& description,
                                      unsigned count, std::uint16_t defaultTime) {
    ORVANTA_CMN::ConfigParameterMap& map = GetDataMap();
    // Removes the items of an earlier set-up, so a smaller count or another prefix leaves no old
    // keys behind. With count 0 the map stays empty and reads give 0.
    map.clear();
    m_prefix = prefix;
    m_defaultTime = defaultTime;
    for (unsigned n = 1; n <= count; ++n) {
        const std::wstring key = Key(n);
        ORVANTA_CMN::AddUINT16(map, defaultTime, n, key, description, key, kClassification, kClassificationLabel,
                               kFormat, ORVANTA_CMN::UserAccessLevel0, {L"0", L"65535"},
                               ORVANTA_CMN::UITypeRange);
    }
}

std::uint16_t SimulatedKVTestTimes::testTime(unsigned i) const {
    const ORVANTA_CMN::ConfigParameterMap& map = GetDataMap();
    if (map.empty())
        return 0;
    // With three items, index 2 reads number 3 and index 4 reads number 2 (4 % 3 + 1). The map
    // size serves as the count, so the map must hold only this series; the empty check above
    // prevents a division by zero.
    const auto found = map.find(Key(i % map.size() + 1));
    if (found == map.end())
        return 0;
    const auto item = std::dynamic_pointer_cast<ORVANTA_CMN::UINT16DataItem>(found->second);
    return item ? item->getValue() : 0;
}

void SimulatedKVTestTimes::testTime(unsigned i, std::uint16_t value) {
    const ORVANTA_CMN::ConfigParameterMap& map = GetDataMap();
    // No wrapping here: with three items, index 3 looks for number 4, finds nothing and changes
    // nothing.
    const auto found = map.find(Key(i + 1));
    if (found == map.end())
        return;
    if (const auto item = std::dynamic_pointer_cast<ORVANTA_CMN::UINT16DataItem>(found->second))
        item->setDataValue(value);
}

// Puts back the time given to the last initialize call and keeps the items themselves, so pointers
// to them stay valid.
void SimulatedKVTestTimes::SetDefaults() {
    for (const auto& [key, parameter] : GetDataMap()) {
        if (const auto item = std::dynamic_pointer_cast<ORVANTA_CMN::UINT16DataItem>(parameter))
            item->setDataValue(m_defaultTime);
    }
}

// Prefix "T" and number 2 give "T2"; creation and lookup both rely on this form.
std::wstring SimulatedKVTestTimes::Key(unsigned number) const {
    return m_prefix + std::to_wstring(number);
}

} // namespace KV_COMMON
