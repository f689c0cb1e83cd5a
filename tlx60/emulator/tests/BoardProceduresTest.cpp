/*
 * Runs the board-level procedures against an emulated instrument and a model that share the
 * fixture's storage and test clock. Most tests put a board inventory in place, run a procedure,
 * and then compare the elapsed time, the error queue and the stored values. The last test starts
 * nothing but the homing run: it builds the procedures from a table and checks their common
 * contract.
 */
#include "tlx60/emulator/AdjustSensorRuntimeTripPointsSM.h"
#include "tlx60/emulator/ChangeTemperatureOffsetSM.h"
#include "tlx60/emulator/ChangeTemperatureSM.h"
#include "tlx60/emulator/ClearTemperatureOffsetSM.h"
#include "tlx60/emulator/EnterBootloaderSM.h"
#include "tlx60/emulator/FirmwareUpgradeCheck.h"
#include "tlx60/emulator/HomeTrayMotorsSM.h"
#include "tlx60/emulator/PositionPreheatArmSM.h"
#include "tlx60/emulator/PositionTrayMotorsSM.h"
#include "tlx60/emulator/PreheatSampleSM.h"
#include "tlx60/emulator/RequestBathModuleInfoSM.h"
#include "tlx60/emulator/SampleDropSM.h"
#include "tlx60/emulator/SampleFillSM.h"
#include "tlx60/emulator/SetSensorTripPointsSM.h"
#include "tlx60/emulator/ThermalSoakSM.h"
#include "tlx60/emulator/TrainTubeSensorsSM.h"
#include "tlx60/emulator/VerifyTimingSM.h"
#include "tlx60/emulator/WaitPreheatSM.h"
#include "tlx60/emulator/WashTubeSM.h"

#include "tlx60/emulator/Model.h"

#include "EmulatorTestSupport.h"

#include <gtest/gtest.h>

#include <boost/exception/get_error_info.hpp>

#include <list>
#include <stdexcept>

namespace {

using namespace E_TLX62;
using namespace std::chrono_literals;
using Boards = std::list<std::shared_ptr<BoardInfo>>;

// The inventory an emulator stores at start-up: main, motor and a third board.
Boards startUpBoards(std::int32_t bath, std::uint16_t mainFirmware = 119) {
    // Different serials for the two baths make a mix-up between them show in the comparisons.
    const std::uint16_t serial = bath == 0 ? 2501 : 2502;
    return {std::make_shared<BoardInfo>(BoardInfo{0, mainFirmware, serial, 0x2041}),
            std::make_shared<BoardInfo>(BoardInfo{1, 7, serial, 0x2045}),
            std::make_shared<BoardInfo>(BoardInfo{2, 5, serial, 0x2041})};
}

// Copies the boards out of their shared pointers, since comparing the lists directly would compare
// addresses and not contents.
std::vector<BoardInfo> values(const Boards& boards) {
    std::vector<BoardInfo> result;
    for (const auto& board : boards)
        result.push_back(*board);
    return result;
}

class BoardProceduresTest : public emulator_test::ProcedureFixture {
protected:
    void SetUp() override {
        ProcedureFixture::SetUp();
        // The base class is set up first because the model is built from the fixture's key.
        m_model = std::make_unique<Model>(m_key);
    }

    void storeInventory(std::int32_t bath, const Boards& boards) {
        // Old boards are cleared before the new ones are stored, and the instrument loads its
        // table last, when the inventory is complete.
        m_model->clearMicroBoardInfo(bath);
        m_model->setMicroBoards(boards, bath);
        m_instrument->loadBoardTable(bath);
    }

    std::vector<BoardInfo> storedBoards(std::int32_t bath) {
        Boards boards;
        m_model->getMicroBoards(boards, bath);
        return values(boards);
    }

