#pragma once

// A legacy family's group window in an offscreen main frame, its instruments scripted peers on the
// simulated port, the drivers, the port and its links all in one virtual time. Group, GroupView and
// TrayStatusBar are the family's classes; the test gives its module's group setup, the peer of each
// instrument and the frame's size.

#include "appcore/tests/CoreUiTestSupport.h"

#include "appcore/frames/CMultiViewWatcherFrame.h"
#include "appcore/instruments/ViscometerGroupArray.h"
#include "framework/InterimPortManager.h"
#include "hvxports/IPortManager.h"
#include "legacy/driver/ModuleSearch.h"
#include "legacy/driver/tests/LegacyTestPeer.h"
#include "legacygui/views/CGroupView.h"
#include "legacygui/views/CSampleList.h"
#include "platform/system/Modules.h"
#include "platform/ui/TestSupport.h"
#include "platform/ui/tests/WindowRefresh.h"
#include "utilities/ManualClock.h"

#include <QCoreApplication>
#include <QFontMetrics>
#include <QHeaderView>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QTreeWidget>
#include <QWidget>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace LX_41::test {

template <class Group, class GroupView, class TrayStatusBar>
class GroupWindowFixture : public coretest::UiTest {
protected:
    using CreateGroups = void (*)(ViscometerGroupArray&, const GroupSetup&);

