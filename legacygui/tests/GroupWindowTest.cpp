// The group window of a simulated TLX-41 group in an offscreen main frame: the tray manager's tabs,
// identifiers typed into a tray, the progress of a running sample, the close question, and the
// machine status window and tray status bar following the instruments' statuses. Pictures of the
// windows go to build-test/artifacts.

#include "appcore/tests/CoreUiTestSupport.h"

#include "appcore/frames/CMultiViewWatcherFrame.h"
#include "appcore/instruments/ViscometerGroupArray.h"
#include "appcore/instruments/WaitingRows.h"
#include "framework/InterimPortManager.h"
#include "hvxports/IPortManager.h"
#include "kincoregui/controls/DisableTabCtrl.h"
#include "legacy/actions/CTrayViscometer.h"
#include "legacy/driver/tests/LegacyTestPeer.h"
#include "legacygui/ModuleEntry.h"
#include "legacygui/dialogs/CViscEditor.h"
#include "legacygui/dialogs/CGroupArchiveDlg.h"
#include "legacygui/tests/GroupWindowFixture.h"
#include "legacygui/tests/SimulatedGroupWindowFixture.h"
#include "legacygui/ModuleResources.h"
#include "appcore/database/InstrumentArchive.h"
#include "viscocommon/ArchiveException.h"
#include "viscocommon/ExceptionInfo.h"
#include "platform/system/Resources.h"
#include <map>
#include <set>
#include "legacy/actions/CViscAction.h"
#include "legacygui/views/CGroupView.h"
#include "legacygui/views/CInstrStatusPane.h"
#include "legacygui/views/CTrayStatusBar.h"
#include "legacy/protocol/LegacyTexts.h"
#include "legacygui/views/CTrayView.h"
#include "platform/ui/CStatusBar.h"
#include "platform/ui/TestSupport.h"
#include "appcore/dialogs/TrayPicker.h"
#include "kincoregui/samples/SequentialIDsDlg.h"
#include "platform/system/Registry.h"
#include "platform/ui/CComboBox.h"
#include "viscocommon/RegistryKey.h"
#include "platform/system/Modules.h"
#include "utilities/ManualClock.h"

#include <QApplication>
#include <QCoreApplication>
#include <QTest>
#include <QTreeWidget>
#include <QFontMetrics>
#include <QHeaderView>
#include <QImage>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QWidget>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <algorithm>
#include <array>
#include <fstream>
#include <optional>
#include <thread>
#include <unistd.h>

