/*
 * Checks how an identification packet and the addresses in it are taken apart, and how stored tube
 * names are shown. The functions are called directly with fixed texts, without a port or a finder.
 * Only the tube names depend on shared state, the language override.
 */
#include "tlx60gui/TLX62ViscometerInstrument.h"

#include "tlx60gui/ModuleSettings.h"

#include "platform/system/Resources.h"

#include <QString>

#include <gtest/gtest.h>

namespace {

TEST(TLX62SignatureTest, IsReadFromTheIdentificationPacket) {
    // By position: address B, the reply code QMT, model LX62, two raw bytes read high byte first
    // (0x01, 0x02 give 0x0102), five characters of version with the blank, then the
    // identification. The raw bytes have a literal of their own because \x02 would take the 1 of
    // 1.13 as a further hex digit.
    const std::wstring packet = L"BQMTLX62" + std::wstring(L"\x01\x02") + L"1.13 SN4711";
    const ORVANTA_CMN::InstrumentSignature signature = TLX_62::BuildSignature(packet, L"sCOM1");
    EXPECT_EQ(signature.address, ORVANTA_CMN::InstrumentAddressB);
    EXPECT_EQ(signature.addressText, L"B");
    EXPECT_EQ(signature.model, L"LX62");
    EXPECT_EQ(signature.configurationCode, 0x0102);
    EXPECT_EQ(signature.firmwareVersionText, L"1.13 ");
    EXPECT_DOUBLE_EQ(signature.firmwareVersion, 1.13);
    EXPECT_EQ(signature.portName, L"sCOM1");
    EXPECT_EQ(signature.identificationText, L"SN4711");
}

TEST(TLX62SignatureTest, AddressesGivePositionsAndSimulators) {
    using ORVANTA_CMN::InstrumentAddress;
    EXPECT_EQ(TLX_62::addressPosition(ORVANTA_CMN::InstrumentAddress0), 0);
    EXPECT_EQ(TLX_62::addressPosition(ORVANTA_CMN::InstrumentAddressB), 11);
    // A character that is no address gives 255, outside the positions 0 to 15.
    EXPECT_EQ(TLX_62::addressPosition(InstrumentAddress('x')), 255);

    const TLX_62::SimulatorAddresses some(L"03A");
    const TLX_62::SimulatorAddresses none(L"");
    // The list 03A means three single addresses, so the other thirteen must be refused.
    for (char c : std::string("0123456789ABCDEF")) {
        SCOPED_TRACE(c);
        const auto address = InstrumentAddress(c);
        EXPECT_EQ(some.findAddress(address), c == '0' || c == '3' || c == 'A');
        EXPECT_FALSE(none.findAddress(address));
    }
}

// The simulated set-up's default names, written in whichever language it ran in, show in the user's;
// a name a user gave, however close to one, shows as it is.
TEST(TLX62TubeNameTest, DefaultsShowInTheUsersLanguageAndUserNamesAsTheyAre) {
    struct Case {
        const wchar_t* stored;
        const wchar_t* english;
        const wchar_t* russian;
    };
    // Only an exact match is translated: another case or an added 2 makes it a user's name.
    const Case cases[] = {
        {L"Left Tube", L"Left Tube", L"Левая трубка"},
        {L"Правая трубка", L"Right Tube", L"Правая трубка"},
        {L"Tube 7", L"Tube 7", L"Tube 7"},
        {L"left tube", L"left tube", L"left tube"},
        {L"Left Tube 2", L"Left Tube 2", L"Left Tube 2"},
        {L"", L"", L""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QString::fromWCharArray(c.stored).toStdString());
        platform::resources::setLanguageOverride("en");
        EXPECT_EQ(TLX60GUI::shownTubeName(c.stored), c.english);
        platform::resources::setLanguageOverride("ru");
        EXPECT_EQ(TLX60GUI::shownTubeName(c.stored), c.russian);
    }
    // The override would otherwise stay Russian for later tests.
    platform::resources::setLanguageOverride("en");
}

} // namespace
