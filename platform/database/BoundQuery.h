#pragma once

#include "platform/database/Value.h"

#include <string>
#include <vector>

namespace platform::database {

// A statement with its values beside it, the form in which queries cross library boundaries.
// The text holds placeholders ("?", "?NNN" or ":name") and never values pasted in; values[i]
// binds to parameter i + 1.
struct BoundQuery {
    std::string sql;
    std::vector<Value> values;
};

} // namespace platform::database
