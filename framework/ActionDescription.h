#pragma once

#include <cstdint>
#include <string>

namespace ORVANTA_CMN {

// Describes an action or a test method to the user interface and to the test tray.
struct ActionDescription {
    // Kinds of action the tray and the menus tell apart.
    static constexpr std::int32_t kConfigurationType = 0;
    static constexpr std::int32_t kServiceType = 2;
    // The test tray treats an action of this type as a sample test before and after it runs.
    static constexpr std::int32_t kTestType = 3;

    bool operator==(const ActionDescription& other) const = default;

    // Empty for instrument actions.
    std::wstring extraText1;
    // The localized one-line description ("Homes the sample tray motors.").
    std::wstring description;
    // Empty for instrument actions.
    std::wstring extraText2;
    // The fixed identifier, never translated ("Home Tray Action").
    std::wstring name;
    // The localized name.
    std::wstring displayName;
    std::int32_t actionType = kConfigurationType;
    // The test method's number; 0 for other actions.
    std::uint16_t number = 0;
};

} // namespace ORVANTA_CMN
