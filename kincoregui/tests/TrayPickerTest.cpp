// The "Select Trays" dialogs over the tray pages' answers.
#include "appcore/dialogs/AbortTrayPicker.h"
#include "appcore/dialogs/PauseTrayPicker.h"
#include "appcore/dialogs/ResumeTrayPicker.h"
#include "appcore/dialogs/RunTrayPicker.h"

#include "TrayUiTestSupport.h"

#include "kincoregui/tray/ITrayAvailability.h"
#include "platform/ui/CWnd.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace ui = platform::ui;
using APPCORE::TrayPicker;

namespace {

// Answers each question from a plain field, so a test decides per tray what a picker is told. The
// fields start false: a tray allows nothing until a test sets it.
struct PickerAnswers : KV_COMMONGUI::ITrayAvailability {
    bool pending = false, abort = false, pause = false, resume = false, run = false;
    bool pausePending() override { return pending; }
    bool availableToAbort() override { return abort; }
    bool availableToPause() override { return pause; }
    bool availableToResume() override { return resume; }
    bool availableToRun() override { return run; }
};

class TrayPickerTest : public traytest::ScriptedUiTest {
protected:
    // Ten trays, more than the classic dialog's eight rows: tray t answers what set(t) says.
    std::vector<PickerAnswers> trays(const std::function<void(int, PickerAnswers&)>& set) {
        std::vector<PickerAnswers> answers(10);
        for (int t = 0; t < 10; ++t)
            set(t, answers[static_cast<std::size_t>(t)]);
        return answers;
    }
    // The pointers refer to elements of the vector, so it must outlive the picker and must not be
    // resized while the picker is in use.
    static std::vector<KV_COMMONGUI::ITrayAvailability*> pointers(std::vector<PickerAnswers>& answers) {
        std::vector<KV_COMMONGUI::ITrayAvailability*> list;
        for (PickerAnswers& a : answers)
            list.push_back(&a);
        return list;
    }
    // The dialog's tray boxes: '+' enabled, '-' disabled, '*' checked (enabled or not), '.' missing.
    static std::string boxes(ui::CWnd& dialog, int count) {
        std::string text;
        for (int t = 0; t < count; ++t) {
            ui::CWnd* box = dialog.GetDlgItem(TrayPicker::trayBoxId(t));
            // A missing box has to be ruled out before it is asked anything. The checked test
            // comes before the enabled one, so a box that is both checked and disabled shows as
            // '*'.
            text += !box ? '.' : dialog.IsDlgButtonChecked(TrayPicker::trayBoxId(t)) ? '*' : box->IsWindowEnabled() ? '+' : '-';
        }
        return text;
    }
};

TEST_F(TrayPickerTest, EachPickerEnablesTheTraysItsQuestionAllows) {
    struct Case {
        const char* name;
        // Returns the picker through the common base, so one loop can drive all four kinds.
        std::function<std::unique_ptr<TrayPicker>(std::vector<KV_COMMONGUI::ITrayAvailability*>)> make;
        std::function<void(PickerAnswers&)> allow;
    };
    const Case cases[] = {
        {"run", [](auto list) { return std::make_unique<APPCORE::RunTrayPicker>(list); }, [](PickerAnswers& a) { a.run = true; }},
        {"abort", [](auto list) { return std::make_unique<APPCORE::AbortTrayPicker>(list); }, [](PickerAnswers& a) { a.abort = true; }},
        {"resume", [](auto list) { return std::make_unique<APPCORE::ResumeTrayPicker>(list); }, [](PickerAnswers& a) { a.resume = true; }},
        {"pause", [](auto list) { return std::make_unique<APPCORE::PauseTrayPicker>(list); }, [](PickerAnswers& a) { a.pause = true; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Trays 1, 4 and 9 allow it; every other tray allows everything else.
        auto answers = trays([&](int t, PickerAnswers& a) {
            if (t == 1 || t == 4 || t == 9) {
                c.allow(a);
            } else {
                a.run = a.abort = a.resume = a.pause = true;
                // Applying allow to blank answers reveals which field the case is about, and only
                // that one is cleared. For run, the other trays end with run false and abort,
                // resume and pause true, so a picker that asked the wrong question would offer the
                // opposite set of trays.
                PickerAnswers none;
                c.allow(none);
                if (none.run) a.run = false;
                if (none.abort) a.abort = false;
                if (none.resume) a.resume = false;
                if (none.pause) a.pause = false;
            }
        });
        auto picker = c.make(pointers(answers));
        std::string offered;
        m_dialogScript = [&](ui::ModalRequest& request) {
            // Taken before Select All is pressed, so it shows how the dialog opens: boxes 1, 4 and
            // 9 enabled and none checked. The eleventh place asks for a tray that is not in the
            // list and must give '.'.
            offered = boxes(*request.window, 11);
            request.window->PressButton(TrayPicker::kSelectAllId);
            return ui::IDOK;
        };
        ASSERT_EQ(picker->DoModal(), ui::IDOK);
        EXPECT_EQ(offered, "-+--+----+.");
        // Select All may tick only the enabled boxes, so the selection equals the trays that
        // allowed the action.
        for (int t = 0; t < 10; ++t)
            EXPECT_EQ(picker->selected(t), t == 1 || t == 4 || t == 9) << t;
    }
}

TEST_F(TrayPickerTest, PausePickerKeepsAPendingPauseAfterTheSample) {
    // Tray 0 can be paused, tray 1 already has a pause pending, and tray 2 has neither.
    auto answers = trays([](int t, PickerAnswers& a) {
        a.pause = t == 0;
        a.pending = t == 1;
    });
    APPCORE::PauseTrayPicker picker(pointers(answers));
    std::string offered;
    m_dialogScript = [&](ui::ModalRequest& request) {
        offered = boxes(*request.window, 3);
        request.window->PressButton(TrayPicker::kClearAllId); // a disabled box stays checked
        // Pressed after Clear All, so tray 0 gets its tick here while tray 1 still has the one it
        // opened with.
        request.window->PressButton(TrayPicker::trayBoxId(0));
        return ui::IDOK;
    };
    ASSERT_EQ(picker.DoModal(), ui::IDOK);
    EXPECT_EQ(offered, "+*-");
    // Both trays count as selected, and now() tells them apart: true for the pause just chosen,
    // false for the one that was already pending.
    EXPECT_TRUE(picker.selected(0));
    EXPECT_TRUE(picker.now(0));
    EXPECT_TRUE(picker.selected(1));
    EXPECT_FALSE(picker.now(1));
    EXPECT_FALSE(picker.selected(2));
}

} // namespace
