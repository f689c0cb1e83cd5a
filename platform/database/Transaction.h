#pragma once

#include "platform/system/Export.h"

namespace platform::database {

class Connection;

// A write transaction on a connection. It takes the write lock when it begins (BEGIN IMMEDIATE),
// so a second writer waits at the start, under the busy time-out, rather than failing halfway.
// Unless commit() succeeded, the destructor rolls everything back: an exception that leaves the
// scope leaves nothing behind in the file. The connection must outlive the transaction.
class ORVANTA_EXPORT Transaction {
public:
    explicit Transaction(Connection& connection);
    ~Transaction();

    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

    // Throws DatabaseError when the commit fails; the transaction is then rolled back on destruction.
    void commit();

private:
    Connection& m_connection;
    bool m_committed = false;
};

} // namespace platform::database
