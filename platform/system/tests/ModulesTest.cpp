/*
 * Checks the loading of shared modules by the names the suite uses for them: a name is turned into
 * a .so file in the module folder, symbols are fetched from the loaded file, and the owner frees
 * it. The module folder is state of the whole process, so the fixture sets it to the build's
 * output before a test and back to the empty path after it. Refused and missing modules are
 * checked twice, by the null result and by the text of lastError.
 */
#include "platform/system/Modules.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstdlib>

namespace pmod = platform::modules;

namespace {

// The test module is built into the output folder, beside the programs and modules.
class ModulesTest : public testing::Test {
protected:
    void SetUp() override {
        const char* dir = std::getenv("ORVANTA_TEST_BINARY_DIR");
        // Run by hand, the test program sits in <build>/tests and the output folder is <build>/bin.
        m_folder = dir && *dir ? std::filesystem::path(dir) : pmod::programFolder().parent_path() / "bin";
        pmod::setModuleFolder(m_folder);
    }
    void TearDown() override { pmod::setModuleFolder({}); }

    std::filesystem::path m_folder;
};

// With RTLD_NOLOAD dlopen loads nothing and gives a handle only if the file is already in the
// process. That handle counts as a reference, so it is closed again; otherwise the check itself
// would keep the module loaded.
bool isLoaded(const std::filesystem::path& path) {
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (handle)
        dlclose(handle);
    return handle != nullptr;
}

} // namespace

TEST_F(ModulesTest, LoadsBySuiteNameFindsSymbolsAndFrees) {
    const auto path = m_folder / "platform_test_module.so";
    ASSERT_FALSE(isLoaded(path));
    {
        pmod::UniqueModule module(pmod::load(L"platform_test_module.DLL"));
        ASSERT_TRUE(module) << pmod::lastError();
        EXPECT_TRUE(isLoaded(path));

        // A function type gives a pointer to call, an object type a pointer to the module's own
        // variable. Both are valid only while the module stays loaded.
        auto answer = pmod::symbolAs<int()>(module.get(), "platformTestModuleAnswer");
        ASSERT_NE(answer, nullptr);
        EXPECT_EQ(answer(), 42);
        auto value = pmod::symbolAs<int>(module.get(), "platformTestModuleValue");
        ASSERT_NE(value, nullptr);
        EXPECT_EQ(*value, 7);

        EXPECT_EQ(pmod::symbol(module.get(), "noSuchSymbol"), nullptr);
        EXPECT_NE(pmod::lastError().find(L"noSuchSymbol"), std::wstring::npos);
    }
    EXPECT_FALSE(isLoaded(path)) << "freed with its owner";

    // As on the system the names come from, the case of a module's name does not matter.
    pmod::UniqueModule module(pmod::load(L"Platform_Test_MODULE.dll"));
    ASSERT_TRUE(module) << pmod::lastError();
    EXPECT_TRUE(isLoaded(path));
}

TEST_F(ModulesTest, MapsSuiteNamesAndRefusesFolders) {
    const struct {
        const char* name;
        const char* file; // empty: refused
    } cases[] = {
        {"tlx60gui.dll", "tlx60gui.so"},
        {"AppCore.DLL", "AppCore.so"},
        {"viexport", "viexport.so"},
        {"viexport.so", "viexport.so"},
        {"../x.dll", ""},
        {"a/b.dll", ""},
        {"a\\b.dll", ""},
        {"/usr/lib/x.so", ""},
        {"..", ""},
        {".dll", ""},
        {"", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(pmod::fileName(c.name), c.file);
        if (!*c.file) {
            EXPECT_EQ(pmod::load(c.name), nullptr);
            EXPECT_NE(pmod::lastError().find(L"refused"), std::wstring::npos) << pmod::lastError();
        }
    }
}

TEST_F(ModulesTest, MissingModuleFails) {
    EXPECT_EQ(pmod::load("no_such_module.dll"), nullptr);
    EXPECT_NE(pmod::lastError().find(L"no_such_module.so"), std::wstring::npos) << pmod::lastError();
    EXPECT_FALSE(pmod::free(nullptr));
    EXPECT_EQ(pmod::symbol(nullptr, "x"), nullptr);
}

TEST_F(ModulesTest, TheEnvironmentNeverRedirectsTheModuleFolder) {
    EXPECT_EQ(pmod::moduleFolder(), m_folder);
    // The empty path takes back the fixture's choice, so the program's folder is the answer with
    // the variable set and without it.
    pmod::setModuleFolder({});
    ::setenv("ORVANTA_MODULE_DIR", m_folder.c_str(), 1);
    EXPECT_EQ(pmod::moduleFolder(), pmod::programFolder());
    ::unsetenv("ORVANTA_MODULE_DIR");
    EXPECT_EQ(pmod::moduleFolder(), pmod::programFolder());
}
