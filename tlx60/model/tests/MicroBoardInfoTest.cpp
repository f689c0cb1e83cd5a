/*
 * Checks how board records and whole board replies, sent as hexadecimal text, become board
 * objects, and that malformed text is refused with a conversion exception. A record is decoded by
 * itself first; then replies are split into two elements, whose layout depends on the firmware
 * version passed in. Two further tests install a locale that groups digits, since numbers
 * formatted here are later read back as numbers.
 */
#include "tlx60/model/MicroBoardInfo.h"

#include "framework/DataItem.h"
#include "framework/IConfigParameter.h"
#include "platform/system/Resources.h"
#include "tlx60/model/MethodModel.h"
#include "utilities/HVXException.h"

#include <gtest/gtest.h>

#include <locale>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

using TLX60::MicroBoardInfo;

// Digits grouped by three with a no-break space and a decimal comma, as a Russian user has them.
class GroupingPunctuation : public std::numpunct<wchar_t> {
protected:
    wchar_t do_decimal_point() const override { return L','; }
    wchar_t do_thousands_sep() const override { return L'\u00A0'; }
    // The value of the character, not a printed digit, is the group size, and the last size
    // repeats: 1234567 becomes groups of 1, 234 and 567.
    std::string do_grouping() const override { return "\3"; }
};

// Installs the grouping locale as the program's locale for one test.
class GroupingLocale {
public:
    // The locale takes ownership of the new facet and deletes it with its last copy. Setting the
    // global locale returns the one it replaces, which is kept for the destructor.
    GroupingLocale()
        : m_previous(std::locale::global(std::locale(std::locale::classic(), new GroupingPunctuation))) {}
    ~GroupingLocale() { std::locale::global(m_previous); }

private:
    std::locale m_previous;
};

TEST(MicroBoardInfoTest, RecordFieldsAreReadLowByteFirst) {
    struct Case {
        const wchar_t* record;
        const wchar_t* type;
        const wchar_t* revision;
        const wchar_t* firmware;
        const wchar_t* serial;
    };
    // Sixteen digits hold four words, each with its low byte first: type, firmware, serial number
    // and revision. In the first row 7700 is 0x0077, or 119, shown as 1.19; C509 is 0x09C5, or
    // 2501; and 4120 is 0x2041, a space followed by A. The type selects the board name, and 3
    // already falls outside the known ones.
    const Case cases[] = {
        {L"00007700C5094120", L"Main Micro Board", L" A", L"1.19", L"2501"},
        {L"0100690039303141", L"Motor Control Board", L"A1", L"1.05", L"12345"},
        {L"0200000000000000", L"Valve Control Board", L"\0\0", L"0.00", L"0"},
        {L"0300FFFFFFFF4542", L"UnIdentified", L"BE", L"655.35", L"65535"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.record);
        const auto board = MicroBoardInfo::fromRecord(c.record);
        EXPECT_EQ(c.type, board->boardType());
        // The length is given because the third row's revision is two null characters, which a
        // plain C string would cut to nothing.
        EXPECT_EQ(std::wstring(c.revision, 2), board->boardRevision());
        EXPECT_EQ(c.firmware, board->firmwareVersion());
        EXPECT_EQ(c.serial, board->serialNumber());
        EXPECT_EQ(board->boardType(), board->boardName());
        EXPECT_EQ(board->serialNumber(), board->options());
    }
    // Hexadecimal digits must be upper case, and on the next line a seventeenth character is
    // refused too.
    EXPECT_THROW(MicroBoardInfo::fromRecord(L"00007700c5094120"), HVXCMN::HVXConversionException);
    EXPECT_THROW(MicroBoardInfo::fromRecord(L"00007700C50941200"), HVXCMN::HVXConversionException);
}

TEST(MicroBoardInfoTest, NumbersKeepTheirDigitsInAGroupingLocale) {
    // Installed before the record is decoded and kept to the end of the test, so any formatting
    // that used the program's locale would give a separator inside 12345 and a comma in 1.19.
    const GroupingLocale russian;
    const auto board = MicroBoardInfo::fromRecord(L"0000770039303141");
    EXPECT_EQ(L"12345", board->serialNumber());
    // Method models read the version back as a number.
    EXPECT_EQ(L"1.19", board->firmwareVersion());
}

