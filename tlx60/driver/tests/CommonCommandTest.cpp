/*
 * Checks what commands share regardless of their kind: the text they send, the listing of their
 * parameters and the refusal of bad values. Each test creates a command through its factory,
 * changes parameters or context, and then compares commandText() or expects it to throw. In most
 * of these cases setting a bad value succeeds and the error appears only when the line is built.
 * PlainInstrument covers the opposite case, where the factory itself refuses.
 */
#include "tlx60/protocol/CommonCommand.h"

#include "DriverTestSupport.h"
#include "framework/DataParameter.h"
#include "framework/NumericDataItems.h"
#include "platform/system/Resources.h"
#include "tlx60/driver/AdjustSensorTripPoints.h"
#include "tlx60/driver/SetInstrumentID.h"
#include "tlx60/driver/SetInstrumentSN.h"
#include "tlx60/model/tests/ModelTestSupport.h"
#include "tlx60/protocol/DrainTube.h"
#include "tlx60/protocol/QueryBathTemperature.h"
#include "tlx60/protocol/QueryCalibrationInfo.h"
#include "tlx60/protocol/QueryDefaultWashParameters.h"
#include "tlx60/protocol/QueryInstrumentParameters.h"
#include "tlx60/protocol/QueryMethodNames.h"
#include "tlx60/protocol/QueryMethodParameters.h"
#include "tlx60/protocol/QueryMicroBoardInfo.h"
#include "tlx60/protocol/QueryTubeParameters.h"
#include "tlx60/protocol/SetInstrumentAddress.h"
#include "tlx60/protocol/TrainSensors.h"
#include "utilities/HVXException.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using namespace protocoltest;
using TLX60::ModelTest::keysOf;

class CommonCommandTest : public ::testing::Test {
protected:
    // The tests compare labels with English text, so the language is pinned before each test body
    // creates its commands.
    void SetUp() override { platform::resources::setLanguageOverride("en"); }
    void TearDown() override { platform::resources::setLanguageOverride(""); }

    // Address 3 is the source of the "/3" at the start of the expected lines.
    FakeInstrument m_instrument{makeSignature(L"3", 1.16)};
};

TEST_F(CommonCommandTest, QueriesSendTheirCodeAloneWhateverTheContext) {
    struct Case {
        std::function<std::shared_ptr<ORVANTA_CMN::CommonCommand>()> make;
        const wchar_t* line;
        unsigned replyLength;
    };
    using namespace TLX60;
    // The factories are stored as lambdas, so each query is created inside the loop, under the
    // trace that names it.
    const Case cases[] = {
        {[] { return QueryCalibrationInfo::create(L"3", nullptr); }, L"/3QCI\r", 30000},
        {[] { return QueryDefaultWashParameters::create(L"3", nullptr); }, L"/3QPW\r", 106},
        {[] { return QueryInstrumentParameters::create(L"3", nullptr); }, L"/3QPI\r", 256},
        {[] { return QueryMethodNames::create(L"3", nullptr); }, L"/3QMN\r", 30000},
        {[] { return QueryMethodParameters::create(L"3", nullptr); }, L"/3QPM\r", 83110},
        {[] { return QueryMicroBoardInfo::create(L"3", nullptr); }, L"/3QBI\r", 300},
        {[] { return QueryTubeParameters::create(L"3", nullptr); }, L"/3QPU\r", 246},
        {[] { return QueryBathTemperature::create(L"3", nullptr); }, L"/3QBT\r", 82},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        const auto query = c.make();
        // These numbers must leave no mark on the line; the comparison below would fail if a query
        // appended them.
        query->applyContext(L"1,2,3");
        EXPECT_EQ(c.line, query->commandText());
        EXPECT_EQ(c.replyLength, query->expectedReplyLength());
        EXPECT_EQ(4000u, query->responseTimeout());
        // For "/3QCI\r" the two characters from index 3 are "CI", so the command type leaves out
        // the leading Q.
        EXPECT_EQ(std::wstring(c.line).substr(3, 2), query->commandType());
    }
}

