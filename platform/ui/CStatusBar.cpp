/*
 * Builds a row of QLabel panes in a QStatusBar and keeps them in step with the ids they were made
 * from. Create has to come first, then SetIndicators, since pane texts can be reached only by an
 * index into the panes it made. Texts set later do not touch the stored ids, so asking for the
 * same ids again leaves those texts alone.
 */
#include "platform/ui/CStatusBar.h"

#include "platform/ui/CFrameWnd.h"
#include "platform/ui/ResourceLoader.h"

#include <QLabel>
#include <QMainWindow>
#include <QStatusBar>

#include <algorithm>

namespace platform::ui {

bool CStatusBar::Create(CWnd* parentFrame, DWORD style, int id) {
    auto* frame = dynamic_cast<CFrameWnd*>(parentFrame);
    if (!frame || !frame->mainWindow() || widget())
        return false;
    auto* bar = new QStatusBar(frame->mainWindow());
    bar->setSizeGripEnabled(false);
    return createBar(bar, frame, style | WS_CHILD, id);
}

bool CStatusBar::SetIndicators(const UINT* ids, int count) {
    auto* bar = qobject_cast<QStatusBar*>(widget());
    if (!bar || (count > 0 && !ids))
        return false;
    // removeWidget only takes a label out of the layout and hides it, so each one is deleted here
    // too.
    for (QLabel* pane : m_panes) {
        bar->removeWidget(pane);
        delete pane;
    }
    m_panes.clear();
    m_ids.assign(ids, ids + count);
    for (int i = 0; i < count; ++i) {
        auto* pane = new QLabel(bar);
        // A separator pane starts empty. With ids {ID_SEPARATOR, a, b}, pane 0 is blank and
        // stretches, while a and b sit at the right with their resource strings.
        if (ids[i] != ID_SEPARATOR)
            pane->setText(QString::fromStdWString(loadResourceString(ids[i])));
        if (i == 0)
            bar->addWidget(pane, 1); // the message pane takes the room left
        else
            bar->addPermanentWidget(pane);
        m_panes.push_back(pane);
    }
    return true;
}

bool CStatusBar::SetIndicatorsIfChanged(const UINT* ids, int count) {
    // The four-iterator equal also compares lengths, so a shorter or longer list counts as
    // changed. Null ids with a positive count skip the comparison and are refused by
    // SetIndicators.
    if (count >= 0 && (count == 0 || ids) && std::equal(m_ids.begin(), m_ids.end(), ids, ids + count))
        return false;
    return SetIndicators(ids, count);
}

bool CStatusBar::SetPaneText(int index, std::wstring_view text) {
    if (index < 0 || index >= int(m_panes.size()))
        return false;
    m_panes[std::size_t(index)]->setText(QString::fromWCharArray(text.data(), qsizetype(text.size())));
    return true;
}

std::wstring CStatusBar::GetPaneText(int index) const {
    if (index < 0 || index >= int(m_panes.size()))
        return {};
    return m_panes[std::size_t(index)]->text().toStdWString();
}

} // namespace platform::ui