TEST(MicroBoardInfoTest, ReplyGivesEachElementItsBoardsAndOptionWord) {
    const std::wstring mainBoard119 = L"00007700C5094120";
    const std::wstring mainBoard118 = L"00007600C5094120";
    const std::wstring motorBoard = L"0100690039303141";
    struct Case {
        const char* name;
        std::wstring text;
        double firmware;
        std::vector<std::size_t> boardCounts;
        std::vector<std::optional<std::uint16_t>> options;
    };
    // An element is an option word, a two-digit board count and that many records; at 1.08 the
    // option word is absent. Bit 0x0002 ends up set unless the first board is the main board at
    // 1.19, so 0500 is read as 0x0005 and becomes 0x0007. With the motor board first, the main
    // board behind it does not clear the way, and an element without boards gets the bit as well.
    const Case cases[] = {
        // Element 1 reports no board: its preheat and heaters are not available.
        {"one main board, 1.16", L"000001" + mainBoard119 + L"000000", 1.16, {1, 0}, {0x0000, 0x0002}},
        {"main board below 1.19", L"050001" + mainBoard118 + L"000000", 1.16, {1, 0}, {0x0007, 0x0002}},
        {"bit already set stays",
         L"020002" + mainBoard119 + motorBoard + L"FFFF01" + motorBoard,
         1.16,
         {2, 1},
         {0x0002, 0xFFFF}},
        {"first board decides",
         L"000002" + motorBoard + mainBoard119 + L"000000",
         1.09,
         {2, 0},
         {0x0002, 0x0002}},
        {"1.08 sends no option word",
         L"01" + mainBoard119 + L"00",
         1.08,
         {1, 0},
         {std::nullopt, std::nullopt}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto elements = MicroBoardInfo::parseMicroBoardInfo(c.text, c.firmware);
        ASSERT_EQ(2u, elements.size());
        for (std::size_t e = 0; e < 2; ++e) {
            EXPECT_EQ(c.boardCounts[e], elements[e].boards.size()) << "element " << e;
            // A missing option word stays distinct from a word of zero, which is why the field is
            // optional.
            EXPECT_EQ(c.options[e], elements[e].options) << "element " << e;
        }
    }
    // The counts above cannot show an exchange of boards, so this reply is parsed again to check
    // their order and that the second element received its own.
    const auto elements = MicroBoardInfo::parseMicroBoardInfo(cases[2].text, 1.16);
    EXPECT_EQ(L"Main Micro Board", elements[0].boards[0]->boardType());
    EXPECT_EQ(L"Motor Control Board", elements[0].boards[1]->boardType());
    EXPECT_EQ(L"A1", elements[1].boards[0]->boardRevision());
}

TEST(MicroBoardInfoTest, ReplyThatDoesNotMatchItsCountsIsRefusedWhole) {
    const std::wstring board = L"00007700C5094120";
    const struct {
        const char* name;
        std::wstring text;
        double firmware;
    } cases[] = {
        {"count runs past the end", L"000002" + board + L"000000", 1.16},
        {"second element missing", L"000001" + board, 1.16},
        {"option word cut short", L"000001" + board + L"00", 1.16},
        {"record cut short", L"000001" + board.substr(0, 10), 1.16},
        {"text left over", L"000001" + board + L"00000000", 1.16},
        {"option word sent to 1.08", L"000001" + board + L"000000", 1.08},
        {"lower-case digit", L"000001" + board + L"0a0000", 1.16},
        {"empty", L"", 1.16},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_THROW(MicroBoardInfo::parseMicroBoardInfo(c.text, c.firmware), HVXCMN::HVXConversionException);
    }
}

TEST(MicroBoardInfoTest, SoakTimeLimitsReadBackInAGroupingLocale) {
    platform::resources::setLanguageOverride("en");
    const GroupingLocale russian;
    // Built while the grouping locale is in force, so the limits it writes out meet the same
    // locale that reads them.
    const TLX60::MethodModel model;
    for (const std::wstring key : {L"B1 Soak Time", L"B2 Soak Time", L"B3 Soak Time"}) {
        // Copying character by character to a narrow string is enough because the keys are plain
        // ASCII.
        SCOPED_TRACE(std::string(key.begin(), key.end()));
        const auto soakTime = model.getConfigParameter(key, 0);
        ASSERT_TRUE(soakTime);
        const std::vector<std::wstring> limits = soakTime->acceptableValues();
        ASSERT_EQ(2u, limits.size());
        // Read back as the editors do, under the program's locale.
        std::wistringstream highest(limits.back());
        highest.imbue(std::locale());
        unsigned value = 0;
        highest >> value;
        EXPECT_EQ(L"0", limits.front());
        EXPECT_EQ(5000u, value);
        // Reaching the end shows that the whole text was taken as the number; a leftover separator
        // or digit would stop the reading earlier.
        EXPECT_TRUE(highest.eof());
    }
    platform::resources::setLanguageOverride("");
}

} // namespace
