// Saved tray set-ups through the kinematic archives into a real samples.mdb (a program of its own: it
// runs the database thread over its own data folder).
#include "kincoregui/samples/SampleArchiveDlg.h"
#include "kincoregui/samples/SampleCommands.h"

#include "TrayTestDoubles.h"

#include "appcore/tests/ArchiveTestSupport.h"
#include "kincore/ArchiveFactory.h"
#include "platform/ui/CListCtrl.h"
#include "platform/ui/ModalHook.h"
#include "platform/ui/tests/EditTestSupport.h"

#include <gtest/gtest.h>

#include <clocale>
#include <string>

namespace ui = platform::ui;
using KV_COMMONGUI::SampleArchiveDlg;
using KV_COMMONGUI::SampleCommands;
using Ids = std::vector<std::wstring>;

namespace {

class TraySetUpArchiveTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Recreated for each test, so the lists of names hold only what that test saved.
        archivetest::TestHome::instance().recreateDatabase();
        KV_COMMON::ArchiveFactory::m_databaseExists = true;
        KV_COMMON::ArchiveFactory::m_useInterimArchive = true;
    }
    void TearDown() override {
        // The flags are static and would outlast the test, so they are set back here.
        KV_COMMON::ArchiveFactory::m_databaseExists = false;
        KV_COMMON::ArchiveFactory::m_useInterimArchive = false;
    }
    // Each call makes a new object over the same tray, factory and clipboard. What a test carries
    // from one call to the next is therefore in these members or in the database, not in the
    // command object.
    SampleCommands commands() {
        return SampleCommands(&m_instrument, 0, m_tray, &m_factory.factory, m_clipboard, L"Unknown");
    }
    void fill(const Ids& ids) {
        SampleCommands c = commands();
        const auto methods = c.methods();
        std::size_t fake = 0;
        // setSampleMethod takes an index into methods(), so the fake method is looked up by name
        // first.
        while (fake < methods.size() && methods[fake].name != kvtest::FakeKVTestAction::fakeDescription().name)
            ++fake;
        // The method is set first, so the row already has its action when the identifier arrives.
        // Rows past the end of ids stay as they were.
        for (std::size_t row = 0; row < ids.size(); ++row) {
            c.setSampleMethod(fake, static_cast<int>(row));
            c.setSampleID(static_cast<int>(row), ids[row]);
        }
    }
    // The names the dialog offers in a mode; picks the named one (when given) and answers OK.
    Ids offered(int mode, const std::wstring& pick, std::wstring& chosen) {
        Ids names;
        ui::ScopedModalHook hook([&](ui::ModalRequest& request) {
            // Any other modal request is answered with OK and adds no names.
            if (request.kind != ui::ModalKind::Dialog)
                return int(ui::IDOK);
            auto* list = request.window->GetDlgItemAs<ui::CListCtrl>(SampleArchiveDlg::kListId);
            for (int i = 0; i < list->GetItemCount(); ++i) {
                names.push_back(list->GetItemText(i, 0));
                if (names.back() == pick)
                    list->SetItemState(i, ui::LVIS_SELECTED | ui::LVIS_FOCUSED, ui::LVIS_SELECTED | ui::LVIS_FOCUSED);
            }
            // An empty pick cancels the dialog. The casts give each return the same type, which
            // the deduced return type of the lambda requires.
            return int(pick.empty() ? ui::IDCANCEL : ui::IDOK);
        });
        SampleArchiveDlg dialog(chosen, commands().setUpFilter(L""), mode);
        dialog.DoModal();
        return names;
    }

    traytest::TrayInstrument m_instrument;
    traytest::TrayFactory m_factory;
    KV_COMMONGUI::SampleClipboard m_clipboard;
    // Six positions, hence the six entries in the lists of identifiers below.
    std::shared_ptr<traytest::FakeTray> m_tray = std::make_shared<traytest::FakeTray>(6);
};

