/*
 * Looks up and filters the entries of one parameter table under a recursive lock that several
 * models can hold in common. The public lookup takes the lock itself, while selectParameters
 * relies on its caller to hold it, so that the selection and whatever the caller does with the
 * result form one locked step.
 */
#include "tlx60/model/DataModelBase.h"

#include <algorithm>
#include <utility>

namespace TLX60 {

DataModelBase::DataModelBase() : m_mutex(std::make_shared<std::recursive_mutex>()) {}

// A null mutex gives the model a lock of its own, so m_mutex is never empty and lock() can
// dereference it unchecked.
DataModelBase::DataModelBase(std::shared_ptr<std::recursive_mutex> mutex)
    : m_mutex(mutex ? std::move(mutex) : std::make_shared<std::recursive_mutex>()) {}

DataModelBase::~DataModelBase() = default;

std::shared_ptr<ORVANTA_CMN::IConfigParameter> DataModelBase::getParameter(const std::wstring& key) const {
    const Lock guard = lock();
    const auto found = m_parameters.find(key);
    return found == m_parameters.end() ? nullptr : found->second;
}

DataModelBase::Lock DataModelBase::lock() const {
    return Lock(*m_mutex);
}

DataModelBase::Lock DataModelBase::lock(std::try_to_lock_t) const {
    return Lock(*m_mutex, std::try_to_lock);
}

std::vector<std::shared_ptr<ORVANTA_CMN::IConfigParameter>>
DataModelBase::selectParameters(const std::wstring& classification,
                                ORVANTA_CMN::UserAccessLevel level) const {
    std::vector<std::shared_ptr<ORVANTA_CMN::IConfigParameter>> selected;
    for (const auto& [key, parameter] : m_parameters) {
        const std::wstring& own = parameter->itemDescription().classification;
        const bool classified = classification.empty() ? own != kMiscellaneous : own == classification;
        if (classified && parameter->userAccessLevel() <= level)
            selected.push_back(parameter);
    }
    // Equal ids keep the table's order.
    std::stable_sort(selected.begin(), selected.end(),
                     [](const auto& a, const auto& b) { return a->id() < b->id(); });
    return selected;
}

} // namespace TLX60
