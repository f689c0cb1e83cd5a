/*
 * Tests resource lookup, string tables and language choice through the public functions of
 * platform::resources. The fixture clears the language settings first, because calls that name no
 * language depend on them. The first two tests read files embedded in the program, while the last
 * two register modules at run time to try broken tables and replaced contents. Language choice is
 * tested separately, with each source of a language set against the ones it must beat.
 */
#include "platform/system/Resources.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace res = platform::resources;

namespace {

// The files of tests/resources, embedded into this program as its own module.
constexpr const char* kModule = "resourcestest";

// SetUp, TearDown and the language test all loop over this list. A variable that affects the
// language but is absent here would leak from the developer's shell into the expected results.
const char* const kLanguageVariables[] = {"ORVANTA_LANG", "LC_ALL", "LC_MESSAGES", "LANG"};

// Starts every test with no language settings and puts the environment back afterwards.
class ResourcesTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* name : kLanguageVariables) {
            if (const char* value = std::getenv(name))
                m_saved[name] = value;
            // The value is copied into m_saved first, since the pointer from getenv may not
            // survive a change to the environment.
            unsetenv(name);
        }
        res::setLanguageOverride("");
        res::setLanguageLookup({});
    }

    void TearDown() override {
        res::setLanguageOverride("");
        res::setLanguageLookup({});
        for (const char* name : kLanguageVariables) {
            if (auto it = m_saved.find(name); it != m_saved.end())
                setenv(name, it->second.c_str(), 1);
            else
                unsetenv(name);
        }
    }

private:
    // Holds only the variables that were set, so a missing key tells TearDown to unset that name.
    std::map<std::string, std::string> m_saved;
};

TEST_F(ResourcesTest, EmbeddedFilesKeepTheirRelativeNamesAndBytes) {
    const res::Module module = res::findModule(kModule);
    ASSERT_NE(module, nullptr);
    EXPECT_EQ(res::executableModule(), module);
    EXPECT_EQ(res::moduleName(module), kModule);
    EXPECT_EQ(res::findModule("nosuchmodule"), nullptr);
    EXPECT_EQ(res::moduleName(nullptr), "");

    // The vectors are compared element by element, so the order of the names counts as well as the
    // set.
    const std::vector<std::string> names = {"data/bytes.bin", "data/empty.bin", "dialogs/100.txt",
                                            "strings.en.txt", "strings.ru.txt"};
    EXPECT_EQ(res::fileNames(module), names);
    // A null module stands for the executable's own module here, whereas moduleName gives an empty
    // name for null.
    EXPECT_EQ(res::fileNames(nullptr), names);

    std::string allBytes;
    // Covers each byte value once, including zero and those above 127, so stopping at a zero byte
    // or converting text would break the match.
    for (int b = 0; b < 256; ++b)
        allBytes += char(b);
    EXPECT_EQ(res::findFile(module, "data/bytes.bin"), std::optional<std::string_view>(allBytes));
    // An empty file is found and yields an empty view, which differs from the nullopt of a missing
    // file.
    EXPECT_EQ(res::findFile(module, "data/empty.bin"), std::optional<std::string_view>(""));
    EXPECT_EQ(res::findFile(nullptr, "dialogs/100.txt"),
              std::optional<std::string_view>("DIALOG 100 \"Sample\"\n"));
    EXPECT_EQ(res::findFile(module, "dialogs/missing.txt"), std::nullopt);
    // The lookup needs the whole relative name; the last path component alone does not match.
    EXPECT_EQ(res::findFile(module, "100.txt"), std::nullopt);
}

TEST_F(ResourcesTest, LoadsStringsByIdAndLanguageFallingBackToEnglish) {
    const res::Module module = res::findModule(kModule);
    ASSERT_NE(module, nullptr);
    struct Case {
        const char* language;
        unsigned id;
        const wchar_t* expected;
    };
    // An id missing from the chosen language is looked up in English, as with id 4, and one
    // missing there too, such as 999, gives an empty string instead of an error. Placeholders such
    // as %1% come back unfilled.
    const Case cases[] = {
        {"en", 1, L"Hello"},
        {"ru", 1, L"\u041F\u0440\u0438\u0432\u0435\u0442"},
        {"ru", 5, L"\u00B0C \u2264 \u0441\u0442\u043E"}, // a CRLF file
        {"en", 5, L"\u00B0C \u2264 100"},
        {"ru", 4, L"English only"}, // missing in Russian
        {"fr", 1, L"Hello"},        // no French table at all
        {"en", 2, L"Tab\there, \"quoted\", back\\slash\nnext line"},
        {"en", 3, L"A\u00B0A?"},
        {"en", 6, L""},
        {"en", 999, L""},
        {"ru", 999, L""},
        {"en", 200, L"%1% is out of range [%2%...%3%]."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.language) + " " + std::to_string(c.id));
        EXPECT_EQ(res::loadString(module, c.id, c.language), c.expected);
    }
    // a null module reads the executable's table, a name reads that module's
    EXPECT_EQ(res::loadString(res::Module(nullptr), 1, "ru"), cases[1].expected);
    // With no language passed, the current one applies, which is English because SetUp cleared the
    // settings.
    EXPECT_EQ(res::loadString(kModule, 1), L"Hello");
    EXPECT_EQ(res::loadString("nosuchmodule", 1), L"");
}