namespace LX_41 {
namespace {

namespace ui = platform::ui;
using namespace test;

// The row image a grid row shows, told by the colours in the cell's image column: a green tick, a
// red dot, a yellow arrow; -1 when none of them, or more than one, is there.
int shownImage(QTreeWidget* tree, const QImage& picture, int row) {
    const int size = tree->style()->pixelMetric(QStyle::PM_SmallIconSize, nullptr, tree);
    const QRect cell(tree->header()->sectionViewportPosition(0), tree->visualItemRect(tree->topLevelItem(row)).top(),
                     size + 8, tree->visualItemRect(tree->topLevelItem(row)).height());
    std::array<int, 3> counts{}; // by CSampleList::RowImage
    for (int y = cell.top(); y <= cell.bottom(); ++y)
        for (int x = cell.left(); x <= cell.right(); ++x) {
            if (!picture.rect().contains(x, y))
                continue;
            const QColor c = picture.pixelColor(x, y);
            if (c.green() > 150 && c.red() < 80 && c.blue() < 100)
                ++counts[CSampleList::ConfiguredImage];
            else if (c.red() > 180 && c.green() < 60 && c.blue() < 60)
                ++counts[CSampleList::UnconfiguredImage];
            else if (c.red() > 200 && c.green() > 180 && c.blue() < 80)
                ++counts[CSampleList::EditedImage];
        }
    constexpr int kEnough = 6;
    int shown = -1;
    for (int image = 0; image < int(counts.size()); ++image)
        if (counts[std::size_t(image)] >= kEnough) {
            if (shown >= 0)
                return -1;
            shown = image;
        }
    return shown;
}

std::vector<int> shownImages(CSampleList& list, int rows) {
    auto* tree = qobject_cast<QTreeWidget*>(list.widget());
    const QImage picture = tree->viewport()->grab().toImage();
    std::vector<int> images;
    for (int row = 0; row < rows; ++row)
        images.push_back(shownImage(tree, picture, row));
    return images;
}

class GroupWindowTest : public SimulatedGroupWindowTest {
protected:
    CTrayViscometer* instrument(int position) {
        return dynamic_cast<CTrayViscometer*>(m_group->getViscometerInstrument(position));
    }
    CSampleList& grid(int tray) { return m_trayView->sheet().page(tray)->list(); }
};

TEST_F(GroupWindowTest, TabsFollowTheInstrumentsAndTheBarTheSelectedTray) {
    CTraySheet& sheet = m_trayView->sheet();
    ASSERT_EQ(sheet.pageCount(), 8);
    // Each tray by its instrument's address and its side, as the simulated instruments name them.
    const wchar_t* titles[] = {L"1-1", L"1-2", L"2-1", L"2-2", L"N/A", L"N/A", L"N/A", L"N/A"};
    for (int tray = 0; tray < 8; ++tray) {
        SCOPED_TRACE(tray);
        EXPECT_EQ(sheet.tabs().GetItemText(tray), titles[tray]);
        EXPECT_EQ(sheet.tabs().IsTabEnabled(tray), tray < 4);
    }
    EXPECT_EQ(sheet.activePage(), 0);
    EXPECT_EQ(m_bar->currentTray(), 0);
    EXPECT_EQ(m_bar->GetDlgItemText(CTrayStatusBar::kTitle), L"LX41 1 (1-1)");

    // The right tray of the second instrument; the status bar's lamp follows bit 1 of byte 14.
    sheet.SelectPage(3);
    EXPECT_EQ(m_bar->currentTray(), 3);
    EXPECT_EQ(sheet.tabs().FindNextEnabledTab(3, true), 0) << "the N/A tabs are skipped";
    sheet.SelectPage(5);
    EXPECT_EQ(sheet.activePage(), 3) << "a disabled tab cannot be selected";
    // The bar shows 0.00 until the first status of that instrument has come in.
    pumpUntil([&] { return m_bar->GetDlgItemText(CTrayStatusBar::kTarget) == L"40.00 C"; });
    EXPECT_EQ(m_bar->GetDlgItemText(CTrayStatusBar::kTarget), L"40.00 C") << "the simulated layout read in its order";

    // The machine status window: two panes with instruments, two empty ones.
    auto* second = dynamic_cast<CInstrStatusPane*>(m_groupView->pane(1));
    ASSERT_TRUE(second && second->instrument());
    EXPECT_FALSE(m_groupView->pane(2)->HasInstrument());
    EXPECT_EQ(m_groupView->GetDlgItemText(second->Id(CInstrStatusPane::Title)), L"LX41 2 : 2h");
    EXPECT_EQ(m_groupView->GetDlgItemText(second->Id(CInstrStatusPane::LeftLabel)), L"Left Tray (2-1)");
    ASSERT_TRUE(pumpUntil([&] { return !m_groupView->GetDlgItemText(second->Id(CInstrStatusPane::Current)).empty(); }));
    {
        ViscometerData& data = instrument(1)->Data();
        std::lock_guard lock(data);
        data.tubes[0].celsius = 0;
    }
    m_groupView->PostMessage(CInstrStatusPane::kRefreshStatus, 1);
    ASSERT_TRUE(pumpUntil([&] { return m_groupView->GetDlgItemText(second->Id(CInstrStatusPane::Target)) == L"104.00 F"; }));

    // Progress texts of trays 2 and 3 go to the second pane's left and right fields.
    m_groupView->sampleStatus(2, 0, L"Testing left");
    m_groupView->sampleStatus(3, 0, L"Testing right");
    ASSERT_TRUE(pumpUntil([&] { return m_groupView->GetDlgItemText(second->Id(CInstrStatusPane::RightText)) == L"Testing right"; }));
    EXPECT_EQ(m_groupView->GetDlgItemText(second->Id(CInstrStatusPane::LeftText)), L"Testing left");

    savePicture(*m_frame, "lx41_tray_manager.png");
    EXPECT_EQ(ui::layoutFaults(m_frame->widget()), std::vector<std::string>{});
    m_frame->switchView(false);
    coretest::deleteClosedWidgets();
    savePicture(*m_frame, "lx41_machine_status.png");
    {
        // Taken at once: the room of the tray status bar, hidden with the switch, is the view's.
        SCOPED_TRACE("1100x760");
        expectWholeAndCentred(*m_groupView);
    }

    // At the size the window opens with, the machine status window is whole and the tray status bar
    // stands at the frame's right edge.
    m_frame->widget()->resize(m_defaultSize);
    QCoreApplication::processEvents();
    const ui::CSize form = m_groupView->FormSize();
    EXPECT_GE(m_groupView->widget()->width(), form.cx);
    EXPECT_GE(m_groupView->widget()->height(), form.cy);
    savePicture(*m_frame, "lx41_machine_status_default_size.png");
    {
        SCOPED_TRACE("default size");
        expectWholeAndCentred(*m_groupView);
    }
    m_frame->switchView(true);
    coretest::deleteClosedWidgets();
    QCoreApplication::processEvents();
    ASSERT_TRUE(m_bar->widget()->isVisible());
    const QPoint barAt = m_bar->widget()->mapTo(m_frame->widget(), QPoint(0, 0));
    EXPECT_GT(barAt.x(), m_trayView->widget()->mapTo(m_frame->widget(), QPoint(0, 0)).x());
    EXPECT_GT(m_bar->widget()->width(), 100);
    savePicture(*m_frame, "lx41_tray_manager_default_size.png");
    EXPECT_EQ(ui::layoutFaults(m_frame->widget()), std::vector<std::string>{});
}

// Each tube state the instrument reports fits whole, on up to two lines, in the tray status bar's box
// and in the machine status window's tray boxes, in each language ("Clearing tube - the wash starts
// again" was cut after "wash").
TEST_F(GroupWindowTest, EveryTubeStateFitsItsBoxes) {
    auto* first = dynamic_cast<CInstrStatusPane*>(m_groupView->pane(0));
    ASSERT_TRUE(first && first->instrument());
    std::vector<QWidget*> boxes{m_bar->GetDlgItem(CTrayStatusBar::kTrayText)->widget()};
    for (int id : {CInstrStatusPane::LeftText, CInstrStatusPane::RightText})
        boxes.push_back(m_groupView->GetDlgItem(first->Id(id))->widget());
    for (const char* language : {"en", "ru"}) {
        SCOPED_TRACE(language);
        platform::resources::setLanguageOverride(language);
        // The states (up to the delayed one) and the wash's own texts the tray's actions show.
        std::vector<std::wstring> texts;
        for (unsigned code = 0; code <= 23; ++code)
            texts.push_back(instrument(0)->GetTubeStateText(code));
        for (unsigned id : {314u, 315u, 316u})
            texts.push_back(LoadLegacyString(id));
        texts.push_back(APPCORE::trayHeldText()); // a tray held while its last result is in memory only
        for (const std::wstring& text : texts) {
            for (QWidget* box : boxes)
                ui::CWnd::FromWidget(box)->SetWindowText(text);
            EXPECT_EQ(ui::layoutFaults(m_frame->widget(), boxes), std::vector<std::string>{})
                << QString::fromStdWString(text).toStdString();
        }
        for (QWidget* box : boxes)
            ui::CWnd::FromWidget(box)->SetWindowText(LoadLegacyString(314));
        savePicture(*m_frame, std::string("lx41_tray_status_long_state.") + language + ".png");
    }
    platform::resources::setLanguageOverride("");
}

TEST_F(GroupWindowTest, TypedIdentifiersFillTheTrayAndTheRunningSampleIsShown) {
    ui::ScopedModalHook hook([this](ui::ModalRequest& request) { return answer(request); });
    CSampleList& list = grid(0);
    TrayOfSampleActions& tray = instrument(0)->Tray(0);
    ASSERT_GT(list.GetItemCount(), 3);
    list.SetSampleID(0, L"  OIL-1 ");
    list.SetSampleID(1, L"A,B\"C'D");
    list.SetSampleID(2, L"   ");
    {
        std::lock_guard lock(tray.Lock());
        EXPECT_EQ(tray.GetAt(0)->getSampleID(), L"OIL-1");
        EXPECT_EQ(tray.GetAt(0)->getName(), L"Measure Viscosity Action") << "an empty row becomes a measurement";
        EXPECT_EQ(tray.GetAt(1)->getSampleID(), L"ABCD");
        EXPECT_EQ(tray.GetAt(2)->getSampleID(), L"Unknown");
        EXPECT_EQ(tray.GetAt(3)->getName(), L"Null Action");
    }
    EXPECT_EQ(list.GetItemText(0, 0), L"  (1)  OIL-1");

    // Delete keeps the tray's length; insert drops the last row's sample.
    const int size = list.GetItemCount();
    list.Select(0);
    list.DeleteSelected();
    EXPECT_EQ(list.GetItemCount(), size);
    EXPECT_EQ(list.GetItemText(0, 0), L"  (1)  ABCD");
    list.InsertAtSelection();
    EXPECT_EQ(list.GetItemText(1, 0), L"  (2)  ABCD");
    EXPECT_EQ(list.GetItemText(0, 0), L"  (1)  ");

    // Copied on one tab, pasted on another.
    list.Select(1);
    list.CopySelected();
    grid(1).Select(4);
    grid(1).PasteSelected();
    EXPECT_EQ(grid(1).GetItemText(4, 1), list.GetItemText(1, 1)) << "the copied action";
    EXPECT_NE(grid(1).GetItemText(4, 1), grid(1).GetItemText(3, 1));
    EXPECT_EQ(grid(1).GetItemText(4, 0), L"  (5)  ABCD") << "the copied sample ID";
    {
        TrayOfSampleActions& other = instrument(0)->Tray(1);
        std::lock_guard lock(other.Lock());
        EXPECT_EQ(other.GetAt(4)->getSampleID(), L"ABCD");
    }
    grid(2).Select(0);
    grid(2).PasteSelected();
    EXPECT_EQ(grid(2).GetItemText(0, 0), L"  (1)  ABCD") << "pasted on the other instrument";

    // A sample started: the frame's status bar pane of the tray shows its number, also after a
    // notice of the instrument manager (any group's stored result is one), then a blank.
    m_frame->sampleStarted(0, 1);
    ASSERT_TRUE(pumpUntil([&] { return m_frame->getStatusBar()->GetPaneText(1) == L"2"; }));
    m_trayView->sheet().onArrayChanged(nullptr);
    EXPECT_EQ(m_frame->getStatusBar()->GetPaneText(1), L"2");
    m_frame->trayFinished(0);
    ASSERT_TRUE(pumpUntil([&] { return m_frame->getStatusBar()->GetPaneText(1) == L" "; }));

    // Run through the tray picker: the group's trays start and the button follows; the key hint stays.
    const std::wstring hint = m_frame->getStatusBar()->GetPaneText(0);
    EXPECT_NE(hint.find(L"(F2 - Edit Sample ID)"), std::wstring::npos);
    ASSERT_TRUE(pumpUntil([&] { return m_group->trayAvailableToRun(); })) << "the instruments never became ready";
    m_dialogScript = [](ui::ModalRequest& request) {
        request.window->PressButton(APPCORE::TrayPicker::kSelectAllId);
        return int(ui::IDOK);
    };
    m_groupView->SendMessage(ui::WM_COMMAND, CGroupView::kRun, 0);
    ASSERT_TRUE(m_group->trayAvailableToAbort()) << "Run started no tray";
    m_trayView->sheet().onArrayChanged(nullptr); // as the instrument manager tells of a tray started
    EXPECT_EQ(m_frame->getStatusBar()->GetPaneText(0), hint);
    savePicture(*m_frame, "lx41_tray_running.png");
    EXPECT_EQ(ui::layoutFaults(m_frame->widget()), std::vector<std::string>{});

    // The close question while trays run: Cancel keeps the window, OK aborts every tray.
    {
        // When the whole program closes it asks and aborts itself: the views leave the trays alone.
        int asked = 0;
        m_messageAnswer = [&](ui::ModalRequest&) { return ++asked, int(ui::IDCANCEL); };
        EXPECT_EQ(m_trayView->SendMessage(CChildFrame::kCloseRequestMessage, CChildFrame::kProgramCloses, 0), 0);
        EXPECT_EQ(m_groupView->SendMessage(CChildFrame::kCloseRequestMessage, CChildFrame::kProgramCloses, 0), 0);
        EXPECT_EQ(asked, 0);
        EXPECT_TRUE(m_group->trayAvailableToAbort());

        m_messageAnswer = [](ui::ModalRequest&) { return int(ui::IDCANCEL); };
        EXPECT_EQ(m_trayView->SendMessage(CChildFrame::kCloseRequestMessage, 0, 0), 1);
        EXPECT_TRUE(m_group->trayAvailableToAbort());
        m_messageAnswer = {};
        EXPECT_EQ(m_trayView->SendMessage(CChildFrame::kCloseRequestMessage, 0, 0), 0);
        EXPECT_TRUE(pumpUntil([&] { return !m_group->trayAvailableToAbort(); }));
    }
}

// Clear All Trays empties every tray of the group: each tab's grid shows its tray empty, as Run finds it.
TEST_F(GroupWindowTest, ClearAllTraysFromOneTabEmptiesTheGridOfEveryTab) {
    m_messageAnswer = [](ui::ModalRequest&) { return int(ui::IDYES); };
    grid(1).SetSampleID(0, L"OIL-2");
    grid(2).SetSampleID(3, L"OIL-3");
    ASSERT_EQ(grid(1).GetItemText(0, 0), L"  (1)  OIL-2");
    ASSERT_EQ(grid(2).GetItemText(3, 0), L"  (4)  OIL-3");
    grid(0).ClearAllTrays();
    {
        TrayOfSampleActions& tray = instrument(0)->Tray(1);
        std::lock_guard lock(tray.Lock());
        EXPECT_EQ(tray.GetAt(0)->getName(), L"Null Action");
    }
    EXPECT_EQ(grid(1).GetItemText(0, 0), L"  (1)  ") << "the second tab";
    EXPECT_EQ(grid(1).GetItemText(0, 1), grid(1).GetItemText(1, 1)) << "an empty row's description";
    EXPECT_EQ(grid(2).GetItemText(3, 0), L"  (4)  ") << "the other instrument's tab";
}

TEST_F(GroupWindowTest, ConfigureOnASampleRowSetsItsActionsParametersInTheEditor) {
    CSampleList& list = grid(0);
    TrayOfSampleActions& tray = instrument(0)->Tray(0);
    const auto known = [&] {
        std::lock_guard lock(tray.Lock());
        auto* action = dynamic_cast<CViscAction*>(tray.GetAt(0));
        return action ? action->GetParameters().knownViscosity : -1.0;
    };
    const auto answer = [this](const wchar_t* text, int button) {
        m_dialogScript = [=](ui::ModalRequest& request) {
            EXPECT_EQ(request.templateId, CViscEditor::kTemplate);
            request.window->SetDlgItemText(CViscEditor::kKnownViscosity, text);
            return button;
        };
    };
    list.SetSampleID(0, L"STD-1");
    answer(L"12.5", ui::IDOK);
    list.SetRowAction(2, 0); // a check standard asks for its parameters at once
    EXPECT_DOUBLE_EQ(known(), 12.5);
    list.Select(0);
    answer(L"99", ui::IDCANCEL);
    list.ConfigureSelected();
    EXPECT_DOUBLE_EQ(known(), 12.5) << "Cancel changes nothing";
    answer(L"7.75", ui::IDOK);
    list.ConfigureSelected();
    EXPECT_DOUBLE_EQ(known(), 7.75);
    m_dialogScript = {};
}

// Beside each identifier the grid shows whether the row's action is configured (a tick), still lacks
// its settings (a red dot), or is the one whose editor is open (a yellow arrow); the identifiers and
// action names stay whole beside the images.
TEST_F(GroupWindowTest, TheImageBesideEachRowTellsWhetherItsActionIsConfiguredOrBeingEdited) {
    constexpr int kConfigured = CSampleList::ConfiguredImage, kUnconfigured = CSampleList::UnconfiguredImage,
                  kEdited = CSampleList::EditedImage;
    CSampleList& list = grid(0);
    auto* tree = qobject_cast<QTreeWidget*>(list.widget());
    ASSERT_TRUE(tree && list.GetItemCount() > 4);
    list.SetSampleID(0, L"OIL-1"); // a measurement needs no settings of its own
    TrayOfSampleActions& tray = instrument(0)->Tray(0);
    {
        // A check standard whose known viscosity was never given, as a stored tray brings it.
        std::unique_ptr<Action> standard(instrument(0)->createSampleAction(2));
        std::lock_guard lock(tray.Lock());
        tray.Replace(1, std::move(standard));
    }
    list.RefreshRows();
    // A new check standard whose editor is cancelled leaves its row as it was.
    m_dialogScript = [](ui::ModalRequest&) { return int(ui::IDCANCEL); };
    list.SetRowAction(2, 3);
    {
        std::lock_guard lock(tray.Lock());
        EXPECT_EQ(tray.GetAt(3)->getName(), L"Null Action");
    }
    std::vector<int> whileEditing;
    m_dialogScript = [&](ui::ModalRequest& request) {
        EXPECT_EQ(request.templateId, CViscEditor::kTemplate);
        whileEditing = shownImages(list, 4);
        EXPECT_EQ(list.GetItemText(2, 0), L"  (3)  Unknown") << "the row shows the action being edited";
        savePicture(*m_frame, "lx41_sample_grid_images.png");
        EXPECT_EQ(ui::layoutFaults(m_frame->widget()), std::vector<std::string>{});
        request.window->SetDlgItemText(CViscEditor::kKnownViscosity, L"12.5");
        return int(ui::IDOK);
    };
    list.SetRowAction(2, 2); // the new check standard's editor opens at once
    EXPECT_EQ(whileEditing, (std::vector{kConfigured, kUnconfigured, kEdited, kConfigured}));
    EXPECT_EQ(shownImages(list, 4), (std::vector{kConfigured, kUnconfigured, kConfigured, kConfigured}));

    // Configure marks each selected row while its editor is open; a cancelled one stays unconfigured.
    list.Select(1);
    m_dialogScript = [&](ui::ModalRequest&) {
        whileEditing = shownImages(list, 4);
        return int(ui::IDCANCEL);
    };
    list.ConfigureSelected();
    EXPECT_EQ(whileEditing, (std::vector{kConfigured, kEdited, kConfigured, kConfigured}));
    list.Select(-1); // the selection's colours aside
    EXPECT_EQ(shownImages(list, 4), (std::vector{kConfigured, kUnconfigured, kConfigured, kConfigured}));
    m_dialogScript = {};

    expectCellsWhole(list);
}

// Ctrl+Page Down and Up switch the group window between the tray manager and the machine status
// window, whichever of them has the focus, as the tray view's hint says.
TEST_F(GroupWindowTest, CtrlPageKeysSwitchBetweenTheTrayManagerAndTheMachineStatus) {
    auto* tree = qobject_cast<QTreeWidget*>(grid(0).widget());
    ASSERT_TRUE(tree);
    QWidget* top = tree->window();
    top->show();
    top->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(top));
    tree->setFocus();
    QCoreApplication::processEvents();
    const auto press = [&](Qt::Key key) {
        QTest::keyClick(top->windowHandle(), key, Qt::ControlModifier);
        QCoreApplication::processEvents();
        coretest::deleteClosedWidgets();
    };
    const auto hint = [&] { return m_frame->getStatusBar()->GetPaneText(0); };
    ASSERT_EQ(m_frame->GetActiveView(), m_trayView);

