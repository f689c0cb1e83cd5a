#pragma once

// Stands in for the security manager until the one with users and dialogs is built: nobody is ever
// logged in, so the name is empty and the level that of a technician; the dialogs do nothing.

#include "appcore/SecurityManager.h"

class SecurityManagerStandIn final : public SecurityManager {
public:
    static constexpr int kTechnicianLevel = 10;

    void changePassword() override {}
    void updateUserList() override {}
    void logIn() override {}
    void logOut() override {}
    std::wstring getUserName() override { return {}; }
    int getUserLevel() override { return kTechnicianLevel; }
};
