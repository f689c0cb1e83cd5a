// The configuration view offscreen, in an MDI main frame, over a fixture database.

#include "vicompare/CGenCfgFrame.h"
#include "vicompare/CGenCfgVw.h"
#include "vicompare/CGenConfigAction.h"
#include "vicompare/CVIComparer.h"
#include "vicompare/CVIComparerListCtrl.h"
#include "vicompare/ViStrings.h"
#include "vicompare/tests/ViTestDatabase.h"
#include "viscocommon/ArchiveException.h"
#include "platform/system/Format.h"
#include "platform/system/Resources.h"
#include "platform/ui/CButton.h"
#include "platform/ui/CListBox.h"
#include "platform/ui/CListCtrl.h"
#include "platform/ui/CMDIFrameWnd.h"
#include "platform/ui/CWinApp.h"
#include "platform/ui/ModalHook.h"
#include "platform/ui/TestSupport.h"

#include <QCoreApplication>
#include <QEvent>
#include <QHeaderView>
#include <QListWidget>
#include <QString>
#include <QTest>
#include <QTreeWidget>
#include <QWidget>

#include <locale>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace ui = platform::ui;
using namespace VICOMPARE;

namespace {

// Parses to three domains, T1 with T7, T2 with T8 and T4 with T9, invalid results allowed. T2, T4
// and the high tubes have no rows in the fixture database, so the domain list and the tube boxes
// can be told apart: the first comes from this text, the second from the sample rows.
constexpr wchar_t kStored[] = L"T1\nT7\nT2\nT8\nT4\nT9\n\t1";

// The text of a message box the view shows, the box answered OK.
class MessageBoxes {
public:
    // Every modal request is answered OK, so no dialog can block a test; only the message boxes
    // leave their text behind.
    MessageBoxes()
        : m_hook([this](ui::ModalRequest& request) {
              if (request.kind == ui::ModalKind::MessageBox)
                  texts.push_back(request.text);
              return ui::IDOK;
          }) {}
    std::vector<std::wstring> texts;

private:
    // Declared after texts: members are built in order and destroyed in reverse, so the list the
    // hook writes to exists for as long as the hook is installed.
    ui::ScopedModalHook m_hook;
};

// Builds the expected message from the module's own format string, so the tests compare the cause
// and not a wording copied into them.
std::wstring notSaved(const std::wstring& cause) {
    return platform::format::formatW(std::locale::classic(), moduleString(kSettingsNotSavedString), cause);
}

// Each test gets a main frame, a small database and a matcher without its worker. The tests open
// the view through the real action, drive its controls by their ids, and then look at what reached
// the matcher's settings and how often it asked to save.
class CGenCfgVwTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_mainFrame = new ui::CMDIFrameWnd(); // deletes itself with its window
        ASSERT_TRUE(m_mainFrame->LoadFrame(0));
        m_application.m_pMainWnd = m_mainFrame;
        m_mainFrame->ShowWindow(ui::SW_SHOW);
        m_db.addRow("T1", "A", "2026-03-02 08:00:00");
        m_db.addRow("T3", "A", "2026-03-02 08:00:00");
        m_db.addRow("  ", "A", "2026-03-02 08:00:00"); // blanks only: not offered

