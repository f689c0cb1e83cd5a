#pragma once

// Window messages between threads, as the suite's code expects them from Windows: hidden message
// windows owned by the thread that created them, posted messages (return at once) and sent messages
// (return the owner's answer), one queue per thread, WM_QUIT and WM_TIMER.
//
// Threads: a window's handler always runs on the window's owner thread, and only while that thread
// is inside getMessage, peekMessage, pumpMessages, dispatchMessage, destroyWindow or a sendMessage
// of its own.
// A thread's queue is created the first time the thread uses this API; when the thread ends, its
// windows are destroyed (without WM_DESTROY), its timers stop and pending sends to it return 0.

#include "platform/system/Export.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>

namespace platform::messages {

struct WindowHandle;          // never defined: a handle is a number, never dereferenced
using Window = WindowHandle*; // like HWND; null is no window, a destroyed window's handle is not reused

using UINT = std::uint32_t;
using WPARAM = std::uintptr_t;
using LPARAM = std::intptr_t;
using LRESULT = std::intptr_t;
using ThreadId = std::uint32_t; // 0 is no thread

using Clock = std::chrono::steady_clock;

// Message numbers with their Windows values.
constexpr UINT WM_DESTROY = 0x0002;
constexpr UINT WM_CLOSE = 0x0010;
constexpr UINT WM_QUIT = 0x0012;
constexpr UINT WM_TIMER = 0x0113; // wParam: the timer id
constexpr UINT WM_USER = 0x0400;
constexpr UINT WM_APP = 0x8000;

// Timers faster than this would only flood the queue; Windows clamps the same way.
constexpr std::chrono::milliseconds kMinimumTimerPeriod{10};

struct Message {
    Window window = nullptr; // null for a thread message (postThreadMessage, WM_QUIT)
    UINT message = 0;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
};

using WindowProc = std::function<LRESULT(Window, UINT, WPARAM, LPARAM)>;

// The calling thread's id, usable with postThreadMessage from other threads.
ORVANTA_EXPORT ThreadId currentThreadId();

// Creates a hidden message window owned by the calling thread; null when the handler is empty.
ORVANTA_EXPORT Window createWindow(WindowProc handler);
// Owner thread only (false otherwise). The handler receives WM_DESTROY; afterwards posts to the window
// fail, its queued messages and timers are dropped and pending sends to it return 0.
ORVANTA_EXPORT bool destroyWindow(Window window);
ORVANTA_EXPORT bool isWindow(Window window);
ORVANTA_EXPORT ThreadId windowThreadId(Window window); // 0 for no window

// Queues the message for the owner thread and returns; false when the window does not exist.
ORVANTA_EXPORT bool postMessage(Window window, UINT message, WPARAM wParam, LPARAM lParam);
// On the owner thread, calls the handler. From another thread, queues the message and waits for the
// owner's answer, meanwhile answering messages that other threads send to the caller's own windows.
// Returns 0 when the window does not exist or is destroyed, or its thread ends, before answering.
// An exception the handler lets escape is rethrown here, on the sender's thread.
ORVANTA_EXPORT LRESULT sendMessage(Window window, UINT message, WPARAM wParam, LPARAM lParam);
// A message with no window; false when that thread has no queue (never used this API, or ended).
ORVANTA_EXPORT bool postThreadMessage(ThreadId thread, UINT message, WPARAM wParam, LPARAM lParam);
// Asks the calling thread's loop to end: getMessage returns false with wParam = exitCode once the queue
// holds no posted message.
ORVANTA_EXPORT void postQuitMessage(int exitCode);

// Blocks until a posted message, a due timer or WM_QUIT; answers sent messages meanwhile.
// Returns false for WM_QUIT.
ORVANTA_EXPORT bool getMessage(Message* message);
// Answers pending sent messages, then gives the next posted message, due timer or WM_QUIT without
// waiting; false when there is none. With remove false the message stays queued.
ORVANTA_EXPORT bool peekMessage(Message* message, bool remove = true);
// Blocks until the calling thread has something to handle (a sent or posted message, a due timer,
// WM_QUIT) or the deadline passes; false on the deadline. Handles nothing itself.
ORVANTA_EXPORT bool waitMessage(Clock::time_point deadline = Clock::time_point::max());
// Calls the handler of the message's window when the calling thread owns it; 0 otherwise.
ORVANTA_EXPORT LRESULT dispatchMessage(const Message& message);

// Delivers WM_TIMER (wParam = id) to the window's thread every period, starting one period from now;
// setting an existing id of the window restarts it. Returns id, or 0 when the window does not exist
// or id is 0. Like Windows, WM_TIMER comes only when no posted message waits, and missed periods
// are not made up.
ORVANTA_EXPORT WPARAM setTimer(Window window, WPARAM id, std::chrono::milliseconds period);
ORVANTA_EXPORT bool killTimer(Window window, WPARAM id);

// The hook by which a UI toolkit drives one thread's queue from its own event loop instead of
// getMessage (the GUI thread, whose loop is Qt's):
//  1. On that thread, call installQueueDriver(&driver).
//  2. The queue calls driver.wake() whenever the thread gets something to handle: a sent or posted
//     message, WM_QUIT, or a new or changed timer. wake() may be called from any thread, often many
//     times for one burst, with the queue's lock held (so that after installQueueDriver(nullptr)
//     returns it is never called again): it must only schedule a call of pumpMessages() on the
//     driven thread (a posted event) and return, and must not call into this API.
//  3. On the driven thread, in response, call pumpMessages() and arm a single-shot timer for the
//     returned nextTimer (when it has one), whose expiry calls pumpMessages() again.
//     On quit, end the toolkit's loop with exitCode.
// Nested toolkit loops (modal dialogs) keep working: the scheduled events run in them too.
// While the driven thread blocks in sendMessage, its incoming sent messages are answered there,
// without the toolkit's loop.
class QueueDriver {
public:
    virtual ~QueueDriver() = default;
    virtual void wake() noexcept = 0;
};

// Installs the driver for the calling thread's queue (null removes it). The caller keeps ownership;
// the driver must stay alive until it is removed or the thread ends.
ORVANTA_EXPORT void installQueueDriver(QueueDriver* driver);

struct PumpResult {
    bool quit = false; // WM_QUIT was taken from the queue
    int exitCode = 0;
    std::optional<Clock::time_point> nextTimer; // when pumpMessages() should next be called for a timer
};

// Handles what the calling thread's queue holds now: sent messages, the posted messages queued before
// the call, due timers. Messages posted by the handlers meanwhile wait for the next call (and wake()).
// Stops at WM_QUIT. Thread messages other than WM_QUIT are dropped, since they have no handler.
ORVANTA_EXPORT PumpResult pumpMessages();

// RAII owner of a window; destroy it on the owner thread.
class UniqueWindow {
public:
    UniqueWindow() = default;
    explicit UniqueWindow(Window window) : m_window(window) {}
    UniqueWindow(const UniqueWindow&) = delete;
    UniqueWindow& operator=(const UniqueWindow&) = delete;
    UniqueWindow(UniqueWindow&& other) noexcept : m_window(other.release()) {}
    UniqueWindow& operator=(UniqueWindow&& other) noexcept {
        reset(other.release());
        return *this;
    }
    ~UniqueWindow() { reset(); }

    Window get() const { return m_window; }
    Window release() {
        Window w = m_window;
        m_window = nullptr;
        return w;
    }
    void reset(Window window = nullptr) {
        if (m_window)
            destroyWindow(m_window);
        m_window = window;
    }
    explicit operator bool() const { return m_window != nullptr; }

private:
    Window m_window = nullptr;
};

} // namespace platform::messages
