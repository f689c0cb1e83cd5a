// Every program names Qt's run-time folder where the session names none, before Qt would warn of it.

#include "platform/ui/RuntimeFolder.h"
#include "platform/system/tests/ScopedEnv.h"

#include <gtest/gtest.h>

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace fs = std::filesystem;

// Without one, the folder Qt would take (<temp>/runtime-<user>), made the user's alone; a folder the
// session names is left as it is, and one that cannot be made is left to Qt, which says why.
TEST(RuntimeFolderTest, TheFolderQtWouldTakeIsNamedAndMadePrivateWhereTheSessionNamesNone) {
    std::string pattern = (fs::temp_directory_path() / "runtime-folder-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    const fs::path temporary = pattern;
    const passwd* user = ::getpwuid(::getuid());
    ASSERT_TRUE(user && user->pw_name);
    const fs::path expected = temporary / (std::string("runtime-") + user->pw_name);
    {
        const ScopedEnv tmp("TMPDIR", temporary.c_str());
        {
            const ScopedEnv runtime("XDG_RUNTIME_DIR", "");
            platform::ui::nameRuntimeFolder();
            EXPECT_EQ(fs::path(std::getenv("XDG_RUNTIME_DIR")), expected);
            EXPECT_EQ(fs::status(expected).permissions(), fs::perms::owner_all);
        }
        {
            const ScopedEnv runtime("XDG_RUNTIME_DIR", "/run/user/given");
            platform::ui::nameRuntimeFolder();
            EXPECT_STREQ(std::getenv("XDG_RUNTIME_DIR"), "/run/user/given");
        }
    }
    {
        const ScopedEnv tmp("TMPDIR", (temporary / "missing").c_str());
        const ScopedEnv runtime("XDG_RUNTIME_DIR", nullptr);
        platform::ui::nameRuntimeFolder();
        EXPECT_EQ(std::getenv("XDG_RUNTIME_DIR"), nullptr);
    }
    fs::remove_all(temporary);
}
