/*
 * Builds the what() text once, at construction, from the message, the code and any statement text,
 * while each part is also kept separately for callers to query.
 */
#include "platform/database/DatabaseError.h"

namespace platform::database {

namespace {

std::string describe(int code, const std::string& message, const std::string& sql) {
    std::string text = message + " (code " + std::to_string(code) + ")";
    if (!sql.empty())
        text += " in: " + sql;
    return text;
}

} // namespace

DatabaseError::DatabaseError(int code, const std::string& message, const std::string& sql)
    : std::runtime_error(describe(code, message, sql)), m_code(code), m_message(message), m_sql(sql) {}

} // namespace platform::database
