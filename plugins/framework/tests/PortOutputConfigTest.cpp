/*
 * Checks the settings record of the output ports: its one-string stored form, the conversion of
 * templates between edited and stored text, and the applying of a page of edited ports to a
 * record. In the string a vertical tab ends each of 16 fields, and inside the per-port fields a
 * tab ends each port's entry, so entry n of these fields describes the same port. The tests that
 * alter a record first load it with FromString or fill its port map, then compare what ToString,
 * the map or the returned result shows.
 */
#include "plugins/framework/PortOutputConfig.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// 13 empty fields, then three filled ones: 16 terminators in all, the last field's included.
const std::wstring kFresh = std::wstring(13, L'\v') + L"0.041666666666667\v1\v1\v";

// Two ports, texts with line ends, every filter field set.
const std::wstring kTwoPorts = L"1\t0\t\vCOM1\t/tmp/Out/Results.txt\t\v9600,n,8,1,0\t\t\v1\t2\t\v"
                               L"HEAD\r\n\t\t\vID=[ID,%-5.5s][DELAY, 500]\r\n\t[ASCII,13]\t\vEND\t\t\v"
                               L"'A','B'\v'T1'\v'Jo'\v'S*'\v01/02/2026 10:00:00\v01/03/2026 10:00:00\v"
                               L"0.500000000000000\v0\v1\v";

TEST(PortOutputConfigTest, AFreshRecordWritesItsDefaults) {
    EXPECT_EQ(CPortOutputConfig().ToString(), kFresh);
}

// The comparison is exact, so the 15 decimals of 0.500000000000000, the empty entries and the
// closing separators must all survive. Stored settings would otherwise change merely by being
// loaded and saved.
TEST(PortOutputConfigTest, SettingsStringsReadBackByteForByte) {
    for (const std::wstring& text : {kFresh, kTwoPorts}) {
        CPortOutputConfig config;
        EXPECT_TRUE(config.FromString(text).empty());
        EXPECT_EQ(config.ToString(), text);
    }
    CPortOutputConfig config;
    config.FromString(kTwoPorts);
    ASSERT_EQ(config.ports.size(), 2u);
    // A file port's path keeps its case.
    const CPortStateAndOutputFormat* file = config.ports.find(L"/tmp/Out/Results.txt");
    ASSERT_NE(file, nullptr);
    // The second entries of their fields: 2 from "1\t2\t", and false from the 0 in "1\t0\t".
    EXPECT_EQ(file->portType, 2);
    EXPECT_FALSE(file->useUSLocale);
    EXPECT_EQ(config.ports.begin()->first, L"COM1");
}

TEST(PortOutputConfigTest, TooFewFieldsLeaveTheRecordAsItWas) {
    CPortOutputConfig config;
    config.FromString(kTwoPorts);
    const std::wstring before = config.ToString();
    // 15 terminators are one short of a whole record.
    config.FromString(std::wstring(15, L'\v'));
    config.FromString(L"");
    EXPECT_EQ(config.ToString(), before);
}

TEST(PortOutputConfigTest, StoredPortsWithAnUnknownTypeOrAnUnusableNameAreSkippedAndReported) {
    // Each bad value sits in the second port's entry, so COM1 before it must still load. The
    // escape in the last name is a literal of its own because a hex escape would take the
    // following 2 as one more digit.
    const struct {
        const wchar_t* name;
        const wchar_t* type;
        RefusedPort::Reason reason;
    } cases[] = {{L"COM2", L"0", RefusedPort::Reason::badType},
                 {L"COM2", L"9", RefusedPort::Reason::badType},
                 {L"COM2", L"x", RefusedPort::Reason::badType},
                 {L"", L"1", RefusedPort::Reason::badName},
                 {L"COM\x1b" L"2", L"1", RefusedPort::Reason::badName}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.type);
        const std::wstring text = std::wstring(L"1\t1\t\vCOM1\t") + c.name + L"\t\vA\tB\t\v1\t" + c.type +
                                  L"\t\vH\tH\t\vT\tT\t\vF\tF\t\v" + std::wstring(6, L'\v') + L"1\v1\v1\v";
        CPortOutputConfig config;
        const std::vector<RefusedPort> refused = config.FromString(text);
        ASSERT_EQ(refused.size(), 1u);
        EXPECT_EQ(refused[0].name, c.name);
        EXPECT_EQ(refused[0].reason, c.reason);
        ASSERT_EQ(config.ports.size(), 1u);
        EXPECT_NE(config.ports.find(L"COM1"), nullptr);
    }
}