        // With false the matcher starts no worker, so nothing reads or saves settings beside the
        // test's own calls.
        m_comparer = std::make_unique<CVIComparer>(services(), false);
    }

    // The services reach the fixture's database but no archive: restoring loads kStored and saving
    // only counts. A test that needs a failure takes this set and replaces single entries before
    // it builds a matcher of its own.
    ViComparerServices services() {
        ViComparerServices services;
        const std::filesystem::path file = m_db.file();
        services.store = [file] { return std::make_unique<ViSampleStore>(file); };
        services.mayWrite = [] { return true; };
        services.restore = [](ViscometerInstrument& instrument) {
            instrument.loadTray(15, kStored);
            return true;
        };
        services.save = [this](ViscometerInstrument&) { ++m_saves; };
        // High enough for the configure action; the matcher refuses it at level 10.
        services.userLevel = [] { return 50; };
        services.report = [](CViscoException&) {};
        return services;
    }

    // Child windows go first and their deferred deletions are run while the main frame still
    // stands. The application's pointer is cleared before the frame is destroyed, because the
    // frame deletes itself and the pointer would dangle.
    void TearDown() override {
        for (ui::CMDIChildWnd* child : m_mainFrame->MDIGetChildren())
            child->DestroyWindow();
        settle();
        m_application.m_pMainWnd = nullptr;
        m_mainFrame->DestroyWindow();
        settle();
    }

    // Without a running event loop, Qt leaves deferred deletions waiting in a plain
    // sendPostedEvents, so the second call asks for them by type. It comes second because the
    // events delivered first may themselves ask for a deletion. A closed window is gone only after
    // this.
    static void settle() {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // Goes the way of the menu entry: the action answers 1 when it made a window, and the frame is
    // then found by the matcher's display name. A test that calls this twice must close the first
    // window in between, or the action answers 0.
    CGenCfgVw& open() {
        CGenConfigAction action(*m_comparer);
        EXPECT_EQ(action.performCreation(), 1);
        CGenCfgFrame* frame = CGenCfgFrame::find(m_comparer->getDisplayName());
        EXPECT_NE(frame, nullptr);
        return *frame->view();
    }

    // The domain list: column 0 is the row's number from zero, column 1 the low tubes, column 2
    // the high tubes.
    ui::CListCtrl& rows(CGenCfgVw& view) { return *view.GetDlgItemAs<ui::CListCtrl>(1000); }
    ui::CListBox& lowTubes(CGenCfgVw& view) { return *view.GetDlgItemAs<ui::CListBox>(1007); }

    ui::CWinApp m_application;
    ui::CMDIFrameWnd* m_mainFrame = nullptr;
    vitest::TestDatabase m_db;
    std::unique_ptr<CVIComparer> m_comparer;
    int m_saves = 0;
};

} // namespace

TEST_F(CGenCfgVwTest, ShowsTheDomainsAndTheTubes) {
    CGenCfgVw& view = open();
    ASSERT_EQ(rows(view).GetItemCount(), 3);
    EXPECT_EQ(rows(view).GetItemText(1, 0), L"1");
    EXPECT_EQ(rows(view).GetItemText(1, 1), L"T2");
    EXPECT_EQ(rows(view).GetItemText(1, 2), L"T8");
    // T1 and T3; the row with a blank tube name adds no entry.
    EXPECT_EQ(lowTubes(view).GetCount(), 2);
    // The first row is selected as the window opens, so the edit field holds its low tubes.
    EXPECT_EQ(view.GetDlgItemText(1011), L"T1");
    std::filesystem::create_directories(ORVANTA_ARTIFACT_DIR);
    EXPECT_TRUE(ui::saveWindowImage(*view.GetParentFrame(), ORVANTA_ARTIFACT_DIR "/vicompare_configuration.png"));
}

// The domains' headings show whole side by side in every language: the list does not scroll sideways
// to the high temperature tubes.
TEST_F(CGenCfgVwTest, TheDomainsHeadingsFitTheListInEveryLanguage) {
    for (const char* language : {"en", "ru", "fr"}) {
        SCOPED_TRACE(language);
        // Set before the window opens, so that its headings are made in this language.
        platform::resources::setLanguageOverride(language);
        CGenCfgVw& view = open();
        // Lets the pending layout run; the widths measured below are not final before it.
        QCoreApplication::processEvents();
        auto* list = qobject_cast<QTreeWidget*>(rows(view).widget());
        ASSERT_NE(list, nullptr);
        // Two conditions are needed: the columns together must not be wider than the visible area,
        // and no column may be narrower than its heading asks for. The first alone would pass with
        // headings cut short.
        EXPECT_LE(list->header()->length(), list->viewport()->width());
        for (int column = 0; column < list->columnCount(); ++column)
            EXPECT_GE(list->columnWidth(column), list->header()->sectionSizeHint(column)) << column;
        EXPECT_TRUE(ui::saveWindowImage(*view.GetParentFrame(), std::string(ORVANTA_ARTIFACT_DIR "/vicompare_configuration.") +
                                                                    language + ".png"));
        // Closed in each round, since another open would only bring this window forward, still in
        // the old language.
        view.GetParentFrame()->DestroyWindow();
        settle();
    }
    // The override outlives the test, so later tests need English put back.
    platform::resources::setLanguageOverride("en");
}