    // Reads the stored capability word directly; an absent value gives nullopt, so it cannot be
    // mistaken for a stored 0.
    std::optional<std::uint16_t> microOptions(std::int32_t bath) {
        // The path is built step by step from its root, so whatever path an earlier model call
        // left behind has no effect.
        m_model->resetKeyPath();
        m_model->selectBath(bath);
        m_model->appendKey(L"MicroBoardInfo");
        std::uint16_t options = 0;
        if (!m_model->getValue(Model::valueName(ModelValueId::MicroOptions), options))
            return std::nullopt;
        return options;
    }

    std::unique_ptr<Model> m_model;
};

TEST_F(BoardProceduresTest, BoardInformationAnswersFromTheStoredInventoryAtOnce) {
    for (std::int32_t bath : {0, 1}) {
        SCOPED_TRACE(bath);
        storeInventory(bath, startUpBoards(bath));
        // Zero seconds on the test clock means that no wait ran its course.
        EXPECT_EQ(run<RequestBathModuleInfoSM>(bath), 0s);
        EXPECT_TRUE(m_queue.empty());
        // The stored inventory must come through the request unchanged.
        EXPECT_EQ(storedBoards(bath), values(startUpBoards(bath)));
        EXPECT_EQ(microOptions(bath), 3); // preheat arm, and TE coolers with main firmware 119
        BathSettings settings;
        // An assertion, because the check below means nothing unless a settings record was read.
        ASSERT_TRUE(m_model->getBathSettings(bath, settings));
        EXPECT_EQ(settings.teCoolersOn, 0);
    }
}

TEST_F(BoardProceduresTest, BathWithoutStoredInventoryGivesUpAfterFifteenSeconds) {
    // Bath 1 is used, so the warning below carries the right bath's 0x2000 bit.
    m_model->clearMicroBoardInfo(1);
    EXPECT_EQ(run<RequestBathModuleInfoSM>(1), 15s);
    // A warning, not a failure: the procedure went on and stored the capability word.
    EXPECT_EQ(m_queue, (E_TLX60::ErrorQueue{{0x2036, 0}}));
    EXPECT_TRUE(storedBoards(1).empty());
    // Bit 0, which marks fitted TE coolers, is missing here: 2 where a bath with main firmware 119
    // has 3.
    EXPECT_EQ(microOptions(1), 2);
}

TEST_F(BoardProceduresTest, NewerMainBoardRewritesTheOverdrawValuesOfTheMethods) {
    // Firmware 110 lies below the threshold of 115 and the later 119 above it, so the swap crosses
    // it.
    storeInventory(0, startUpBoards(0, 110));
    TestMethodRecord method = Model::defaultTestMethod();
    // These three values differ from the 100, 20 and 0 expected afterwards, so a rewrite that did
    // not happen would be noticed.
    method.restrictedParams[13] = 15;
    method.restrictedParams[14] = 3;
    method.restrictedParams[15] = 9;
    m_model->setTestMethod(0, 4, method);

    auto procedure = RequestBathModuleInfoSM::create(params(0));
    // The start time is noted before the procedure starts, as the fixture's helpers work from it.
    m_origin = m_clock->now();
    start(procedure, 0);
    // The boards answer with the newer firmware once the stored version has been noted.
    bool replaced = false;
    ASSERT_TRUE(runBath(0, 1min, [&] {
        // The flag limits the swap to one time, although the callback may see state 4 on several
        // polls.
        if (!replaced && procedure->currentState() == 4) {
            m_model->setMicroBoards(startUpBoards(0, 119), 0);
            replaced = true;
        }
        return false;
    }));
    // Shows that state 4 was really seen; otherwise the checks below would be judging a run
    // without a firmware change.
    ASSERT_TRUE(replaced);
    // The notice carries the left bath's 0x4000 bit and level 0, and the run still completes.
    EXPECT_EQ(m_queue, (E_TLX60::ErrorQueue{{0x403B, 0}}));
    TestMethodRecord stored;
    ASSERT_TRUE(m_model->getTestMethod(stored, 0, 4));
    EXPECT_EQ(stored.restrictedParams[13], 100);
    EXPECT_EQ(stored.restrictedParams[14], 20);
    EXPECT_EQ(stored.restrictedParams[15], 0);
    EXPECT_EQ(storedBoards(0), values(startUpBoards(0, 119)));
    EXPECT_EQ(microOptions(0), 3);
}

TEST_F(BoardProceduresTest, FirmwareCheckRewritesOnlyWhenTheMainBoardCrosses115) {
    // The same object is asked before and after the inventory is stored, so it must read the
    // version afresh and not keep the one from its construction.
    FirmwareUpgradeCheck main(1, FirmwareUpgradeCheck::kMainBoard, m_key);
    EXPECT_EQ(main.firmwareVersion(), 0); // nothing stored
    storeInventory(1, startUpBoards(1));
    EXPECT_EQ(main.firmwareVersion(), 119);
    // Board type 1 selects the motor board, whose firmware is 7 in the start-up inventory.
    EXPECT_EQ(FirmwareUpgradeCheck(1, 1, m_key).firmwareVersion(), 7);

    TestMethodRecord method = Model::defaultTestMethod();
    const struct {
        std::uint32_t boardType;
        std::uint16_t from;
        std::uint16_t to;
        bool rewritten;
    } rows[] = {
        {0, 114, 115, true},  {0, 0, 119, true},    {0, 115, 116, false},
        {0, 100, 114, false}, {1, 114, 115, false},
    };
    // A rewrite needs the main board, an old version below 115 and a new one of at least 115. Thus
    // 114 to 115 and 0 to 119 count, 115 to 116 starts too high, 100 to 114 stops short, and the
    // last row has the wrong board type.
    for (const auto& row : rows) {
        SCOPED_TRACE(testing::Message() << row.boardType << ": " << row.from << " -> " << row.to);
        // Put back for each row, so that a 100 written by an earlier row cannot pass for a new
        // rewrite.
        method.restrictedParams[13] = 1;
        m_model->setTestMethod(1, 2, method);
        EXPECT_EQ(FirmwareUpgradeCheck(1, row.boardType, m_key).upgradeIfNeeded(row.from, row.to),
                  row.rewritten);
        TestMethodRecord stored;
        ASSERT_TRUE(m_model->getTestMethod(stored, 1, 2));
        EXPECT_EQ(stored.restrictedParams[13], row.rewritten ? 100 : 1);
    }
}

TEST_F(BoardProceduresTest, BootLoaderWaitsForAnIdleBathAndCannotBeStopped) {
    // An idle bath goes to the boot loader with no time passing.
    EXPECT_EQ(run<EnterBootloaderSM>(0, {3, 1}), 0s);
    EXPECT_EQ(publishedOpCodes(), (std::vector<int>{42}));
    EXPECT_TRUE(m_queue.empty());

    // A fill keeps the bath busy: the polling switch waits its 2 s, then the boot loader starts.
    m_instrument->startTimedFill(1, 10'000, 3);
    // Lets the fill take effect first; the assertion below then proves that the bath is busy
    // before the procedure starts.
    m_clock->settle();
    ASSERT_NE(m_instrument->getCurrentStep(1), 0);
    auto procedure = EnterBootloaderSM::create(params(1, {3, 0}));
    m_origin = m_clock->now();
    start(procedure, 1);
    // The stop request is refused while the procedure is under way, and the run must still finish.
    EXPECT_FALSE(m_controllers[1].requestStop());
    ASSERT_TRUE(runBath(1, 1min));
    EXPECT_EQ(m_clock->now() - m_origin, 2s);
    EXPECT_TRUE(m_queue.empty());
    // Step 0 shows that the fill no longer occupies the bath.
    EXPECT_EQ(m_instrument->getCurrentStep(1), 0);
}

// What the command starters rely on: every procedure is named after its class, refuses parameter
// bytes too short for it and any bath but 0 and 1.
TEST_F(BoardProceduresTest, EveryProcedureKeepsItsContract) {
    ASSERT_EQ(run<HomeTrayMotorsSM>(0), 14s); // a wash needs homed motors
    using Create = std::shared_ptr<E_TLX60::StateMachine> (*)(const StateMachineParams&);
    // The byte count is the shortest vector a procedure accepts. The last column tells whether it
    // lets the boot loader and the clearing of the temperature offset run beside it, which holds
    // for the three temperature procedures.
    const struct {
        Create create;
        const char* name;
        bool abortable;
        std::size_t bytes;
        bool temperature;
    } rows[] = {
        {&AdjustSensorRuntimeTripPointsSM::create, "AdjustSensorRuntimeTripPointsSM", true, 2, false},
        {&ChangeTemperatureSM::create, "ChangeTemperatureSM", false, 15, true},
        {&ChangeTemperatureOffsetSM::create, "ChangeTemperatureOffsetSM", true, 8, true},
        {&ClearTemperatureOffsetSM::create, "ClearTemperatureOffsetSM", false, 4, true},
        {&EnterBootloaderSM::create, "EnterBootloaderSM", false, 2, false},
        {&HomeTrayMotorsSM::create, "HomeTrayMotorsSM", true, 0, false},
        {&PositionPreheatArmSM::create, "PositionPreheatArmSM", true, 1, false},
        {&PositionTrayMotorsSM::create, "PositionTrayMotorsSM", true, 2, false},
        {&PreheatSampleSM::create, "PreheatSampleSM", true, 0, false},
        {&RequestBathModuleInfoSM::create, "RequestBathModuleInfoSM", false, 0, false},
        {&SampleDropSM::create, "SampleDropSM", true, 5, false},
        {&SampleFillSM::create, "SampleFillSM", true, 7, false},
        {&SetSensorTripPointsSM::create, "SetSensorTripPointsSM", true, 3, false},
        {&ThermalSoakSM::create, "ThermalSoakSM", true, 3, false},
        {&TrainTubeSensorsSM::create, "TrainTubeSensorsSM", true, 2, false},
        {&VerifyTimingSM::create, "VerifyTimingSM", true, 0, false},
        {&WaitPreheatSM::create, "WaitPreheatSM", true, 0, false},
        {&WashTubeSM::create, "WashTubeSM", true, 1, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Zero-filled bytes of the minimum length are enough to build the procedure, which is not
        // started.
        const auto procedure = row.create(params(0, std::vector<std::uint8_t>(row.bytes)));
        EXPECT_EQ(procedure->name(), row.name);
        EXPECT_EQ(procedure->abortable(), row.abortable);
        EXPECT_EQ(procedure->allows("EnterBootloaderSM"), row.temperature);
        EXPECT_EQ(procedure->allows("ClearTemperatureOffsetSM"), row.temperature);
        // A sample fill is allowed beside none of the procedures in the table.
        EXPECT_FALSE(procedure->allows("SampleFillSM"));
        // Procedures without parameters have no shorter vector to try, and 0 - 1 would wrap to a
        // huge size.
        if (row.bytes > 0) {
            EXPECT_THROW(row.create(params(0, std::vector<std::uint8_t>(row.bytes - 1))), std::out_of_range);
        }
        // The vector has its full length here, so the bath number is the sole reason for a
        // refusal.
        try {
            row.create(params(2, std::vector<std::uint8_t>(row.bytes)));
            // Records the failure without leaving the loop, so the remaining rows are still
            // checked.
            ADD_FAILURE() << "bath 2 accepted";
        } catch (const HVXCMN::HVXException& refusal) {
            const std::uint32_t* code = boost::get_error_info<HVXCMN::tagErrorCode>(refusal);
            // The lookup gives a null pointer when the exception carries no error code, so this
            // must come before the dereference.
            ASSERT_NE(code, nullptr);
            // The code has neither the left bath's 0x4000 bit nor the right bath's 0x2000 bit, as
            // bath 2 is neither.
            EXPECT_EQ(*code, 0x8000u);
        }
    }
}

} // namespace
