/*
 * Runs the forwarders against three module folders: the build output with the real core, an empty
 * folder, and one whose core exports only GetAnalysisManager. A table pairs each export's name
 * with a call through its forwarder, so one loop can check them all. The fixture prepares a
 * scratch home and resets the module folder after each test, while a core that a forwarder has
 * loaded stays in the process for the tests that follow.
 */
#include "forwarders/EntryPointForwarders.h"

#include "platform/system/Modules.h"
#include "viscocommon/InvalidException.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

namespace mod = platform::modules;
namespace fs = std::filesystem;

namespace {

// The build's output folder, where the real core is: ctest names it; run by hand, the test sits in
// <build>/tests beside <build>/bin.
fs::path outputFolder() {
    const char* dir = std::getenv("ORVANTA_TEST_BINARY_DIR");
    // An empty variable counts as unset.
    return dir && *dir ? fs::path(dir) : mod::programFolder().parent_path() / "bin";
}

// Whether the shared object at path is loaded in the process now.
bool isLoaded(const fs::path& path) {
    // RTLD_NOLOAD loads nothing: it gives a handle only when the object is already in the process.
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (!handle)
        return false;
    // A successful dlopen adds a reference even with RTLD_NOLOAD; without this the check itself
    // would keep the object loaded.
    dlclose(handle);
    return true;
}

// Each result becomes a const void*, so that object pointers and the long results compare alike; a
// long 0 turns into a null pointer.
const struct Forwarder {
    const char* name;
    std::function<const void*()> call;
} kForwarders[] = {
    {"GetInstrumentManager", [] { return static_cast<const void*>(GetInstrumentManager()); }},
    {"GetAnalysisManager", [] { return static_cast<const void*>(GetAnalysisManager()); }},
    {"GetArchiveManager", [] { return static_cast<const void*>(GetArchiveManager()); }},
    {"GetPortManager", [] { return static_cast<const void*>(GetPortManager()); }},
    {"GetSecurityManager", [] { return static_cast<const void*>(GetSecurityManager()); }},
    {"GetSampleArchive", [] { return static_cast<const void*>(GetSampleArchive()); }},
    {"GetErrorArchive", [] { return static_cast<const void*>(GetErrorArchive()); }},
    {"GetInstrumentArchive", [] { return static_cast<const void*>(GetInstrumentArchive()); }},
    {"GetAnalysisArchive", [] { return static_cast<const void*>(GetAnalysisArchive()); }},
    // Without a main window the core runs no client and answers 0.
    {"ExecutePerformCreation", [] { return reinterpret_cast<const void*>(ExecutePerformCreation(nullptr)); }},
    {"ExecuteLoadResources", [] { return reinterpret_cast<const void*>(ExecuteLoadResources(nullptr)); }},
};

class EntryPointForwardersTest : public testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test processes that run at the same time out of each other's
        // folders.
        m_home = fs::temp_directory_path() / ("orvantaforwarders-" + std::to_string(::getpid()));
        fs::create_directories(m_home / "empty");
        ::setenv("ORVANTA_HOME", m_home.c_str(), 1);
    }
    void TearDown() override {
        // Takes back the folder the test set, so that it does not carry over into the next one.
        mod::setModuleFolder({});
        fs::remove_all(m_home);
    }

    fs::path m_home;
};

TEST_F(EntryPointForwardersTest, EachForwarderCallsTheCoresExportOfItsName) {
    mod::setModuleFolder(outputFolder());
    mod::UniqueModule core(mod::load(APPCORE::kLibraryName));
    ASSERT_TRUE(core) << mod::lastError();
    for (const Forwarder& forwarder : kForwarders) {
        SCOPED_TRACE(forwarder.name);
        // Looks the export up without the forwarder, so that a forwarder calling some other export
        // shows up as a different pointer.
        auto* direct = mod::symbolAs<const void*()>(core.get(), forwarder.name);
        ASSERT_NE(direct, nullptr);
        const void* first = forwarder.call();
        EXPECT_EQ(forwarder.call(), first); // one object for the process
        if (std::string(forwarder.name).starts_with("Get")) {
            EXPECT_NE(first, nullptr);
            EXPECT_EQ(first, direct());
        } else {
            EXPECT_EQ(first, nullptr);
        }
    }
}

TEST_F(EntryPointForwardersTest, WithoutTheCoreEveryForwarderThrowsAnEmptyInvalidException) {
    mod::setModuleFolder(m_home / "empty");
    for (const Forwarder& forwarder : kForwarders) {
        SCOPED_TRACE(forwarder.name);
        try {
            // A normal return runs on into ADD_FAILURE; an exception of another type passes the
            // handler and fails the test as well.
            forwarder.call();
            ADD_FAILURE() << "no exception";
        } catch (const InvalidException& e) {
            EXPECT_TRUE(e.getInfo().reason.empty());
            EXPECT_EQ(e.getInfo().level, 0);
            EXPECT_EQ(e.getInfo().source, nullptr);
        }
    }
    // A relative folder would make the loader search: the forwarders refuse it.
    mod::setModuleFolder("bin");
    EXPECT_THROW(GetInstrumentManager(), InvalidException);
}

TEST_F(EntryPointForwardersTest, AMissingExportThrowsAndLeavesNoReference) {
    const fs::path fakeCore = fs::path(FAKE_CORE_DIR) / "appcore.so";
    mod::setModuleFolder(FAKE_CORE_DIR);
    // The later checks mean something only if this core is not loaded yet. The test ends with it
    // loaded for good, so it can pass only once in a process.
    ASSERT_FALSE(isLoaded(fakeCore));

    // The core loads, the lookup fails and the reference is dropped, which unloads it again.
    EXPECT_THROW(GetInstrumentManager(), InvalidException);
    EXPECT_FALSE(isLoaded(fakeCore));

    {
        // With the core held elsewhere, the failed call drops the reference it took.
        mod::UniqueModule held(mod::load(APPCORE::kLibraryName));
        ASSERT_TRUE(held) << mod::lastError();
        // The count goes from 1 to 2 in the call and back to 1, then to 0 when held goes out of
        // scope. A leaked reference would leave the core loaded after the block.
        EXPECT_THROW(ExecuteLoadResources(nullptr), InvalidException);
    }
    EXPECT_FALSE(isLoaded(fakeCore));

    // The one export the stand-in has is found, and its reference kept.
    mod::UniqueModule probe(mod::load(APPCORE::kLibraryName));
    auto* direct = mod::symbolAs<AnalysisManager*()>(probe.get(), "GetAnalysisManager");
    ASSERT_NE(direct, nullptr);
    EXPECT_EQ(static_cast<void*>(GetAnalysisManager()), direct());
    // Drops the test's own reference, so only the one kept by GetAnalysisManager can still hold
    // the core.
    probe.reset();
    EXPECT_TRUE(isLoaded(fakeCore));
}

} // namespace