TEST_F(CommonCommandTest, ParametersAreListedByIdUpToTheAccessLevel) {
    const auto drain = TLX60::DrainTube::create(m_instrument, 1, nullptr);
    std::vector<ORVANTA_CMN::ItemDescription> listed;
    // The second and fourth arguments are arbitrary here: the listing is expected to be the same
    // whatever they hold.
    drain->configParameters(listed, L"ignored", ORVANTA_CMN::UserAccessLevel0, 7);
    EXPECT_EQ((std::vector<std::wstring>{L"Drain Time", L"Use Default Params"}), keysOf(listed));
    EXPECT_EQ(L"Drain Time", listed[0].label);
    // The classification and its label are separate texts: the key is "Simulated Test Times" while
    // the label reads "Miscellaneous".
    EXPECT_EQ(L"Miscellaneous", listed[0].classificationLabel);
    EXPECT_EQ(L"Simulated Test Times", listed[0].classification);
    EXPECT_EQ(L"Use Default Method Parameters", listed[1].label);

    std::vector<std::wstring> classifications;
    drain->classifications(classifications);
    EXPECT_EQ((std::vector<std::wstring>{L"Simulated Test Times", L"Test"}), classifications);
    // An unknown name gives a null pointer rather than an exception, so callers have to know the
    // exact parameter name.
    EXPECT_EQ(nullptr, drain->getConfigParameter(L"No Such Parameter", 0));

    // The trip point delta is hidden below level 3, so it gives no classification either.
    const auto adjust = TLX60::AdjustSensorTripPoints::create(m_instrument, 0, nullptr);
    // Removes the entries of the drain command, so that the emptiness check below speaks for the
    // trip point command alone.
    listed.clear();
    adjust->configParameters(listed, L"", ORVANTA_CMN::UserAccessLevel2, 0);
    EXPECT_TRUE(listed.empty());
    adjust->configParameters(listed, L"", ORVANTA_CMN::UserAccessLevel3, 0);
    EXPECT_EQ((std::vector<std::wstring>{L"TripPointDelta"}), keysOf(listed));
    EXPECT_EQ(L"Trip Point Delta", listed[0].label);
    classifications.clear();
    adjust->classifications(classifications);
    EXPECT_TRUE(classifications.empty());
}

// The range is enforced by commandText(), not by setValue(): storing 10001 goes through and only
// building the line throws.
TEST_F(CommonCommandTest, ValueOutsideItsRangeIsRefusedWhenTheLineIsBuilt) {
    const auto train = TLX60::TrainSensors::create(m_instrument, nullptr);
    auto power = train->getConfigParameter(L"PowerLevel", 0);
    // Both ends belong to the range, as the accepted 10000 shows. The cast to a reference throws
    // std::bad_cast if the parameter is of another type.
    dynamic_cast<ORVANTA_CMN::DataParameter&>(*power).setAcceptableValues({L"0", L"10000"});
    train->applyContext(L"0");
    power->setValue(L"10000", false);
    // Context 0 becomes the byte 00, and 10000 is 0x2710, sent low byte first as 1027.
    EXPECT_EQ(L"/3CTT001027\r", train->commandText());
    power->setValue(L"10001", false);
    EXPECT_THROW(train->commandText(), HVXCMN::HVXInvalidArgumentException);
}

// Tests both sides of the identifier's limit: 12 characters pass and 13 are refused, with no
// shortening to fit.
TEST_F(CommonCommandTest, TextLongerThanItsLimitIsRefusedNotSentWhole) {
    const auto id = TLX60::SetInstrumentID::create(m_instrument, nullptr);
    id->getConfigParameter(L"Instrument ID", 0)->setValue(std::wstring(12, L'x'), false);
    EXPECT_NO_THROW(id->commandText());
    id->getConfigParameter(L"Instrument ID", 0)->setValue(std::wstring(13, L'x'), false);
    EXPECT_THROW(id->commandText(), HVXCMN::HVXInvalidArgumentException);

    const auto serial = TLX60::SetInstrumentSN::create(m_instrument, nullptr);
    // Eleven characters are already too many for the serial number, although the identifier above
    // takes twelve.
    serial->getConfigParameter(L"Instrument SN", 0)->setValue(L"12345678901", false);
    EXPECT_THROW(serial->commandText(), HVXCMN::HVXInvalidArgumentException);
}

