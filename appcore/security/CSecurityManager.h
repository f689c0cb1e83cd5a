#pragma once

// The application core's security manager: the current user (name and level) and the three
// security dialogs over the Users table. One process-wide instance (GetSecurityManager).
//
// Threads: the dialogs and logOut run on the GUI thread; getUserName, getUserLevel and currentUser
// may be called from any thread and read a snapshot taken under a lock, so a reader never sees the
// name of one user with the level of another.

#include "appcore/security/SecurityManager.h"

#include <mutex>
#include <string>

class CUserDatabase;
class InstrumentManager;

class CSecurityManager : public SecurityManager {
public:
    static constexpr int kTechnicianLevel = 10;
    static constexpr int kManagerLevel = 50;
    static constexpr int kServiceLevel = 100;

    // The built-in service account logs in only where this machine value (string, under the local
    // machine root) holds the hash of its password (PasswordHash::hash); without it there is no
    // built-in service log-in.
    static constexpr wchar_t kServiceCredentialKey[] = L"SOFTWARE\\HalvexInstrument\\ORVANTA\\2.0";
    static constexpr wchar_t kServiceCredentialValue[] = L"Service Credential";

    struct CurrentUser {
        std::wstring name; // empty when nobody is logged in
        int level = kTechnicianLevel;
    };

    // The user table and the instrument manager (whose monitors hear of each log-in and log-out)
    // default to the core's.
    explicit CSecurityManager(CUserDatabase* users = nullptr, InstrumentManager* instruments = nullptr);

    void changePassword() override;
    void updateUserList() override;
    void logIn() override;
    void logOut() override;
    // "Unknown" when nobody is logged in.
    std::wstring getUserName() override;
    int getUserLevel() override;
    ~CSecurityManager() override;

    CurrentUser currentUser() const;
    // GUI thread, by the log-in dialog: the new current user. Monitors are not told here.
    void setCurrentUser(std::wstring name, int level);

    CUserDatabase& users() const;
    InstrumentManager& instruments() const;

private:
    void runDialog(int mode);

    CUserDatabase* m_users;
    InstrumentManager* m_instruments;
    mutable std::mutex m_mutex; // guards m_current
    CurrentUser m_current;
};
