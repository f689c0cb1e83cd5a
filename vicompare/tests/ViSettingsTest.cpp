/*
 * Checks that domain settings survive being written as text and parsed back, and that a tube list
 * is split at its commas into names. In the text each domain takes two lines, and a tab with a
 * number after the last one holds the invalid switch. The case tables also pin down how irregular
 * text is read, such as a missing tab or an unpaired line.
 */
#include "vicompare/matching/ViSettings.h"

#include <gtest/gtest.h>

using namespace VICOMPARE;

TEST(ViSettingsTest, TextOfTwoDomainsReadsBack) {
    // The empty fields of the second domain are written as one blank each, so that domain does not
    // come back equal to what was written.
    const ViSettings settings{{{L"T1, T2", L"T7"}, {L"", L""}}, true};
    const std::wstring text = settingsText(settings);
    EXPECT_EQ(text, L"T1, T2\nT7\n \n \n\t1");
    const ViSettings back = parseSettingsText(text);
    ASSERT_EQ(back.domains.size(), 2u);
    EXPECT_EQ(back.domains[0], (ViDomain{L"T1, T2", L"T7"}));
    EXPECT_EQ(back.domains[1], (ViDomain{L" ", L" "})); // a blank selects no tube
    EXPECT_TRUE(back.allowInvalid);
}

TEST(ViSettingsTest, ReadsDomainsAndTheInvalidSwitch) {
    struct Case {
        const wchar_t* text;
        std::size_t domains;
        bool allowInvalid;
    };
    const Case cases[] = {
        {L"A\nB\n\t0", 1, false},
        {L"A\nB\n", 1, true},  // no tab: allowed
        {L"A\n\t0", 0, false}, // an odd last line is dropped
        {L"A\nB\n\tx", 1, false},
        {L"A\nB\nC\nD\n\t7", 2, true},
        {L"", 0, true},
    };
    for (const Case& c : cases) {
        const ViSettings settings = parseSettingsText(c.text);
        EXPECT_EQ(settings.domains.size(), c.domains) << c.text;
        EXPECT_EQ(settings.allowInvalid, c.allowInvalid) << c.text;
    }
}

TEST(ViSettingsTest, KeepsAtMost399Lines) {
    std::wstring text;
    for (int i = 0; i < 500; ++i)
        text += L"T\n";
    EXPECT_EQ(parseSettingsText(text + L"\t0").domains.size(), 199u);
}

TEST(ViSettingsTest, TubeNamesOfAList) {
    struct Case {
        const wchar_t* list;
        std::vector<std::wstring> names;
    };
    const Case cases[] = {
        {L"T12, T15", {L"T12", L"T15"}},
        {L"T12,T15,", {L"T12", L"T15"}},
        {L"", {L""}},
        {L" ", {L" "}},
        {L",A", {L"A"}},
        {L"A,  B", {L"A", L" B"}}, // only the first blank after a comma goes
        {L"\"T1\", T\"2", {L"T1", L"T2"}},
        {L"T1') OR 1=1 --", {L"T1') OR 1=1 --"}}, // a name, bound as one value
    };
    for (const Case& c : cases)
        EXPECT_EQ(tubeNames(c.list), c.names) << c.list;
}