    for (Qt::Key key : {Qt::Key_PageDown, Qt::Key_PageUp}) {
        SCOPED_TRACE(key);
        press(key);
        EXPECT_EQ(m_frame->GetActiveView(), m_groupView);
        EXPECT_TRUE(m_groupView->widget()->isVisible());
        EXPECT_FALSE(m_bar->widget()->isVisible());
        EXPECT_EQ(hint(), L"(CTRL Page Down - Sample Input View)");
        EXPECT_EQ(m_trayView->sheet().activePage(), 0) << "the trays stay as they were";
        press(key);
        EXPECT_EQ(m_frame->GetActiveView(), m_trayView);
        EXPECT_TRUE(m_bar->widget()->isVisible());
        EXPECT_EQ(hint(), L"(F2 - Edit Sample ID)  (F5 - Set or Configure Action)  (CTRL Page Down - Machine Status View)");
    }
}

// Rows are chosen with clicks and keys delivered to the window as the system delivers them: F5 and
// F2 act on the row clicked last, also when the list got the focus back only after that click, as
// when a click activates the window after an editor closed or another program had the focus.
TEST_F(GroupWindowTest, KeysActOnlyOnTheRowTheUserClicked) {
    CSampleList& list = grid(0);
    auto* tree = qobject_cast<QTreeWidget*>(list.widget());
    ASSERT_TRUE(tree && tree->topLevelItemCount() > 6);
    QWidget* top = tree->window();
    QWidget elsewhere; // another window that takes the activation
    elsewhere.setWindowFlag(Qt::Tool);
    const auto activate = [&](QWidget* window) {
        window->show();
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    };
    const auto click = [&](int row) {
        const QRect rect = tree->visualItemRect(tree->topLevelItem(row));
        QTest::mouseClick(top->windowHandle(), Qt::LeftButton, {}, tree->viewport()->mapTo(top, rect.center()));
        QCoreApplication::processEvents();
    };
    const auto key = [&](Qt::Key key) {
        QTest::keyClick(top->windowHandle(), key);
        QCoreApplication::processEvents();
    };
    int chosenKind = 0;
    int editors = 0;
    ui::ScopedModalHook hook([&](ui::ModalRequest& request) -> int {
        if (request.kind == ui::ModalKind::PopupMenu)
            return int(CSampleList::kFirstCommand) + chosenKind;
        if (request.kind != ui::ModalKind::Dialog || request.templateId != CViscEditor::kTemplate)
            return answer(request);
        // Shown as the program shows it: the editor takes the activation and gives it back on closing.
        ++editors;
        activate(request.window->widget());
        request.window->SetDlgItemText(CViscEditor::kKnownViscosity, L"12.5");
        return int(ui::IDOK);
    });
    TrayOfSampleActions& tray = instrument(0)->Tray(0);
    const auto names = [&] {
        std::lock_guard lock(tray.Lock());
        std::vector<std::wstring> rows;
        for (int row = 0; row < 7; ++row)
            rows.push_back(tray.GetAt(row)->getName() + L" " + tray.GetAt(row)->getSampleID());
        return rows;
    };
    activate(top);
    click(0);
    chosenKind = 2; // a check standard, whose editor opens at once
    key(Qt::Key_F5);
    ASSERT_EQ(editors, 1);
    const std::vector<std::wstring> before = names();
    EXPECT_EQ(before[0], L"Check Standard Unknown");

    struct Step {
        const char* what;
        bool away; // another window has the activation when the row is clicked
        int row;
    };
    for (const Step& step : {Step{"after the editor closed", false, 2}, Step{"after the window came back", true, 4}}) {
        SCOPED_TRACE(step.what);
        std::vector<std::wstring> expected = names();
        if (step.away)
            activate(&elsewhere);
        click(step.row);
        // The system activates the window after delivering the click (nothing is active once the
        // editor has gone).
        if (!top->isActiveWindow())
            activate(top);
        EXPECT_EQ(list.SelectedRows(), std::vector<int>{step.row});
        chosenKind = 1;
        key(Qt::Key_F5);
        key(Qt::Key_F2);
        QWidget* idEdit = QApplication::focusWidget();
        ASSERT_TRUE(idEdit);
        QTest::keyClicks(idEdit, "OIL");
        QTest::keyClick(idEdit, Qt::Key_Return);
        QCoreApplication::processEvents();
        expected[step.row] = L"Measure Viscosity Action OIL";
        EXPECT_EQ(names(), expected);
    }
    EXPECT_EQ(editors, 1);

    // Without a click the list gives the focus state back to its row; Ctrl adds a row to the choice.
    activate(&elsewhere);
    EXPECT_EQ(list.GetNextItem(-1, ui::LVNI_FOCUSED), -1);
    activate(top);
    EXPECT_EQ(list.GetNextItem(-1, ui::LVNI_FOCUSED), 4);
    const QRect sixth = tree->visualItemRect(tree->topLevelItem(6));
    QTest::mouseClick(top->windowHandle(), Qt::LeftButton, Qt::ControlModifier, tree->viewport()->mapTo(top, sixth.center()));
    EXPECT_EQ(list.SelectedRows(), (std::vector<int>{4, 6}));
    chosenKind = 0;
    key(Qt::Key_F5);
    const std::vector<std::wstring> after = names();
    EXPECT_EQ(after[4], L"Null Action ");
    EXPECT_EQ(after[6], L"Null Action ");
    EXPECT_EQ(after[2], L"Measure Viscosity Action OIL");
}

// A typist quicker than the program: every key of a step is waiting before the first is handled. The
// keys act in the order typed, each on the row the keys before it left focused: Return stores the
// identifier before F5 opens the menu, 1 chooses in that menu, Down in the list moves on only after
// the chosen kind was set, and Down in the editor opens the next row's editor for what is typed on.
// They do so whether the window is active again as soon as the menu has closed, as on a quick desktop,
// or only once the keys typed on have come (a loaded one hands the focus back late).
class GroupWindowTypingTest : public GroupWindowTest, public ::testing::WithParamInterface<bool> {};

TEST_P(GroupWindowTypingTest, KeysTypedAheadActInTheOrderTyped) {
    const bool activeAtOnce = GetParam();
    CSampleList& list = grid(0);
    auto* tree = qobject_cast<QTreeWidget*>(list.widget());
    ASSERT_TRUE(tree && tree->topLevelItemCount() > 5);
    QWidget* top = tree->window();
    top->show();
    top->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(top));
    const QRect first = tree->visualItemRect(tree->topLevelItem(0));
    QTest::mouseClick(top->windowHandle(), Qt::LeftButton, {}, tree->viewport()->mapTo(top, first.center()));
    QCoreApplication::processEvents();
    TrayOfSampleActions& tray = instrument(0)->Tray(0);
    const auto rows = [&] {
        std::lock_guard lock(tray.Lock());
        std::vector<std::wstring> texts;
        for (int row = 0; row < 6; ++row)
            texts.push_back(tray.GetAt(row)->getName() + L" " + tray.GetAt(row)->getSampleID());
        return texts;
    };
    const std::wstring measure = L"Measure Viscosity Action ", none = L"Null Action ";
    const std::wstring a = measure + L"JOURNEY-A", c = measure + L"JOURNEY-C", d = measure + L"JOURNEY-D",
                       e = measure + L"JOURNEY-E";
    const struct {
        const char* keys;
        std::vector<std::wstring> rows; // 0 to 5
        int focused;
        const char* typedIntoMenu = ""; // keys that come while the menu holds the keyboard
    } steps[] = {
        {"F2 JOURNEY-A Return F5 1 Down F2 JOURNEY-B Return F5 1 Down F2 JOURNEY-C Return F5 1 Down",
         {a, measure + L"JOURNEY-B", c, none, none, none}, 3},
        {"F2 JOURNEY-D Down JOURNEY-E Return", {a, measure + L"JOURNEY-B", c, d, e, none}, 4},
        {"Up Up Up F5 0 Down", {a, none, c, d, e, none}, 2},
        // The kind first, then the identifier.
        {"Down Down Down F5 1 F2 JOURNEY-F Return Down", {a, none, c, d, e, measure + L"JOURNEY-F"}, 6},
        {"Up F5", {a, none, c, d, e, none}, 6, "0 Down"},
    };
    ui::ScopedModalHook menusShown({}); // the menu opens for real and takes the keys typed into it
    std::optional<ui::ActiveAfterMenus> desktop;
    if (activeAtOnce)
        desktop.emplace();
    for (const auto& step : steps) {
        SCOPED_TRACE(step.keys);
        if (*step.typedIntoMenu)
            ui::postKeysToNextMenu(step.typedIntoMenu);
        ui::postKeys(top->windowHandle(), step.keys);
        pumpUntil([&] { return rows() == step.rows && !list.IsEditingLabel(); });
        QCoreApplication::processEvents(); // nothing else is left to happen
        if (!activeAtOnce) {
            top->activateWindow();
            ASSERT_TRUE(QTest::qWaitForWindowActive(top));
        }
        EXPECT_EQ(rows(), step.rows);
        EXPECT_FALSE(list.IsEditingLabel());
        EXPECT_EQ(list.SelectedRows(), std::vector<int>{step.focused});
    }
}

