#include "tlx60/emulator/HomeTrayMotorsSM.h"
#include "tlx60/emulator/PositionPreheatArmSM.h"
#include "tlx60/emulator/PositionTrayMotorsSM.h"
#include "tlx60/emulator/WashTubeSM.h"

#include "tlx60/emulator/Model.h"

#include "EmulatorTestSupport.h"

#include <gtest/gtest.h>

#include <boost/exception/get_error_info.hpp>

namespace {

using namespace E_TLX62;
using namespace std::chrono_literals;
using Codes = std::vector<int>;

class MotionProceduresTest : public emulator_test::ProcedureFixture {
protected:
    void home(std::int32_t bath) { ASSERT_EQ(run<HomeTrayMotorsSM>(bath), 14s); }

    MotorStatus motors(std::int32_t bath) { return m_instrument->getMotorStatus(bath, false); }

    // Has the bath use these wash parameters (the procedures read the loaded method's unless told
    // to use the defaults).
    void loadWash(std::int32_t bath, const WashParams& wash) {
        TestMethodRecord method = Model::defaultTestMethod();
        method.washParams = wash;
        m_instrument->loadTestMethod(bath, method);
    }

    // One rinse cycle per solvent: 3 s + 6 s, then 1 s drain and 1 + 1 s drying (the B pipe: 3 s + 6 s
    // and 1 s drying); the cup empties in 2 s, the B pipe dries in 2 s and the tube in 3 s.
    static WashParams shortWash(bool washBPipe) {
        WashParams wash{};
        writeField<std::uint16_t>(wash, 0, 3);
        writeField<std::uint16_t>(wash, 2, 2);
        for (std::size_t solvent = 0; solvent < 3; ++solvent) {
            const std::size_t group = 4 + 5 * solvent;
            wash[group] = wash[group + 1] = wash[group + 2] = 1;
            wash[group + 3] = 10; // step-1 limit
            wash[group + 4] = 2;  // step-2 factor: 2 x 3 s
            wash[22 + solvent] = 1;
        }
        wash[19] = 1;
        wash[20] = 1;
        wash[21] = 2;
        wash[25] = washBPipe ? 1 : 0;
        return wash;
    }

