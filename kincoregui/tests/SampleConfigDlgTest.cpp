#include "kincoregui/samples/SampleConfigDlg.h"

#include "TrayTestDoubles.h"
#include "TrayUiTestSupport.h"

#include "framework/IConfigurable.h"

#include <gtest/gtest.h>

namespace ui = platform::ui;

namespace {

class SampleConfigDlgTest : public traytest::ScriptedUiTest {
protected:
    std::shared_ptr<ORVANTA_CMN::IAction> action() {
        return m_factory.factory.createAction(kvtest::FakeKVTestAction::fakeDescription(), m_instrument, 0, L"", nullptr);
    }
    traytest::TrayInstrument m_instrument;
    traytest::TrayFactory m_factory;
};

TEST_F(SampleConfigDlgTest, APagePerClassificationTemperaturesOnlyWhenOfferedSimulatedTimesLast) {
    m_instrument.simulated = false;
    const auto withTemperatures = KV_COMMONGUI::SampleConfigDlg(m_instrument, 0, nullptr, action()).tabTexts();
    m_instrument.availableTemperatures.clear();
    const auto without = KV_COMMONGUI::SampleConfigDlg(m_instrument, 0, nullptr, action()).tabTexts();
    EXPECT_EQ(withTemperatures.size(), without.size() + 1);
    EXPECT_NE(std::find(withTemperatures.begin(), withTemperatures.end(), L"Test Temperatures"), withTemperatures.end());

    m_instrument.simulated = true;
    const auto simulated = KV_COMMONGUI::SampleConfigDlg(m_instrument, 0, nullptr, action()).tabTexts();
    ASSERT_EQ(simulated.size(), without.size() + 1);
    EXPECT_EQ(std::vector<std::wstring>(simulated.begin(), simulated.end() - 1), without);
}

TEST_F(SampleConfigDlgTest, ClosingUnchangedAnswersZero) {
    auto made = action();
    KV_COMMONGUI::SampleConfigDlg dialog(m_instrument, 0, nullptr, made);
    int sheets = 0;
    m_dialogScript = [&](ui::ModalRequest& request) {
        sheets += request.kind == ui::ModalKind::PropertySheet;
        EXPECT_FALSE(request.window->GetDlgItem(ui::IDOK)->IsWindowVisible());
        return int(ui::IDCANCEL);
    };
    EXPECT_EQ(dialog.DoModal(), 0);
    EXPECT_EQ(sheets, 1);
    EXPECT_TRUE(m_messages.empty());
}

} // namespace
