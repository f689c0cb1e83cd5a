#pragma once

// The Users table of samples.mdb (name, password, level), reached on the database thread. The
// security manager and its dialogs are the only users. Every operation blocks until the database
// thread has done it and throws ArchiveException (the read or the write message) on failure.
// Passwords pass through as they are given: hashing them is the caller's business.

#include "appcore/database/CArchiveWindow.h"

#include <string>
#include <vector>

class CUserDatabase final : public CArchiveWindow {
public:
    static constexpr UINT kFindUser = kRequest0;
    static constexpr UINT kStoreUser = kRequest1;
    static constexpr UINT kListUsers = kRequest2;
    static constexpr UINT kRemoveUser = kRequest3;

    static constexpr int kMaxRows = 10'000;

    struct User {
        std::wstring name;
        std::wstring password;
        int level = 0;
    };

    // Looks the user up by user.name (trimmed in place; the table compares names without regard to
    // letter case) and fills the record from the first match. Without a match the name and password
    // become empty and the level 10.
    void FindUser(User& user);
    // Updates the password and level of the user of that name, or adds the user; an empty name (after
    // trimming) does nothing.
    void StoreUser(const User& user);
    // Appends the non-empty names of the users whose level is below the given one, in table order.
    void ListUsersBelow(std::vector<std::wstring>& names, int level);
    // Removes the first user of that name; a name that is not there changes nothing.
    void RemoveUser(std::wstring name);

protected:
    void loadTexts() override;
    LRESULT handleRequest(UINT message, LPARAM request) override;

private:
    struct ListRequest {
        std::vector<std::wstring>* names;
        int level;
    };

    LRESULT find(User& user);
    LRESULT store(const User& user);
    LRESULT list(const ListRequest& request);
    LRESULT remove(const std::wstring& name);

    [[noreturn]] void fail(unsigned textId, const std::wstring& text) const;

    std::wstring m_initFailedText;
    std::wstring m_readFailedText;
    std::wstring m_writeFailedText;
};