// More tubes than a tube box has room for: it shows whole rows, none cut at its bottom.
TEST_F(CGenCfgVwTest, TheTubeBoxesShowWholeRows) {
    // Ten more names beside T1 and T3 make twelve, enough to overfill a box.
    for (int i = 10; i < 20; ++i)
        m_db.addRow("T" + std::to_string(i), "A", "2026-03-02 08:00:00");
    for (const char* language : {"en", "ru"}) {
        SCOPED_TRACE(language);
        platform::resources::setLanguageOverride(language);
        CGenCfgVw& view = open();
        for (int id : {1007, 1008}) {
            auto* list = qobject_cast<QListWidget*>(view.GetDlgItem(id)->widget());
            ASSERT_NE(list, nullptr);
            ASSERT_GT(list->count(), 6);
            const int row = list->sizeHintForRow(0);
            // The height inside the frame must be a multiple of the row height. With rows of 17
            // and a frame of 1, a height of 104 leaves 102, six whole rows; 105 would leave a
            // strip of a seventh.
            EXPECT_EQ((list->height() - 2 * list->frameWidth()) % row, 0) << id << ": " << list->height() << " " << row;
        }
        view.GetParentFrame()->DestroyWindow();
        settle();
    }
    platform::resources::setLanguageOverride("en");
}

// The first window stays open, so the second action has nothing to create: it answers 0 and the
// number of child windows stays at one.
TEST_F(CGenCfgVwTest, ASecondConfigureBringsTheOpenWindowForward) {
    open();
    CGenConfigAction second(*m_comparer);
    EXPECT_EQ(second.performCreation(), 0);
    EXPECT_EQ(m_mainFrame->MDIGetChildren().size(), 1u);
}

TEST_F(CGenCfgVwTest, ChosenTubesGoIntoTheSelectedRow) {
    CGenCfgVw& view = open();
    lowTubes(view).SetSel(0);
    lowTubes(view).SetSel(1);
    // A selection made by code does not notify the parent, so the test sends the message a user's
    // click would cause. The view then joins the chosen names with a comma and a blank, the form
    // the settings keep.
    lowTubes(view).NotifyParent(ui::LBN_SELCHANGE);
    EXPECT_EQ(view.GetDlgItemText(1011), L"T1, T3");
    EXPECT_EQ(rows(view).GetItemText(0, 1), L"T1, T3");
}

