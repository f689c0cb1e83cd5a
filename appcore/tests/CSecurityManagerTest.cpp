/*
 * Runs log-in, log-out, password change and user list editing through the dialogs of the shared
 * security manager, against the Users table of a test archive. A test inserts its rows, then lets
 * logIn or editUsers answer the dialogs through a modal hook, and finally compares the stored
 * rows, the message texts and the manager's current name and level. Since the manager, the table
 * and the service credential outlive a single test, SetUp clears all three first.
 */
#include "appcore/security/CSecurityManager.h"

#include "appcore/instruments/InstrumentManager.h"
#include "appcore/instruments/ViscometerArrayMonitor.h"
#include "appcore/security/PasswordHash.h"
#include "appcore/tests/ArchiveTestSupport.h"
#include "platform/database/Statement.h"
#include "platform/system/Registry.h"
#include "platform/system/Resources.h"
#include "platform/ui/CComboBox.h"
#include "platform/ui/CDialog.h"
#include "platform/ui/ModalHook.h"

#include <QApplication>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace {

namespace ui = platform::ui;
namespace db = platform::database;
using APPCORE::PasswordHash;

constexpr int kLogInTemplate = 132;
constexpr int kChangePasswordTemplate = 131;
constexpr int kUserListTemplate = 1537;
constexpr int kUserName = 1011;
constexpr int kPassword = 1012;
constexpr int kNewPasswordConfirm = 1013;
// Has the same number as kNewPasswordConfirm. The two belong to different dialogs, so an id means
// something only together with its template.
constexpr int kRemoveUser = 1013;
constexpr int kPrivilege = 1014;
constexpr int kAddOrUpdate = 1015;
constexpr int kPasswordConfirm = 1016;

constexpr wchar_t kServiceName[] = L"Service";
// This text and the two below are compared whole with what the message boxes show, so a change of
// wording in the dialogs has to be made here too.
constexpr wchar_t kMismatchText[] = L"The text you entered to confirm your new password does not match your new password. "
                                    L"Please enter and confirm your new password.";
constexpr wchar_t kLastManagerText[] =
    L"At least one user must keep the Manager privilege level: otherwise nobody could change the user list.";
constexpr wchar_t kLevelRefusedText[] = L"You cannot change or remove a user whose privilege level is above your own.";

// One stored user as read back by rows(). The password is the column's raw text, which may be a
// hash, clear text or empty.
struct Row {
    std::wstring password;
    int level = 0;
};

// The result is dereferenced unchecked, so the id must name a combo box of the dialog that is
// open.
ui::CComboBox& combo(ui::CWnd& dialog, int id) {
    return *dialog.GetDlgItemAs<ui::CComboBox>(id);
}

std::vector<std::wstring> entries(ui::CWnd& dialog, int id) {
    std::vector<std::wstring> texts;
    for (int i = 0; i < combo(dialog, id).GetCount(); ++i)
        texts.push_back(combo(dialog, id).GetLBText(i));
    return texts;
}

class CSecurityManagerTest : public ::testing::Test {
protected:
    // Runs once, before the first SetUp, so the reduced hashing cost is already in force when a
    // test hashes its first password.
    static void SetUpTestSuite() {
        PasswordHash::useMinimalCostForTests(true);
        archivetest::TestHome::instance();
    }

    // Logging out matters as much as emptying the table: the manager would otherwise still hold
    // the user of the previous test.
    void SetUp() override {
        db::Connection connection = archivetest::TestHome::instance().open();
        connection.execute("DELETE FROM Users");
        setServicePassword(std::nullopt);
        manager().logOut();
    }

    static SecurityManager& manager() { return *GetSecurityManager(); }

    // Stores the password exactly as given, without hashing. Tests use this to create users with a
    // hash, with clear text or with no password at all.
    static void addUser(const std::wstring& name, const std::wstring& storedPassword, int level) {
        db::Connection connection = archivetest::TestHome::instance().open();
        db::Statement insert(connection, "INSERT INTO Users (Name, Password, Level) VALUES (?, ?, ?)");
        insert.bindText(1, name);
        insert.bindText(2, storedPassword);
        insert.bindInt64(3, level);
        insert.step();
    }

