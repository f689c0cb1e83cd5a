#pragma once

// The reply client of a view: the driver calls it on its own thread, and it only keeps the answers
// and posts a message to the view's window, whose handler (GUI thread) takes them. The view owns it:
// going with the view, it withdraws itself from the driver with its queued requests, so no answer
// reaches a view that is gone.

#include "legacy/driver/CommandWait.h"
#include "platform/ui/UiDefs.h"

#include <deque>
#include <mutex>
#include <string>

namespace MINI_LX {

class ReplyRelay final : public LX_41::CommandWait {
public:
    ReplyRelay(LX_41::C_Viscometer& driver, platform::ui::HWND window, platform::ui::UINT message)
        : CommandWait(driver), m_window(window), m_message(message) {}

    void onCommandResponse(std::wstring reply) override;
    // The answers since the last call, oldest first (an empty text: the command was not taken).
    std::deque<std::wstring> Take();

private:
    const platform::ui::HWND m_window;
    const platform::ui::UINT m_message;
    std::mutex m_mutex;
    std::deque<std::wstring> m_replies;
};

} // namespace MINI_LX