    // Creates the one group of the setup through the module's `create` on its simulated port, each
    // instrument the peer `makePeer` gives, shows its window and sizes the frame; m_defaultSize keeps
    // the frame's own size.
    void OpenGroupWindow(GroupSetup setup, CreateGroups create, const wchar_t* port,
                         const std::function<std::shared_ptr<ScriptedPeer>()>& makePeer, int width, int height) {
        setup.simulator = [this, makePeer](wchar_t) { return m_peers.emplace_back(makePeer()); };
        OpenGroupWindowOf(std::move(setup), create, port, width, height);
    }
    // The same with the simulated instruments the setup's simulator gives, the services m_services.
    void OpenGroupWindowOf(GroupSetup setup, CreateGroups create, const wchar_t* port, int width, int height) {
        m_port = port;
        setup.services = m_services;
        setup.clock = m_clock;
        create(*m_groups, setup);
        ASSERT_EQ(m_groups->GetSize(), 1);
        m_group = dynamic_cast<Group*>(m_groups->GetAt(0));
        ASSERT_TRUE(m_group);
        m_group->view(0, true);
        m_frame = dynamic_cast<CMultiViewWatcherFrame*>(m_group->getFrame());
        ASSERT_TRUE(m_frame && m_frame->widget());
        m_defaultSize = m_frame->widget()->size();
        m_frame->MoveWindow(0, 0, width, height);
        m_groupView = dynamic_cast<GroupView*>(m_frame->views().back());
        m_bar = dynamic_cast<TrayStatusBar*>(m_frame->getTrayStatusBar());
        ASSERT_TRUE(m_groupView && m_bar);
    }
    void TearDown() override {
        for (platform::ui::CMDIChildWnd* child : m_mainFrame->MDIGetChildren())
            child->DestroyWindow();
        coretest::deleteClosedWidgets();
        m_groups.reset(); // deletes the group and its instruments
        ORVANTA_CMN::GetPortManager().closePort(m_port);
        UiTest::TearDown();
    }
    // Runs the GUI thread's queue while the instruments poll their status on the manual clock, until
    // the condition holds; once 100 s of instrument time have passed without it, the clock stands
    // still and the views have the real time a window takes to look again (they refresh on timers).
    // Each step of the clock waits for the requests and replies on their way (the ports are on it), so
    // a slow machine only runs slower.
    template <class Condition> bool pumpUntil(Condition condition) {
        const auto shown = [&] {
            QCoreApplication::processEvents(QEventLoop::AllEvents);
            return condition();
        };
        const auto end = m_clock->now() + std::chrono::seconds(100);
        while (!shown()) {
            if (m_clock->now() >= end)
                return platform::ui::test::shownBeforeRefreshDeadline(
                    shown, [] { std::this_thread::sleep_for(std::chrono::milliseconds(1)); });
            m_clock->advance(std::chrono::milliseconds(250));
        }
        return true;
    }
    // The machine status window as the user sees it: no control cut, out of the view or over another,
    // and the frame around the columns centred in the view wherever the view has room around it.
    static void expectWholeAndCentred(LX_41::CGroupView& view) {
        EXPECT_EQ(platform::ui::layoutFaults(view.widget()), std::vector<std::string>{});
        platform::ui::CWnd* frame = view.GetDlgItem(LX_41::CGroupView::kFrame);
        ASSERT_TRUE(frame);
        const QRect outline(frame->widget()->mapTo(view.widget(), QPoint(0, 0)), frame->widget()->size());
        const QSize room = view.widget()->size();
        if (outline.width() + 40 < room.width())
            EXPECT_NEAR(outline.left(), room.width() - outline.right() - 1, 1) << "left and right margins";
        else
            EXPECT_EQ(outline.left(), 20);
        if (outline.height() + 40 < room.height())
            EXPECT_NEAR(outline.top(), room.height() - outline.bottom() - 1, 1) << "top and bottom margins";
        else
            EXPECT_EQ(outline.top(), 20);
    }
    // The width a cell's text has, as the style lays out the cell with its image: the text is drawn
    // inside a margin on each side of that rectangle.
    static int textRoom(QTreeWidget* tree, int row, int column) {
        QTreeWidgetItem* item = tree->topLevelItem(row);
        QStyleOptionViewItem option;
        option.initFrom(tree);
        option.rect = QRect(tree->header()->sectionViewportPosition(column), tree->visualItemRect(item).top(),
                            tree->columnWidth(column), tree->visualItemRect(item).height());
        option.font = tree->font();
        option.text = item->text(column);
        option.features = QStyleOptionViewItem::HasDisplay;
        option.displayAlignment = Qt::AlignLeft | Qt::AlignVCenter;
        option.decorationPosition = QStyleOptionViewItem::Left;
        option.decorationAlignment = Qt::AlignCenter;
        option.decorationSize = tree->iconSize().isValid()
                                    ? tree->iconSize()
                                    : QSize(1, 1) * tree->style()->pixelMetric(QStyle::PM_SmallIconSize, nullptr, tree);
        option.icon = item->icon(column);
        if (!option.icon.isNull())
            option.features |= QStyleOptionViewItem::HasDecoration;
        const int margins = 2 * (tree->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, tree) + 1);
        return tree->style()->subElementRect(QStyle::SE_ItemViewItemText, &option, tree).width() - margins;
    }
    // Every cell of the sample grid shows its text whole beside its image, and a row is read without
    // scrolling.
    static void expectCellsWhole(LX_41::CSampleList& list) {
        auto* tree = qobject_cast<QTreeWidget*>(list.widget());
        ASSERT_TRUE(tree);
        const QFontMetrics metrics(tree->font());
        for (int row = 0; row < list.GetItemCount(); ++row)
            for (int column = 0; column < 2; ++column) {
                const QString text = QString::fromStdWString(list.GetItemText(row, column));
                EXPECT_LE(metrics.horizontalAdvance(text), textRoom(tree, row, column)) << text.toStdString();
            }
        EXPECT_LE(tree->columnWidth(0) + tree->columnWidth(1), tree->viewport()->width()) << "no scrolling to read a row";
    }
    static void savePicture(platform::ui::CWnd& window, const std::string& name) {
        const std::filesystem::path folder = platform::modules::programFolder().parent_path() / "artifacts";
        std::filesystem::create_directories(folder);
        platform::ui::saveWindowImage(window, (folder / name).string());
    }

    std::wstring m_port;
    std::shared_ptr<HVXCMN::ManualClock> m_clock = std::make_shared<HVXCMN::ManualClock>();
    VirtualPorts m_ports{m_clock}; // before the group opens its port
    std::vector<std::shared_ptr<ScriptedPeer>> m_peers;
    std::shared_ptr<RecordingServices> m_services = std::make_shared<RecordingServices>();
    std::unique_ptr<ViscometerGroupArray> m_groups = std::make_unique<ViscometerGroupArray>();
    Group* m_group = nullptr;
    CMultiViewWatcherFrame* m_frame = nullptr;
    GroupView* m_groupView = nullptr;
    TrayStatusBar* m_bar = nullptr;
    QSize m_defaultSize;
};

} // namespace LX_41::test