INSTANTIATE_TEST_SUITE_P(Desktops, GroupWindowTypingTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? "ActiveAtOnce" : "ActiveLate";
                         });

// The grid in each language: every kind chosen with a click and F5, whose menu opens at the row;
// no action name is cut.
class SampleGridTest : public GroupWindowTest, public ::testing::WithParamInterface<const char*> {
protected:
    void SetUp() override {
        platform::resources::setLanguageOverride(GetParam());
        GroupWindowTest::SetUp();
    }
    void TearDown() override {
        GroupWindowTest::TearDown();
        platform::resources::setLanguageOverride("");
    }
};

TEST_P(SampleGridTest, F5OpensTheMenuAtTheRowAndNamesShowWhole) {
    CSampleList& list = grid(0);
    auto* tree = qobject_cast<QTreeWidget*>(list.widget());
    ASSERT_TRUE(tree && tree->topLevelItemCount() > list.kindCount());
    QWidget* top = tree->window();
    top->show();
    top->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(top));
    int chosenKind = 0;
    std::optional<QPoint> shownAt, rowAt;
    ui::ScopedModalHook hook([&](ui::ModalRequest& request) -> int {
        if (request.kind == ui::ModalKind::PopupMenu) {
            shownAt = QPoint(request.x, request.y);
            // Where the row is while the menu is shown: the sheet may have widened to a new text.
            const int row = list.kindCount() - 1 - chosenKind;
            rowAt = tree->viewport()->mapToGlobal(tree->visualItemRect(tree->topLevelItem(row)).topLeft());
            EXPECT_TRUE(request.flags & ui::TPM_RIGHTALIGN);
            return int(CSampleList::kFirstCommand) + chosenKind;
        }
        return request.kind == ui::ModalKind::Dialog ? int(ui::IDOK) : answer(request);
    });
    for (chosenKind = list.kindCount() - 1; chosenKind >= 0; --chosenKind) {
        SCOPED_TRACE(chosenKind);
        const int row = list.kindCount() - 1 - chosenKind;
        const QRect rect = tree->visualItemRect(tree->topLevelItem(row));
        QTest::mouseClick(top->windowHandle(), Qt::LeftButton, {}, tree->viewport()->mapTo(top, rect.center()));
        shownAt.reset();
        QTest::keyClick(top->windowHandle(), Qt::Key_F5);
        QCoreApplication::processEvents();
        ASSERT_TRUE(shownAt && rowAt);
        EXPECT_EQ(*shownAt, *rowAt);
    }
    std::set<std::wstring> names;
    for (int row = 0; row < list.GetItemCount(); ++row)
        names.insert(list.GetItemText(row, 1));
    EXPECT_GE(int(names.size()), list.kindCount()) << "each kind is in the grid";
    expectCellsWhole(list);
    savePicture(*m_frame, std::string("lx41_sample_grid_") + GetParam() + ".png");
    EXPECT_EQ(ui::layoutFaults(m_frame->widget()), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Languages, SampleGridTest, ::testing::Values("en", "ru", "fr"));

