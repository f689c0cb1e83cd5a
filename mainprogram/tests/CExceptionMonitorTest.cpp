#include "mainprogram/CExceptionMonitor.h"

#include "FakeCore.h"

#include "appcore/common/CoreStrings.h"
#include "appcore/database/ArrayOfExceptionInfo.h"
#include "appcore/database/ErrorArchive.h"
#include "mainprogram/CExceptionFrm.h"
#include "mainprogram/CExceptionView.h"
#include "mainprogram/MonitorButton.h"
#include "platform/system/Format.h"
#include "platform/ui/CCmdUI.h"
#include "platform/system/Resources.h"
#include "platform/ui/CListCtrl.h"
#include "platform/ui/TestSupport.h"
#include "viscocommon/ArchiveException.h"
#include "viscocommon/ExceptionInfo.h"

#include <QCoreApplication>
#include <QHeaderView>
#include <QRect>
#include <QStyle>
#include <QTreeWidget>
#include <QWidget>

#include <filesystem>
#include <locale>
#include <string>

namespace ui = platform::ui;
using fakecore::runUntil;

namespace {

class ExceptionMonitorTest : public fakecore::FakeCoreTest {
protected:
    // Reports the record as an instrument's thread does.
    static void reportFromWorker(const ExceptionInfo& info) {
        std::thread worker([info] {
            ActionException error(info);
            GetInstrumentManager()->reportError(&error);
        });
        worker.join();
    }

    // The Errors rows with that reason; the database thread writes them when it gets to it.
    static bool waitForStoredError(const std::wstring& reason) {
        const auto deadline = std::chrono::steady_clock::now() + fakecore::kDeadline;
        do {
            ArrayOfExceptionInfo rows;
            GetErrorArchive()->retrieveErrors(&rows, nullptr);
            for (int i = 0; i < rows.GetSize(); ++i) {
                if (rows.GetAt(i)->reason == reason)
                    return true;
            }
            // A moment between looks leaves the processor to the database thread on a busy machine.
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        } while (std::chrono::steady_clock::now() < deadline);
        return false;
    }

