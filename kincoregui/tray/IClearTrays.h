#pragma once

// Clears every tray of a tray manager after asking the user; offered to the sample lists.

#include "platform/system/Export.h"

namespace KV_COMMONGUI {

class ORVANTA_EXPORT IClearTrays {
public:
    virtual ~IClearTrays() = default;
    virtual void clearTrays() = 0;
};

} // namespace KV_COMMONGUI
