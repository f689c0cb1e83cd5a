/*
 * Defines the petroleum waxes test method as a thin layer over KVTestMethod. create hands the
 * caller's parameters to the constructor, which passes them to the base class with a freshly built
 * description and the user-definable flag. GetOriginalMethodDescription builds the record anew, so
 * it carries the string-table texts and not a name the user has given.
 */
#include "kincore/PetroleumWaxesMethod.h"

#include "kincore/KincoreStrings.h"

#include <utility>

namespace KV_COMMON {

namespace {
namespace petroleumwaxes {
// Matching by name, as RetrieveRankedMethodDescriptions does, compares this text exactly with the
// instrument's item keys, so it is a literal and not a string-table entry.
constexpr const wchar_t* kInternalName = L"PetroleumWaxes";
constexpr unsigned kNameId = 612;
constexpr unsigned kDescriptionId = 613;
constexpr bool kUserDefinable = true;
} // namespace petroleumwaxes
} // namespace

PetroleumWaxesMethod::PetroleumWaxesMethod(std::shared_ptr<ORVANTA_CMN::IConfigurable> parameters)
    : KVTestMethod(methodDescription(), std::move(parameters), petroleumwaxes::kUserDefinable) {}

PetroleumWaxesMethod::PetroleumWaxesMethod(const PetroleumWaxesMethod& other) = default;
PetroleumWaxesMethod& PetroleumWaxesMethod::operator=(const PetroleumWaxesMethod& other) = default;
PetroleumWaxesMethod::~PetroleumWaxesMethod() = default;

std::shared_ptr<ITestMethod> PetroleumWaxesMethod::create(std::shared_ptr<ORVANTA_CMN::IConfigurable> parameters) {
    return std::make_shared<PetroleumWaxesMethod>(std::move(parameters));
}

ORVANTA_CMN::ActionDescription PetroleumWaxesMethod::methodDescription() {
    return ORVANTA_CMN::ActionDescription{
        .extraText1 = {},
        .description = LoadKincoreString(petroleumwaxes::kDescriptionId),
        .extraText2 = {},
        .name = petroleumwaxes::kInternalName,
        .displayName = LoadKincoreString(petroleumwaxes::kNameId),
        .actionType = ORVANTA_CMN::ActionDescription::kTestType,
        .number = RANK,
    };
}

ORVANTA_CMN::ActionDescription PetroleumWaxesMethod::GetOriginalMethodDescription() const {
    return methodDescription();
}

} // namespace KV_COMMON
