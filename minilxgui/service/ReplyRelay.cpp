/*
 * Each reply is queued under the lock before its message is posted; one Take empties the queue, so
 * a later message may find nothing.
 */
#include "minilxgui/service/ReplyRelay.h"

#include "platform/system/Messages.h"

#include <utility>

namespace MINI_LX {

void ReplyRelay::onCommandResponse(std::wstring reply) {
    {
        std::lock_guard lock(m_mutex);
        m_replies.push_back(reply);
    }
    CommandWait::onCommandResponse(std::move(reply));
    platform::messages::postMessage(m_window, m_message, 0, 0);
}

std::deque<std::wstring> ReplyRelay::Take() {
    std::lock_guard lock(m_mutex);
    return std::exchange(m_replies, {});
}

} // namespace MINI_LX