TEST_F(ResourcesTest, LanguageComesFromEnvironmentOverrideLookupThenLocale) {
    struct Case {
        const char* description;
        std::map<std::string, std::string> environment;
        const char* overrideLanguage;
        std::optional<std::string> lookup;
        const char* expected;
    };
    // An unsupported ORVANTA_LANG or lookup answer is skipped and the next source is tried: "xx"
    // with LANG ru_RU gives "ru". Among the locale variables the first one set decides alone, so
    // LC_MESSAGES "C" gives "en" even though LANG is ru_RU.
    const Case cases[] = {
        {"nothing set", {}, "", std::nullopt, "en"},
        {"LANG", {{"LANG", "ru_RU.UTF-8"}}, "", std::nullopt, "ru"},
        {"unsupported LANG", {{"LANG", "de_DE.UTF-8"}}, "", std::nullopt, "en"},
        {"LC_ALL before LANG", {{"LC_ALL", "fr_FR"}, {"LANG", "ru_RU"}}, "", std::nullopt, "fr"},
        {"first set decides", {{"LC_MESSAGES", "C"}, {"LANG", "ru_RU"}}, "", std::nullopt, "en"},
        {"lookup before locale", {{"LANG", "ru_RU"}}, "", "fr", "fr"},
        {"unusable lookup", {{"LANG", "ru_RU"}}, "", "xx", "ru"},
        {"override before lookup", {}, "ru", "fr", "ru"},
        {"ORVANTA_LANG first", {{"ORVANTA_LANG", "fr"}}, "ru", "en", "fr"},
        {"unsupported ORVANTA_LANG", {{"ORVANTA_LANG", "de"}, {"LANG", "fr_FR"}}, "ru", std::nullopt, "ru"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.description);
        // Clears what the previous row set, since a row lists only the variables it needs.
        for (const char* name : kLanguageVariables)
            unsetenv(name);
        for (const auto& [name, value] : c.environment)
            setenv(name.c_str(), value.c_str(), 1);
        res::setLanguageOverride(c.overrideLanguage);
        if (c.lookup)
            res::setLanguageLookup([answer = *c.lookup] { return answer; });
        else
            res::setLanguageLookup({});
        EXPECT_EQ(res::currentLanguage(), c.expected);
    }

    for (const char* name : kLanguageVariables)
        unsetenv(name);
    res::setLanguageLookup({});
    res::setLanguageOverride("ru");
    EXPECT_EQ(res::loadString(res::findModule(kModule), 1), L"\u041F\u0440\u0438\u0432\u0435\u0442");
    // The override is still "ru", so getting the English text shows that the variable wins and
    // that the language is worked out again on a later call.
    setenv("ORVANTA_LANG", "en", 1);
    EXPECT_EQ(res::loadString(kModule, 1), L"Hello");
    // An unsupported override is rejected with an exception, unlike an unsupported environment
    // value, which is passed over.
    EXPECT_THROW(res::setLanguageOverride("de"), std::invalid_argument);
}

TEST_F(ResourcesTest, MalformedTablesThrowWithFileAndLine) {
    struct Case {
        const char* table;
        const char* mentions;
    };
    // Comment and blank lines count towards the reported line, so the repeated id after a blank
    // line is reported at 3. The numeric rows sit one past a limit: 110000 hex follows the last
    // Unicode code point, and 4294967296 is 2 to the power 32.
    const Case cases[] = {
        {"# fine\n1 \"a\"\n2 b\n", "strings.en.txt:3: expected a quoted text"},
        {"1 \"open\n", ":1: missing closing quote"},
        {"1 \"trailing backslash\\", ":1: missing closing quote"},
        {"1 \"a\"\n\n1 \"b\"\n", ":3: duplicate string id 1"},
        {"x \"a\"\n", ":1: expected a string id"},
        {"1 \"\\q\"\n", ":1: unknown escape \\q"},
        {"1 \"\\x\"\n", ":1: \\x without hex digits"},
        {"1 \"\\x110000\"\n", ":1: \\x escape beyond"},
        {"1 \"a\" b\n", ":1: unexpected characters after"},
        {"4294967296 \"a\"\n", ":1: string id too large"},
    };
    int index = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.table);
        // A fresh module name per row keeps each table apart and lets the message check prove that
        // the right module is named.
        const std::string module = "malformed" + std::to_string(index++);
        res::registerFile(module, "strings.en.txt", c.table);
        try {
            // The parse error is expected from loading a string; registerFile stands outside the
            // try block, so an exception from it would fail the test.
            res::loadString(module, 1);
            ADD_FAILURE() << "no ResourceError";
        } catch (const res::ResourceError& e) {
            EXPECT_NE(std::string(e.what()).find(module + "/"), std::string::npos) << e.what();
            EXPECT_NE(std::string(e.what()).find(c.mentions), std::string::npos) << e.what();
        }
    }
}

TEST_F(ResourcesTest, RegisteringAgainReplacesContentsAndKeepsEarlierViewsValid) {
    // 4294967295 is the largest 32-bit id and must be accepted, the counterpart to the too large
    // id in the malformed tables.
    res::registerFile("reloaded", "strings.en.txt", "1 \"one\"\n4294967295 \"max\"\n");
    const res::Module module = res::findModule("reloaded");
    ASSERT_NE(module, nullptr);
    EXPECT_NE(res::executableModule(), module);
    EXPECT_EQ(res::loadString(module, 1, "en"), L"one");
    EXPECT_EQ(res::loadString(module, 4294967295u, "en"), L"max");
    // Taken before the replacement and compared after it, so the old bytes have to stay alive and
    // unchanged.
    const std::string_view before = *res::findFile(module, "strings.en.txt");

    res::registerFile("reloaded", "strings.en.txt", "1 \"uno\"\n");
    // The handle stays the same after registering again, so callers may keep it. Since strings
    // were already loaded through it, the new text must also win over a table that has been used.
    EXPECT_EQ(res::findModule("reloaded"), module);
    EXPECT_EQ(res::loadString(module, 1, "en"), L"uno");
    EXPECT_EQ(before, "1 \"one\"\n4294967295 \"max\"\n");
}

} // namespace