namespace reg = platform::registry;

const std::vector<std::wstring> kSuiteKey{L"SOFTWARE", L"HalvexInstrument", L"ORVANTA", L"2.0"};

std::wstring storedText(const std::vector<std::wstring>& subKeys, const wchar_t* value) {
    std::vector<std::wstring> path = kSuiteKey;
    path.insert(path.end(), subKeys.begin(), subKeys.end());
    RegistryKey key;
    std::wstring text;
    if (key.OpenPath(reg::kLocalMachine, path, false, reg::kKeyRead) != reg::kSuccess ||
        key.QueryString(value, text, 300) != reg::kSuccess)
        return L"<none>";
    return text;
}

class SampleListCommandsTest : public GroupWindowTest {
protected:
    void SetUp() override {
        RegistryKey key;
        ASSERT_EQ(key.OpenPath(reg::kLocalMachine, kSuiteKey, true, reg::kKeyAllAccess), reg::kSuccess);
        key.Close();
        reg::deleteTree(reg::kLocalMachine, L"SOFTWARE\\HalvexInstrument\\ORVANTA\\2.0\\Sample ID Tracking");
        GroupWindowTest::SetUp();
    }
    std::vector<std::wstring> trayIds(int count) {
        TrayOfSampleActions& tray = instrument(0)->Tray(0);
        std::lock_guard lock(tray.Lock());
        std::vector<std::wstring> ids;
        for (int row = 0; row < count; ++row)
            ids.push_back(tray.GetAt(row)->getSampleID());
        return ids;
    }
    std::wstring actionName(int row) {
        TrayOfSampleActions& tray = instrument(0)->Tray(0);
        std::lock_guard lock(tray.Lock());
        return tray.GetAt(row)->getName();
    }
    // Selects rows first..first+count-1 and runs the dialog with the entry.
    void assign(int first, int count, const std::wstring& start, bool format, const std::wstring& prefix,
                const std::wstring& samples = {}) {
        CSampleList& list = grid(0);
        list.Select(first);
        for (int row = first + 1; row < first + count; ++row)
            list.SetItemState(row, ui::LVIS_SELECTED, ui::LVIS_SELECTED);
        m_dialogScript = [&](ui::ModalRequest& request) {
            using Dialog = KV_COMMONGUI::SequentialIDsDlg;
            ui::CWnd& window = *request.window;
            window.SetDlgItemText(Dialog::kStartId, start);
            window.CheckDlgButton(Dialog::kUseFormatId, format ? ui::BST_CHECKED : ui::BST_UNCHECKED);
            window.GetDlgItemAs<ui::CComboBox>(Dialog::kPrefixId)->SetWindowText(prefix);
            if (!samples.empty())
                window.SetDlgItemText(Dialog::kNumberId, samples);
            return int(ui::IDOK);
        };
        list.AssignSequentialIDs();
        m_dialogScript = {};
    }
};

