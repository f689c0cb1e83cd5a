#pragma once

#include "platform/system/Export.h"

#include <algorithm>
#include <cstddef>
#include <memory>
#include <mutex>
#include <vector>

namespace ORVANTA_CMN {

// A list of clients of one kind (shared pointers): added at the end, removed by the object they
// point to. Copies copy the list. Guarded by its own lock, so a worker thread may walk it while the
// GUI thread adds or removes.
template <class Client>
class ORVANTA_EXPORT Registrar {
public:
    Registrar() = default;
    Registrar(const Registrar& other) : m_clients(other.snapshot()) {}
    Registrar& operator=(const Registrar& other) {
        if (this != &other) {
            auto copy = other.snapshot();
            std::lock_guard guard(m_lock);
            m_clients = std::move(copy);
        }
        return *this;
    }
    virtual ~Registrar() = default;

    void addClient(Client client) {
        std::lock_guard guard(m_lock);
        m_clients.push_back(std::move(client));
    }
    // Erases the first entry that points to the same object.
    void removeClient(const Client& client) {
        std::lock_guard guard(m_lock);
        auto it = std::find_if(m_clients.begin(), m_clients.end(),
                               [&](const Client& c) { return std::to_address(c) == std::to_address(client); });
        if (it != m_clients.end())
            m_clients.erase(it);
    }
    std::size_t getNumClients() const {
        std::lock_guard guard(m_lock);
        return m_clients.size();
    }
    // A copy of client i; empty when i is out of range.
    Client getClient(std::size_t i) const {
        std::lock_guard guard(m_lock);
        return i < m_clients.size() ? m_clients[i] : Client();
    }
    std::vector<Client> snapshot() const {
        std::lock_guard guard(m_lock);
        return m_clients;
    }

private:
    mutable std::mutex m_lock;
    std::vector<Client> m_clients;
};

} // namespace ORVANTA_CMN
