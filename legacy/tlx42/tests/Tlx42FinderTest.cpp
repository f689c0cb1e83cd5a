// The TLX-42 finder takes a model reply only from the probed address with the TLX-42's code, and the
// TLX-42's tube-settings resets group start delay and soak unit with the advanced limits.

#include "hvxports/IPortTalker.h"
#include "legacy/record/ViscometerData.h"
#include "legacy/tlx42/LX42Finder.h"

#include <gtest/gtest.h>

namespace LX_42 {
namespace {

// Answers the model query at once with a fixed reply, as the port's reading thread would.
class AnsweringTalker : public HVXCMN::IPortTalker {
public:
    AnsweringTalker(LX_41::LegacyFinder& finder, std::wstring reply) : m_finder(finder), m_reply(std::move(reply)) {}
    void allowOutput() override {}
    bool sendOutput(const std::wstring& text, const std::shared_ptr<HVXCMN::IPortSimulatedDevice>&, bool) override {
        sent = text;
        m_finder.onNewInput(m_reply);
        return true;
    }
    std::wstring sent;

private:
    LX_41::LegacyFinder& m_finder;
    std::wstring m_reply;
};

TEST(Tlx42FinderTest, OnlyATlx42AtTheProbedAddressIsFound) {
    const struct {
        const wchar_t* reply;
        bool found;
    } cases[] = {
        {L"-1QMTLX42DL02.04SN4242   \r", true},
        {L"-1QMTLX41DH01.02SN4141   \r", false},
        {L"-2QMTLX42DL02.04SN4242   \r", false},
        {L"-1QMTLX42DL02.04SN4242 too long for a model reply\r", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reply);
        LX42Finder finder;
        AnsweringTalker talker(finder, c.reply);
        finder.searchForInstrument(talker, L'1');
        EXPECT_EQ(talker.sent, L"/1QMT\r");
        EXPECT_EQ(finder.instrumentFound(), c.found);
        if (c.found) {
            EXPECT_EQ(finder.getResponsePacket(), L"1QMTLX42DL02.04SN4242   ");
        }
    }
}

TEST(Tlx42SettingsTest, StartDelayAndSoakUnitResetWithTheAdvancedLimits) {
    for (LX_41::RecordLayout layout : {LX_41::RecordLayout::tlx41, LX_41::RecordLayout::tlx42}) {
        SCOPED_TRACE(int(layout));
        LX_41::ViscometerData data;
        data.SetLayout(layout, L"LX");
        LX_41::ViscometerSettings& tube = data.tubes[0];
        const bool tlx42 = layout == LX_41::RecordLayout::tlx42;
        auto spoil = [&] {
            tube.startDelay = 12;
            tube.soakUnits = 1;
            tube.soak = {7, 7, 7};
            tube.maxBulbEmpty = 9;
        };
        spoil();
        tube.SetDefaultTubeParams();
        EXPECT_EQ(tube.soak, (std::array<std::uint8_t, 3>{120, 120, 150}));
        EXPECT_EQ(tube.maxBulbEmpty, 9);
        EXPECT_EQ(tube.startDelay, tlx42 ? 12 : 0);
        EXPECT_EQ(tube.soakUnits, tlx42 ? 1 : 0);
        spoil();
        tube.SetDefaultAdvancedParams();
        EXPECT_EQ(tube.maxBulbEmpty, 400);
        EXPECT_EQ(tube.soak, (std::array<std::uint8_t, 3>{7, 7, 7}));
        EXPECT_EQ(tube.startDelay, tlx42 ? 0 : 12);
        EXPECT_EQ(tube.soakUnits, tlx42 ? 0 : 1);
        // A copy of the tube, as the settings pages edit, resets the same way.
        LX_41::ViscometerSettings work = tube;
        work.startDelay = 5;
        work.SetDefaultAdvancedParams();
        EXPECT_EQ(work.startDelay, tlx42 ? 0 : 5);
    }
}

} // namespace
} // namespace LX_42