TEST_F(CGenCfgVwTest, TheDomainListFitsItsTextsAndGivesTheFocusBackToTheRowThatHadIt) {
    CGenCfgVw& view = open();
    auto* list = dynamic_cast<CVIComparerListCtrl*>(&rows(view));
    ASSERT_NE(list, nullptr);
    list->SetItemText(0, 1, L"T1, T3, T5, T7, T9, T11, T13, T15");
    // Far too narrow for the eight names, so the shown text must end in dots with at least one
    // character before them. The high tubes' column keeps its width and shows its text whole.
    list->SetColumnWidth(1, 60);
    const std::wstring cut = list->ShownText(0, 1);
    EXPECT_TRUE(cut.size() > 3 && cut.ends_with(L"...")) << QString::fromStdWString(cut).toStdString();
    EXPECT_EQ(list->ShownText(0, 2), L"T7");

    view.addDomain(); // row 3 selected and focused
    // Losing the focus takes the focus mark off the row, and the list remembers which row had it;
    // getting the focus back restores row 3.
    list->SendMessage(ui::WM_KILLFOCUS);
    EXPECT_EQ(list->GetNextItem(-1, ui::LVNI_FOCUSED), -1);
    list->SendMessage(ui::WM_SETFOCUS);
    EXPECT_EQ(list->GetNextItem(-1, ui::LVNI_FOCUSED), 3);
    // A row that holds the focus when the list gets it back keeps it, and is the selected row.
    list->SendMessage(ui::WM_KILLFOCUS);
    // Row 1 is marked while the list still remembers row 3. The mark wins, and the selection moves
    // with it, leaving one selected row and not two.
    list->SetItemState(1, ui::LVIS_FOCUSED, ui::LVIS_FOCUSED);
    list->SendMessage(ui::WM_SETFOCUS);
    EXPECT_EQ(list->GetNextItem(-1, ui::LVNI_FOCUSED), 1);
    EXPECT_EQ(list->GetNextItem(-1, ui::LVNI_SELECTED), 1);
    EXPECT_EQ(list->GetSelectedCount(), 1u);
}

TEST_F(CGenCfgVwTest, DeletingRenumbersAndOkAppliesAndSaves) {
    CGenCfgVw& view = open();
    // Deleting acts on the selected row, here T2 with T8. T4 with T9 moves up from row 2 to row 1,
    // and its number must follow.
    rows(view).SetItemState(1, ui::LVIS_SELECTED, ui::LVIS_SELECTED);
    view.deleteDomain();
    ASSERT_EQ(rows(view).GetItemCount(), 2);
    EXPECT_EQ(rows(view).GetItemText(1, 0), L"1");
    EXPECT_EQ(rows(view).GetItemText(1, 1), L"T4");
    view.GetDlgItemAs<ui::CButton>(1001)->SetCheck(ui::BST_UNCHECKED);
    view.apply();
    settle();
    // Read after the window has gone: the matcher holds the settings itself, with the remaining
    // domains in list order and the switch as the check box stood at OK.
    const ViSettings applied = m_comparer->settings();
    EXPECT_EQ(applied.domains, (std::vector<ViDomain>{{L"T1", L"T7"}, {L"T4", L"T9"}}));
    EXPECT_FALSE(applied.allowInvalid);
    EXPECT_EQ(m_saves, 1);
    EXPECT_EQ(CGenCfgFrame::find(m_comparer->getDisplayName()), nullptr);
}

// Escape closes the window as Cancel does, wherever the focus is in the form.
TEST_F(CGenCfgVwTest, EscapeCancelsWhereverTheFocusIs) {
    // The domain list, a tube box and the edit field: each handles keys of its own and could keep
    // Escape for itself.
    for (const int focused : {1000, 1007, 1011}) {
        SCOPED_TRACE(focused);
        CGenCfgVw& view = open();
        // An edit to lose: had it been applied, the matcher would have four domains and not three.
        view.addDomain();
        QWidget* top = view.widget()->window();
        top->show();
        top->activateWindow();
        // Keys go to the focused control of the active window, so the focus is set only once the
        // window is active.
        ASSERT_TRUE(QTest::qWaitForWindowActive(top));
        view.GetDlgItem(focused)->SetFocus();
        ui::postKeys(top->windowHandle(), "Escape");
        // The key is posted, so it takes effect only as events are processed, and the window goes
        // only with its deferred deletion. The bound makes an ignored Escape fail the test instead
        // of hanging it.
        for (int round = 0; round < 100 && CGenCfgFrame::find(m_comparer->getDisplayName()); ++round) {
            QCoreApplication::processEvents();
            settle();
        }
        EXPECT_EQ(CGenCfgFrame::find(m_comparer->getDisplayName()), nullptr);
        EXPECT_EQ(m_comparer->settings().domains.size(), 3u);
        EXPECT_EQ(m_saves, 0);
    }
}

