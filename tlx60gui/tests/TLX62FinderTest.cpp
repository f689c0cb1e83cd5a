#include "tlx60gui/TLX62Finder.h"

#include "hvxports/IPortTalker.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A port that answers each probe at once with a scripted input, on the prober's own thread.
class ScriptedTalker : public HVXCMN::IPortTalker {
public:
    ScriptedTalker(TLX_62::TLX62Finder& finder, std::wstring reply) : m_finder(finder), m_reply(std::move(reply)) {}
    void allowOutput() override {}
    bool sendOutput(const std::wstring& text, const std::shared_ptr<HVXCMN::IPortSimulatedDevice>&, bool) override {
        sent.push_back(text);
        m_finder.onNewInput(m_reply);
        return true;
    }
    std::vector<std::wstring> sent;

private:
    TLX_62::TLX62Finder& m_finder;
    std::wstring m_reply;
};

// Short: a probe without a good reply waits out its deadline.
constexpr std::int64_t kTimeout = 5;

TEST(TLX62FinderTest, AcceptsOnlyAModelReplyOfTheProbedAddress) {
    const std::wstring good = L"1QMTLX62" + std::wstring(L"\x01\x02") + L"1.13 SN4711";
    struct Case {
        const char* what;
        std::wstring input;
        ORVANTA_CMN::InstrumentAddress address;
        bool found;
    };
    const Case cases[] = {
        {"good reply", L"-" + good + L"\r", ORVANTA_CMN::InstrumentAddress1, true},
        {"noise before the start", L"xx\r?-" + good + L"\r", ORVANTA_CMN::InstrumentAddress1, true},
        {"followed by another instrument's status", L"-" + good + L"\r-0QST" + std::wstring(40, L'0') + L"\r",
         ORVANTA_CMN::InstrumentAddress1, true},
        {"reply of another address", L"-" + good + L"\r", ORVANTA_CMN::InstrumentAddress2, false},
        {"another model code", L"-1QMTABCD" + good.substr(8) + L"\r", ORVANTA_CMN::InstrumentAddress1, false},
        {"longer than a packet", L"-" + good + std::wstring(30, L'9') + L"\r", ORVANTA_CMN::InstrumentAddress1,
         false},
        // Ends before the firmware version: nothing to read a signature from.
        {"ends after the model code", L"-1QMTLX62\r", ORVANTA_CMN::InstrumentAddress1, false},
        {"ends inside the version", L"-1QMTLX62\x01\x02" L"1.1\r", ORVANTA_CMN::InstrumentAddress1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TLX_62::TLX62Finder finder(kTimeout);
        ScriptedTalker talker(finder, c.input);
        finder.searchForInstrument(talker, c.address, nullptr);
        EXPECT_EQ(talker.sent, std::vector<std::wstring>{L"/" + std::wstring(1, wchar_t(c.address)) + L"QMT\r"});
        EXPECT_EQ(finder.instrumentFound(), c.found);
        if (c.found) {
            EXPECT_EQ(finder.getResponsePacket(), good);
        }
    }
}

TEST(TLX62FinderTest, ARetrievedResponseLeavesTheFinderEmptyForTheNextAddress) {
    TLX_62::TLX62Finder finder(kTimeout);
    ScriptedTalker talker(finder, L"-0QMTLX62\x01\x02" L"1.19 Simulator0\r");
    finder.searchForInstrument(talker, ORVANTA_CMN::InstrumentAddress0, nullptr);
    ASSERT_TRUE(finder.instrumentFound());
    finder.responseRetrieved();
    EXPECT_FALSE(finder.instrumentFound());
    EXPECT_TRUE(finder.getResponsePacket().empty());
}

} // namespace
