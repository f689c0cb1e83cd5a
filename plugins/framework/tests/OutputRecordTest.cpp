#include "plugins/framework/OutputRecord.h"

#include "hvxports/IPortTalker.h"
#include "platform/system/tests/UserLocaleScope.h"

#include <gtest/gtest.h>

#include <locale>
#include <map>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;

class SampleFields : public TemplateFields {
public:
    std::optional<FieldValue> fieldValue(const std::wstring& tag) override {
        const auto found = values.find(tag);
        return found == values.end() ? std::nullopt : std::optional<FieldValue>(found->second);
    }
    std::map<std::wstring, FieldValue> values{{L"ID", std::wstring(L"ABCDEFG")},
                                              {L"TRAY", std::int64_t(0)},
                                              {L"KV", 1.5},
                                              {L"DATA", std::wstring(L"A[1]B")},
                                              {L"NAME", std::wstring(L"\u041F\u043E-A\u20AC")}};
};

TEST(OutputRecordTest, TemplatesExpandToTheirText) {
    const struct {
        const wchar_t* templateText;
        const wchar_t* text;
    } cases[] = {
        {L"ID=[ID,%-5.5s]", L"ID=ABCDE"},
        {L"ID=[id , %-5.5s ]", L"ID=ABCDE"},
        {L"<[ID]>", L"<>"},
        {L"<[NOPE,%s]>", L"<>"},
        {L"<[ID,%s", L"<"},
        {L"a]b", L"a]b"},
        {L"[ASCII,65]", L"A"},
        {L"[ASCII,0]", L"0"},
        {L"[ASCII,abc]", L"abc"},
        {L"[TRAY,%3.d]", L"   "},
        {L"[KV,%6.2f]", L"  1.50"},
        // A text field of the width 0 is written whole; a width cuts it.
        {L"<[ID,%-0.0s]>", L"<ABCDEFG>"},
        {L"<[ID,%0.0s]>", L"<ABCDEFG>"},
        {L"<[ID,%.0s]>", L"<ABCDEFG>"},
        {L"<[ID,%-3.3s]>", L"<ABC>"},
        {L"<[ID,%3.0s]>", L"<   >"},
        // A bracket made by a code or held by a value is text like any other.
        {L"[ASCII,91]x]", L"[x]"},
        {L"[DATA,%s]", L"A[1]B"},
        // User formats that are not one conversion of the field's type give nothing.
        {L"<[ID,%d]>", L"<>"},
        {L"<[KV,%s]>", L"<>"},
        {L"<[ID,%s%s]>", L"<>"},
        {L"<[ID,%n]>", L"<>"},
        {L"<[TRAY,%ld]>", L"<>"},
        {L"<[KV,%500.2f]>", L"<>"},
        {L"<[KV,%.99f]>", L"<>"},
        {L"<[KV,%*f]>", L"<>"},
        {L"<[ID,%%%s%%]>", L"<%ABCDEFG%>"},
    };
    SampleFields fields;
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::string(c.templateText, c.templateText + std::wcslen(c.templateText)));
        const OutputRecord record = ExpandTemplate(c.templateText, fields, true);
        EXPECT_EQ(record.text(), c.text);
        for (const OutputSegment& segment : record.segments())
            EXPECT_FALSE(segment.isPause);
    }
}

TEST(OutputRecordTest, OnlyDelayTokensWithinRangePause) {
    const struct {
        const wchar_t* templateText;
        std::vector<OutputSegment> segments;
    } cases[] = {
        {L"A[DELAY, 500]B", {{L"A"}, {L"", 500ms, true}, {L"B"}}},
        {L"[Delay,100][DELAY,200]", {{L"", 100ms, true}, {L"", 200ms, true}}},
        {L"A[DELAY,]B", {{L"A"}, {L"", 0ms, true}, {L"B"}}},
        {L"A[DELAY,-5]B", {{L"AB"}}},
        {L"A[DELAY,3600001]B", {{L"AB"}}},
        {L"A[DELAY,99999999999999999999]B", {{L"AB"}}},
    };
    SampleFields fields;
    for (const auto& c : cases)
        EXPECT_EQ(ExpandTemplate(c.templateText, fields, true).segments(), c.segments);
}