// The added row lives in the view alone until OK, so cancelling leaves the three stored domains
// and asks for no save.
TEST_F(CGenCfgVwTest, CancelLeavesTheInstrumentAlone) {
    CGenCfgVw& view = open();
    view.addDomain();
    view.cancel();
    settle();
    EXPECT_EQ(m_comparer->settings().domains.size(), 3u);
    EXPECT_EQ(m_saves, 0);
}

// OK says why the settings were not saved, in the module's words: the database this program may not
// change now (nothing written; the settings in effect), and a store the archive refused (its reason,
// not the name of the exception).
TEST_F(CGenCfgVwTest, OkSaysWhyTheSettingsCouldNotBeSaved) {
    const std::wstring refusal = L"Unable to store VICOMPARER: the disk of the database is full.";
    struct Case {
        const char* name;
        bool mayWrite;
        bool saveRefused;
        std::wstring cause;
        int saves;
    };
    const Case cases[] = {
        {"the database may not be changed", false, false, moduleString(kDatabaseNotChangedString), 0},
        {"the store is refused", true, true, refusal, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ViComparerServices services = this->services();
        services.mayWrite = [mayWrite = c.mayWrite] { return mayWrite; };
        // Counts before it throws, so one save in the second case shows that the store was tried,
        // while none in the first shows that the view stopped short of it.
        services.save = [this, refused = c.saveRefused, refusal](ViscometerInstrument&) {
            ++m_saves;
            if (refused) {
                ExceptionInfo info;
                info.reason = refusal;
                throw ArchiveException(info);
            }
        };
        m_comparer = std::make_unique<CVIComparer>(std::move(services), false);
        m_saves = 0; // the matcher replaced saved at its end
        // Expects a newly made window, so the second round also shows that the first one closed
        // although its settings were not saved.
        CGenCfgVw& view = open();
        view.deleteDomain();
        // Installed just before OK, so the list holds what OK says and nothing else.
        MessageBoxes boxes;
        view.apply();
        settle();
        EXPECT_EQ(boxes.texts, std::vector<std::wstring>{notSaved(c.cause)});
        EXPECT_EQ(m_saves, c.saves);
        EXPECT_EQ(m_comparer->settings().domains.size(), 2u) << "the settings are in effect all the same";
    }
}

// A window opened while the stored settings could not be read shows the defaults: its OK saves
// nothing and puts nothing into effect, though the settings have been read by then, and says why.
TEST_F(CGenCfgVwTest, OkOfAWindowOpenedOnUnreadSettingsSavesNothing) {
    // Shared with the restore service, which the matcher keeps, so the test can let the record be
    // read later.
    auto answers = std::make_shared<bool>(false);
    ViComparerServices services = this->services();
    services.restore = [answers](ViscometerInstrument& instrument) {
        if (!*answers) {
            ExceptionInfo info;
            info.reason = L"Unable to load VICOMPARER.";
            throw ArchiveException(info);
        }
        instrument.loadTray(15, kStored);
        return true;
    };
    m_comparer = std::make_unique<CVIComparer>(std::move(services), false);
    m_saves = 0;
    ASSERT_TRUE(m_comparer->settingsUnread());
    CGenCfgVw& view = open();
    EXPECT_EQ(rows(view).GetItemCount(), 0);
    view.addDomain();
    *answers = true;
    // Reads the record again in the test's thread, as no worker runs. The matcher now has the
    // three stored domains while the window still shows its one added row.
    ASSERT_TRUE(m_comparer->settingsRead());
    MessageBoxes boxes;
    view.apply();
    settle();
    EXPECT_EQ(boxes.texts, std::vector<std::wstring>{notSaved(moduleString(kStoredSettingsUnreadString))});
    EXPECT_EQ(m_saves, 0);
    // One domain here would mean that the window's edit of the defaults had replaced what was
    // read.
    EXPECT_EQ(m_comparer->settings().domains.size(), 3u) << "the stored settings were replaced";
    EXPECT_EQ(CGenCfgFrame::find(m_comparer->getDisplayName()), nullptr);
}