TEST_F(SampleListCommandsTest, SequentialIdsNumberTheSelectedRowsAndRememberTheNextStart) {
    struct Case {
        std::wstring start;
        bool format;
        std::wstring samples;
        std::vector<std::wstring> ids;
        std::wstring nextStart;
    };
    const Case cases[] = {
        {L"0041", true, L"", {L"OIL-0041", L"OIL-0042", L"OIL-0043"}, L"0044"},
        {L"0041", false, L"", {L"OIL-41", L"OIL-42", L"OIL-43"}, L"44"},
        {L"98", true, L"", {L"OIL-98", L"OIL-99", L"OIL-01"}, L"02"},
        {L"7", false, L"2", {L"OIL-7", L"OIL-8", L""}, L"9"}, // fewer samples than rows
    };
    m_messageAnswer = [](ui::ModalRequest&) { return int(ui::IDYES); }; // clearing the trays
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::string(c.start.begin(), c.start.end()) << " format " << c.format);
        grid(0).ClearAllTrays();
        assign(0, 3, c.start, c.format, L"OIL-", c.samples);
        EXPECT_EQ(trayIds(3), c.ids);
        EXPECT_EQ(actionName(0), L"Measure Viscosity Action") << "an empty row becomes a measurement";
        EXPECT_EQ(storedText({L"Sample ID Tracking", L"Next ID"}, L"Next Start"), c.nextStart);
    }
}

