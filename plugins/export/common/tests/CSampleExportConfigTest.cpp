/*
 * Checks that the two sample flags follow the shared fields when written, and that reading depends
 * on how many fields the text has.
 */
#include "plugins/export/common/CSampleExportConfig.h"

#include <gtest/gtest.h>

TEST(CSampleExportConfig, TwoMoreFlagsAfterTheSharedFields) {
    CSampleExportConfig fresh;
    const std::wstring text = fresh.ToString();
    ASSERT_GE(text.size(), 4u);
    // A fresh record has the first flag off and the second on.
    EXPECT_EQ(text.substr(text.size() - 4), L"0\v1\v");

    struct Case {
        const char* name;
        std::wstring tail; // after the 16 shared fields
        bool changed;
        bool unsuccessful;
        bool invalid;
    } const cases[] = {
        {"16 fields: nothing read", L"", false, true, false},
        {"17 fields", L"1\v", true, true, false},
        {"18 fields", L"0\v1\v", true, false, true},
    };
    for (const auto& c : cases) {
        CSampleExportConfig config;
        // Both flags are set against their defaults, so a value left alone can be told from one
        // that was reset.
        config.outputUnsuccessfulSamples = true;
        config.outputInvalidSamples = false;
        config.instruments = L"old";
        // Sixteen closed fields, so the tail begins at field 17.
        const std::wstring shared = L"\v\v\v\v\v\v\vTLX\v\v\v\v01/01/2026 00:00:00\v01/02/2026 00:00:00\v1.0\v0\v0\v";
        config.FromString(shared + c.tail);
        EXPECT_EQ(config.instruments, c.changed ? L"TLX" : L"old") << c.name;
        EXPECT_EQ(config.outputUnsuccessfulSamples, c.unsuccessful) << c.name;
        EXPECT_EQ(config.outputInvalidSamples, c.invalid) << c.name;
    }
}
