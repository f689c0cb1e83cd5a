#include "platform/ui/CDialogBar.h"

#include "platform/ui/CFrameWnd.h"
#include "platform/ui/DialogBuilder.h"

#include <QMainWindow>
#include <QWidget>

namespace platform::ui {

bool CDialogBar::Create(CWnd* parentFrame, UINT templateId, DWORD style, int id) {
    auto* frame = dynamic_cast<CFrameWnd*>(parentFrame);
    if (!frame || !frame->mainWindow() || widget())
        return false;
    const DialogTemplate dialog = DialogTemplate::load(templateId);
    auto* bar = new QWidget(frame->mainWindow());
    const QSize size = DialogBuilder::build(dialog, bar, *this);
    bar->setMinimumSize(0, 0);
    bar->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    if (style & (CBRS_ALIGN_LEFT | CBRS_ALIGN_RIGHT)) {
        // Docked at a side: as wide as the template, at least as high (a bare widget has no size hint,
        // so the side's layout would give it none).
        bar->setFixedWidth(size.width());
        bar->setMinimumHeight(size.height());
    } else {
        // As wide as the frame, as high as the template.
        bar->setFixedHeight(size.height());
    }
    m_height = size.height();
    return createBar(bar, frame, style | WS_CHILD | WS_VISIBLE, id);
}

} // namespace platform::ui
