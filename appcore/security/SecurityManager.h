#pragma once

// The current user of the program and the security dialogs, reached through GetSecurityManager.
// Levels: 10 technician, 50 manager, 100 service; nobody logged in counts as 10.
// The order of the operations is shared by separately built modules and must not change.

#include "platform/system/Export.h"

#include <string>

class SecurityManager {
public:
    virtual void changePassword() = 0;
    virtual void updateUserList() = 0;
    virtual void logIn() = 0;
    virtual void logOut() = 0;
    // "Unknown" when nobody is logged in.
    virtual std::wstring getUserName() = 0;
    virtual int getUserLevel() = 0;
    virtual ~SecurityManager() = default;
};

// The application core's security manager; the same object on every call, from any thread.
extern "C" ORVANTA_EXPORT SecurityManager* GetSecurityManager();
