// The security levels are named alike wherever the suite shows them: the user list and log-in of the
// application core, and the main frame's title, in each language.
#include "platform/system/Resources.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace res = platform::resources;

namespace {

std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(LevelNamesTest, EachLevelHasOneNameInEachLanguage) {
    const std::filesystem::path root(ORVANTA_SOURCE_DIR);
    for (const char* language : {"en", "ru", "fr"}) {
        const std::string file = std::string("strings.") + language + ".txt";
        res::registerFile("levels.core", file, readFile(root / "appcore" / "resources" / file));
        res::registerFile("levels.main", file, readFile(root / "mainprogram" / "resources" / file));
    }
    struct Level {
        const char* name;
        unsigned core; // the privilege list, the service account
        unsigned main; // the title bar
    };
    const Level levels[] = {{"technician", 281, 364}, {"manager", 282, 365}, {"service", 280, 366}};
    for (const char* language : {"en", "ru", "fr"}) {
        for (const Level& level : levels) {
            SCOPED_TRACE(std::string(language) + " " + level.name);
            const std::wstring core = res::loadString(res::findModule("levels.core"), level.core, language);
            EXPECT_FALSE(core.empty());
            EXPECT_EQ(core, res::loadString(res::findModule("levels.main"), level.main, language));
        }
    }
}

} // namespace
