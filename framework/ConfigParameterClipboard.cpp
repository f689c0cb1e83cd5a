/*
 * Keeps lists of shared parameter pointers by key in one map behind one mutex and hands them out
 * again, through a single static instance that every caller of the factory shares.
 */
#include "framework/ConfigParameterClipboard.h"

namespace ORVANTA_CMN {

ConfigParameterClipboard::ConfigParameterClipboard() = default;
ConfigParameterClipboard::~ConfigParameterClipboard() = default;

void ConfigParameterClipboard::copy(const std::wstring& key,
                                    const std::vector<std::shared_ptr<IConfigParameter>>& parameters) {
    // The list is copied before the lock is taken, so other threads do not wait for that
    // allocation, and a failed copy leaves the old entry in place.
    std::vector<std::shared_ptr<IConfigParameter>> stored(parameters);
    const std::lock_guard lock(m_lock);
    m_entries.insert_or_assign(key, std::move(stored));
}

void ConfigParameterClipboard::paste(const std::wstring& key,
                                     std::vector<std::shared_ptr<IConfigParameter>>& parameters) const {
    // The lock covers the assignment too, because the iterator and the list behind it could vanish
    // under a concurrent erase.
    const std::lock_guard lock(m_lock);
    const auto it = m_entries.find(key);
    if (it != m_entries.end())
        parameters = it->second;
}

bool ConfigParameterClipboard::isDataAvailable(const std::wstring& key) const {
    const std::lock_guard lock(m_lock);
    return m_entries.count(key) != 0;
}

void ConfigParameterClipboard::clearData(const std::wstring& key) {
    const std::lock_guard lock(m_lock);
    m_entries.erase(key);
}

void ConfigParameterClipboard::clearAll() {
    const std::lock_guard lock(m_lock);
    m_entries.clear();
}

} // namespace ORVANTA_CMN

ORVANTA_CMN::ConfigParameterClipboard* ConfigParameterClipboardFactory() {
    // Lives until the process exits; views on any thread may hold the pointer until then.
    static ORVANTA_CMN::ConfigParameterClipboard clipboard;
    return &clipboard;
}