TEST_F(CommonCommandTest, AddressParameterMustHoldAnAddressCharacter) {
    const auto address = TLX60::SetInstrumentAddress::create(m_instrument, nullptr);
    auto& item =
        dynamic_cast<ORVANTA_CMN::UINT8DataItem&>(*address->getConfigParameter(L"Instrument Address", 0));
    // The item holds a character code, not a number: 'F' is 0x46 and goes out as "46". 'G', the
    // very next character, is refused.
    item.setDataValue('F');
    EXPECT_EQ(L"/3CSA46\r", address->commandText());
    item.setDataValue('G');
    EXPECT_THROW(address->commandText(), HVXCMN::HVXInvalidArgumentException);
}

TEST_F(CommonCommandTest, BadAddressTextNeverReachesTheWire) {
    // makeSignature() falls back to '0' for the address character but leaves the address text
    // empty, and the empty text is enough for a refusal.
    FakeInstrument unaddressed(makeSignature(L"", 1.16));
    const auto train = TLX60::TrainSensors::create(unaddressed, nullptr);
    EXPECT_THROW(train->commandText(), HVXCMN::HVXInvalidArgumentException);
    // A carriage return ends each command line, so one inside the address would cut the line
    // short.
    EXPECT_THROW(TLX60::QueryMicroBoardInfo::create(L"3\r", nullptr)->commandText(),
                 HVXCMN::HVXInvalidArgumentException);
}

// An instrument that is no kinematic viscometer.
class PlainInstrument : public ORVANTA_CMN::IInstrument {
public:
    void classifications(std::vector<std::wstring>&) const override {}
    void configParameters(std::vector<ORVANTA_CMN::ItemDescription>&, const std::wstring&,
                          ORVANTA_CMN::UserAccessLevel, std::uint8_t) const override {}
    std::shared_ptr<ORVANTA_CMN::IConfigParameter> getConfigParameter(const std::wstring&,
                                                                      std::uint8_t) const override {
        return nullptr;
    }
    void copyConfigParameters(std::vector<std::shared_ptr<ORVANTA_CMN::IConfigParameter>>&,
                              const std::wstring&, std::uint8_t,
                              ORVANTA_CMN::UserAccessLevel) const override {}
    void abort(std::uint8_t, std::shared_ptr<ORVANTA_CMN::ICommandClient>) override {}
    std::shared_ptr<ORVANTA_CMN::IErrorLogger>
    addErrorClient(std::shared_ptr<ORVANTA_CMN::IInstrumentErrorClient>) override {
        return nullptr;
    }
    void addStatusClient(std::shared_ptr<ORVANTA_CMN::IInstrumentStatusClient>) override {}
    bool busy(std::uint8_t) const override { return false; }
    void cleanUp() override {}
    ORVANTA_CMN::InstrumentSignature instrumentSignature() const override { return m_signature; }
    std::wstring instrumentType() const override { return L"other"; }
    bool isSimulated() const override { return false; }
    void removeErrorClient(std::shared_ptr<ORVANTA_CMN::IInstrumentErrorClient>) override {}
    void removeStatusClient(std::shared_ptr<ORVANTA_CMN::IInstrumentStatusClient>) override {}
    void sendCommand(std::shared_ptr<ORVANTA_CMN::IInstrumentCommand>) override {}
    void setBusyFlag(bool, std::uint8_t) override {}
    std::int64_t statusQueryInterval() const override { return 500; }
    std::wstring userID() const override { return L""; }

private:
    // The same signature as the fixture's instrument, so a refusal cannot be put down to the
    // address or firmware version.
    const ORVANTA_CMN::InstrumentSignature m_signature = makeSignature(L"3", 1.16);
};

// Here create() has to throw, before there is a command to ask for its line. PlainInstrument has
// no sensorType(), which FakeInstrument answers for each bath.
TEST_F(CommonCommandTest, TripPointAdjustmentNeedsAKinematicInstrument) {
    PlainInstrument plain;
    EXPECT_THROW(TLX60::AdjustSensorTripPoints::create(plain, 0, nullptr),
                 HVXCMN::HVXInvalidArgumentException);
}

} // namespace
