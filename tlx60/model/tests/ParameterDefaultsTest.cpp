/*
 * Checks how default parameter values are read from a JSON file and chosen by the bath's tube and
 * main board firmware. The fixture supplies two baths, a recorder for reported errors and a
 * temporary folder for each test; the reader under test is built over a folder and reads its file
 * when asked. One set of tests uses a data folder beside this source, another the file meant for
 * installation. The recorded errors separate a file that cannot be read, which is reported, from a
 * group that is merely absent, which is not.
 */
#include "tlx60/model/ParameterDefaults.h"

#include "platform/system/Format.h"
#include "platform/system/Resources.h"
#include "tlx60/model/ParameterPaths.h"
#include "tlx60/model/tests/ModelTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <filesystem>
#include <fstream>
#include <optional>
#include <unistd.h>

namespace {

using TLX_62::ParameterDefaults;
using namespace TLX60::ModelTest;
using Defaults = std::map<std::wstring, std::wstring>;

// The build may name this file relative to the build folder, which is not where the tests run.
const std::filesystem::path kDataFolder = [] {
    const std::filesystem::path here = std::filesystem::path(__FILE__).parent_path() / "data";
    // Skipped for an absolute path. Otherwise the relative path is tried against the current
    // folder and then each parent: from /work/build it tries /work/build first and then /work.
    for (std::filesystem::path base = std::filesystem::current_path(); !here.is_absolute();
         base = base.parent_path()) {
        // The root is its own parent, which ends the search. The path is then returned although it
        // does not exist, and the tests fail on reading it rather than hang here.
        if (std::filesystem::exists(base / here) || base == base.parent_path())
            return base / here;
    }
    return here;
}();

// The file the build places beside the program.
const std::filesystem::path kShippedFolder = kDataFolder.parent_path().parent_path();

// One call of the error callback, with its arguments as they arrived.
struct LoggedError {
    std::wstring message;
    std::uint8_t tray;
    HVXCMN::HVXExceptionLevel level;
};

class ParameterDefaultsTest : public ::testing::Test {
protected:
    void SetUp() override {
        platform::resources::setLanguageOverride("en");
        // Process number and test name together keep tests that run at the same time out of each
        // other's folder.
        m_folder = std::filesystem::temp_directory_path() /
                   ("tlx60-defaults-" + std::to_string(::getpid()) + "-" +
                    ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(m_folder);
    }
    void TearDown() override {
        std::filesystem::remove_all(m_folder);
        platform::resources::setLanguageOverride("");
    }

    // The result holds plain pointers to the fixture's baths and a callback into the fixture. It
    // must not outlive them, and after a bath has been replaced a new one has to be made.
    ParameterDefaults defaultsIn(const std::filesystem::path& folder) {
        return ParameterDefaults(
            {m_baths[0].get(), m_baths[1].get()},
            [this](const std::wstring& message, std::uint8_t tray, HVXCMN::HVXExceptionLevel level) {
                m_logged.push_back({message, tray, level});
            },
            folder);
    }

    // Indexed from 0, whereas the trays in the recorded errors count from 1.
    std::unique_ptr<TLX_62::BathModel> m_baths[2] = {makeBath(1.16), makeBath(1.16)};
    std::vector<LoggedError> m_logged;
    std::filesystem::path m_folder;
};

TEST_F(ParameterDefaultsTest, ChoosesEntriesByFirmwareAndBulbs) {
    const std::wstring kSeparator(1, TLX60::kParameterPathSeparator);
    // Final Air Dry Time is 120 with three bulbs and 80 otherwise. BPipe Dry Time appears at 1.09
    // and 1.16, but not at 1.08 or without boards. Cup Empty Time is 50 only for two bulbs at
    // 1.09; the unknown tube at the same firmware gets 45, so it is not treated as a two-bulb one.
    const struct {
        const char* name;
        std::uint16_t tube;
        std::optional<std::uint16_t> mainFirmware;
        std::wstring path;
        // Kept apart from the expected values because a failed call may still have filled in some:
        // the row whose entry lacks a value returns false, yet leaves Max B1 Fill Time in the
        // result.
        bool found;
        Defaults expected;
    } cases[] = {
        {"two bulbs, no boards",
         kTwoBulbTube,
         {},
         L"DefaultWash",
         true,
         {{L"Final Air Dry Time", L"80"}, {L"Cup Empty Time", L"45"}}},
        {"three bulbs, firmware 1.08",
         kThreeBulbTube,
         108,
         L"DefaultWash",
         true,
         {{L"Final Air Dry Time", L"120"}, {L"Cup Empty Time", L"45"}}},
        {"two bulbs, firmware 1.09",
         kTwoBulbTube,
         109,
         L"DefaultWash",
         true,
         {{L"Final Air Dry Time", L"80"}, {L"BPipe Dry Time", L"150"}, {L"Cup Empty Time", L"50"}}},
        {"three bulbs, firmware 1.16",
         kThreeBulbTube,
         116,
         L"DefaultWash",
         true,
         {{L"Final Air Dry Time", L"120"}, {L"BPipe Dry Time", L"150"}, {L"Cup Empty Time", L"45"}}},
        {"unknown tube, firmware 1.09",
         kUnknownTube,
         109,
         L"DefaultWash",
         true,
         {{L"Final Air Dry Time", L"80"}, {L"BPipe Dry Time", L"150"}, {L"Cup Empty Time", L"45"}}},
        {"method group",
         kTwoBulbTube,
         {},
         L"BaseOils" + kSeparator + L"Test",
         true,
         {{L"Wet Tube", L"True"}}},
        {"entry without value", kTwoBulbTube, {}, L"Restricted", false, {{L"Max B1 Fill Time", L"300"}}},
        {"no such group", kTwoBulbTube, {}, L"Test", false, {}},
        {"no such method", kTwoBulbTube, {}, L"GasOils" + kSeparator + L"Test", false, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Both positions run the same cases, which shows that the index selects the bath whose
        // tube and boards count.
        for (unsigned bath : {0u, 1u}) {
            m_baths[bath] = makeBath(1.16, c.tube);
            // The bath itself is built as 1.16 in all rows, so the choice of entries follows the
            // main board's firmware. Without a board, the entries bound to a firmware are left out
            // or replaced by the general ones.
            if (c.mainFirmware)
                m_baths[bath]->addMicroBoard(TLX60::MicroBoardInfo::kMainMicroBoard, 0x2041, *c.mainFirmware,
                                             0);
            Defaults result;
            EXPECT_EQ(defaultsIn(kDataFolder).getDefaultValues(c.path, result, bath), c.found);
            EXPECT_EQ(result, c.expected);
        }
    }
    // A missing group, method or value is an ordinary answer and reports no error.
    EXPECT_TRUE(m_logged.empty());
}

// What the installation ships: a value for the parameters of every group that Defaults resets, of
// the bath's default wash and of each method, named as the pages name them.
TEST_F(ParameterDefaultsTest, TheShippedFileGivesEveryDefaultableGroupOnlyParametersItHas) {
    const std::wstring kSeparator(1, TLX60::kParameterPathSeparator);
    for (const std::uint16_t tube : {kTwoBulbTube, kThreeBulbTube}) {
        SCOPED_TRACE(tube);
        m_baths[0] = makeBath(1.16, tube);
        std::vector<std::wstring> paths{L"DefaultWash"};
        // The null method gets no paths, so the file is not required to have defaults for it.
        for (const auto& method : methodDescriptions())
            if (method.name != KV_COMMON::NullMethod::methodDescription().name)
                for (const wchar_t* group : {L"Test", L"Wash", L"Restricted"})
                    paths.push_back(method.name + kSeparator + group);
        for (const std::wstring& path : paths) {
            SCOPED_TRACE(platform::format::wideToUtf8(path));
            Defaults result;
            ASSERT_TRUE(defaultsIn(kShippedFolder).getDefaultValues(path, result, 0));
            // Without this, an empty result would pass the loop over its keys unnoticed.
            EXPECT_FALSE(result.empty());
            std::vector<ORVANTA_CMN::ItemDescription> items;
            // Listed at level 3, because a lower level would hide parameters that the file may
            // rightly set and make them look unknown.
            m_baths[0]->configParameters(items, path, ORVANTA_CMN::UserAccessLevel3);
            const std::vector<std::wstring> keys = keysOf(items);
            for (const auto& [key, value] : result)
                EXPECT_NE(std::find(keys.begin(), keys.end(), key), keys.end()) << platform::format::wideToUtf8(key);
        }
        Defaults wash;
        ASSERT_TRUE(defaultsIn(kShippedFolder).getDefaultValues(L"DefaultWash", wash, 0));
        EXPECT_EQ(wash.at(L"Final Air Dry Time"), tube == kThreeBulbTube ? L"120" : L"80");
    }
    EXPECT_TRUE(m_logged.empty());
}

TEST_F(ParameterDefaultsTest, KeepsValuesItDoesNotSet) {
    // The map is both input and output: the file's 45 overwrites the 7, and the key the file does
    // not know is left alone.
    Defaults result = {{L"Cup Empty Time", L"7"}, {L"Other", L"x"}};
    EXPECT_TRUE(defaultsIn(kDataFolder).getDefaultValues(L"DefaultWash", result, 0));
    EXPECT_EQ(result.at(L"Cup Empty Time"), L"45");
    EXPECT_EQ(result.at(L"Other"), L"x");
}

TEST_F(ParameterDefaultsTest, LogsAnUnreadableFileForTheBathsTray) {
    // The folder exists but is still empty, so the first two calls find no file. The same object
    // is used throughout, which lets the later steps show that nothing from the failed reads is
    // kept.
    const ParameterDefaults defaults = defaultsIn(m_folder);
    Defaults result;
    EXPECT_FALSE(defaults.getDefaultValues(L"DefaultWash", result, 0));
    EXPECT_FALSE(defaults.getDefaultValues(L"DefaultWash", result, 1));
    ASSERT_EQ(m_logged.size(), 2u);
    // The tray is the bath index plus one.
    EXPECT_EQ(m_logged[0].tray, 1);
    EXPECT_EQ(m_logged[1].tray, 2);
    EXPECT_EQ(m_logged[0].level, HVXCMN::HVXLevel0);
    EXPECT_NE(m_logged[0].message.find(L"TLX60ParameterDefaults.JSON"), std::wstring::npos);
    EXPECT_TRUE(result.empty());

    // The temporary stream is closed at the end of the statement, so the cut-off text is on disk
    // before the next read. A file that cannot be parsed is reported just like a missing one.
    std::ofstream(m_folder / ParameterDefaults::kFileName) << "{ \"DefaultWash\": ";
    EXPECT_FALSE(defaults.getDefaultValues(L"DefaultWash", result, 0));
    EXPECT_EQ(m_logged.size(), 3u);

    // The file is read at each call: putting it in place needs no restart.
    std::filesystem::copy_file(kDataFolder / ParameterDefaults::kFileName,
                               m_folder / ParameterDefaults::kFileName,
                               std::filesystem::copy_options::overwrite_existing);
    // The same object now succeeds, and the number of recorded errors stays at 3.
    EXPECT_TRUE(defaults.getDefaultValues(L"DefaultWash", result, 0));
    EXPECT_EQ(result.at(L"Final Air Dry Time"), L"80");
    EXPECT_EQ(m_logged.size(), 3u);
}

TEST_F(ParameterDefaultsTest, RefusesBathsItDoesNotHave) {
    Defaults result;
    // Index 2 is one past the last bath. The call returns false with the result untouched and
    // reports nothing, as there is no tray to report it for.
    EXPECT_FALSE(defaultsIn(kDataFolder).getDefaultValues(L"DefaultWash", result, 2));
    EXPECT_TRUE(result.empty());
    EXPECT_TRUE(m_logged.empty());
}

TEST_F(ParameterDefaultsTest, DefaultableGroups) {
    for (const wchar_t* group : {L"DefaultWash", L"Test", L"Wash", L"Restricted"})
        EXPECT_TRUE(ParameterDefaults::isDefaultable(group)) << group;
    // The whole name has to match, with its case: neither wash nor Test Temps passes for its
    // similarity to an accepted group.
    for (const wchar_t* group : {L"Temperature", L"Tube", L"Instrument", L"", L"wash", L"Test Temps"})
        EXPECT_FALSE(ParameterDefaults::isDefaultable(group)) << group;
}

} // namespace