TEST_F(TraySetUpArchiveTest, SavedRestoredAndDeleted) {
    fill({L"A1", L"A2"});
    commands().saveSetUp(L"Morning");
    // Only row 0 changes, so the set-up saved next holds B1 and the earlier A2.
    fill({L"B1"});
    // Texts that would change a statement built from them are stored as they are.
    const std::wstring odd = L"x'); DELETE FROM State; --";
    commands().saveSetUp(odd);

    // Emptied first, so the identifiers compared next can come only from the archive.
    m_tray->removeAll();
    EXPECT_TRUE(commands().restoreSetUp(L"Morning"));
    EXPECT_EQ(m_tray->ids(), (Ids{L"A1", L"A2", L"-", L"-", L"-", L"-"}));
    EXPECT_TRUE(commands().restoreSetUp(odd));
    EXPECT_EQ(m_tray->ids(), (Ids{L"B1", L"A2", L"-", L"-", L"-", L"-"}));
    EXPECT_FALSE(commands().restoreSetUp(L"Evening"));

    std::wstring chosen;
    Ids names = offered(SampleArchiveDlg::Delete, L"Morning", chosen);
    // The order of the dialog's list is not under test. Once sorted, the capital M comes before
    // the small x.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (Ids{L"Morning", odd}));
    EXPECT_EQ(chosen, L"Morning");
    commands().deleteSetUp(chosen);
    EXPECT_EQ(offered(SampleArchiveDlg::Restore, L"", chosen), Ids{odd});
    // The variable held Morning before this second dialog, so the empty text shows that cancelling
    // leaves no name behind.
    EXPECT_TRUE(chosen.empty());
}

TEST_F(TraySetUpArchiveTest, TheNameBoxRefusesWhatCannotBeTypedAndOKTakesTheRestTrimmed) {
    // A UTF-8 locale must not let accented or Cyrillic letters through.
    const std::string previous = std::setlocale(LC_ALL, nullptr);
    // The earlier locale name was copied into a string because a further setlocale call may
    // overwrite the buffer it came from.
    std::setlocale(LC_ALL, "C.UTF-8");
    struct Case {
        std::wstring typed;
        std::wstring shown;
        std::wstring name;
    };
    // Refused characters drop out and the rest stays, so B and 2 survive around the blank. The
    // last text has 29 digits and is cut to 25. Outer blanks remain in the box and are missing
    // only from the name handed back.
    const Case cases[] = {
        {L"Tray_1", L"Tray1", L"Tray1"},
        {L"  Run (2) - B  ", L"  Run (2) - B  ", L"Run (2) - B"},
        {L"a'b;c\"d.e,f", L"abcdef", L"abcdef"},
        {L"B\u00e9 \u041b2", L"B 2", L"B 2"},
        {L"12345678901234567890123456789", L"1234567890123456789012345", L"1234567890123456789012345"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.typed));
        std::wstring shown, chosen;
        ui::ScopedModalHook hook([&](ui::ModalRequest& request) {
            if (request.kind != ui::ModalKind::Dialog)
                return int(ui::IDOK);
            ui::CWnd* edit = request.window->GetDlgItem(SampleArchiveDlg::kNameId);
            edittest::type(edit->widget(), c.typed);
            // Read while the dialog is open, so it is the text as accepted by the box, before OK
            // trims it.
            shown = edit->GetWindowText();
            return int(ui::IDOK);
        });
        SampleArchiveDlg dialog(chosen, commands().setUpFilter(L""), SampleArchiveDlg::Save);
        EXPECT_EQ(dialog.DoModal(), ui::IDOK);
        EXPECT_EQ(shown, c.shown);
        EXPECT_EQ(chosen, c.name);
    }
    // The locale belongs to the whole process, so later tests would otherwise inherit it.
    std::setlocale(LC_ALL, previous.c_str());
}

} // namespace
