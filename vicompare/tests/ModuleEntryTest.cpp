// The built module as the instrument manager loads it; the core is not there, so the matcher starts
// with its defaults.

#include "appcore/instruments/InstrumentModule.h"
#include "appcore/instruments/ViscometerGroup.h"
#include "appcore/instruments/ViscometerGroupArray.h"
#include "platform/system/Modules.h"

#include <cstdlib>
#include <dlfcn.h>
#include <filesystem>
#include <gtest/gtest.h>

TEST(ModuleEntryTest, TheFirstCallAddsTheOneGroupAndLaterCallsNothing) {
    const char* dir = std::getenv("ORVANTA_TEST_BINARY_DIR");
    const std::filesystem::path folder =
        dir && *dir ? std::filesystem::path(dir) : platform::modules::programFolder().parent_path() / "bin";
    void* module = ::dlopen((folder / "vicompare.so").c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(module, nullptr) << ::dlerror();
    auto* create = reinterpret_cast<APPCORE::CreateInstrumentsFunction*>(
        ::dlsym(module, APPCORE::kCreateInstrumentsExport));
    ASSERT_NE(create, nullptr);
    {
        ViscometerGroupArray groups;
        ViscometerGroupArray* address = &groups;
        create(&address);
        create(&address);
        ASSERT_EQ(groups.GetSize(), 1);
        ViscometerGroup* group = groups.GetAt(0);
        EXPECT_EQ(group->getType(), L"VI Matcher");
        EXPECT_EQ(group->getViscometerCount(), 1);
        EXPECT_FALSE(group->usesTrays());
        EXPECT_ANY_THROW(group->getViscometerInstrument(1));
    } // the array deletes the group, which stops the matcher's worker
    // Not unloaded: the module's resources stay registered for the process.
}
