#pragma once

#include "platform/system/Export.h"

#include <stdexcept>
#include <string>

namespace platform::database {

// A failure reported by the database engine, or a misuse the layer refuses before reaching it.
// Carries the engine's extended result code, its message and the statement text (placeholders
// only: values are bound, never part of the text, so the text is safe to log).
class ORVANTA_EXPORT DatabaseError : public std::runtime_error {
public:
    DatabaseError(int code, const std::string& message, const std::string& sql = {});

    int code() const noexcept { return m_code; }
    // The primary result code (SQLITE_BUSY, SQLITE_CONSTRAINT, ...) without the extended bits.
    int primaryCode() const noexcept { return m_code & 0xff; }
    const std::string& message() const noexcept { return m_message; }
    const std::string& sql() const noexcept { return m_sql; }

private:
    int m_code;
    std::string m_message;
    std::string m_sql;
};

} // namespace platform::database
