/*
 * Pushes a wait cursor onto Qt's override stack and pops it on destruction, so nested objects
 * unwind in order.
 */
#include "platform/ui/CWaitCursor.h"

#include <QApplication>
#include <QCursor>

namespace platform::ui {

CWaitCursor::CWaitCursor() {
    QApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
}

CWaitCursor::~CWaitCursor() {
    QApplication::restoreOverrideCursor();
}

void CWaitCursor::Restore() {
    // Replaces the top of the stack instead of pushing, so the destructor's single pop still
    // balances.
    QApplication::changeOverrideCursor(QCursor(Qt::WaitCursor));
}

} // namespace platform::ui