    // Returns every row of that name, so a test can tell a removed user (no rows) from a
    // duplicated one (two or more). A NULL password reads as an empty string.
    static std::vector<Row> rows(const std::wstring& name) {
        db::Connection connection = archivetest::TestHome::instance().open();
        db::Statement select(connection, "SELECT Password, Level FROM Users WHERE Name = ?");
        select.bindText(1, name);
        std::vector<Row> found;
        // Result columns count from 0, while bound parameters count from 1.
        while (select.step())
            found.push_back(Row{select.isNull(0) ? std::wstring() : select.columnWideText(0), int(select.columnInt64(1))});
        return found;
    }

    // Stores the hash of the given password as the machine's service credential, or deletes the
    // value when there is none.
    static void setServicePassword(const std::optional<std::wstring>& password) {
        namespace registry = platform::registry;
        if (password) {
            registry::writeString(registry::kLocalMachine, CSecurityManager::kServiceCredentialKey,
                                  CSecurityManager::kServiceCredentialValue, PasswordHash::hash(*password));
            return;
        }
        registry::UniqueKey key;
        // If the key does not open, there is no value to delete and the call ends quietly.
        if (registry::openKey(registry::kLocalMachine, CSecurityManager::kServiceCredentialKey, registry::kKeyAllAccess,
                              key.out()) == registry::kSuccess)
            registry::deleteValue(key.get(), CSecurityManager::kServiceCredentialValue);
    }

    // One attempt in the Log In dialog. A refused attempt must leave the dialog open with the password
    // field emptied; it is then cancelled. Returns whether the attempt was admitted.
    bool logIn(const std::wstring& name, const std::wstring& password, std::vector<std::wstring>* listed = nullptr) {
        bool refused = false;
        ui::ScopedModalHook hook([&](ui::ModalRequest& request) {
            EXPECT_EQ(request.kind, ui::ModalKind::Dialog);
            EXPECT_EQ(request.templateId, unsigned(kLogInTemplate));
            ui::CWnd& dialog = *request.window;
            // A round above 0 means that the first OK did not close the dialog, which is how a
            // refusal shows itself. Cancelling here ends the loop.
            if (request.round > 0) {
                refused = true;
                EXPECT_EQ(dialog.GetDlgItemText(kPassword), L"");
                return int(ui::IDCANCEL);
            }
            EXPECT_EQ(dialog.widget()->focusWidget(), dialog.GetDlgItem(kPassword)->widget())
                << "the password is typed at once";
            if (listed)
                *listed = entries(dialog, kUserName);
            // The user is picked by name from the list. Where the service name is listed twice,
            // the two entries read the same and the search settles on one of them.
            combo(dialog, kUserName).SetCurSel(combo(dialog, kUserName).FindStringExact(-1, name));
            dialog.SetDlgItemText(kPassword, password);
            return int(ui::IDOK);
        });
        // Returns only when the dialog has ended, so refused and listed are final afterwards.
        manager().logIn();
        return !refused;
    }

    // Runs the Change User List dialog with the script, answering message boxes with OK and
    // collecting their texts.
    std::vector<std::wstring> editUsers(const std::function<void(ui::CWnd&)>& script) {
        std::vector<std::wstring> messages;
        bool ran = false;
        ui::ScopedModalHook hook([&](ui::ModalRequest& request) {
            // Message boxes open while the script is still running, as nested requests to this
            // same hook. Answering OK also confirms the questions asked before a user is removed.
            if (request.kind == ui::ModalKind::MessageBox) {
                messages.push_back(request.text);
                return int(ui::IDOK);
            }
            EXPECT_EQ(request.templateId, unsigned(kUserListTemplate));
            ran = true;
            script(*request.window);
            return int(ui::IDOK);
        });
        manager().updateUserList();
        // Guards against a dialog that never opened, for example because the operator may not edit
        // users; the checks inside the script would then be skipped silently.
        EXPECT_TRUE(ran);
        return messages;
    }