TEST_F(SampleListCommandsTest, TheHistoryOffersTheTenLatestPrefixes) {
    // Eleven prefixes of the longest length: ten of them with their separators pass 67 characters.
    for (int n = 0; n < 11; ++n)
        assign(0, 1, L"1", false, (n < 10 ? L"LAB-0" : L"LAB-") + std::to_wstring(n));
    std::vector<std::wstring> offered;
    grid(0).Select(0);
    m_dialogScript = [&](ui::ModalRequest& request) {
        auto* prefixes = request.window->GetDlgItemAs<ui::CComboBox>(KV_COMMONGUI::SequentialIDsDlg::kPrefixId);
        for (int i = 0; i < prefixes->GetCount(); ++i)
            offered.push_back(prefixes->GetLBText(i));
        return int(ui::IDCANCEL);
    };
    grid(0).AssignSequentialIDs();
    ASSERT_EQ(offered.size(), 10u) << "all ten entries of six characters read back";
    EXPECT_EQ(std::count(offered.begin(), offered.end(), L"LAB-00"), 0) << "the oldest went";
    EXPECT_EQ(std::count(offered.begin(), offered.end(), L"LAB-10"), 1);
}

TEST_F(SampleListCommandsTest, ImportReplacesTheTrayFromTheChosenFile) {
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("lx41-import-test-" + std::to_string(::getpid())); // copies side by side
    std::filesystem::create_directories(folder);
    const std::filesystem::path good = folder / "tray.hvx", empty = folder / "comments.hvx";
    std::ofstream(good) << "# prepared outside\r\n1,AB123\r\n2,STD1\r\n1,\"OIL,7\"\n\n1.9,,X'Y\n";
    std::ofstream(empty) << "# nothing\n\n";
    std::filesystem::path chosen = good;
    m_messageAnswer = [](ui::ModalRequest&) { return int(ui::IDYES); };
    ui::ScopedModalHook hook([&](ui::ModalRequest& request) {
        if (request.kind != ui::ModalKind::FileDialog)
            return answer(request);
        request.path = chosen.wstring();
        return int(ui::IDOK);
    });
    grid(0).SetSampleID(5, L"OLD");
    instrument(0)->SetTubeFlags(0, [](ViscometerSettings& tube) {
        tube.drop.requiredDeterminations = 3;
        tube.drop.maxDeterminations = 5;
    });

    grid(0).RunCommand(CSampleList::kFirstCommand + unsigned(grid(0).kindCount()) + CSampleList::Import);
    EXPECT_EQ(trayIds(4), (std::vector<std::wstring>{L"AB123", L"OIL", L"XY", L""}));
    {
        TrayOfSampleActions& tray = instrument(0)->Tray(0);
        std::lock_guard lock(tray.Lock());
        auto* imported = dynamic_cast<CViscAction*>(tray.GetAt(0));
        ASSERT_TRUE(imported);
        EXPECT_EQ(imported->GetParameters().criteria.requiredDeterminations, 3) << "the tube's settings";
        EXPECT_EQ(imported->GetParameters().criteria.maxDeterminations, 5);
    }
    EXPECT_EQ(actionName(2), L"Measure Viscosity Action") << "1.9 reads as kind 1";
    EXPECT_EQ(actionName(5), L"Null Action") << "rows past the file are emptied";
    ASSERT_GE(m_messages.size(), 2u);
    EXPECT_EQ(m_messages.back(), L"One or more invalid settings were detected, defaults were used for those setting(s).")
        << "the rejected kind 2 is counted";
    EXPECT_EQ(storedText({}, L"Import Directory"), folder.wstring());

    // A file without samples changes nothing.
    chosen = empty;
    m_messages.clear();
    grid(0).ImportSamples();
    ASSERT_FALSE(m_messages.empty());
    EXPECT_EQ(m_messages.back().rfind(L"Could not load any samples from:\r\n" + empty.wstring(), 0), 0u);
    EXPECT_EQ(trayIds(1), std::vector<std::wstring>{L"AB123"});

    // Declining the question leaves the tray too.
    m_messageAnswer = [](ui::ModalRequest&) { return int(ui::IDNO); };
    chosen = good;
    grid(0).SetSampleID(0, L"KEEP");
    grid(0).ImportSamples();
    EXPECT_EQ(trayIds(1), std::vector<std::wstring>{L"KEEP"});
    std::filesystem::remove_all(folder);
}

// The State table as the group configuration dialog uses it; ids in failing throw as the archive does.
class ConfigurationArchive : public InstrumentArchive {
public:
    void deleteState(std::wstring) override {}
    void loadSettings(std::wstring id, ViscometerInstrument* instrument, int flags) override {
        fail(id);
        loaded.push_back(id + L" " + instrument->getName() + L" " + std::to_wstring(flags));
    }
    void loadSettings(std::wstring, int, int, int) override {}
    int chooseSettings(ViscometerInstrument*) override { return 0; }
    int chooseGroup(const int*) override { return -1; }
    void listStates(std::vector<std::wstring>& output, std::wstring type) override {
        for (const auto& [id, text] : records)
            if (id.size() > type.size() + 1 && id.substr(id.size() - type.size() - 1) == L"." + type)
                output.push_back(id.substr(0, id.size() - type.size() - 1));
    }
    void saveGroupSettingsAs(const int*) override {}
    void saveSettingsAs(ViscometerInstrument*) override {}
    void saveSettingsAs(int, int) override {}
    void saveSettings(std::wstring, int, int) override {}
    void saveSettings(std::wstring id, ViscometerInstrument* instrument) override {
        fail(id);
        records[id] = instrument->saveTray();
        ++writes[id];
    }

