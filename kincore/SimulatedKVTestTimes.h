#pragma once

#include "framework/TestParameters.h"
#include "platform/system/Export.h"

#include <cstdint>
#include <string>

namespace KV_COMMON {

// Simulated times of the determinations of a test on a simulated instrument, in hundredths of a
// second: parameters "<prefix>1", "<prefix>2", ..., used cyclically. Copies share the parameter
// items. Not locked: the owning action serialises access.
class ORVANTA_EXPORT SimulatedKVTestTimes : public ORVANTA_CMN::TestParameters {
public:
    static constexpr const wchar_t* kClassification = L"Simulated Test Times";

    // An empty set.
    SimulatedKVTestTimes();
    SimulatedKVTestTimes(const std::wstring& prefix, const std::wstring& description, unsigned count,
                         std::uint16_t defaultTime);
    SimulatedKVTestTimes(const SimulatedKVTestTimes& other);
    SimulatedKVTestTimes& operator=(const SimulatedKVTestTimes& other);
    ~SimulatedKVTestTimes() override;

    // Replaces the parameters by count new ones holding defaultTime.
    void initialize(const std::wstring& prefix, const std::wstring& description, unsigned count,
                    std::uint16_t defaultTime);
    // The time of determination i, the configured times repeating; 0 for an empty set.
    std::uint16_t testTime(unsigned i) const;
    // Sets the time of determination i; past the configured ones nothing changes.
    void testTime(unsigned i, std::uint16_t value);

private:
    void SetDefaults() override;
    std::wstring Key(unsigned number) const;

    std::wstring m_prefix;
    std::uint16_t m_defaultTime = 0;
};

} // namespace KV_COMMON