    // Types the name into the emptied user name field, as a person does.
    static void typeName(ui::CWnd& dialog, const std::wstring& name) {
        combo(dialog, kUserName).SetWindowText(L"");
        // Sends keys instead of setting the text, so the field's own character filter takes part.
        QTest::keyClicks(combo(dialog, kUserName).inputWidget(), QString::fromStdWString(name));
    }
};

// The level of nobody is 10, the same as a technician's, so the name is what tells the two apart.
// Neither changing a password nor editing the list may open a dialog in this state.
TEST_F(CSecurityManagerTest, NobodyIsLoggedInAtFirst) {
    EXPECT_EQ(manager().getUserName(), L"Unknown");
    EXPECT_EQ(manager().getUserLevel(), 10);
    int dialogs = 0;
    ui::ScopedModalHook hook([&](ui::ModalRequest&) {
        ++dialogs;
        return int(ui::IDCANCEL);
    });
    manager().changePassword();
    manager().updateUserList();
    EXPECT_EQ(dialogs, 0);
}

TEST_F(CSecurityManagerTest, LogInComparesPasswordsWithoutRegardToCase) {
    addUser(L"alice", PasswordHash::hash(L"Secret"), 50);
    addUser(L"carol", L"", 10);
    struct Case {
        const wchar_t* name;
        const wchar_t* password;
        bool admitted;
        // Used only for admitted attempts; after a refusal the level is compared with 10, so the 0
        // in those rows is never checked.
        int level;
    };
    const Case cases[] = {
        {L"alice", L"SECRET", true, 50},  {L"alice", L"secret", true, 50}, {L"alice", L" sEcReT ", true, 50},
        {L"alice", L"Secrets", false, 0}, {L"alice", L"", false, 0},
        // No stored password: only an empty one opens it.
        {L"carol", L"", true, 10},        {L"carol", L"anything", false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QString::fromWCharArray(c.name).toStdString() + " / " +
                     QString::fromWCharArray(c.password).toStdString());
        // Without this, a user admitted by the previous case could still be logged in when a
        // refused attempt is checked.
        manager().logOut();
        EXPECT_EQ(logIn(c.name, c.password), c.admitted);
        EXPECT_EQ(manager().getUserName(), c.admitted ? std::wstring(c.name) : L"Unknown");
        EXPECT_EQ(manager().getUserLevel(), c.admitted ? c.level : 10);
    }
}

TEST_F(CSecurityManagerTest, ClearPasswordIsAcceptedOnceAndStoredAsHash) {
    addUser(L"bob", L"lower", 10);
    EXPECT_FALSE(logIn(L"bob", L"upper"));
    // A refused attempt must leave the clear text as it is; only a successful log-in replaces it
    // with a hash.
    EXPECT_EQ(rows(L"bob").front().password, L"lower");

    EXPECT_TRUE(logIn(L"bob", L"LOWER"));
    const std::vector<Row> stored = rows(L"bob");
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_TRUE(PasswordHash::isHash(stored.front().password));
    // The hash was made on a log-in typed as "LOWER", yet "lower" verifies too, so letter case
    // plays no part in the stored form.
    EXPECT_TRUE(PasswordHash::verify(stored.front().password, L"lower"));
    EXPECT_EQ(stored.front().level, 10);

    manager().logOut();
    // A second log-in shows that the hash just written can be used, not only that it looks like
    // one.
    EXPECT_TRUE(logIn(L"bob", L"Lower"));
    manager().logOut();
    EXPECT_FALSE(logIn(L"bob", stored.front().password)); // the hash itself is no password
}