    std::map<std::wstring, std::wstring> records;
    std::map<std::wstring, int> writes;
    std::vector<std::wstring> loaded;
    std::set<std::wstring> failing;

private:
    void fail(const std::wstring& id) {
        if (!failing.count(id))
            return;
        ExceptionInfo info;
        info.reason = L"The record " + id + L" could not be written.";
        throw ArchiveException(info);
    }
};

class GroupArchiveDlgTest : public GroupWindowTest {
protected:
    // Runs the dialog: the script fills it (given the dialog) and OK is pressed.
    void run(int mode, std::function<void(CGroupArchiveDlg&)> fill, const std::string& picture = {}) {
        m_dialogScript = [&](ui::ModalRequest& request) {
            auto& dialog = dynamic_cast<CGroupArchiveDlg&>(*request.window);
            if (request.round > 0)
                return int(ui::IDCANCEL); // it stayed open
            fill(dialog);
            if (!picture.empty()) {
                savePicture(dialog, picture);
                EXPECT_EQ(ui::layoutFaults(dialog.widget()), std::vector<std::string>{});
            }
            return int(ui::IDOK);
        };
        ModuleResourceScope resources;
        CGroupArchiveDlg dialog(*m_group, mode, nullptr, &m_archive, [this] { ++m_notified; });
        m_result = dialog.DoModal();
    }
    static void type(CGroupArchiveDlg& dialog, const std::wstring& name) { dialog.SetDlgItemText(CGroupArchiveDlg::kName, name); }
    static void check(CGroupArchiveDlg& dialog, std::initializer_list<int> boxes) {
        for (int box : boxes)
            dialog.CheckDlgButton(CGroupArchiveDlg::kSlotBoxes[box], ui::BST_CHECKED);
    }
    std::wstring id(wchar_t address) const { return L"Weekly:" + std::wstring(1, address) + L"." + m_group->getType(); }

    ConfigurationArchive m_archive;
    int m_notified = 0;
    long long m_result = 0;
};

TEST_F(GroupArchiveDlgTest, SavingStoresARecordPerCheckedInstrumentAndAsksBeforeOverwriting) {
    platform::resources::setLanguageOverride("ru");
    run(CGroupArchiveDlg::kSave, [](CGroupArchiveDlg&) {}, "lx41_group_configuration_ru.png");
    platform::resources::setLanguageOverride("");

    run(CGroupArchiveDlg::kSave, [&](CGroupArchiveDlg& dialog) {
        EXPECT_EQ(dialog.GetDlgItemText(CGroupArchiveDlg::kSlotBoxes[0]), GroupArchive::SlotText(*instrument(0)));
        EXPECT_TRUE(dialog.GetDlgItem(CGroupArchiveDlg::kSlotBoxes[1])->IsWindowEnabled());
        EXPECT_FALSE(dialog.GetDlgItem(CGroupArchiveDlg::kSlotBoxes[2])->IsWindowEnabled()) << "no third instrument";
        type(dialog, L"Week!ly");
        EXPECT_EQ(dialog.GetDlgItemText(CGroupArchiveDlg::kName), L"Weekly") << "pasted text loses what typing refuses";
        check(dialog, {0, 1});
    }, "lx41_group_configuration_en.png");
    EXPECT_EQ(m_result, ui::IDOK);
    ASSERT_EQ(m_archive.records.size(), 2u);
    EXPECT_EQ(m_archive.writes[id(L'1')], 1);
    EXPECT_EQ(m_archive.writes[id(L'2')], 1);
    EXPECT_EQ(m_archive.records[id(L'1')], instrument(0)->saveTray());
    EXPECT_EQ(instrument(0)->getSettingsName(), L"Weekly:1");
    EXPECT_TRUE(m_messages.empty());

    // Weekly is listed once; saving it again for the first instrument asks, and only that record
    // is written again. A refusal clears the name and keeps the dialog open.
    m_messageAnswer = [](ui::ModalRequest&) { return int(ui::IDCANCEL); };
    run(CGroupArchiveDlg::kSave, [&](CGroupArchiveDlg& dialog) {
        EXPECT_EQ(dialog.Configurations(), std::vector<std::wstring>{L"Weekly"});
        type(dialog, L"weekly");
        check(dialog, {0});
    });
    EXPECT_EQ(m_result, ui::IDCANCEL) << "it stayed open";
    ASSERT_EQ(m_messages.size(), 1u);
    EXPECT_EQ(m_messages[0].rfind(L"You are about to overwrite an existing instrument configuration.", 0), 0u);
    EXPECT_EQ(m_archive.writes[id(L'1')], 1);

    m_messageAnswer = nullptr;
    run(CGroupArchiveDlg::kSave, [&](CGroupArchiveDlg& dialog) {
        type(dialog, L"Weekly");
        check(dialog, {0});
    });
    EXPECT_EQ(m_result, ui::IDOK);
    EXPECT_EQ(m_archive.writes[id(L'1')], 2);
    EXPECT_EQ(m_archive.writes[id(L'2')], 1) << "the second instrument's record stays";
}

TEST_F(GroupArchiveDlgTest, RestoringLoadsTheSelectedConfigurationAndSaysWhatFailed) {
    m_archive.records = {{id(L'1'), L""}, {id(L'2'), L""}};
    m_archive.failing = {id(L'2')};
    run(CGroupArchiveDlg::kRestore, [&](CGroupArchiveDlg& dialog) {
        EXPECT_FALSE(dialog.GetDlgItem(CGroupArchiveDlg::kName)->IsWindowVisible());
        EXPECT_FALSE(dialog.GetDlgItem(CGroupArchiveDlg::kNameLabel)->IsWindowVisible());
        check(dialog, {0, 1});
    });
    EXPECT_EQ(m_result, ui::IDOK);
    EXPECT_EQ(m_archive.loaded, std::vector<std::wstring>{id(L'1') + L" " + instrument(0)->getName() + L" 1"});
    EXPECT_EQ(m_notified, 1);
    ASSERT_EQ(m_messages.size(), 1u) << "the instrument left as it was is reported";
    EXPECT_NE(m_messages[0].find(id(L'2')), std::wstring::npos);

    // Nothing selected: nothing restored.
    m_archive.loaded.clear();
    m_archive.records.clear();
    run(CGroupArchiveDlg::kRestore, [&](CGroupArchiveDlg& dialog) { check(dialog, {0}); });
    EXPECT_EQ(m_result, ui::IDOK);
    EXPECT_TRUE(m_archive.loaded.empty());
}

} // namespace
} // namespace LX_41
