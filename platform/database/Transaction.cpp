#include "platform/database/Transaction.h"

#include "platform/database/Connection.h"

namespace platform::database {

Transaction::Transaction(Connection& connection) : m_connection(connection) {
    m_connection.execute("BEGIN IMMEDIATE;");
}

Transaction::~Transaction() {
    // Some errors (a full disk, an interrupt) end the transaction inside SQLite already; a rollback
    // then would only fail. A rollback that fails for another reason cannot be reported from a
    // destructor, and closing the connection rolls back the open transaction anyway.
    if (m_committed || !m_connection.inTransaction())
        return;
    try {
        m_connection.execute("ROLLBACK;");
    } catch (...) {
    }
}

void Transaction::commit() {
    m_connection.execute("COMMIT;");
    m_committed = true;
}

} // namespace platform::database
