#include "appcore/dialogs/CSecMgrDlg.h"

#include "appcore/common/CoreLibrary.h"
#include "appcore/common/TextConversion.h"
#include "appcore/dialogs/SubclassedControl.h"
#include "appcore/instruments/InstrumentManager.h"
#include "appcore/security/CSecurityManager.h"
#include "appcore/security/PasswordHash.h"
#include "platform/system/Format.h"
#include "platform/system/Registry.h"
#include "platform/ui/CComboBox.h"
#include "platform/ui/CEdit.h"
#include "platform/ui/MessageBox.h"

#include <limits>
#include <locale>
#include <vector>

namespace ui = platform::ui;

namespace {

constexpr unsigned kServiceAccountString = 280;
constexpr unsigned kTechnicianString = 281;
constexpr unsigned kManagerString = 282;
constexpr unsigned kConfirmRemoveString = 283;   // "Are you sure you wish to remove %s?"
constexpr unsigned kMismatchString = 284;        // the confirmation differs from the password
constexpr unsigned kLevelTooHighString = 285;    // the user's level is above the operator's
constexpr unsigned kLastManagerString = 286;     // the change would leave no manager

// The level a removed user is counted with.
constexpr int kRemovedLevel = 0;

// Entries of the privilege list, in the order they are added.
constexpr int kTechnicianEntry = 0;
constexpr int kManagerEntry = 1;

// The hash of the service account's password; empty when the machine has none.
std::wstring serviceCredential() {
    std::wstring hash;
    if (platform::registry::readString(platform::registry::kLocalMachine, CSecurityManager::kServiceCredentialKey,
                                       CSecurityManager::kServiceCredentialValue, &hash) != platform::registry::kSuccess)
        return {};
    return hash;
}

// What the table keeps for a password: nothing for an empty one, else its hash.
std::wstring storedForm(const std::wstring& password) {
    return password.empty() ? std::wstring() : APPCORE::PasswordHash::hash(password);
}

// Whether the typed password (trimmed) opens the stored one. A user without a stored password logs
// in with an empty one only. needsRewrite: the stored password was kept in the clear.
bool passwordMatches(const std::wstring& stored, const std::wstring& typed, bool& needsRewrite) {
    needsRewrite = false;
    if (stored.empty())
        return typed.empty();
    if (APPCORE::PasswordHash::isHash(stored))
        return APPCORE::PasswordHash::verify(stored, typed);
    // Written by an older version in the clear; compared as it always was, without regard to case.
    if (APPCORE::PasswordHash::upperCased(stored) != APPCORE::PasswordHash::upperCased(typed))
        return false;
    needsRewrite = true;
    return true;
}

} // namespace

ui::UINT CSecMgrDlg::templateOf(int mode) {
    switch (mode) {
    case kChangePassword:
        return kChangePasswordTemplate;
    case kChangeUserList:
        return kChangeUserListTemplate;
    default:
        return kLogInTemplate;
    }
}

CSecMgrDlg::CSecMgrDlg(int mode, CSecurityManager& manager, ui::CWnd* parent)
    : CDialog(templateOf(mode), parent), m_mode(mode), m_manager(manager) {
    if (m_mode == kChangeUserList) {
        onControl(kUserNameId, ui::CBN_SELCHANGE, [this] { onNameSelected(); });
        onControl(kUserNameId, ui::CBN_EDITCHANGE, [this] { onNameEdited(); });
        onControl(kAddOrUpdateId, ui::BN_CLICKED, [this] { onAddOrUpdate(); });
        onControl(kRemoveUserId, ui::BN_CLICKED, [this] { onRemove(); });
    }
}

bool CSecMgrDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    for (int id : {kPasswordId, kNewPasswordConfirmId, kPasswordConfirmId}) {
        if (auto* edit = GetDlgItemAs<ui::CEdit>(id))
            edit->LimitText(kMaxTextLength);
    }
    APPCORE::subclassControl(m_userName, kUserNameId, *this);
    if (m_mode == kLogIn)
        initLogIn();
    else if (m_mode == kChangeUserList)
        initUserList();
    return true;
}