// A tab inside a template would end that port's entry early and move the later ports' texts along;
// a vertical tab would do the same to whole fields. Line ends are no separators and may stay, as
// in the unspoiled record.
TEST(PortOutputConfigTest, TextsThatWouldShiftTheStoredFieldsAreFound) {
    const struct {
        void (*spoil)(CPortOutputConfig&);
        const wchar_t* found;
    } cases[] = {
        {[](CPortOutputConfig& c) { c.ports.find(L"COM1")->recordTemplate += L"\t"; }, L"COM1: record template"},
        {[](CPortOutputConfig& c) { c.ports.find(L"COM1")->footer += L"\v"; }, L"COM1: footer"},
        {[](CPortOutputConfig& c) { c.sampleIds = L"'A\vB'"; }, L"Sample IDs"},
    };
    for (const auto& c : cases) {
        CPortOutputConfig config;
        config.FromString(kTwoPorts);
        EXPECT_FALSE(config.unstorableText());
        c.spoil(config);
        EXPECT_EQ(config.unstorableText().value_or(L""), c.found);
    }
}

TEST(PortOutputConfigTest, EditAndStoredFormsOfTemplates) {
    const struct {
        const wchar_t* edit;
        const wchar_t* stored;
        bool recordTemplate;
    } cases[] = {{L"A\\rB\\n", L"A\rB\n", false}, {L"1\u00B72 3", L"1 2 3", true}, {L"1\u00B72", L"1\u00B72", false}};
    for (const auto& c : cases) {
        EXPECT_EQ(ToStoredForm(c.edit, c.recordTemplate), c.stored);
    }
    EXPECT_EQ(ToEditForm(L"A\rB\n", false, false), L"A\\rB\\n");
    // Only started settings show the blanks of a template as middle dots.
    EXPECT_EQ(ToEditForm(L"1 2", true, false), L"1 2");
    EXPECT_EQ(ToEditForm(L"1 2", true, true), L"1\u00B72");
}

} // namespace

namespace {

// The map takes ownership of each port; the templates are in edit form, as a page holds them.
CASCIIPortMap pageWith(std::initializer_list<std::pair<const wchar_t*, const wchar_t*>> ports) {
    CASCIIPortMap map;
    for (const auto& [name, recordTemplate] : ports) {
        auto port = std::make_unique<CPortStateAndOutputFormat>();
        port->recordTemplate = recordTemplate;
        map.set(name, std::move(port));
    }
    return map;
}

// The first two cases differ only in the answer, so it alone decides whether COM1 stays or both
// page ports replace it.
TEST(PortOutputConfigTest, ThePageApplyChangesTheRecordOnlyOnceEveryQuestionIsAnswered) {
    const struct {
        CASCIIPortMap page;
        bool answer;
        PortPageApply result;
        std::vector<std::wstring> ports; // the record's afterwards
    } cases[] = {
        {pageWith({{L"COM3", L"A\\r"}, {L"COM4", L""}}), false, PortPageApply::declined, {L"COM1"}},
        {pageWith({{L"COM3", L"A\\r"}, {L"COM4", L""}}), true, PortPageApply::accepted, {L"COM3", L"COM4"}},
        {pageWith({{L"COM3", L"A\tB"}}), true, PortPageApply::unstorable, {L"COM1"}},
        {pageWith({}), true, PortPageApply::noPort, {L"COM1"}},
    };
    for (const auto& c : cases) {
        CPortOutputConfig record;
        // COM1 is on none of the pages, so finding it afterwards proves the record was left alone.
        record.ports = pageWith({{L"COM1", L"X"}});
        std::vector<std::wstring> asked;
        std::wstring unstorable;
        EXPECT_EQ(ApplyPortPage(c.page, record,
                                [&](const std::wstring& port) {
                                    asked.push_back(port);
                                    return c.answer;
                                },
                                &unstorable),
                  c.result);
        std::vector<std::wstring> names;
        for (const auto& entry : record.ports)
            names.push_back(entry.first);
        EXPECT_EQ(names, c.ports);
        if (c.result == PortPageApply::accepted) {
            // The page held a backslash and an r; accepting it stored a real carriage return.
            EXPECT_EQ(record.ports.find(L"COM3")->recordTemplate, L"A\r");
        }
        if (c.result == PortPageApply::unstorable) {
            EXPECT_EQ(unstorable, L"COM3: record template");
        }
    }
}

} // namespace