    static std::vector<std::wstring> row(ui::CListCtrl& list, int index) {
        std::vector<std::wstring> texts;
        for (int column = 0; column < CExceptionView::kColumnCount; ++column)
            texts.push_back(list.GetItemText(index, column));
        return texts;
    }
};

TEST_F(ExceptionMonitorTest, AnErrorFromAWorkerThreadReachesItsButtonAndIsStored) {
    CMainFrame* frame = makeFrame();
    ASSERT_NE(frame, nullptr);
    CExceptionMonitor& monitor = *frame->monitor();
    // General, then the instruments 0.0, 0.1, 1.0, 1.1.
    ASSERT_EQ(monitor.buttonCount(), 5);
    EXPECT_EQ(monitor.button(0)->caption(), L"General");
    EXPECT_EQ(monitor.button(3)->caption(), L"TLX-21");
    EXPECT_EQ(monitor.button(3)->instrument(), &instrument(1, 0));

    ExceptionInfo info;
    info.source = &instrument(1, 0);
    info.reason = L"Bath too warm";
    info.archived = true;
    info.tray = 2;
    info.tubeID = L"T7";
    info.sample = 4;
    reportFromWorker(info);
    ASSERT_TRUE(runUntil([&] { return monitor.button(3)->flashing(); }));
    EXPECT_TRUE(monitor.newErrors());
    for (int other : {0, 1, 2, 4})
        EXPECT_FALSE(monitor.button(other)->flashing()) << other;
    ASSERT_EQ(monitor.button(3)->records().size(), 1u);
    EXPECT_TRUE(waitForStoredError(L"Bath too warm"));

    // The click opens the error window with the queued record and acknowledges the errors.
    monitor.SendMessage(ui::WM_COMMAND, CExceptionMonitor::kFirstButtonCommand + 3);
    EXPECT_FALSE(monitor.button(3)->flashing());
    EXPECT_FALSE(monitor.newErrors());
    CExceptionView* view = monitor.button(3)->view();
    ASSERT_NE(view, nullptr);
    EXPECT_TRUE(monitor.button(3)->records().empty());
    EXPECT_EQ(view->GetParentFrame()->GetWindowText(), L"TLX-21");
    ASSERT_EQ(view->GetListCtrl().GetItemCount(), 1);
    EXPECT_EQ(row(view->GetListCtrl(), 0),
              (std::vector<std::wstring>{L"Bath too warm", L"", L"", L"T7(2)", L"4", L""}));

    // While the window is open a new record is a new row, and the button flashes again.
    info.reason = L"Tube not filled";
    info.archived = false;
    reportFromWorker(info);
    ASSERT_TRUE(runUntil([&] { return monitor.button(3)->flashing(); }));
    ASSERT_EQ(view->GetListCtrl().GetItemCount(), 2);
    EXPECT_EQ(view->GetListCtrl().GetItemText(1, 0), L"Tube not filled");

    // Closing the window forgets it; the next click opens a new one.
    view->GetParentFrame()->SendMessage(ui::WM_CLOSE);
    EXPECT_EQ(monitor.button(3)->view(), nullptr);
}

// The flashing timer runs from the first unread error until a tick finds no button flashing.
TEST_F(ExceptionMonitorTest, TheFlashingTimerRunsOnlyWhileAButtonFlashes) {
    CMainFrame* frame = makeFrame();
    ASSERT_NE(frame, nullptr);
    CExceptionMonitor& monitor = *frame->monitor();
    EXPECT_FALSE(monitor.flashTimerRunning());

    ExceptionInfo info;
    info.source = &instrument(1, 0);
    info.reason = L"Bath too warm";
    reportFromWorker(info);
    ASSERT_TRUE(runUntil([&] { return monitor.button(3)->flashing(); }));
    EXPECT_TRUE(monitor.flashTimerRunning());
    monitor.SendMessage(ui::WM_TIMER, CExceptionMonitor::kFlashTimer);
    EXPECT_TRUE(monitor.button(3)->highlighted());
    EXPECT_TRUE(monitor.flashTimerRunning());

    monitor.SendMessage(ui::WM_COMMAND, CExceptionMonitor::kFirstButtonCommand + 3);
    monitor.SendMessage(ui::WM_TIMER, CExceptionMonitor::kFlashTimer);
    EXPECT_FALSE(monitor.flashTimerRunning());
    EXPECT_FALSE(monitor.button(3)->highlighted());
    ASSERT_NE(monitor.button(3)->view(), nullptr);
    monitor.button(3)->view()->GetParentFrame()->SendMessage(ui::WM_CLOSE);
}

// An error log filtered by tube finds the rows of every language: the row keeps the tube's stored
// name, and the error window shows it as the instrument names it to the user.
TEST_F(ExceptionMonitorTest, TheTubeIsStoredByItsNameAndShownAsTheUserReadsIt) {
    CMainFrame* frame = makeFrame();
    ASSERT_NE(frame, nullptr);
    CExceptionMonitor& monitor = *frame->monitor();
    ASSERT_EQ(monitor.button(3)->instrument(), &instrument(1, 0));
    ExceptionInfo info;
    info.source = &instrument(1, 0);
    info.reason = L"Tube not filled";
    info.archived = true;
    info.tray = 1;
    info.tubeID = L"Left Tube";
    reportFromWorker(info);
    ASSERT_TRUE(runUntil([&] { return monitor.button(3)->flashing(); }));
    ASSERT_TRUE(waitForStoredError(L"Tube not filled"));
    ArrayOfExceptionInfo rows;
    GetErrorArchive()->retrieveErrors(&rows, nullptr);
    ASSERT_EQ(rows.GetSize(), 1);
    EXPECT_EQ(rows.GetAt(0)->tubeID, L"Left Tube");

    monitor.SendMessage(ui::WM_COMMAND, CExceptionMonitor::kFirstButtonCommand + 3);
    CExceptionView* view = monitor.button(3)->view();
    ASSERT_NE(view, nullptr);
    ASSERT_EQ(view->GetListCtrl().GetItemCount(), 1);
    EXPECT_EQ(view->GetListCtrl().GetItemText(0, 3), L"Left (shown)(1)");
}

TEST_F(ExceptionMonitorTest, RecordsArrivingAsTheFrameEndsAreStillStored) {
    CMainFrame* frame = makeFrame();
    ASSERT_NE(frame, nullptr);
    // Reported, and still waiting in the bar's queue when the frame goes.
    ExceptionInfo info;
    info.archived = true;
    info.reason = L"Queued at the end";
    reportFromWorker(info);
    destroyFrame();
    EXPECT_TRUE(waitForStoredError(L"Queued at the end"));
}

TEST_F(ExceptionMonitorTest, WithoutInstrumentsAReportOfNoInstrumentStillHasItsGeneralButton) {
    setInstruments(0, 0, 0);
    CMainFrame* frame = makeFrame();
    ASSERT_NE(frame, nullptr);
    CExceptionMonitor& monitor = *frame->monitor();
    ASSERT_EQ(monitor.buttonCount(), 1);

    ExceptionInfo info;
    info.reason = L"Disk space is beginning to run low.";
    info.instrumentType = L"Miscellaneous";
    ArchiveException report(info);
    GetInstrumentManager()->reportError(&report);
    ASSERT_TRUE(runUntil([&] { return monitor.button(0)->flashing(); }));
    ASSERT_EQ(monitor.button(0)->records().size(), 1u);
    EXPECT_EQ(monitor.button(0)->records()[0]->reason, L"Disk space is beginning to run low.");
}

TEST_F(ExceptionMonitorTest, EveryButtonWorksNotOnlyTheFirstTen) {
    setInstruments(3, 4, 1);
    CMainFrame* frame = makeFrame();
    ASSERT_NE(frame, nullptr);
    CExceptionMonitor& monitor = *frame->monitor();
    ASSERT_EQ(monitor.buttonCount(), 13);

    ExceptionInfo info;
    info.source = &instrument(2, 3);
    info.reason = L"Motor stalled";
    reportFromWorker(info);
    ASSERT_TRUE(runUntil([&] { return monitor.button(12)->flashing(); }));

    ui::CCmdUI state(CExceptionMonitor::kFirstButtonCommand + 12);
    state.DoUpdate(monitor, true);
    EXPECT_TRUE(state.enabled());
    ASSERT_TRUE(monitor.button(12)->IsWindow());
    monitor.PressButton(int(CExceptionMonitor::kFirstButtonCommand) + 12);
    ASSERT_NE(monitor.button(12)->view(), nullptr);
    EXPECT_EQ(monitor.button(12)->view()->GetListCtrl().GetItemText(0, 0), L"Motor stalled");
}

// Records that come before the groups (the results a start still has to store) do not hold the
// instruments' buttons back, and a rebuild leaves every button that stays as it is: an open error
// window goes on listing records as they are made. The button of an instrument gone keeps the errors
// nobody has looked at until they are.
TEST_F(ExceptionMonitorTest, TheButtonsComeWithTheirGroupsAndKeepWhatTheyHold) {
    setInstruments(0, 0, 0);
    CMainFrame* frame = makeFrame();
    ASSERT_NE(frame, nullptr);
    CExceptionMonitor& monitor = *frame->monitor();
    ASSERT_EQ(monitor.buttonCount(), 1);
    ExceptionInfo info;
    info.reason = L"Before the groups";
    reportFromWorker(info);
    ASSERT_TRUE(runUntil([&] { return monitor.button(0)->flashing(); }));

    setInstruments(2, 2, 1);
    pollInstruments(*frame);
    ASSERT_TRUE(runUntil([&] { return monitor.buttonCount() == 5; })) << monitor.buttonCount();
    EXPECT_TRUE(monitor.button(0)->flashing());
    ASSERT_EQ(monitor.button(0)->records().size(), 1u);
    EXPECT_EQ(monitor.button(4)->instrument(), &instrument(1, 1));

    monitor.SendMessage(ui::WM_COMMAND, CExceptionMonitor::kFirstButtonCommand);
    CExceptionView* general = monitor.button(0)->view();
    ASSERT_NE(general, nullptr);
    info.source = &instrument(0, 1);
    info.reason = L"Unread on 0.1";
    reportFromWorker(info);
    ASSERT_TRUE(runUntil([&] { return monitor.button(2)->flashing(); }));

    // Instrument 0.1 and the second group go: 0.1's button stays, after the others, until clicked.
    setInstruments(1, 1, 1);
    pollInstruments(*frame);
    ASSERT_TRUE(runUntil([&] { return monitor.buttonCount() == 3; })) << monitor.buttonCount();
    EXPECT_EQ(monitor.button(0)->view(), general);
    EXPECT_EQ(monitor.button(1)->instrument(), &instrument(0, 0));
    EXPECT_EQ(monitor.button(2)->records().size(), 1u);
    EXPECT_EQ(monitor.button(2)->instrument(), nullptr) << "it takes no more records";
    info.source = nullptr;
    info.reason = L"After the rebuild";
    reportFromWorker(info);
    ASSERT_TRUE(runUntil([&] { return general->GetListCtrl().GetItemCount() == 2; }))
        << "the open window did not list the new record";
    EXPECT_EQ(general->GetListCtrl().GetItemText(1, 0), L"After the rebuild");

    monitor.PressButton(int(CExceptionMonitor::kFirstButtonCommand) + 2);
    ASSERT_NE(monitor.button(2)->view(), nullptr);
    EXPECT_EQ(monitor.button(2)->view()->GetListCtrl().GetItemText(0, 0), L"Unread on 0.1");
    pollInstruments(*frame);
    EXPECT_TRUE(runUntil([&] { return monitor.buttonCount() == 2; })) << monitor.buttonCount();
}

// A record of no instrument that names one (a result that waits to be stored: the database thread
// knows the instrument's type and name) is on that instrument's button too, its tube as the user
// reads it; when the name is no instrument's, or two instruments share it, it is on General only.
TEST_F(ExceptionMonitorTest, ARecordAboutAnInstrumentsResultIsOnItsButtonToo) {
    CMainFrame* frame = makeFrame();
    ASSERT_NE(frame, nullptr);
    CExceptionMonitor& monitor = *frame->monitor();
    ASSERT_EQ(monitor.buttonCount(), 5);
    const wchar_t* names[] = {L"LX41 1", L"LX41 2", L"LX41 3", L"LX41 3"};
    for (int i = 0; i < 4; ++i)
        instrument(i / 2, i % 2).setName(names[i]);
    monitor.onArrayChanged(nullptr);
    const struct {
        const wchar_t* type;
        const wchar_t* name;
        int alsoOn; // the instrument's button, or -1
    } cases[] = {
        {L"TLX62", L"LX41 2", 2},
        {L"TLX62", L"LX41 1", 1},
        {L"TLX7.1", L"LX41 1", -1},
        {L"TLX62", L"LX41 3", -1},
        {L"TLX62", L"LX41 9", -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(QString::fromWCharArray(c.name).toStdString());
        for (int b = 0; b < monitor.buttonCount(); ++b)
            monitor.button(b)->takeRecords();
        ExceptionInfo info;
        info.reason = L"waits to be stored";
        info.instrumentType = c.type;
        info.instrument = c.name;
        info.tray = 1;
        info.tubeID = L"Left Tube";
        ArchiveException report(info);
        GetInstrumentManager()->reportError(&report);
        ASSERT_TRUE(runUntil([&] { return monitor.button(0)->records().size() == 1; }));
        EXPECT_EQ(monitor.button(0)->records()[0]->tubeID, c.alsoOn > 0 ? L"Left (shown)" : L"Left Tube");
        for (int b = 1; b < monitor.buttonCount(); ++b) {
            ASSERT_EQ(monitor.button(b)->records().size(), b == c.alsoOn ? 1u : 0u) << b;
            if (b == c.alsoOn) {
                EXPECT_EQ(monitor.button(b)->records()[0]->tubeID, L"Left (shown)");
            }
        }
    }
}

// An instrument tells the monitors at each result it stores: the buttons stay as they are (with what
// they show), and a renamed instrument's button takes its new caption.
TEST_F(ExceptionMonitorTest, AChangeNoticeThatChangesNothingKeepsTheButtons) {
    CMainFrame* frame = makeFrame();
    ASSERT_NE(frame, nullptr);
    CExceptionMonitor& monitor = *frame->monitor();
    const int count = monitor.buttonCount();
    ASSERT_GT(count, 1);
    monitor.button(1)->setHighlighted(true); // a mark a button made anew would not carry

    monitor.onArrayChanged(nullptr);
    ASSERT_EQ(monitor.buttonCount(), count);
    EXPECT_TRUE(monitor.button(1)->highlighted());

    instrument(0, 0).setName(L"Renamed");
    monitor.onArrayChanged(nullptr);
    ASSERT_EQ(monitor.buttonCount(), count);
    EXPECT_NE(monitor.button(1)->caption().find(L"Renamed"), std::wstring::npos);
    EXPECT_TRUE(monitor.button(1)->highlighted());
}

// The search hands the groups over as each module is done, in another order at each start: the
// buttons stand in one order whatever it was, "General" first.
TEST_F(ExceptionMonitorTest, TheButtonsStandInOneOrderWhateverOrderTheGroupsCameIn) {
    setInstruments(3, 1, 1);
    CMainFrame* frame = makeFrame();
    ASSERT_NE(frame, nullptr);
    CExceptionMonitor& monitor = *frame->monitor();
    const struct {
        const wchar_t* ports[3]; // of the manager's groups 0, 1 and 2
        int order[3];            // the groups whose instruments buttons 1, 2 and 3 carry
    } cases[] = {{{L"COM1", L"COM2", L"COM3"}, {0, 1, 2}},
                 {{L"COM3", L"COM1", L"COM2"}, {1, 2, 0}},
                 {{L"COM2", L"COM3", L"COM1"}, {2, 0, 1}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(QString::fromWCharArray(c.ports[0]).toStdString());
        for (int g = 0; g < 3; ++g)
            group(g).setPort(c.ports[g]);
        monitor.onArrayChanged(nullptr);
        ASSERT_EQ(monitor.buttonCount(), 4);
        EXPECT_EQ(monitor.button(0)->instrument(), nullptr);
        for (int b = 0; b < 3; ++b)
            EXPECT_EQ(monitor.button(b + 1)->instrument(), &instrument(c.order[b], 0)) << b + 1;
    }
}

TEST_F(ExceptionMonitorTest, ARightClickBringsTheInstrumentsGroupForward) {
    CMainFrame* frame = makeFrame();
    ASSERT_NE(frame, nullptr);
    CExceptionMonitor& monitor = *frame->monitor();
    monitor.button(4)->SendMessage(ui::WM_RBUTTONUP);
    EXPECT_TRUE(group(0).m_views.empty());
    EXPECT_EQ(group(1).m_views, (std::vector<std::pair<int, bool>>{{1, false}}));
    // General has no instrument: nothing is shown.
    monitor.button(0)->SendMessage(ui::WM_RBUTTONUP);
    EXPECT_EQ(group(0).m_views.size() + group(1).m_views.size(), 1u);
}

// Every caption shows whole, "General" in each language and instruments named as the simulated set-up
// and the VI matcher name theirs, on a wide frame and on one too narrow for a row of them: the buttons
// take their rows inside the bar, none over another.
TEST_F(ExceptionMonitorTest, EveryButtonShowsItsWholeCaptionInEveryLanguage) {
    setInstruments(3, 4, 0);
    const std::wstring names[] = {L"TLX7.1 - 0", L"MiniLX 1", L"Сопоставление ИВ", L"Appariement IV"};
    for (const char* language : {"en", "ru", "fr"}) {
        SCOPED_TRACE(language);
        platform::resources::setLanguageOverride(language);
        CMainFrame* frame = makeFrame();
        ASSERT_NE(frame, nullptr);
        CExceptionMonitor& monitor = *frame->monitor();
        for (int g = 0; g < 3; ++g) {
            for (int k = 0; k < 4; ++k)
                instrument(g, k).setName(names[(g * 4 + k) % std::size(names)]);
        }
        monitor.onArrayChanged(nullptr);
        ASSERT_EQ(monitor.buttonCount(), 13);
        for (int frameWidth : {1280, 500}) {
            SCOPED_TRACE(frameWidth);
            frame->MoveWindow(0, 0, frameWidth, 800);
            QCoreApplication::processEvents();
            const QRect bar = monitor.widget()->rect();
            std::vector<QRect> placed;
            for (int i = 0; i < monitor.buttonCount(); ++i) {
                const MonitorButton& button = *monitor.button(i);
                const QRect rect = button.widget()->geometry();
                EXPECT_EQ(button.shownCaption(), button.caption()) << i;
                EXPECT_TRUE(bar.contains(rect)) << i;
                for (const QRect& other : placed)
                    EXPECT_FALSE(rect.intersects(other)) << i;
                placed.push_back(rect);
            }
        }
        const std::filesystem::path folder = ORVANTA_ARTIFACT_DIR;
        std::filesystem::create_directories(folder);
        ui::saveWindowImage(*frame, (folder / (std::string("monitor_bar.") + language + ".png")).string());
        destroyFrame();
    }
    platform::resources::setLanguageOverride("en");
}

// The columns fill the error window's list in every language, a heading wider than its column's 75
// pixels ("ID échantillon") included: the last one ("Bulb") is whole, with no scrolling sideways.
TEST_F(ExceptionMonitorTest, TheErrorWindowsColumnsFillItsListWithoutScrolling) {
    for (const char* language : {"en", "ru", "fr"}) {
        SCOPED_TRACE(language);
        platform::resources::setLanguageOverride(language);
        CMainFrame* frame = makeFrame();
        ASSERT_NE(frame, nullptr);
        CExceptionMonitor& monitor = *frame->monitor();
        monitor.SendMessage(ui::WM_COMMAND, CExceptionMonitor::kFirstButtonCommand);
        CExceptionView* view = monitor.button(0)->view();
        ASSERT_NE(view, nullptr);
        QCoreApplication::processEvents();
        auto* list = qobject_cast<QTreeWidget*>(view->GetListCtrl().widget());
        ASSERT_NE(list, nullptr);
        EXPECT_EQ(list->header()->length(), list->viewport()->width());
        for (int column = 1; column < CExceptionView::kColumnCount; ++column)
            EXPECT_GE(list->columnWidth(column), list->header()->sectionSizeHint(column)) << column;
        destroyFrame();
    }
    platform::resources::setLanguageOverride("en");
}

// A record longer than its column (a result that waits to be stored, the longest in French) goes
// on over further lines of its row: the row is as tall as the wrapped text needs.
TEST_F(ExceptionMonitorTest, ALongRecordReadsWholeInEveryLanguage) {
    for (const char* language : {"en", "ru", "fr"}) {
        SCOPED_TRACE(language);
        platform::resources::setLanguageOverride(language);
        CMainFrame* frame = makeFrame();
        ASSERT_NE(frame, nullptr);
        frame->MoveWindow(0, 0, 900, 700);
        CExceptionMonitor& monitor = *frame->monitor();
        ExceptionInfo info;
        info.sampleID = L"\u0416-17";
        info.reason = platform::format::formatW(std::locale::classic(), platform::resources::loadString(APPCORE::kCoreModuleName, APPCORE::kSampleWaits),
                                                info.sampleID, L"KV = 2.345 mm\u00b2/s",
                                                platform::resources::loadString(APPCORE::kCoreModuleName, APPCORE::kWaitsDiskFull));
        reportFromWorker(info);
        ASSERT_TRUE(runUntil([&] { return monitor.button(0)->flashing(); }));
        monitor.SendMessage(ui::WM_COMMAND, CExceptionMonitor::kFirstButtonCommand);
        CExceptionView* view = monitor.button(0)->view();
        ASSERT_NE(view, nullptr);
        QCoreApplication::processEvents();
        auto* list = qobject_cast<QTreeWidget*>(view->GetListCtrl().widget());
        ASSERT_NE(list, nullptr);
        ASSERT_EQ(list->topLevelItemCount(), 1);
        const QString text = QString::fromStdWString(info.reason);
        const int margin = list->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, list) + 1;
        const QRect needed = list->fontMetrics().boundingRect(
            QRect(0, 0, list->columnWidth(0) - 2 * margin, 100000), Qt::TextWordWrap, text);
        const QRect shown = list->visualItemRect(list->topLevelItem(0));
        EXPECT_GT(needed.height(), list->fontMetrics().height()) << "the text fits on one line";
        EXPECT_GE(shown.height(), needed.height());
        const std::filesystem::path folder = ORVANTA_ARTIFACT_DIR;
        std::filesystem::create_directories(folder);
        ui::saveWindowImage(*frame, (folder / (std::string("error_window.") + language + ".png")).string());
        destroyFrame();
    }
    platform::resources::setLanguageOverride("en");
}

TEST(ExceptionViewTest, RowTexts) {
    const struct {
        int tray;
        const wchar_t* tube;
        int sample;
        int bulb;
        std::array<std::wstring, 3> shown; // tray, cup, bulb
    } cases[] = {
        {0, L"T7", 0, 0, {L"", L"", L""}},
        {2, L"T7", 3, 1, {L"T7(2)", L"3", L"1"}},
        {2, L"", 0, 2, {L"2", L"", L"2"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tray);
        ExceptionInfo info;
        info.reason = L"Level sensor";
        info.sampleID = L"S-11";
        info.technician = L"Anna";
        info.tray = c.tray;
        info.tubeID = c.tube;
        info.sample = c.sample;
        info.bulb = c.bulb;
        const auto texts = CExceptionView::rowTexts(info);
        EXPECT_EQ(texts[0], L"Level sensor");
        EXPECT_EQ(texts[1], L"S-11");
        EXPECT_EQ(texts[2], L"Anna");
        EXPECT_EQ(texts[3], c.shown[0]);
        EXPECT_EQ(texts[4], c.shown[1]);
        EXPECT_EQ(texts[5], c.shown[2]);
    }
}

} // namespace
