/*
 * Gives a test method its description and passes parameter requests on to a shared parameter
 * source. Values set by key go through the range check of the drop criteria before they reach a
 * parameter. Renaming by the user starts from the built-in description each time, which derived
 * methods supply through a virtual method.
 */
#include "kincore/KVTestMethod.h"

#include "kincore/KVDropCriteria.h"

#include <algorithm>
#include <typeinfo>
#include <utility>

namespace KV_COMMON {

namespace {
// The kind and identifier of a method that has no built-in description of its own.
constexpr std::int32_t kBaseKind = 1;
} // namespace

KVTestMethod::KVTestMethod(const ORVANTA_CMN::ActionDescription& description,
                           std::shared_ptr<ORVANTA_CMN::IConfigurable> parameters, bool userDefinable)
    : m_parameters(std::move(parameters)), m_description(description), m_userDefinable(userDefinable) {}

KVTestMethod::KVTestMethod(const KVTestMethod& other) = default;

KVTestMethod& KVTestMethod::operator=(const KVTestMethod& other) {
    if (this != &other) {
        m_parameters = other.m_parameters;
        m_description = other.m_description;
        m_userDefinable = other.m_userDefinable;
    }
    return *this;
}

KVTestMethod::~KVTestMethod() = default;

const ORVANTA_CMN::ActionDescription& KVTestMethod::description() const {
    return m_description;
}

bool KVTestMethod::isUserDefinable() const {
    return m_userDefinable;
}

// The parameter is looked up at index 0. An unknown key changes nothing, and neither does a
// refused value, such as 25 for "Max Determinations", whose limit is 20; the caller isn't told in
// either case.
void KVTestMethod::setParameterValue(const std::wstring& key, const std::wstring& value) {
    if (const std::shared_ptr<ORVANTA_CMN::IConfigParameter> parameter = getConfigParameter(key, 0))
        KVDropCriteria::setCheckedValue(*parameter, value);
}

void KVTestMethod::classifications(std::vector<std::wstring>& out) const {
    std::vector<ORVANTA_CMN::ItemDescription> items;
    configParameters(items, std::wstring(), ORVANTA_CMN::UserAccessLevel3, 0);
    // The search covers out as it grows, including what the caller had put there: items classed A,
    // B, A add A and B once each.
    for (const ORVANTA_CMN::ItemDescription& item : items) {
        if (!item.classification.empty() &&
            std::find(out.begin(), out.end(), item.classification) == out.end())
            out.push_back(item.classification);
    }
}

void KVTestMethod::configParameters(std::vector<ORVANTA_CMN::ItemDescription>& out,
                                    const std::wstring& classification, ORVANTA_CMN::UserAccessLevel level,
                                    std::uint8_t index) const {
    if (m_parameters)
        m_parameters->configParameters(out, classification, level, index);
}

std::shared_ptr<ORVANTA_CMN::IConfigParameter> KVTestMethod::getConfigParameter(const std::wstring& key,
                                                                                std::uint8_t index) const {
    // An empty result stands for a missing source, and setParameterValue relies on it to do
    // nothing then.
    return m_parameters ? m_parameters->getConfigParameter(key, index) : nullptr;
}

ORVANTA_CMN::IChild& KVTestMethod::retrieveChild(const std::wstring&) {
    // A method without parameters has no child: fail the way a source that is no child fails.
    if (!m_parameters)
        throw std::bad_cast();
    // The cast to a reference throws instead of giving null. The child returned is the source
    // itself, so it lives only as long as the source does.
    return dynamic_cast<ORVANTA_CMN::IChild&>(*m_parameters);
}

void KVTestMethod::addMethodUserInfo(const std::wstring& name, const std::wstring& description) {
    if (!m_userDefinable)
        return;
    // Starting from the built-in texts and not from the current ones keeps an earlier renaming
    // from lingering: after a name with a description, a call with only a name brings the built-in
    // description back.
    const ORVANTA_CMN::ActionDescription original = GetOriginalMethodDescription();
    std::wstring displayName = original.displayName;
    std::wstring descriptionText = original.description;
    // A description given without a name is ignored, and both texts return to the built-in ones.
    if (!name.empty()) {
        displayName = name;
        if (!description.empty())
            descriptionText = description;
    }
    m_description = ORVANTA_CMN::ActionDescription{
        .extraText1 = {},
        .description = std::move(descriptionText),
        .extraText2 = {},
        .name = original.name,
        .displayName = std::move(displayName),
        .actionType = original.actionType,
        .number = original.number,
    };
}

// A user-definable method with a name of its own has to override this, because addMethodUserInfo
// takes internal name, kind and number from the result and replaces the current ones with them.
ORVANTA_CMN::ActionDescription KVTestMethod::GetOriginalMethodDescription() const {
    ORVANTA_CMN::ActionDescription description;
    description.actionType = kBaseKind;
    description.number = 0;
    return description;
}

} // namespace KV_COMMON
