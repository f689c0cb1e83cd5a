/*
 * Keeps a list of action names with their user levels and finds entries by a linear search in
 * which the first match counts. The instance methods take the table's lock themselves, and it is
 * not recursive, so code that holds Lock() must not call them.
 */
#include "legacy/actions/CActionSecuritiesArray.h"

#include "viscocommon/InvalidException.h"

#include <algorithm>

namespace LX_41 {

void CActionSecuritiesArray::Assign(std::vector<CActionSecurity> entries) {
    std::lock_guard guard(m_lock);
    m_entries = std::move(entries);
}

std::vector<CActionSecurity> CActionSecuritiesArray::Entries() const {
    std::lock_guard guard(m_lock);
    // Returns a copy, so the caller can go through it without the lock and sees no later change.
    return m_entries;
}

std::size_t CActionSecuritiesArray::Size() const {
    std::lock_guard guard(m_lock);
    return m_entries.size();
}

std::optional<int> CActionSecuritiesArray::Level(const std::wstring& name) const {
    std::lock_guard guard(m_lock);
    auto it = std::find_if(m_entries.begin(), m_entries.end(), [&](const auto& e) { return e.name == name; });
    return it == m_entries.end() ? std::nullopt : std::optional<int>(it->level);
}

bool CActionSecuritiesArray::SetLevel(const std::wstring& name, int level) {
    std::lock_guard guard(m_lock);
    auto it = std::find_if(m_entries.begin(), m_entries.end(), [&](const auto& e) { return e.name == name; });
    if (it == m_entries.end())
        return false;
    it->level = level;
    return true;
}

bool CActionSecuritiesArray::SetAdjustableLevel(const std::wstring& name, int level) {
    if (level != 10 && level != 50 && level != 100)
        return false;
    std::lock_guard guard(m_lock);
    auto it = std::find_if(m_entries.begin(), m_entries.end(), [&](const auto& e) { return e.name == name; });
    // The first entry of the name decides: a later adjustable one of the same name is not tried.
    if (it == m_entries.end() || !it->adjustable)
        return false;
    it->level = level;
    return true;
}

void CActionSecuritiesArray::SetLevels(const std::vector<int>& levels) {
    std::lock_guard guard(m_lock);
    // Stops at the shorter of the two lists: three levels for five entries leave the last two as
    // they were.
    for (std::size_t i = 0; i < levels.size() && i < m_entries.size(); ++i)
        m_entries[i].level = levels[i];
}

int CActionSecuritiesArray::LevelOf(const std::wstring& name) const {
    if (auto level = Level(name))
        return *level;
    throw InvalidException();
}

int CActionSecuritiesArray::RequiredLevel(const CActionSecuritiesArray& config, const CActionSecuritiesArray& service,
                                          const std::wstring& name) {
    // The tables are locked one after the other, never together. A name with 50 in the first and
    // 100 in the second yields 50.
    if (auto level = config.Level(name))
        return *level;
    return service.Level(name).value_or(0);
}

} // namespace LX_41
