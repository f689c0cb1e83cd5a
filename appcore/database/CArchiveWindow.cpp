#include "appcore/database/CArchiveWindow.h"

#include "appcore/common/TextConversion.h"
#include "appcore/database/ArchiveManager.h"

#include <filesystem>

namespace messages = platform::messages;

void CArchiveWindow::OpenArchive() {
    loadTexts();
    if (messages::isWindow(m_window.load()))
        return;
    m_window = messages::createWindow(
        [this](messages::Window, UINT message, messages::WPARAM, LPARAM lParam) -> LRESULT {
            if (message < kRequest0 || message > kRequest3)
                return 0;
            // Whatever the handler throws is its failure: answered 0, it never reaches the loop
            // (which a posted request's exception would end).
            try {
                return handleRequest(message, lParam);
            } catch (...) {
                return 0;
            }
        });
}

CArchiveWindow::LRESULT CArchiveWindow::send(UINT message, const void* request) const {
    return messages::sendMessage(m_window.load(), message, 0, reinterpret_cast<LPARAM>(request));
}

bool CArchiveWindow::post(UINT message) const {
    return messages::postMessage(m_window.load(), message, 0, 0);
}

platform::database::Connection CArchiveWindow::openDatabase() {
    return platform::database::Connection(APPCORE::ArchiveDatabaseFile(GetArchiveManager()->getArchiveDirectory()));
}