void CSecMgrDlg::OnOK() {
    if (m_mode == kLogIn)
        logIn();
    else if (m_mode == kChangePassword)
        changePassword();
    else
        CDialog::OnOK();
}

// ---- Log In ----

void CSecMgrDlg::initLogIn() {
    std::vector<std::wstring> names;
    m_manager.users().ListUsersBelow(names, CSecurityManager::kServiceLevel);
    for (const std::wstring& name : names)
        m_userName.AddString(name);
    if (!serviceCredential().empty())
        m_userName.AddString(APPCORE::LoadCoreString(kServiceAccountString));
    if (m_userName.SelectString(-1, m_manager.getUserName()) == ui::CB_ERR)
        m_userName.SetCurSel(0);
    // The name is chosen already: the user types the password straight away.
    GotoDlgCtrl(GetDlgItem(kPasswordId));
}

void CSecMgrDlg::logIn() {
    const std::wstring name = APPCORE::trimmed(m_userName.GetWindowText());
    const std::wstring password = APPCORE::trimmed(GetDlgItemText(kPasswordId));

    bool admitted = false;
    CUserDatabase::User user;
    if (name == APPCORE::LoadCoreString(kServiceAccountString)) {
        // The service account's name is reserved: the table is not consulted for it.
        const std::wstring credential = serviceCredential();
        if (!credential.empty() && APPCORE::PasswordHash::verify(credential, password)) {
            user = CUserDatabase::User{name, {}, CSecurityManager::kServiceLevel};
            admitted = true;
        }
    } else {
        user.name = name;
        m_manager.users().FindUser(user);
        bool needsRewrite = false;
        if (!user.name.empty() && user.name == name && passwordMatches(user.password, password, needsRewrite)) {
            if (needsRewrite)
                m_manager.users().StoreUser(CUserDatabase::User{user.name, storedForm(password), user.level});
            admitted = true;
        }
    }
    if (!admitted) {
        ui::MessageBeep(ui::MB_OK);
        SetDlgItemText(kPasswordId, L"");
        return;
    }
    m_manager.setCurrentUser(user.name, user.level);
    m_manager.instruments().notifyMonitors();
    EndDialog(ui::IDOK);
}

// ---- Change Password ----

void CSecMgrDlg::changePassword() {
    const std::wstring password = APPCORE::trimmed(GetDlgItemText(kPasswordId));
    const std::wstring confirmation = APPCORE::trimmed(GetDlgItemText(kNewPasswordConfirmId));
    if (password != confirmation) {
        refuseMismatch(kPasswordId, kNewPasswordConfirmId);
        return;
    }
    const CSecurityManager::CurrentUser current = m_manager.currentUser();
    m_manager.users().StoreUser(CUserDatabase::User{current.name, storedForm(password), current.level});
    EndDialog(ui::IDOK);
}

void CSecMgrDlg::refuseMismatch(int passwordId, int confirmId) {
    ui::AfxMessageBox(APPCORE::LoadCoreString(kMismatchString), ui::MB_OK);
    SetDlgItemText(passwordId, L"");
    SetDlgItemText(confirmId, L"");
    GotoDlgCtrl(GetDlgItem(passwordId));
}

// ---- Change User List ----

void CSecMgrDlg::initUserList() {
    m_userName.LimitText(kMaxTextLength);
    const int level = m_manager.currentUser().level;
    auto* privileges = GetDlgItemAs<ui::CComboBox>(kPrivilegeId);
    if (level > CSecurityManager::kTechnicianLevel)
        privileges->AddString(APPCORE::LoadCoreString(kTechnicianString));
    if (level > CSecurityManager::kManagerLevel)
        privileges->AddString(APPCORE::LoadCoreString(kManagerString));
    fillUserNames();
    m_userName.SetCurSel(0);
    showUser(m_userName.GetWindowText());
}

void CSecMgrDlg::fillUserNames() {
    m_userName.ResetContent();
    std::vector<std::wstring> names;
    m_manager.users().ListUsersBelow(names, m_manager.currentUser().level);
    for (const std::wstring& name : names)
        m_userName.AddString(name);
}