TEST_F(CSecurityManagerTest, ServiceAccountNeedsTheMachinesServiceCredential) {
    // A row of the service account's name does not make it a user: the name is reserved.
    addUser(kServiceName, L"", 10);
    addUser(L"alice", L"", 10);
    std::vector<std::wstring> listed;
    // The row in the table has an empty password, which would admit an ordinary user such as
    // carol. For the service name it counts for nothing while no credential is set.
    EXPECT_FALSE(logIn(kServiceName, L"", &listed));
    EXPECT_EQ(listed, (std::vector<std::wstring>{L"alice", kServiceName})); // the table's row only

    setServicePassword(L"Fix-It 7");
    EXPECT_FALSE(logIn(kServiceName, L"Fix-It", &listed));
    // With a credential set, the service account is offered in addition to the table's row of that
    // name, hence twice. "Fix-It" is refused because it is only the beginning of the password.
    EXPECT_EQ(listed, (std::vector<std::wstring>{L"alice", kServiceName, kServiceName}));
    EXPECT_TRUE(logIn(kServiceName, L"fix-it 7"));
    EXPECT_EQ(manager().getUserName(), kServiceName);
    EXPECT_EQ(manager().getUserLevel(), 100);
}

TEST_F(CSecurityManagerTest, LogInAndLogOutTellTheInstrumentMonitors) {
    addUser(L"alice", PasswordHash::hash(L"Secret"), 50);
    // Created after SetUp has logged out, so that log-out is not counted.
    archivetest::Notices notices;
    EXPECT_FALSE(logIn(L"alice", L"wrong"));
    // A refused attempt changes no user and must send no notice; the log-in and the log-out below
    // add one each.
    EXPECT_EQ(notices.count, 0);
    EXPECT_TRUE(logIn(L"alice", L"secret"));
    EXPECT_EQ(notices.count, 1);
    manager().logOut();
    EXPECT_EQ(notices.count, 2);
    EXPECT_EQ(manager().getUserName(), L"Unknown");
    EXPECT_EQ(manager().getUserLevel(), 10);
}

TEST_F(CSecurityManagerTest, ChangePasswordNeedsAMatchingConfirmation) {
    addUser(L"alice", PasswordHash::hash(L"Secret"), 50);
    ASSERT_TRUE(logIn(L"alice", L"Secret"));
    std::vector<std::wstring> messages;
    // Installed only after the log-in, which needs the hook of logIn() for its own dialog.
    ui::ScopedModalHook hook([&](ui::ModalRequest& request) {
        if (request.kind == ui::ModalKind::MessageBox) {
            messages.push_back(request.text);
            return int(ui::IDOK);
        }
        EXPECT_EQ(request.templateId, unsigned(kChangePasswordTemplate));
        ui::CWnd& dialog = *request.window;
        // The first round enters "New1" and "new1", which differ in case and are refused with one
        // message. The second enters "New2 " and " New2", which match once the outer spaces are
        // dropped.
        if (request.round == 0) {
            dialog.SetDlgItemText(kPassword, L"New1");
            dialog.SetDlgItemText(kNewPasswordConfirm, L"new1"); // case counts here
        } else {
            EXPECT_EQ(dialog.GetDlgItemText(kPassword), L"");
            EXPECT_EQ(dialog.GetDlgItemText(kNewPasswordConfirm), L"");
            dialog.SetDlgItemText(kPassword, L"New2 ");
            dialog.SetDlgItemText(kNewPasswordConfirm, L" New2");
        }
        return int(ui::IDOK);
    });
    manager().changePassword();
    EXPECT_EQ(messages, std::vector<std::wstring>{kMismatchText});
    const std::vector<Row> stored = rows(L"alice");
    ASSERT_EQ(stored.size(), 1u);
    // The confirmation compares case, but the stored password does not: "New2" was entered and
    // "new2" verifies.
    EXPECT_TRUE(PasswordHash::verify(stored.front().password, L"new2"));
    EXPECT_EQ(stored.front().level, 50);
}

