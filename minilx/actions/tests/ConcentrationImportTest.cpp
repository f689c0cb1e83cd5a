// The bottle concentration from the files of tests/data: comma-separated text and 28-byte records.

#include "minilx/actions/ConcentrationImport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

using MINI_LX::ConcentrationImport;
using Outcome = ConcentrationImport::Outcome;

std::filesystem::path data(const char* name) { return std::filesystem::path(ORVANTA_TEST_DATA_DIR) / name; }

struct Case {
    const char* file;
    const wchar_t* index;
    Outcome outcome;
    double concentration;
};

// The record values are singles: compared to a single's precision.
const Case kCases[] = {
    // Comma-separated: the first matching line, runs of commas as one separator, missing fields 0.
    {"bottles.csv", L"3", Outcome::Found, 0.0050},
    {"bottles.csv", L"003", Outcome::Found, 0.0050},
    {"bottles.csv", L"7", Outcome::Found, 0.0125},
    {"bottles.csv", L"12", Outcome::Found, 0.0},
    {"bottles.csv", L"15", Outcome::Found, 0.0333},
    // Bottle 21 also appears past the 127th character of bottle 15's line: whole lines are read.
    {"bottles.csv", L"21", Outcome::Found, 0.0210},
    {"bottles.csv", L"8", Outcome::NoSuchBottle, 0.0},
    {"header-only.csv", L"1", Outcome::NoSuchBottle, 0.0},
    // The header is one line however long.
    {"long-header.csv", L"4", Outcome::Found, 0.0400},
    {"missing.csv", L"1", Outcome::CannotOpen, 0.0},
    // Records: the key as text, trailing blanks removed.
    {"bottles.dat", L"7", Outcome::Found, 0.0125},
    {"bottles.dat", L"12", Outcome::Found, 0.5},
    {"bottles.dat", L"007", Outcome::Found, 0.25},
    {"bottles.dat", L"999", Outcome::Found, 0.75},
    {"bottles.dat", L"07", Outcome::NoSuchBottle, 0.0},
    {"bottles.dat", L"9999", Outcome::NoSuchBottle, 0.0},
    // The file ends in a record of 20 bytes keyed 42: not a whole record.
    {"bottles.dat", L"42", Outcome::NoSuchBottle, 0.0},
    {"missing.dat", L"7", Outcome::CannotOpen, 0.0},
    // Only a lower-case "csv" ending selects the text reader.
    {"records.CSV", L"12", Outcome::Found, 0.5},
};

TEST(ConcentrationImportTest, FindsTheBottleOrSaysWhyNot) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(std::string(c.file) + " index " + std::to_string(std::stoi(std::wstring(c.index))));
        const ConcentrationImport result = MINI_LX::ImportConcentration(data(c.file), c.index);
        EXPECT_EQ(result.outcome, c.outcome);
        if (c.outcome == Outcome::Found) {
            EXPECT_NEAR(result.concentration, c.concentration, 1e-7);
        }
    }
}

TEST(ConcentrationImportTest, TextIsAHundredfoldWithFourDecimals) {
    EXPECT_EQ(MINI_LX::ConcentrationText(0.0125), L"1.2500");
    EXPECT_EQ(MINI_LX::ConcentrationText(0.0), L"0.0000");
    EXPECT_EQ(MINI_LX::ConcentrationText(std::nextafter(0.5f, 1.0f)), L"50.0000");
}

} // namespace
