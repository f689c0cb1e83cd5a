/*
 * Runs the sample configuration dialog without a user and checks which tabs it has, what it
 * answers on closing, how it treats unsaved edits and when it warns of known values of zero. A
 * dialog script plays each round of DoModal(), a message answer stands in for the user's choice,
 * and the texts shown collect in m_messages. The test keeps hold of the action it gives to the
 * dialog, so it can change parameters while the dialog is open and read them after it has closed.
 */
#include "kincoregui/samples/SampleConfigDlg.h"

#include "GuiTestDoubles.h"
#include "TrayTestDoubles.h"
#include "TrayUiTestSupport.h"

#include "framework/IConfigurable.h"
#include "framework/IMultiTemperatureInfoProvider.h"
#include "kincoregui/config/MultiTempConfigDataHost.h"
#include "uictrls/HVXGridCtrl.h"

#include <gtest/gtest.h>

namespace ui = platform::ui;

namespace {

// A check standard measured at the test temperatures "Test Temp n", its known values "Known KV n"
// on a page of their own, with a comment on the first page.
class MultiTempCheck : public guitest::FakeCheckAction, public ORVANTA_CMN::IMultiTemperatureInfoProvider {
public:
    // The number in the key pairs a temperature with its known value. The second temperature is a
    // free slot, so its known value of 0 is of no account and the caller's pair for slot 1 decides
    // the case.
    MultiTempCheck(const std::wstring& firstTemperature, const std::wstring& firstKnown)
        : FakeCheckAction(guitest::ParameterList{
              makeParameter(L"General", L"Sample Comment", L"as delivered"),
              makeParameter(L"Test Temps", L"Test Temp 1", firstTemperature),
              makeParameter(L"Test Temps", L"Test Temp 2", KV_COMMONGUI::MultiTempConfigDataHost::freeSlotText()),
              makeParameter(L"Known Values", L"Known KV 1", firstKnown),
              makeParameter(L"Known Values", L"Known KV 2", L"0"),
          }) {}
    // Answers the unit and adds nothing to the list.
    ORVANTA_CMN::TemperatureUnits getAvailableTemperatures(std::list<double>&, std::uint8_t) const override {
        return ORVANTA_CMN::TemperatureCelsius;
    }
    // These two must agree with the constructor: the classification is the group of the
    // temperature parameters, and the designator with a number makes the key, "Test Temp" and 1
    // giving "Test Temp 1".
    std::wstring multiTempClassification() const override { return L"Test Temps"; }
    std::wstring multiTempDesignator() const override { return L"Test Temp"; }

private:
    // Static, because the constructor calls it for the base class's argument, before the object
    // itself exists.
    static std::shared_ptr<guitest::FakeParameter> makeParameter(const wchar_t* classification, const wchar_t* key,
                                                             const std::wstring& value) {
        return std::make_shared<guitest::FakeParameter>(classification, key, value, ORVANTA_CMN::UserAccessLevel0);
    }
};

class SampleConfigDlgTest : public traytest::ScriptedUiTest {
protected:
    // Makes a new action on each call, so no dialog sees what another one did to its parameters.
    std::shared_ptr<ORVANTA_CMN::IAction> action() {
        return m_factory.factory.createAction(kvtest::FakeKVTestAction::fakeDescription(), m_instrument, 0, L"", nullptr);
    }
    traytest::TrayInstrument m_instrument;
    traytest::TrayFactory m_factory;
};

TEST_F(SampleConfigDlgTest, APagePerClassificationTemperaturesOnlyWhenOfferedSimulatedTimesLast) {
    m_instrument.simulated = false;
    // The dialog is never shown here: its tabs are known once it is constructed.
    const auto withTemperatures = KV_COMMONGUI::SampleConfigDlg(m_instrument, 0, nullptr, action()).tabTexts();
    // Nothing else changes between the two dialogs, so the one tab of difference must be the
    // temperatures.
    m_instrument.availableTemperatures.clear();
    const auto without = KV_COMMONGUI::SampleConfigDlg(m_instrument, 0, nullptr, action()).tabTexts();
    EXPECT_EQ(withTemperatures.size(), without.size() + 1);
    EXPECT_NE(std::find(withTemperatures.begin(), withTemperatures.end(), L"Test Temperatures"), withTemperatures.end());

    m_instrument.simulated = true;
    const auto simulated = KV_COMMONGUI::SampleConfigDlg(m_instrument, 0, nullptr, action()).tabTexts();
    ASSERT_EQ(simulated.size(), without.size() + 1);
    // The temperatures are still cleared, so the lists differ by the simulated times alone.
    // Equality without the last tab proves that this page comes at the end and leaves the order of
    // the others as it was.
    EXPECT_EQ(std::vector<std::wstring>(simulated.begin(), simulated.end() - 1), without);
}

TEST_F(SampleConfigDlgTest, ClosingUnchangedAnswersZero) {
    auto made = action();
    KV_COMMONGUI::SampleConfigDlg dialog(m_instrument, 0, nullptr, made);
    int sheets = 0;
    m_dialogScript = [&](ui::ModalRequest& request) {
        // Adds 1 for a property sheet and 0 for another kind, so the total shows that the sheet
        // came up just once.
        sheets += request.kind == ui::ModalKind::PropertySheet;
        EXPECT_FALSE(request.window->GetDlgItem(ui::IDOK)->IsWindowVisible());
        return int(ui::IDCANCEL);
    };
    EXPECT_EQ(dialog.DoModal(), 0);
    EXPECT_EQ(sheets, 1);
    EXPECT_TRUE(m_messages.empty());
}

constexpr const wchar_t* kUnsavedText =
    L"Closing this window will cause a loss of unsaved data. Do you wish to continue?";
constexpr const wchar_t* kKnownValuesText =
    L"Non-zero known viscosity values must be defined for the multi-temperature settings. Reconfigure the action "
    L"and modify the Test Temperatures settings.";

// Closing with an unsaved edit asks first: No keeps the dialog open with the edit, Yes takes the edit
// back and closes; the action keeps the value it had.
TEST_F(SampleConfigDlgTest, ClosingWithAnUnsavedEditAsksAndYesRevertsIt) {
    // The known value of 12.5 keeps the warning about zero values out of m_messages, which is
    // compared whole below.
    auto check = std::make_shared<MultiTempCheck>(L"40.00", L"12.5");
    KV_COMMONGUI::SampleConfigDlg dialog(m_instrument, 0, nullptr, check);
    ASSERT_EQ(dialog.tabTexts().front(), L"Group General");
    // Taken from the front, one for each message box: No for the first close, Yes for the second.
    std::vector<int> answers{ui::IDNO, ui::IDYES};
    m_messageAnswer = [&](ui::ModalRequest&) {
        const int answer = answers.front();
        answers.erase(answers.begin());
        return answer;
    };
    // Held outside the script, because the second round reads the same item and the last checks
    // need it after the dialog has closed.
    std::shared_ptr<HVXCMN::IGridItem> comment;
    std::vector<std::wstring> shownAtRound;
    m_dialogScript = [&](ui::ModalRequest& request) {
        auto* sheet = dynamic_cast<ui::CPropertySheet*>(request.window);
        auto* page = sheet ? dynamic_cast<KV_COMMONGUI::ParameterConfigPage*>(sheet->GetPage(0)) : nullptr;
        EXPECT_NE(page, nullptr);
        if (!page)
            return int(ui::IDCANCEL);
        // The script runs once per round. Round 0 makes the edit and closes, which is answered
        // with No; round 1 finds the dialog still open, closes again and gets Yes.
        if (request.round == 0) {
            comment = HVXCMN::gridItem(*page->host(), 0, 1);
            comment->setData(HVXCMN::GridItemData{{L"typed, not saved"}, 0}, true);
            page->grid().updateCommandState();
            EXPECT_TRUE(page->isDirty());
        }
        shownAtRound.push_back(comment->data().text());
        return int(ui::IDCANCEL);
    };
    // The answer is 0 because the edit was taken back, so no parameter differs from before.
    EXPECT_EQ(dialog.DoModal(), 0);
    EXPECT_EQ(shownAtRound, (std::vector<std::wstring>{L"typed, not saved", L"typed, not saved"}))
        << "No keeps the dialog open with the edit";
    EXPECT_EQ(m_messages, (std::vector<std::wstring>{kUnsavedText, kUnsavedText}));
    EXPECT_EQ(comment->data().text(), L"as delivered") << "Yes takes the edit back";
    EXPECT_EQ(check->parameter(L"Sample Comment")->value(), L"as delivered");
}

// After the dialog, a check standard whose first used test temperature has a known value of 0 gets
// the warning; an empty first slot, or a known value that is no number, is not checked. A parameter
// changed while the dialog was open makes the answer 1, warning or not.
TEST_F(SampleConfigDlgTest, AKnownValueOfZeroAtAUsedTemperatureIsWarnedOfAndAChangeAnswersOne) {
    const std::wstring freeSlot = KV_COMMONGUI::MultiTempConfigDataHost::freeSlotText();
    // "0.000" warns like "0", so the known value is judged as a number and not by its text.
    const struct {
        std::wstring temperature, known;
        bool change, warned;
    } cases[] = {
        {L"40.00", L"0", false, true},   {L"40.00", L"0.000", true, true}, {L"40.00", L"12.5", true, false},
        {freeSlot, L"0", false, false},  {L"40.00", L"n/a", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << QString::fromStdWString(c.temperature).toStdString() << " / "
                                        << QString::fromStdWString(c.known).toStdString() << " change " << c.change);
        m_messages.clear();
        auto check = std::make_shared<MultiTempCheck>(c.temperature, c.known);
        KV_COMMONGUI::SampleConfigDlg dialog(m_instrument, 0, nullptr, check);
        bool closed = false;
        m_dialogScript = [&](ui::ModalRequest&) {
            // Changes the parameter itself and not a cell, so there is no unsaved edit to ask
            // about and the change shows in the answer alone.
            if (c.change)
                check->parameter(L"Sample Comment")->setValue(L"changed", false);
            closed = true;
            return int(ui::IDCANCEL);
        };
        EXPECT_EQ(dialog.DoModal(), c.change ? 1 : 0);
        EXPECT_TRUE(closed);
        // Compares the whole list, so the question about unsaved data must not turn up either.
        EXPECT_EQ(m_messages, c.warned ? std::vector<std::wstring>{kKnownValuesText} : std::vector<std::wstring>{});
    }
}

} // namespace
