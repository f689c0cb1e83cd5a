#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace HVXCMN {

class HVXTCPServerConnection;

// The connections of a TCP server port by key (remote address as dotted text, a comma, remote port),
// with the order in which they were accepted. A connection's number is its position in that order,
// from 1: it is worked out when asked for, so neither an accept nor a removal touches the other
// connections. Not locked: the port guards it. Internal to the port library.
class ConnectionTable {
public:
    struct Entry {
        std::string address; // remote address, dotted text
        std::uint16_t port = 0;
        std::wstring key;
        std::shared_ptr<HVXTCPServerConnection> connection;
        bool loggedIn = false; // the port has taken its login
        bool evicted = false;  // it gave way to a newer connection, and it is closing
        bool tookIdlePlace = false; // it logged in in the place of the connection idle the longest
        std::chrono::steady_clock::time_point accepted;
    };

    static std::wstring makeKey(const std::string& address, std::uint16_t port);

    // Appends the entry as the last accepted connection. An ended connection that had the same key
    // (the client's system reused the port) is taken out first and returned, for the caller to close.
    std::shared_ptr<HVXTCPServerConnection> add(Entry entry);
    // Erases the entry of the key; the connections after it move up one number. The erased
    // connection, or null when the key has none.
    std::shared_ptr<HVXTCPServerConnection> remove(const std::wstring& key);
    // Erases the entry of the key only when it holds this connection; whether it did.
    bool removeConnection(const std::wstring& key, const HVXTCPServerConnection& connection);

    std::size_t size() const { return m_order.size(); }
    const Entry* find(const std::wstring& key) const;
    Entry* find(const std::wstring& key);
    // The key of the connection with that number; empty when there is none.
    std::wstring keyOf(long long number) const;
    // The key of the last accepted connection, or the no-connection key.
    std::wstring lastKey() const;
    // The number of the key's connection; 0 when there is none.
    std::int32_t numberOf(const std::wstring& key) const;

    template <class Function> void forEach(Function&& function) const {
        for (const std::wstring& key : m_order)
            function(m_entries.at(key));
    }
    // The earliest accepted entry that satisfies the predicate; null when none does.
    template <class Predicate> Entry* findFirst(Predicate&& predicate) {
        for (const std::wstring& key : m_order) {
            Entry& entry = m_entries.at(key);
            if (predicate(static_cast<const Entry&>(entry)))
                return &entry;
        }
        return nullptr;
    }

private:
    std::map<std::wstring, Entry> m_entries;
    std::vector<std::wstring> m_order;
};

} // namespace HVXCMN
