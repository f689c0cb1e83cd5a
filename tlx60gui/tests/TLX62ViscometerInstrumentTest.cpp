#include "tlx60gui/TLX62ViscometerInstrument.h"

#include <gtest/gtest.h>

namespace {

TEST(TLX62SignatureTest, IsReadFromTheIdentificationPacket) {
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
    EXPECT_EQ(TLX_62::addressPosition(InstrumentAddress('x')), 255);

    const TLX_62::SimulatorAddresses some(L"03A");
    const TLX_62::SimulatorAddresses none(L"");
    for (char c : std::string("0123456789ABCDEF")) {
        SCOPED_TRACE(c);
        const auto address = InstrumentAddress(c);
        EXPECT_EQ(some.findAddress(address), c == '0' || c == '3' || c == 'A');
        EXPECT_FALSE(none.findAddress(address));
    }
}

} // namespace
