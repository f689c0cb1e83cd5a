/*
 * Checks that CopyParameterValue carries a value from one parameter to another while Russian names
 * and a decimal comma are in force. Small builders make one parameter each under the key K,
 * starting from a value other than the one the case sets. Each case writes a stored text into the
 * source, copies, and reads the target back as stored text.
 */
#include "framework/CopyParameterValue.h"

#include "framework/ConfigParameterMap.h"
#include "platform/system/Resources.h"
#include "platform/system/UserNumbers.h"
#include "platform/system/tests/UserLocaleScope.h"

#include <gtest/gtest.h>

using namespace ORVANTA_CMN;

namespace {

using Make = std::shared_ptr<IConfigParameter> (*)(ConfigParameterMap&);

std::shared_ptr<IConfigParameter> truthValue(ConfigParameterMap& map) {
    AddBool(map, false, 1, L"K", L"", L"K", L"C", L"C", UserAccessLevel0);
    return map.at(L"K");
}

// A coarse shown format: its text holds fewer digits than the value.
std::shared_ptr<IConfigParameter> real(ConfigParameterMap& map) {
    AddDouble(map, 0.0, 1, L"K", L"", L"K", L"C", L"C", L"%.2f", UserAccessLevel0, {}, UITypeRange);
    return map.at(L"K");
}

std::shared_ptr<IConfigParameter> single(ConfigParameterMap& map) {
    AddFloat(map, 0.0f, 1, L"K", L"", L"K", L"C", L"C", L"%.2f", UserAccessLevel0, {}, UITypeRange);
    return map.at(L"K");
}

std::shared_ptr<IConfigParameter> unit(ConfigParameterMap& map) {
    AddTimeUnits(map, TimeSeconds, 1, L"K", L"", L"K", L"C", L"C", UserAccessLevel0);
    return map.at(L"K");
}

std::shared_ptr<IConfigParameter> text(ConfigParameterMap& map) {
    AddWString(map, L"", 1, L"K", L"", L"K", L"C", L"C", 40, L"", UserAccessLevel0);
    return map.at(L"K");
}

// Copies made under Russian names and a decimal comma give what the source holds.
TEST(CopyParameterValueTest, TheTargetGetsTheSourcesValueUnderAnySettings) {
    struct Case {
        Make source, target;
        const wchar_t* value; // set into the source, and read back from the target, as stored texts
    } const cases[] = {
        {truthValue, truthValue, L"True"},
        {real, real, L"40.125"},
        {unit, unit, L"Hours"},
        {real, single, L"12.5"},
        {text, text, L"40,5 [x]"},
    };
    const platform::numbers::test::UserLocaleScope comma(platform::numbers::test::kDecimalCommaLocale);
    platform::resources::setLanguageOverride("ru");
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(c.value)));
        // Both parameters use the key K, so each needs a map of its own.
        ConfigParameterMap sources, targets;
        const auto source = c.source(sources);
        const auto target = c.target(targets);
        {
            // Ends before the copy, which therefore runs under the user's comma and language
            // instead of the stored form.
            const platform::numbers::StoredTextScope stored;
            source->setValue(c.value, false);
        }
        CopyParameterValue(*source, *target);
        const platform::numbers::StoredTextScope stored;
        // Replaces the parameter's own %.2f, which has too few decimals for 40.125; %g keeps six
        // significant digits and shows it whole.
        EXPECT_EQ(target->toString(L"%g"), c.value);
    }
    // No scope object undoes the language override, so it is reset by hand for later tests.
    platform::resources::setLanguageOverride("");
}

} // namespace
