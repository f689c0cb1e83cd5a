#pragma once

// The three security dialogs: Change Password (template 131), Log In (132) and Change User List
// (1537), run modally by the security manager with the core's resources current. GUI thread.
// Failures of the user table leave the dialog as ArchiveException.

#include "appcore/database/CUserDatabase.h"
#include "appcore/dialogs/CSecMgrCombo.h"
#include "platform/ui/CDialog.h"

#include <string>

class CSecurityManager;

class CSecMgrDlg : public platform::ui::CDialog {
public:
    enum Mode { kChangePassword = 0, kLogIn = 1, kChangeUserList = 2 };

    static constexpr platform::ui::UINT kChangePasswordTemplate = 131;
    static constexpr platform::ui::UINT kLogInTemplate = 132;
    static constexpr platform::ui::UINT kChangeUserListTemplate = 1537;

    static constexpr int kUserNameId = 1011;
    static constexpr int kPasswordId = 1012;
    static constexpr int kNewPasswordConfirmId = 1013; // Change Password
    static constexpr int kRemoveUserId = 1013;         // Change User List
    static constexpr int kPrivilegeId = 1014;
    static constexpr int kAddOrUpdateId = 1015;
    static constexpr int kPasswordConfirmId = 1016; // Change User List
    static constexpr int kMaxTextLength = 25;

    CSecMgrDlg(int mode, CSecurityManager& manager, platform::ui::CWnd* parent = nullptr);

    bool OnInitDialog() override;

protected:
    void OnOK() override;

private:
    static platform::ui::UINT templateOf(int mode);

    void initLogIn();
    void initUserList();
    void logIn();
    void changePassword();

    // Change User List
    void fillUserNames();
    void showUser(const std::wstring& name);
    void onNameSelected();
    void onNameEdited();
    void onAddOrUpdate();
    void onRemove();
    // False, after telling the user, when the operator may not change the user of that name.
    bool mayChange(const CUserDatabase::User& existing);
    // False, after telling the operator, when giving the existing user newLevel would leave no user
    // of the manager's level or above: nobody could then change the user list.
    bool keepsAManager(const CUserDatabase::User& existing, int newLevel);

    // Empties the password fields after a mismatch and says so.
    void refuseMismatch(int passwordId, int confirmId);

    int m_mode;
    CSecurityManager& m_manager;
    CSecMgrCombo m_userName;
};
