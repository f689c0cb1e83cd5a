/*
 * Tests which archive the factory returns for a type name under its two flags, one for the
 * database and one for the interim variant. Two tests set the static flags directly and check the
 * class, the reported type and that each request gives a new object. The third writes registry
 * values and starts a child process per case, because the flags are read only once per process.
 * The child runs the same lookup and sends its answer back as a line of text.
 */
#include "kincore/ArchiveFactory.h"

#include "appcore/tests/ArchiveTestSupport.h"
#include "kincore/InterimKVArchive.h"
#include "kincore/InterimMethodNameArchive.h"
#include "kincore/InterimSampleTrayArchive.h"
#include "kincore/InterimSampleTrayNameArchive.h"
#include "kincore/InterimTlxCalArchive.h"
#include "kincore/KVArchive.h"
#include "kincore/MethodNameArchive.h"
#include "kincore/SampleTrayArchive.h"
#include "kincore/SampleTrayNameArchive.h"
#include "kincore/TlxCalArchive.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

using namespace KV_COMMON;
namespace registry = platform::registry;

// The longest name has 21 characters and needs 22 with its terminator, so it fits the row width of
// 24; a longer name needs a wider row.
constexpr wchar_t kTypes[][24] = {L"TlxCalArchive", L"MethodNameArchive", L"KVArchive", L"SampleTrayArchive",
                                  L"SampleTrayNameArchive"};

// "interim", "database" or "none": what the factory hands out for "KVArchive".
std::string kindOfKVArchive() {
    // The fourth answer, "other", stands for an archive that is of neither class, so an unexpected
    // type does not pass as "none".
    const auto archive = ArchiveFactory::getArchive(L"KVArchive");
    if (std::dynamic_pointer_cast<InterimKVArchive>(archive))
        return "interim";
    if (std::dynamic_pointer_cast<KVArchive>(archive))
        return "database";
    return archive ? "other" : "none";
}

class ArchiveFactoryTest : public ::testing::Test {
protected:
    // The flags are static and outlive each test object; without the reset, one test's settings
    // would carry over into the next.
    void TearDown() override {
        ArchiveFactory::m_databaseExists = false;
        ArchiveFactory::m_useInterimArchive = false;
    }
};

TEST_F(ArchiveFactoryTest, HandsOutANewArchiveOfEachKnownType) {
    ArchiveFactory::m_databaseExists = true;
    ArchiveFactory::m_useInterimArchive = true;
    EXPECT_TRUE(
        std::dynamic_pointer_cast<InterimTlxCalArchive>(ArchiveFactory::getArchive(L"TlxCalArchive")));
    EXPECT_TRUE(std::dynamic_pointer_cast<InterimMethodNameArchive>(
        ArchiveFactory::getArchive(L"MethodNameArchive")));
    EXPECT_TRUE(std::dynamic_pointer_cast<InterimKVArchive>(ArchiveFactory::getArchive(L"KVArchive")));
    EXPECT_TRUE(std::dynamic_pointer_cast<InterimSampleTrayArchive>(
        ArchiveFactory::getArchive(L"SampleTrayArchive")));
    EXPECT_TRUE(std::dynamic_pointer_cast<InterimSampleTrayNameArchive>(
        ArchiveFactory::getArchive(L"SampleTrayNameArchive")));
    for (const wchar_t* type : kTypes) {
        // Holding the first archive while the second is made keeps its address in use, so unequal
        // pointers prove two objects.
        const auto first = ArchiveFactory::getArchive(type);
        ASSERT_TRUE(first);
        EXPECT_EQ(first->getType(), type);
        EXPECT_NE(first, ArchiveFactory::getArchive(type));
    }
    // The names cover wrong case, a trailing space, empty text and an unlisted type. A failure
    // prints the length, 9, 10, 0 or 12, which tells them apart.
    for (const wchar_t* unknown : {L"kvarchive", L"KVArchive ", L"", L"ErrorArchive"})
        EXPECT_FALSE(ArchiveFactory::getArchive(unknown)) << std::wstring(unknown).size();
    // The calibration archive also lists its records.
    EXPECT_TRUE(std::dynamic_pointer_cast<ORVANTA_CMN::IArchiveStringListProvider>(
        ArchiveFactory::getArchive(L"TlxCalArchive")));
}