    Codes rinseFirstSteps() const {
        Codes steps;
        for (int code : publishedOpCodes()) {
            if (code == 21 || code == 23 || code == 25 || code == 27 || code == 29 || code == 31)
                steps.push_back(code);
        }
        return steps;
    }
};

TEST_F(MotionProceduresTest, PositioningHomesFirstAndParksOnlyWhatWouldCollide) {
    // Not homed: homing (14 s), tray 0 -> 3 (3 s), elevator 0 -> 2 (6 s). Arm and elevator
    // positions were unknown when the moves were chosen, so both are parked, which homing already did.
    EXPECT_EQ(run<PositionTrayMotorsSM>(1, {3, 2}), 23s);
    EXPECT_EQ(publishedOpCodes(), (Codes{15, 19, 18, 16, 17, 18}));
    EXPECT_EQ(motors(1).trayPosition, 3);
    EXPECT_EQ(motors(1).elevatePosition, 2u);

    const struct {
        const char* name;
        bool armInFirst;
        std::vector<std::uint8_t> bytes;
        std::chrono::seconds took;
        Codes opCodes;
        std::uint32_t arm;
    } rows[] = {
        {"already there: nothing parked", false, {3, 2}, 0s, {16, 17, 18}, 0},
        {"tray moves: the raised elevator is lowered first", false, {5, 0}, 6s + 2s, {18, 16, 17, 18}, 0},
        {"same tray: the arm stays in", true, {5, 0}, 0s, {16, 17, 18}, 1},
        {"tray moves: the arm is parked first", false, {7, 1}, 2s + 2s + 3s, {19, 16, 17, 18}, 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        if (row.armInFirst) {
            ASSERT_EQ(run<PositionPreheatArmSM>(1, {1}), 2s);
        }
        EXPECT_EQ(run<PositionTrayMotorsSM>(1, row.bytes), row.took);
        EXPECT_EQ(publishedOpCodes(), row.opCodes);
        EXPECT_EQ(motors(1).trayPosition, row.bytes[0]);
        EXPECT_EQ(motors(1).elevatePosition, row.bytes[1]);
        EXPECT_EQ(motors(1).armPosition, row.arm);
    }
    EXPECT_TRUE(m_queue.empty());
}

TEST_F(MotionProceduresTest, MotorRefusalEndsTheProcedureWithTheMotorCode) {
    const struct {
        std::int32_t bath;
        std::uint16_t code;
    } rows[] = {{0, 0x5001}, {1, 0x3001}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.bath);
        m_queue.clear();
        EXPECT_EQ(run<PositionPreheatArmSM>(row.bath, {1}), 0s);
        EXPECT_EQ(m_queue, (E_TLX60::ErrorQueue{{row.code, 1}}));
        // A motor refusal is not fatal: the bath takes the next procedure.
        EXPECT_FALSE(m_controllers[row.bath].fatalLatched());
    }
    home(0);
    EXPECT_EQ(run<PositionPreheatArmSM>(0, {1}), 2s);
    EXPECT_EQ(motors(0).armPosition, 1u);
}

TEST_F(MotionProceduresTest, WashIsRefusedUntilTheMotorsAreHomed) {
    for (const auto& [bath, code] : {std::pair{0, 0x400Au}, std::pair{1, 0x200Au}}) {
        SCOPED_TRACE(bath);
        try {
            WashTubeSM::create(params(bath, {0xE0}));
            ADD_FAILURE() << "not refused";
        } catch (const HVXCMN::HVXHardwareException& refusal) {
            EXPECT_STREQ(refusal.what(), "A hardware exception occurred.");
            const std::uint32_t* refused = boost::get_error_info<HVXCMN::tagErrorCode>(refusal);
            ASSERT_NE(refused, nullptr);
            EXPECT_EQ(*refused, code);
            const char* const* file = boost::get_error_info<boost::throw_file>(refusal);
            ASSERT_NE(file, nullptr);
            EXPECT_STREQ(*file, "WashTubeSM62");
        }
        EXPECT_EQ(m_instrument->getActivityFlags(bath), ActivityFlags{});
    }
}

TEST_F(MotionProceduresTest, WashWithoutSolventOnlyDriesTheTube) {
    home(0);
    loadWash(0, shortWash(false));
    // Skip the cup, no solvent: raise (6 s), dry the tube (3 s), lower (6 s).
    EXPECT_EQ(run<WashTubeSM>(0, {0x10}), 15s);
    EXPECT_EQ(publishedOpCodes(), (Codes{16, 18, 36, 18}));
    EXPECT_EQ(motors(0).elevatePosition, 0u);
    EXPECT_TRUE(m_queue.empty());
}

TEST_F(MotionProceduresTest, WashRinsesEachSolventInOrderWithItsBPipeRinse) {
    home(1);
    loadWash(1, shortWash(true));
    // Raise 6 s, cup 2 s, three times (rinse 3 + 6 + 1 + 2 s, B pipe 3 + 6 + 1 s), dry the B pipe
    // 2 s and the tube 3 s, lower 6 s.
    EXPECT_EQ(run<WashTubeSM>(1, {0xE0}), 6s + 2s + 3 * (12s + 10s) + 2s + 3s + 6s);
    EXPECT_EQ(rinseFirstSteps(), (Codes{21, 27, 23, 29, 25, 31}));
    const Codes codes = publishedOpCodes();
    EXPECT_EQ(codes.front(), 16);
    EXPECT_NE(std::find(codes.begin(), codes.end(), 20), codes.end());
    EXPECT_NE(std::find(codes.begin(), codes.end(), 35), codes.end());
    EXPECT_TRUE(m_queue.empty());

    // Without the B pipe, only the tube is rinsed.
    loadWash(1, shortWash(false));
    EXPECT_EQ(run<WashTubeSM>(1, {0x40}), 6s + 2s + 12s + 3s + 6s);
    EXPECT_EQ(rinseFirstSteps(), (Codes{23}));
}

TEST_F(MotionProceduresTest, RinseCountShowsEachCycleOnce) {
    home(0);
    WashParams wash = shortWash(false);
    wash[4] = 3; // three cycles with solvent 0
    loadWash(0, wash);
    run<WashTubeSM>(0, {0x90});
    std::vector<std::uint16_t> counts;
    for (const auto& publication : m_published) {
        const int code = publication.status.opCode;
        const bool rinsing = code == 21 || code == 22 || code == 33 || code == 34;
        if (rinsing && (counts.empty() || counts.back() != publication.status.value))
            counts.push_back(publication.status.value);
    }
    EXPECT_EQ(counts, (std::vector<std::uint16_t>{1, 2, 3}));
}

TEST_F(MotionProceduresTest, AbortStopsAWashAtItsNextStep) {
    home(0);
    loadWash(0, shortWash(false));
    auto wash = WashTubeSM::create(params(0, {0x90}));
    start(wash, 0);
    ASSERT_FALSE(runBath(0, 10s));
    EXPECT_TRUE(m_controllers[0].requestStop());
    m_controllers[0].step();
    EXPECT_FALSE(m_controllers[0].busy());
    EXPECT_TRUE(m_queue.empty());
}

} // namespace
