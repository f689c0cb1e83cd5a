/*
 * Keeps a map from key to entry and a vector of the same keys in acceptance order, and translates
 * between keys and position numbers. Adding and removing change both containers together, so a key
 * in the map stands in the vector exactly once. add and remove hand the connection they took out
 * to the caller.
 */
#include "hvxports/ConnectionTable.h"

#include "hvxports/HVXTCPServerConnection.h"
#include "hvxports/TCPLogin.h"
#include "utilities/StringUtilities.h"

#include <algorithm>

namespace HVXCMN {

std::wstring ConnectionTable::makeKey(const std::string& address, std::uint16_t port) {
    return StringToWString(address) + L"," + std::to_wstring(port);
}

std::shared_ptr<HVXTCPServerConnection> ConnectionTable::add(Entry entry) {
    // Must come before the emplace, which would leave an existing entry in place while the key
    // went into the order twice.
    std::shared_ptr<HVXTCPServerConnection> replaced = remove(entry.key);
    const std::wstring key = entry.key;
    m_entries.emplace(key, std::move(entry));
    m_order.push_back(key);
    return replaced;
}

std::shared_ptr<HVXTCPServerConnection> ConnectionTable::remove(const std::wstring& key) {
    const auto found = m_entries.find(key);
    if (found == m_entries.end())
        return nullptr;
    std::shared_ptr<HVXTCPServerConnection> connection = std::move(found->second.connection);
    m_entries.erase(found);
    m_order.erase(std::find(m_order.begin(), m_order.end(), key));
    return connection;
}

bool ConnectionTable::removeConnection(const std::wstring& key, const HVXTCPServerConnection& connection) {
    const auto found = m_entries.find(key);
    // The object is compared too, so a late call for a replaced connection leaves its successor
    // alone.
    if (found == m_entries.end() || found->second.connection.get() != &connection)
        return false;
    remove(key);
    return true;
}

const ConnectionTable::Entry* ConnectionTable::find(const std::wstring& key) const {
    const auto found = m_entries.find(key);
    return found == m_entries.end() ? nullptr : &found->second;
}

ConnectionTable::Entry* ConnectionTable::find(const std::wstring& key) {
    const auto found = m_entries.find(key);
    return found == m_entries.end() ? nullptr : &found->second;
}

std::wstring ConnectionTable::keyOf(long long number) const {
    // With three entries, 3 gives m_order[2]; 0 and 4 give an empty key.
    if (number < 1 || static_cast<unsigned long long>(number) > m_order.size())
        return {};
    return m_order[static_cast<std::size_t>(number - 1)];
}

std::wstring ConnectionTable::lastKey() const {
    return m_order.empty() ? std::wstring(tcplogin::kNoConnectionKey) : m_order.back();
}

std::int32_t ConnectionTable::numberOf(const std::wstring& key) const {
    const auto found = std::find(m_order.begin(), m_order.end(), key);
    return found == m_order.end() ? 0 : static_cast<std::int32_t>(found - m_order.begin()) + 1;
}

} // namespace HVXCMN