TEST_F(ArchiveFactoryTest, DatabaseVariantsOrNothingWhenSwitchedOff) {
    // Only the database flag is set; the test relies on the interim flag being false, as TearDown
    // leaves it.
    ArchiveFactory::m_databaseExists = true;
    EXPECT_TRUE(std::dynamic_pointer_cast<TlxCalArchive>(ArchiveFactory::getArchive(L"TlxCalArchive")));
    EXPECT_TRUE(
        std::dynamic_pointer_cast<MethodNameArchive>(ArchiveFactory::getArchive(L"MethodNameArchive")));
    EXPECT_TRUE(std::dynamic_pointer_cast<KVArchive>(ArchiveFactory::getArchive(L"KVArchive")));
    EXPECT_TRUE(
        std::dynamic_pointer_cast<SampleTrayArchive>(ArchiveFactory::getArchive(L"SampleTrayArchive")));
    EXPECT_TRUE(std::dynamic_pointer_cast<SampleTrayNameArchive>(
        ArchiveFactory::getArchive(L"SampleTrayNameArchive")));
    for (const wchar_t* type : kTypes)
        EXPECT_EQ(ArchiveFactory::getArchive(type)->getType(), type);

    // The interim flag alone yields nothing: the database flag decides first whether there is an
    // archive at all.
    ArchiveFactory::m_databaseExists = false;
    ArchiveFactory::m_useInterimArchive = true;
    for (const wchar_t* type : kTypes)
        EXPECT_FALSE(ArchiveFactory::getArchive(type));
}

// The flags are read once per process, when first asked: each case starts a new process.
TEST_F(ArchiveFactoryTest, RegistryValuesDecideAtTheNextStart) {
    archivetest::TestHome::instance();
    constexpr wchar_t kRoot[] = L"SOFTWARE\\HalvexInstrument";
    constexpr wchar_t kSettings[] = L"SOFTWARE\\HalvexInstrument\\ORVANTA\\2.0";
    // Missing or zero UseDatabase gives none whatever the interim value. With the database on, a
    // missing or zero Interim_DB gives the database archive, and the pair 7 and 2 shows that
    // nonzero values other than 1 also count as on.
    const struct {
        int useDatabase; // -1: value missing
        int interim;     // -1: value missing
        const char* kind;
    } cases[] = {{-1, 1, "none"},    {0, 1, "none"},    {1, -1, "database"},
                 {1, 0, "database"}, {1, 1, "interim"}, {7, 2, "interim"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.useDatabase) + "/" + std::to_string(c.interim));
        // The settings key lies below this root, so one deletion clears both values and a case
        // marked -1 really finds its value missing.
        registry::deleteTree(registry::kLocalMachine, kRoot);
        if (c.useDatabase >= 0) {
            ASSERT_EQ(registry::writeDword(registry::kLocalMachine, kRoot, L"UseDatabase",
                                           std::uint32_t(c.useDatabase)),
                      registry::kSuccess);
        }
        if (c.interim >= 0) {
            ASSERT_EQ(registry::writeDword(registry::kLocalMachine, kSettings, L"Interim_DB",
                                           std::uint32_t(c.interim)),
                      registry::kSuccess);
        }
        archivetest::ChildProcess child({"kind-of-kv-archive", "{fd}"}, true);
        // The deadline keeps a child that never answers from blocking the test run; no line within
        // 30 seconds fails the case.
        const auto line = child.readLine(std::chrono::steady_clock::now() + std::chrono::seconds(30));
        ASSERT_TRUE(line);
        EXPECT_EQ(*line, c.kind);
        EXPECT_EQ(child.wait(), 0);
    }
}

// A child reports what the factory hands out for "KVArchive" under the registry its parent wrote.
int kindOfKVArchiveChild(int argc, char** argv) {
    // The descriptor to write to is expected in argv[3]; any other argument count ends with 64,
    // which the parent's check for exit code 0 reports.
    if (argc != 4)
        return 64;
    archivetest::writeLine(std::atoi(argv[3]), kindOfKVArchive());
    return 0;
}

// Constructed during static initialization, this object ties the mode name to its function; the
// name must equal the first argument the parent passes.
const archivetest::ChildMode kKindOfKVArchive({"kind-of-kv-archive"}, kindOfKVArchiveChild);

} // namespace
