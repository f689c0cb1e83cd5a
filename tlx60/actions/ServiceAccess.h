#pragma once

#include "framework/SecurityLevel.h"
#include "platform/system/Export.h"

#include <functional>
#include <string>

namespace TLX60 {

// The rule that only a service user (level 100) may change what identifies an instrument (its
// serial number) or start its boot loader: a wrong value there can make an instrument unusable or
// untraceable. Any thread.
class ORVANTA_EXPORT ServiceAccess {
public:
    // True when the logged-in user has service level.
    static bool granted();
    // The message shown when the user has not.
    static std::wstring refusalMessage();

    // Where the level comes from: the client-side security manager unless a source is set. Tests set
    // one; an empty function restores the security manager.
    static void setLevelSource(std::function<ORVANTA_CMN::SecurityLevel()> source);
};

} // namespace TLX60