TEST_F(CSecurityManagerTest, UserListOffersOnlyLevelsBelowTheOperators) {
    addUser(L"alice", L"a", 50);
    addUser(L"mary", L"m", 50);
    addUser(L"tom", PasswordHash::hash(L"t"), 10);
    addUser(L"bob", L"b", 10);
    // The second case logs in as the service account, which is not admitted without a credential.
    setServicePassword(L"fix");
    struct Case {
        const wchar_t* operatorName;
        const wchar_t* password;
        std::vector<std::wstring> names;
        std::vector<std::wstring> privileges;
    };
    // Alice at level 50 sees only the users at 10 and can give only Technician. The service
    // account at 100 sees all four and can also give Manager. Mary has alice's own level and is
    // therefore missing from alice's list. The names are expected in sorted order, although tom is
    // added before bob.
    const Case cases[] = {
        {L"alice", L"a", {L"bob", L"tom"}, {L"Technician"}},
        {kServiceName, L"fix", {L"alice", L"bob", L"mary", L"tom"}, {L"Technician", L"Manager"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QString::fromWCharArray(c.operatorName).toStdString());
        ASSERT_TRUE(logIn(c.operatorName, c.password));
        editUsers([&](ui::CWnd& dialog) {
            EXPECT_EQ(entries(dialog, kUserName), c.names);
            EXPECT_EQ(entries(dialog, kPrivilege), c.privileges);
            // The first user is shown, without its stored password.
            EXPECT_EQ(combo(dialog, kUserName).GetWindowText(), c.names.front());
            EXPECT_EQ(dialog.GetDlgItemText(kPassword), L"");
            EXPECT_EQ(dialog.GetDlgItemText(kPasswordConfirm), L"");
        });
    }
}

TEST_F(CSecurityManagerTest, OperatorChangesOnlyUsersNotAboveTheirLevel) {
    addUser(L"alice", L"a", 50);
    addUser(L"mary", L"m", 50);
    addUser(L"tom", PasswordHash::hash(L"t"), 10);
    addUser(L"sam", L"s", 100);
    ASSERT_TRUE(logIn(L"alice", L"a"));

    // The steps build on one another within a single open dialog, and each message must appear in
    // the order of the steps that cause it.
    const std::vector<std::wstring> messages = editUsers([&](ui::CWnd& dialog) {
        // A new user, and a mismatched confirmation that empties both fields.
        typeName(dialog, L"newbie");
        dialog.SetDlgItemText(kPassword, L"pw");
        dialog.SetDlgItemText(kPasswordConfirm, L"PW");
        dialog.PressButton(kAddOrUpdate);
        EXPECT_EQ(dialog.GetDlgItemText(kPassword), L"");
        EXPECT_EQ(dialog.GetDlgItemText(kPasswordConfirm), L"");
        // The name is not typed again: the mismatch has emptied only the password fields, so this
        // second press adds newbie.
        dialog.SetDlgItemText(kPassword, L"pw");
        dialog.SetDlgItemText(kPasswordConfirm, L"pw");
        dialog.PressButton(kAddOrUpdate);
        // The list follows the change at once. Mary at 50 and sam at 100 stay out of it because
        // they are not below the operator.
        EXPECT_EQ(entries(dialog, kUserName), (std::vector<std::wstring>{L"newbie", L"tom"}));

        // An existing name is updated; empty password fields keep its password.
        typeName(dialog, L"tom");
        dialog.PressButton(kAddOrUpdate);

        // A user above the operator is neither changed nor removed, even when typed.
        typeName(dialog, L"sam");
        dialog.SetDlgItemText(kPassword, L"x");
        dialog.SetDlgItemText(kPasswordConfirm, L"x");
        dialog.PressButton(kAddOrUpdate);
        typeName(dialog, L"sam");
        dialog.PressButton(kRemoveUser);

        // One of the operator's own level may be changed.
        typeName(dialog, L"mary");
        // Allowed although mary is a manager, because alice remains one. The only level on offer
        // is Technician, so mary drops from 50 to 10 and appears in the list checked at the end.
        dialog.PressButton(kAddOrUpdate);

        // Removing a name nobody has changes nothing; removing tom removes him.
        typeName(dialog, L"ghost");
        // The question is asked before anyone looks for the user, so even an unknown name produces
        // a message.
        dialog.PressButton(kRemoveUser);
        typeName(dialog, L"tom");
        dialog.PressButton(kRemoveUser);
        EXPECT_EQ(entries(dialog, kUserName), (std::vector<std::wstring>{L"mary", L"newbie"}));
    });

    // One mismatch for newbie, two refusals for sam (change and removal), then the two questions
    // for ghost and tom. The updates of tom and mary produce none.
    EXPECT_EQ(messages, (std::vector<std::wstring>{kMismatchText, kLevelRefusedText, kLevelRefusedText,
                                                   L"Are you sure you wish to remove ghost?",
                                                   L"Are you sure you wish to remove tom?"}));
    const std::vector<Row> newbie = rows(L"newbie");
    ASSERT_EQ(newbie.size(), 1u);
    // Entered as "pw" and verified as "PW": case matters between the two fields but not in the
    // stored password.
    EXPECT_TRUE(PasswordHash::verify(newbie.front().password, L"PW"));
    EXPECT_EQ(newbie.front().level, 10);
    EXPECT_TRUE(rows(L"tom").empty());
    ASSERT_EQ(rows(L"sam").size(), 1u);
    // Still the clear text it was added with, so the refused change wrote nothing.
    EXPECT_EQ(rows(L"sam").front().password, L"s");
    EXPECT_EQ(rows(L"sam").front().level, 100);
    ASSERT_EQ(rows(L"mary").size(), 1u);
    EXPECT_EQ(rows(L"mary").front().password, L"m");
    EXPECT_EQ(rows(L"mary").front().level, 10); // a manager can give only the technician level
    EXPECT_TRUE(rows(L"ghost").empty());
}

TEST_F(CSecurityManagerTest, TheLastManagerIsNeitherDemotedNorRemoved) {
    addUser(L"alice", L"a", 50);
    addUser(L"tom", L"t", 10);
    ASSERT_TRUE(logIn(L"alice", L"a"));
    const std::vector<std::wstring> messages = editUsers([&](ui::CWnd& dialog) {
        // A manager can give only the technician level: that would lock everybody out.
        typeName(dialog, L"alice");
        dialog.PressButton(kAddOrUpdate);
        typeName(dialog, L"alice");
        dialog.PressButton(kRemoveUser);
    });
    // Just the two refusals: the removal is turned down before the usual question whether to
    // remove the user is asked.
    EXPECT_EQ(messages, (std::vector<std::wstring>{kLastManagerText, kLastManagerText}));
    ASSERT_EQ(rows(L"alice").size(), 1u);
    EXPECT_EQ(rows(L"alice").front().level, 50);
}

TEST_F(CSecurityManagerTest, UpdatingWithEmptyPasswordFieldsKeepsThePassword) {
    addUser(L"alice", L"a", 50);
    addUser(L"tom", PasswordHash::hash(L"t"), 10);
    ASSERT_TRUE(logIn(L"alice", L"a"));
    // The stored text itself is kept for comparison, not the password, so hashing it anew would
    // show as well.
    const std::wstring before = rows(L"tom").front().password;
    editUsers([&](ui::CWnd& dialog) {
        typeName(dialog, L"tom");
        dialog.PressButton(kAddOrUpdate);
        // The second update repeats the first on the row it has just written, so a change that
        // appears only on a repeated save is caught too.
        typeName(dialog, L"tom");
        dialog.PressButton(kAddOrUpdate);
    });
    const std::vector<Row> after = rows(L"tom");
    ASSERT_EQ(after.size(), 1u);
    EXPECT_EQ(after.front().password, before);
}

TEST_F(CSecurityManagerTest, UserNameFieldRefusesQuotesAndCommas) {
    addUser(L"alice", L"a", 50);
    ASSERT_TRUE(logIn(L"alice", L"a"));
    editUsers([&](ui::CWnd& dialog) {
        // A letter follows each refused character, so the result "obri" shows that the quote, the
        // apostrophe and the comma are dropped singly and typing goes on after them.
        typeName(dialog, L"o\"b'r,i");
        EXPECT_EQ(combo(dialog, kUserName).GetWindowText(), L"obri");
    });
}

} // namespace
