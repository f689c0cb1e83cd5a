#pragma once

#include "platform/system/Export.h"

#include <string>

namespace KV_COMMONGUI {

// What a parameter cell tells its data host: its value changed (set) or was undone (not set).
class ORVANTA_EXPORT IGridItemClient {
public:
    virtual ~IGridItemClient() = default;
    virtual void onGridItemModified(const std::wstring& key, bool set) = 0;
};

} // namespace KV_COMMONGUI