TEST(OutputRecordTest, EachFormatUsesItsOwnLocale) {
    platform::numbers::test::requireDecimalCommaLocale();
    ::setenv("LC_ALL", platform::numbers::test::kDecimalCommaLocale, 1);
    const std::locale before;
    SampleFields fields;
    EXPECT_EQ(ExpandTemplate(L"[KV,%.2f]", fields, true).text(), L"1.50");
    EXPECT_EQ(ExpandTemplate(L"[KV,%.2f]", fields, false).text(), L"1,50");
    EXPECT_EQ(std::locale().name(), before.name());
    ::unsetenv("LC_ALL");
}

// What a port was handed, and whether it takes more.
class Talker : public HVXCMN::IPortTalker {
public:
    void allowOutput() override {}
    bool sendOutput(const std::wstring& text, const std::shared_ptr<HVXCMN::IPortSimulatedDevice>&, bool) override {
        sent.push_back(text);
        return int(sent.size()) <= accepts;
    }
    std::vector<std::wstring> sent;
    int accepts = 100;
};

// A port that refuses a text after taking part of a record leaves the rest to the caller, which
// hands it over before anything else: the record reaches the port whole.
TEST(OutputRecordTest, TheSenderHandsOverTextsAndWaitsOutPauses) {
    const struct {
        const wchar_t* templateText;
        int accepts;
        int result;
        std::vector<std::wstring> sent;
        std::vector<std::wstring> rest; // what the rest hands over; empty: no rest
    } cases[] = {
        {L"AB", 100, 1, {L"AB"}, {}},
        {L"", 100, 1, {L""}, {}},
        {L"A[DELAY,1]B", 100, 1, {L"A", L"B"}, {}},
        {L"A[DELAY,1]", 100, 1, {L"A", L""}, {}},
        {L"A[DELAY,1]B[DELAY,1]C", 1, 0, {L"A", L"B"}, {L"B", L"C"}},
        {L"A[DELAY,1]B[DELAY,1]C", 0, 0, {L"A"}, {}},
        {L"A[DELAY,1]", 1, 0, {L"A", L""}, {L""}},
        // Text goes as UTF-8 bytes, one per character; a code of the raw byte token stays its byte,
        // and the bytes between two pauses go together.
        {L"\u0416[ASCII,200]\u00E9=[NAME,%s][DELAY,1][ASCII,255]",
         100,
         1,
         {L"\u00D0\u0096\u00C8\u00C3\u00A9=\u00D0\u009F\u00D0\u00BE-A\u00E2\u0082\u00AC", L"\u00FF"},
         {}},
        {L"[ASCII,1046]", 100, 1, {L"\u00D0\u0096"}, {}},
    };
    SampleFields fields;
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(c.templateText)));
        Talker talker;
        talker.accepts = c.accepts;
        StopEvent stop;
        OutputRecord rest;
        EXPECT_EQ(SendRecord(ExpandTemplate(c.templateText, fields, true), talker, stop, &rest), c.result);
        EXPECT_EQ(talker.sent, c.sent);
        EXPECT_EQ(rest.segments().empty(), c.rest.empty());
        if (rest.segments().empty())
            continue;
        Talker later;
        EXPECT_EQ(SendRecord(rest, later, stop), 1);
        EXPECT_EQ(later.sent, c.rest);
    }
}

TEST(OutputRecordTest, AStopEndsTheSendingEvenInAPause) {
    SampleFields fields;
    Talker talker;
    StopEvent stop;
    std::thread stopper([&] { stop.set(); });
    // An hour's pause: only the stop ends it.
    EXPECT_EQ(SendRecord(ExpandTemplate(L"A[DELAY,3600000]B", fields, true), talker, stop), -1);
    stopper.join();
    EXPECT_TRUE(talker.sent.empty() || talker.sent == std::vector<std::wstring>{L"A"});
    EXPECT_FALSE(stop.waitFor(0ms)); // consumed
}

} // namespace
