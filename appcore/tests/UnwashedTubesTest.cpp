// The unwashed mark of a tube is the instrument's, told apart by its port and address: two
// instruments of a type with one name keep their own marks, a rename keeps the mark, and the marks
// an earlier release kept under the instrument's name move to its location once.

#include "appcore/instruments/TrayRunDetails.h"
#include "appcore/instruments/UnwashedTubes.h"
#include "appcore/tests/CoreTestEnvironment.h"
#include "appcore/tests/GroupTestDoubles.h"
#include "platform/system/Registry.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

namespace registry = platform::registry;
using APPCORE::clearTubeUnwashed;
using APPCORE::markTubeUnwashed;
using APPCORE::unwashedTubeSample;

constexpr wchar_t kMarks[] = L"SOFTWARE\\HalvexInstrument\\ORVANTA\\2.0\\Unwashed Tubes\\TEST";

// An instrument of type "TEST" found at a location.
class LocatedInstrument : public grouptest::TestInstrument, public TrayRunDetails {
public:
    LocatedInstrument(std::wstring name, std::wstring location)
        : TestInstrument(std::move(name), 2, nullptr), m_location(std::move(location)) {}
    void describeTrayRun(int, ExceptionInfo&, TrayRunCut&) override {}
    std::wstring instrumentLocation() override { return m_location; }

private:
    std::wstring m_location;
};

class UnwashedTubesTest : public ::testing::Test {
protected:
    ~UnwashedTubesTest() override { registry::deleteTree(registry::kLocalMachine, kMarks); }

    // A mark as a release that kept them under the instrument's name stored it.
    static void markByName(const std::wstring& name, int tray, const std::wstring& sample) {
        ASSERT_EQ(registry::writeString(registry::kLocalMachine, std::wstring(kMarks) + L"\\" + name,
                                        L"Tray " + std::to_wstring(tray + 1), sample),
                  registry::kSuccess);
    }
    static bool keyExists(const std::wstring& name) {
        registry::Key key = nullptr;
        if (registry::openKey(registry::kLocalMachine, std::wstring(kMarks) + L"\\" + name, registry::kKeyRead,
                              &key) != registry::kSuccess)
            return false;
        registry::closeKey(key);
        return true;
    }
};

TEST_F(UnwashedTubesTest, TwoInstrumentsOfOneNameKeepTheirOwnMarksThroughARename) {
    LocatedInstrument first(L"Viscometer", L"COM1:1");
    LocatedInstrument second(L"Viscometer", L"COM2:1");
    markTubeUnwashed(first, 0, L"4 (D4)");
    EXPECT_EQ(unwashedTubeSample(first, 0), std::optional<std::wstring>(L"4 (D4)"));
    EXPECT_EQ(unwashedTubeSample(second, 0), std::nullopt) << "the other instrument of the name";
    EXPECT_EQ(unwashedTubeSample(first, 1), std::nullopt) << "the other tray";

    first.setName(L"Left bench");
    EXPECT_EQ(unwashedTubeSample(first, 0), std::optional<std::wstring>(L"4 (D4)")) << "renamed";
    clearTubeUnwashed(first, 0);
    EXPECT_EQ(unwashedTubeSample(first, 0), std::nullopt);

    // An instrument that cannot tell its location keeps its marks under its name.
    grouptest::TestInstrument unlocated(L"Bench", 2, nullptr);
    markTubeUnwashed(unlocated, 1, L"2");
    EXPECT_EQ(unwashedTubeSample(unlocated, 1), std::optional<std::wstring>(L"2"));
    EXPECT_TRUE(keyExists(L"Bench"));
}

TEST_F(UnwashedTubesTest, MarksKeptUnderTheNameMoveToTheLocationOnce) {
    markByName(L"Viscometer", 0, L"4 (D4)");
    markByName(L"Viscometer", 1, L"7");
    LocatedInstrument instrument(L"Viscometer", L"COM1:1");
    // A mark set under the location since stays: it is the later one.
    markTubeUnwashed(instrument, 1, L"9 (E9)");

    EXPECT_EQ(unwashedTubeSample(instrument, 0), std::optional<std::wstring>(L"4 (D4)"));
    EXPECT_EQ(unwashedTubeSample(instrument, 1), std::optional<std::wstring>(L"9 (E9)"));
    EXPECT_FALSE(keyExists(L"Viscometer")) << "the marks were moved, not copied";
    EXPECT_TRUE(keyExists(L"COM1:1"));

    // Another instrument of the name finds nothing left to take.
    LocatedInstrument other(L"Viscometer", L"COM2:1");
    EXPECT_EQ(unwashedTubeSample(other, 0), std::nullopt);
    // A rename after the move keeps the marks.
    instrument.setName(L"Left bench");
    EXPECT_EQ(unwashedTubeSample(instrument, 0), std::optional<std::wstring>(L"4 (D4)"));
}

} // namespace
