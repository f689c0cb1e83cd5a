/*
 * Holds the name and level of the current user and opens a modal dialog for logging in, changing a
 * password or editing the user list. Each dialog gets this object and reaches the user table and
 * the instrument manager through it. The name and level are stored and copied together under one
 * lock.
 */
#include "appcore/security/CSecurityManager.h"

#include "appcore/common/CoreLibrary.h"
#include "appcore/database/ArchiveSingletons.h"
#include "appcore/database/CUserDatabase.h"
#include "appcore/dialogs/CSecMgrDlg.h"
#include "appcore/instruments/InstrumentManager.h"

namespace {

constexpr wchar_t kUnknownUser[] = L"Unknown";

} // namespace

CSecurityManager::CSecurityManager(CUserDatabase* users, InstrumentManager* instruments)
    : m_users(users), m_instruments(instruments) {}

CSecurityManager::~CSecurityManager() = default;

CUserDatabase& CSecurityManager::users() const {
    // The core's table is built after this object when the library loads: looked up on use.
    return m_users ? *m_users : APPCORE::userDatabase();
}

InstrumentManager& CSecurityManager::instruments() const {
    return m_instruments ? *m_instruments : *GetInstrumentManager();
}

void CSecurityManager::changePassword() {
    if (currentUser().name.empty())
        return;
    runDialog(CSecMgrDlg::kChangePassword);
}

void CSecurityManager::updateUserList() {
    // Nobody logged in also means kTechnicianLevel, so this one test turns away both cases.
    if (currentUser().level == kTechnicianLevel)
        return;
    runDialog(CSecMgrDlg::kChangeUserList);
}

void CSecurityManager::logIn() {
    runDialog(CSecMgrDlg::kLogIn);
}

void CSecurityManager::logOut() {
    // The user is cleared before the monitors are told, so one that asks for the name gets
    // "Unknown". The lock is free again by then.
    setCurrentUser({}, kTechnicianLevel);
    instruments().notifyMonitors();
}

std::wstring CSecurityManager::getUserName() {
    std::wstring name = currentUser().name;
    return name.empty() ? std::wstring(kUnknownUser) : name;
}

int CSecurityManager::getUserLevel() {
    return currentUser().level;
}

CSecurityManager::CurrentUser CSecurityManager::currentUser() const {
    std::lock_guard lock(m_mutex);
    return m_current;
}

void CSecurityManager::setCurrentUser(std::wstring name, int level) {
    std::lock_guard lock(m_mutex);
    m_current = CurrentUser{std::move(name), level};
}

void CSecurityManager::runDialog(int mode) {
    CSecMgrDlg dialog(mode, *this);
    APPCORE::CoreResourceScope resources;
    dialog.DoModal();
}
