// The built module loaded by name, as the core loads it, with "Simulate" on: the simulated MiniLX
// found in its group and brought to ready by its driver, on one manual process clock.

#include "appcore/instruments/InstrumentModule.h"
#include "appcore/instruments/ViscometerGroup.h"
#include "appcore/instruments/ViscometerGroupArray.h"
#include "appcore/tests/ArchiveTestSupport.h"
#include "appcore/tests/CoreTestEnvironment.h"
#include "appcore/tests/CoreUiTestSupport.h"
#include "framework/InterimPortManager.h"
#include "hvxports/IPortManager.h"
#include "legacy/driver/tests/LegacyTestPeer.h"
#include "minilx/driver/C_Viscometer.h"
#include "platform/system/Modules.h"
#include "platform/system/Registry.h"
#include "utilities/ManualClock.h"
#include "utilities/ProcessClock.h"

#include <gtest/gtest.h>

namespace MINI_LX {
namespace {

using namespace std::chrono_literals;
namespace reg = platform::registry;

constexpr const wchar_t* kModuleKey = L"SOFTWARE\\HalvexInstrument\\ORVANTA\\2.0\\Instruments\\MiniLX";

class ModuleEndToEndTest : public coretest::UiTest {
protected:
    void SetUp() override {
        archivetest::TestHome::instance().recreateDatabase();
        UiTest::SetUp();
        HVXCMN::setProcessClock(m_clock);
        ASSERT_EQ(reg::writeDword(reg::kLocalMachine, kModuleKey, L"Simulate", 1), reg::kSuccess);
        platform::modules::setModuleFolder(coretest::outputFolder());
        m_module = platform::modules::load(std::wstring_view(L"MiniLX.dll"));
        ASSERT_TRUE(m_module) << platform::modules::lastError();
        auto* create = reinterpret_cast<APPCORE::CreateInstrumentsFunction*>(
            platform::modules::symbol(m_module, APPCORE::kCreateInstrumentsExport));
        ASSERT_TRUE(create);
        ViscometerGroupArray* array = m_groups.get();
        create(&array);
    }
    void TearDown() override {
        m_groups.reset();
        ORVANTA_CMN::GetPortManager().closePort(L"sMiniLX");
        reg::writeDword(reg::kLocalMachine, kModuleKey, L"Simulate", 0);
        UiTest::TearDown();
        HVXCMN::setProcessClock(nullptr);
        platform::modules::setModuleFolder({});
    }

    std::shared_ptr<HVXCMN::ManualClock> m_clock = std::make_shared<HVXCMN::ManualClock>();
    std::unique_ptr<ViscometerGroupArray> m_groups = std::make_unique<ViscometerGroupArray>();
    platform::modules::Module m_module{};
};

TEST_F(ModuleEndToEndTest, TheLoadedModuleFindsItsSimulatedMiniLXReady) {
    ASSERT_EQ(m_groups->GetSize(), 1);
    ViscometerGroup* group = m_groups->GetAt(0);
    EXPECT_EQ(group->getType(), L"MiniLX");
    ASSERT_EQ(group->getViscometerCount(), 1);
    auto* driver = dynamic_cast<C_Viscometer*>(group->getInstrumentForTray(0));
    ASSERT_TRUE(driver);
    EXPECT_TRUE(LX_41::test::RunVirtualTime(*m_clock, 300s, [&] {
        return (driver->GetInstrumentStatus() & C_Viscometer::kStatusReady) != 0;
    })) << "the simulated MiniLX never came ready";
}

} // namespace
} // namespace MINI_LX