void CSecMgrDlg::showUser(const std::wstring& name) {
    CUserDatabase::User user;
    user.name = name;
    m_manager.users().FindUser(user);
    // Stored passwords are never shown: the fields stay empty, and an update that leaves them empty
    // keeps the password the user has.
    SetDlgItemText(kPasswordId, L"");
    SetDlgItemText(kPasswordConfirmId, L"");
    const bool found = !user.name.empty();
    GetDlgItemAs<ui::CComboBox>(kPrivilegeId)
        ->SetCurSel(found && user.level == CSecurityManager::kManagerLevel ? kManagerEntry : kTechnicianEntry);
}

void CSecMgrDlg::onNameSelected() {
    const int selected = m_userName.GetCurSel();
    if (selected != ui::CB_ERR)
        showUser(m_userName.GetLBText(selected));
}

void CSecMgrDlg::onNameEdited() {
    showUser(m_userName.GetWindowText());
}

bool CSecMgrDlg::mayChange(const CUserDatabase::User& existing) {
    if (existing.name.empty() || existing.level <= m_manager.currentUser().level)
        return true;
    ui::MessageBeep(ui::MB_OK);
    ui::AfxMessageBox(APPCORE::LoadCoreString(kLevelTooHighString), ui::MB_OK | ui::MB_ICONWARNING);
    return false;
}

bool CSecMgrDlg::keepsAManager(const CUserDatabase::User& existing, int newLevel) {
    const int manager = CSecurityManager::kManagerLevel;
    if (existing.name.empty() || existing.level < manager || newLevel >= manager)
        return true;
    // Users of the manager's level or above: all users less those below it.
    std::vector<std::wstring> all;
    std::vector<std::wstring> below;
    m_manager.users().ListUsersBelow(all, std::numeric_limits<int>::max());
    m_manager.users().ListUsersBelow(below, manager);
    if (all.size() - below.size() > 1)
        return true;
    ui::MessageBeep(ui::MB_OK);
    ui::AfxMessageBox(APPCORE::LoadCoreString(kLastManagerString), ui::MB_OK | ui::MB_ICONWARNING);
    return false;
}

void CSecMgrDlg::onAddOrUpdate() {
    const std::wstring name = APPCORE::trimmed(m_userName.GetWindowText());
    const std::wstring password = APPCORE::trimmed(GetDlgItemText(kPasswordId));
    const std::wstring confirmation = APPCORE::trimmed(GetDlgItemText(kPasswordConfirmId));
    const int level = GetDlgItemAs<ui::CComboBox>(kPrivilegeId)->GetCurSel() == kManagerEntry
                          ? CSecurityManager::kManagerLevel
                          : CSecurityManager::kTechnicianLevel;
    if (name.empty())
        return;
    if (password != confirmation) {
        refuseMismatch(kPasswordId, kPasswordConfirmId);
        return;
    }
    CUserDatabase::User existing;
    existing.name = name;
    m_manager.users().FindUser(existing);
    if (!mayChange(existing) || !keepsAManager(existing, level))
        return;
    // Empty fields on an existing user change only the level: its stored password is never shown.
    const bool keepPassword = !existing.name.empty() && password.empty();
    m_manager.users().StoreUser(
        CUserDatabase::User{name, keepPassword ? existing.password : storedForm(password), level});
    fillUserNames();
    m_userName.SetWindowText(name);
    showUser(name);
}

void CSecMgrDlg::onRemove() {
    const std::wstring name = APPCORE::trimmed(m_userName.GetWindowText());
    if (name.empty())
        return;
    CUserDatabase::User existing;
    existing.name = name;
    m_manager.users().FindUser(existing);
    if (!mayChange(existing) || !keepsAManager(existing, kRemovedLevel))
        return;
    const std::wstring question =
        platform::format::formatW(std::locale(), APPCORE::LoadCoreString(kConfirmRemoveString), name);
    if (ui::AfxMessageBox(question, ui::MB_OKCANCEL | ui::MB_ICONWARNING) != ui::IDOK)
        return;
    m_manager.users().RemoveUser(name);
    fillUserNames();
    m_userName.SetCurSel(0);
    showUser(m_userName.GetWindowText());
}
